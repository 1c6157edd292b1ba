/*
 * Decides positions one attacker move from the end: mate, stalemate, selfstalemate and selfmate,
 * by playing candidate moves on the board and taking them back. The low bit of a result says
 * solved and the rest counts moves, so 2 is a failure in one move, 3 a solution and 1 a goal
 * already on the board. The two self-play analyses first ask the position memory, then share one
 * test of the defender's replies and note what they find. The selfmate analysis also rules moves
 * out unplayed, by the flights of the defender's king.
 */
#include "search/onemove.h"

#include <array>
#include <cstdlib>

#include "acm/acm.h"
#include "base/job.h"
#include "base/panic.h"
#include "base/settings.h"
#include "base/work.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/search_stats.h"
#include "search/worker.h"

namespace {

constexpr int iabs(int x) { return x < 0 ? -x : x; }

// Whether figure fig on a square attacks the square (dr, df) away, on an
// otherwise empty board.
constexpr bool attacks_rel(int fig, int dr, int df) {
    // A man does not attack its own square; without this line the tests for equal or zero
    // distances below would say it does.
    if (dr == 0 && df == 0) return false;
    int ar = iabs(dr), af = iabs(df);
    switch (fig) {
    case PAWN: return ar == 1 && af == 1;  // white and black pawns together
    case KNIGHT: return (ar == 1 && af == 2) || (ar == 2 && af == 1);
    case BISHOP: return ar == af;
    case ROOK: return ar == 0 || af == 0;
    case QUEEN: return ar == af || ar == 0 || af == 0;
    case KING: return ar <= 1 && af <= 1;
    }
    return false;
}

constexpr std::array<std::array<uint16_t, 239>, 6> make_kn_att() {
    std::array<std::array<uint16_t, 239>, 6> t{};
    for (int fig = 0; fig < 6; ++fig)
        for (int d = -119; d <= 119; ++d) {
            // d = 16*dr + df with |df| <= 7 on the 16-column board
            int df = ((d % 16) + 16 + 7) % 16 - 7;
            // For d = 15 the line above gives df = -1 and this one dr = 1. Taking df off first
            // leaves a multiple of 16, so the division is exact for negative d too.
            int dr = (d - df) / 16;
            uint16_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                // Splits a direction offset in the same way: 15 gives rank 1 and file -1, while 1
                // stays within the rank.
                int nr = dir_off[i] > 8 || dir_off[i] < -8 ? (dir_off[i] > 0 ? 1 : -1) : 0;
                int nf = dir_off[i] - 16 * nr;
                if (attacks_rel(fig, nr - dr, nf - df)) bits |= static_cast<uint16_t>(1u << i);
            }
            if (attacks_rel(fig, -dr, -df)) bits |= 0x100;
            t[fig][d + 119] = bits;
        }
    return t;
}

constexpr auto kn_att_tab = make_kn_att();
// These checks also tie the table to the order of dir_off, on which the bit numbers depend. Here a
// king two files away covers three neighbours.
static_assert(kn_att_tab[KING][119 - 2] == 0xA2);
static_assert(kn_att_tab[KNIGHT][119 + 33] == 0x180);
// The queen next to the king also covers the square behind it, as the board counts as empty, but
// not the square it stands on.
static_assert(kn_att_tab[QUEEN][119 + 1] == 0x15E);

bool wants_moves(const AnaOut* out) { return out && (out->keys || out->reply); }

void count_pieces(Worker& w, const Board* b) {
    if (settings.stat_level >= 2) {
        int a = b->tomove;
        ++w.ss->pieces_att[b->piece_cnt[a]];
        ++w.ss->pieces_def[b->piece_cnt[a ^ 1]];
    }
}

// Runs first in each analysis, before any early return, so that a caller does not read moves left
// from an earlier call.
void reset_keys(const AnaOut* out) {
    if (out && out->keys) {
        Movelist* k = out->keys;
        k->ml_flags = 0;
        k->ml_ckidx = 0;
        k->ml_end = k->ml_moves;
        k->ml_first = nullptr;
    }
}

void link_keys(const AnaOut* out) {
    if (out && out->keys && out->keys->ml_end != out->keys->ml_moves) ml_link(out->keys);
}

// Hands a solving move to the request; true when the walk is to go on.
bool take_solution(const AnaOut* out, const Move* m) {
    if (!out) return false;
    // With reply alone the first solution ends the walk. With keys as well the walk goes on, and
    // reply ends up holding the last solution.
    if (out->reply) {
        *out->reply = *m;
        out->reply->link = nullptr;
    }
    if (!out->keys) return false;
    *out->keys->ml_end++ = *m;
    return true;
}

void count_list(Worker& w, const Movelist* ml) {
    int n = ml_count(ml);
    ++w.ss->attl_cand[n];
    if (n > 0) depth_trace(1);
}

bool has_legal_move(const Board* b) { return move_gen(b, nullptr) != 0; }

bool is_capture(const Board* b, const Move* m) { return b->b_f[m->m_to].f_c != FC_EMPTY; }

// Every defender reply must reach the goal: check on every reply for a
// selfmate, no check for a selfstalemate, and the attacker left without moves.
bool all_replies_fulfil(Worker& w, Board* b, Movelist* dl, bool need_check, unsigned* work) {
    // No reply at all means that the defender is mated or stalemated, which is not the goal here.
    if (!move_gen(b, dl)) return false;
    ml_ck_attr(b, dl);
    // One reply with the wrong check mark rejects the move before any reply has been played out.
    for (Move* r = dl->ml_first; r; r = r->link)
        if (((r->m_ck & CK_MASK) != 0) != need_check) return false;
    for (Move* r = dl->ml_first; r; r = r->link) {
        move_exec(b, r);
        ++*work;
        ++w.ss->mvx_def[1];
        // The attacker is to move again. Without a move it is mated if the reply gave check and
        // stalemated if not, which the first pass has settled.
        bool left = has_legal_move(b);
        move_undo(b);
        if (left) return false;
    }
    return true;
}

// The attacker move m of a self-play routine, played and taken back: whether
// it forces the goal after every defender reply.
bool self_move_solves(Worker& w, Board* b, const Move* m, Movelist* dl, bool need_check, unsigned* work) {
    move_exec(b, m);
    ++w.ss->mvx_att[1];
    *work += 1;
    const bool ok = all_replies_fulfil(w, b, dl, need_check, work);
    move_undo(b);
    return ok;
}

// The memory lookup shared by the two self-play routines; true when the
// stored value answers the call (value set, entry released).
bool self_memory(Worker& w, Board* b, const AnaOut* out, AcmNode** entry, AcmNode** entry_out, unsigned* work,
                 unsigned* value) {
    *work = 1;
    if (!(w.job->acm_flags & ACM_LOOKUP)) return false;
    *entry = acm_search(b, *w.acm);
    *w.lookups += 1;
    if (entry_out) *entry_out = *entry;
    *work = 2;
    AcmNode* e = *entry;
    // On a false return an entry that was found is still held, and the caller has to release it.
    if (!e || !(w.job->acm_flags & ACM_USE)) return false;
    unsigned v = acm_value(e), n = v >> 1;
    // A solution in n moves means none in n - 1, and a failure in n covers one move as well. So 5
    // (solved in two) answers 2, and 4 (failed in two) answers 4.
    if (n >= 2) {
        acm_hit(e, 2, *w.acm, *w.saved);
        acm_release(e);
        *value = 2 * (n - (v & 1));
        return true;
    }
    // A stored 3 does not tell which move solves, so it cannot serve a caller that wants the
    // moves; a stored 2 can.
    if (n == 1 && !(wants_moves(out) && (v & 1))) {
        acm_hit(e, v, *w.acm, *w.saved);
        acm_release(e);
        *value = v;
        return true;
    }
    return false;
}

// The returns of the routines that use this pass through it once, so their work is booked once and
// the parity of the value picks the counter.
unsigned finish_pair(Worker& w, uint32_t* pair, unsigned v, unsigned work) {
    ++pair[v & 1];
    *w.work += work;
    return v;
}

} // namespace

// The pointers are moved to the middle of each row, so that a negative distance can be used as an
// index directly.
const uint16_t* const kn_att[6] = {
    kn_att_tab[0].data() + 119, kn_att_tab[1].data() + 119, kn_att_tab[2].data() + 119,
    kn_att_tab[3].data() + 119, kn_att_tab[4].data() + 119, kn_att_tab[5].data() + 119,
};

unsigned ana_mate1(Worker& w, Board* b, const AnaOut* out) {
    const int A = b->tomove, D = A ^ 1;
    reset_keys(out);
    count_pieces(w, b);
    unsigned value = 2;
    // A bare king cannot give mate.
    if (b->piece_cnt[A] < 2) {
        ++w.ss->res_m1[0];
        return AV_NEVER;
    }
    *w.work += 2;
    Movelist ml;
    move1gen(b, &ml);
    count_list(w, &ml);
    if (ml_count(&ml) > 0) {
        ml_ck_attr(b, &ml);
        for (Move* m = ml.ml_first; m; m = m->link) {
            // With bit 0 of the flags set, the check marks decide which moves are tried; otherwise
            // the check test after the move does.
            if ((ml.ml_flags & 1) && (m->m_ck & CK_MASK) == 0) continue;
            move_exec(b, m);
            ++w.ss->mvx_att[1];
            *w.work += 1;
            bool mates = false;
            // Mate needs check and no legal reply. Testing check first saves generating replies to
            // quiet moves.
            if (board_in_check(b, D)) {
                *w.work += 1;
                mates = !has_legal_move(b);
            }
            move_undo(b);
            if (mates) {
                value = 3;
                if (!take_solution(out, m)) break;
            }
        }
    }
    link_keys(out);
    ++w.ss->res_m1[value & 1];
    return value;
}

unsigned do1stale(Worker& w, Board* b, const AnaOut* out) {
    const int A = b->tomove, D = A ^ 1;
    reset_keys(out);
    count_pieces(w, b);
    if (b->piece_cnt[A] == 1 && b->piece_cnt[D] == 1) return finish_pair(w, w.ss->res_p1, AV_NEVER, 0);
    Movelist ml;
    move_gen(b, &ml);
    count_list(w, &ml);
    unsigned value = 2, work = 2;
    if (ml_count(&ml) > 0) {
        ml_ck_attr(b, &ml);
        for (Move* m = ml.ml_first; m; m = m->link) {
            // A checking move may mate but cannot stalemate.
            if (m->m_ck & CK_MASK) continue;
            move_exec(b, m);
            ++w.ss->mvx_att[1];
            // 633 names this check in the panic: a move marked as not checking gave check.
            if (board_in_check(b, D)) panic("do1stale: in_check (%d)", 633);
            bool stale = !has_legal_move(b);
            move_undo(b);
            work += 2;
            if (stale) {
                value = 3;
                if (!take_solution(out, m)) break;
            }
        }
    }
    link_keys(out);
    return finish_pair(w, w.ss->res_p1, value, work);
}

unsigned ana_sstale1(Worker& w, Board* b, const AnaOut* out, Movelist* list, int* list_depth, AcmNode** entry_out) {
    const int A = b->tomove, D = A ^ 1;
    const double wd0 = *w.work;
    reset_keys(out);
    count_pieces(w, b);
    bool skip_captures = false;
    if (b->piece_cnt[A] == 1) {
        if (b->piece_cnt[D] == 1) return finish_pair(w, w.ss->res_sp1, AV_NEVER, 0);
        // Taking the defender's last man would leave two bare kings, where no stalemate exists.
        if (b->piece_cnt[D] == 2) skip_captures = true;
    }
    AcmNode* entry = nullptr;
    unsigned work = 0, value = 2;
    if (self_memory(w, b, out, &entry, entry_out, &work, &value)) return finish_pair(w, w.ss->res_sp1, value, work);
    Movelist local;
    Movelist* ml = list ? list : &local;
    // Set only when the list is about to be filled; after an early return or a memory hit both are
    // untouched.
    if (list && list_depth) *list_depth = 9999;
    work += 1;
    auto cost = [&] { return *w.work - wd0 + work; };
    move_gen(b, ml);
    count_list(w, ml);
    if (ml_count(ml) == 0) {
        // Without a move the attacker is either mated, which rules the goal out, or already
        // stalemated, which is the goal.
        value = board_in_check(b, A) ? AV_NEVER : 1;
        acm_note(entry, value, cost(), *w.acm);
        acm_release(entry);
        link_keys(out);
        return finish_pair(w, w.ss->res_sp1, value, work);
    }
    Movelist dl;
    for (Move* m = ml->ml_first; m; m = m->link) {
        if (skip_captures && is_capture(b, m)) continue;
        if (self_move_solves(w, b, m, &dl, false, &work)) {
            // Only the first solution is noted, with the work spent up to it.
            if (value != 3) acm_note(entry, 3, cost(), *w.acm);
            value = 3;
            if (!take_solution(out, m)) break;
        }
    }
    if (value == 2) acm_note(entry, 2, cost(), *w.acm);
    acm_release(entry);
    link_keys(out);
    return finish_pair(w, w.ss->res_sp1, value, work);
}

namespace {

// The flight sets use bits 0..7 for directions from the defender's king; the guard sets hold men
// of the attacker by index. A flight in free_ has no direct attacker, and xfree is the part of it
// that a man in xguards bears on indirectly. Each flight in soleflights hangs on a single man,
// kept in soleguards.
struct Flights {
    uint32_t free_, xfree, xguards, soleflights, soleguards;
};

Flights flight_sets(const Board* b, int A) {
    const int D = A ^ 1;
    const uint32_t cA = colour_mask(A);
    const int K = b->piece[king_idx(D)];
    Flights f{};
    for (int i = 0; i < 8; ++i) {
        const Square& n = b->b_f[K + dir_off[i]];
        // A square held by an attacker's man stays in, since the king might capture there.
        if (n.f_c == FC_BORDER || n.f_c == D) continue;
        const Square& mi = b->b_f[K + dir_off[i ^ 1]];
        uint32_t x = cA & (n.iatt | (b->b_f[K].iatt & (mi.datt | mi.iatt)));
        uint32_t direct = n.datt & cA;
        if (direct == 0) {
            f.free_ |= 1u << i;
            if (x) {
                f.xfree |= 1u << i;
                f.xguards |= x;
            }
        } else if ((direct & (direct - 1)) == 0 && x == 0) {
            // Taking away the lowest bit leaves zero for a single guard: 0100 & 0011 is 0, but
            // 0110 & 0101 is 0100.
            f.soleflights |= 1u << i;
            f.soleguards |= direct;
        }
    }
    return f;
}

bool is_line_dir(int d) { return d >= 0 && d < 8; }

// Whether the attacker move needs to be played out: the defender's king might
// have no flight the moved piece leaves open, or might discover check.
bool smate1_examine(Worker& w, const Board* b, const Move* m, const Flights& fl) {
    const int A = b->tomove, D = A ^ 1;
    const uint32_t cA = colour_mask(A);
    const int K = b->piece[king_idx(D)];
    const int Ak = b->piece[king_idx(A)];
    const int g = m->m_from, t = m->m_to;
    const uint32_t kings = (1u << king_idx(WHITE)) | (1u << king_idx(BLACK));
    const bool king_move = m->m_fig == KING;
    // En passant also empties the square of the captured pawn, which the flight sets do not reckon
    // with, so it is always played out.
    if (b->b_f[g].f_f == PAWN && m->m_fig == PAWN && (iabs(t - g) == 15 || iabs(t - g) == 17) &&
        b->b_f[t].f_c == FC_EMPTY)
        return true;
    // An ordinary king step goes to a square its own king attacks, so this is castling, where a
    // rook moves too.
    if (king_move && (b->b_f[t].datt & kings) == 0) return true;
    uint32_t h = fl.free_;
    if (fl.free_) {
        ++w.ss->sm1_esc;
        // Leaving this square may open the line of such a man. The flights a queen here would
        // attack are dropped as doubtful, which can only send more moves to the full test.
        if (fl.xguards & b->b_f[g].datt) h &= ~(kn_att[QUEEN][g - K] & fl.xfree);
    }
    const uint32_t mover = 1u << m->m_idx;
    if (!king_move) {
        const Square& ts = b->b_f[t];
        // The king can capture the moved man if no other man covers the square, directly or from
        // behind the square just left.
        if ((ts.datt & (1u << king_idx(D))) && (ts.datt & cA & ~mover) == 0 &&
            (b->b_f[g].datt & ts.iatt & cA) == 0)
            h |= 1u << dir_of_diff[t - K];
    }
    // Flights that only the moved man covered open up, unless it covers them again from its new
    // square, as tested next.
    if (fl.soleguards & mover)
        for (int i = 0; i < 8; ++i)
            if ((fl.soleflights >> i & 1) && (b->b_f[K + dir_off[i]].datt & mover)) h |= 1u << i;
    // A queen on K + 1 has 0x15E: it closes all of h = 0x06, so the move is examined, but h = 0x07
    // keeps bit 0, the queen's own square. The mask drops bit 8, the king's square.
    if ((h & ~kn_att[m->m_fig][t - K] & 0xFF) == 0) return true;
    const uint32_t cD = colour_mask(D);
    // A flight is left, so the king can step away, and the goal survives only if that step
    // uncovers check. The line is taken from t, where the attacker's king will stand, and needs a
    // square beyond the defender's king for a man behind it.
    if (king_move) {
        int o = dir_of_diff[K - t];
        return is_line_dir(o) && b->b_f[K + dir_off[o]].f_c != FC_BORDER &&
               (b->b_f[K].datt & cD & (b->b_f[g].iatt | b->b_f[t].iatt)) != 0;
    }
    int o = dir_of_diff[K - Ak];
    // The second case is a moved man that stood on the line from its own king towards the other,
    // which its leaving may open.
    return is_line_dir(o) && b->b_f[K + dir_off[o]].f_c != FC_BORDER &&
           ((b->b_f[K].datt & cD & b->b_f[Ak].iatt) != 0 || dir_of_diff[g - Ak] == o);
}

} // namespace

unsigned ana_smate1(Worker& w, Board* b, const AnaOut* out, Movelist* list, int* list_depth, AcmNode** entry_out) {
    const int A = b->tomove, D = A ^ 1;
    const double wd0 = *w.work;
    reset_keys(out);
    count_pieces(w, b);
    // A bare king cannot give mate; for the same reason captures are skipped below when the
    // defender has one other man.
    if (b->piece_cnt[D] == 1) return finish_pair(w, w.ss->res_sm1, AV_NEVER, 0);
    const bool skip_captures = b->piece_cnt[D] == 2;
    AcmNode* entry = nullptr;
    unsigned work = 0, value = 2;
    if (self_memory(w, b, out, &entry, entry_out, &work, &value)) return finish_pair(w, w.ss->res_sm1, value, work);
    Movelist local;
    Movelist* ml = list ? list : &local;
    if (list && list_depth) *list_depth = 9999;
    work += 1;
    auto cost = [&] { return *w.work - wd0 + work; };
    move_gen(b, ml);
    count_list(w, ml);
    if (ml_count(ml) == 0) {
        // The reverse of the selfstalemate: here mate is the goal, and a stalemated attacker can
        // no longer reach it.
        value = board_in_check(b, A) ? 1 : AV_NEVER;
        acm_note(entry, value, cost(), *w.acm);
        acm_release(entry);
        link_keys(out);
        return finish_pair(w, w.ss->res_sm1, value, work);
    }
    ml_ck_attr(b, ml);
    // Made once for the whole walk; they hold for each move because every move played is taken
    // back.
    const Flights fl = flight_sets(b, A);
    Movelist dl;
    for (Move* m = ml->ml_first; m; m = m->link) {
        if (skip_captures && is_capture(b, m)) continue;
        ++w.ss->sm1_tests;
        if (!smate1_examine(w, b, m, fl)) {
            ++w.ss->sm1_succ;
            continue;
        }
        if (self_move_solves(w, b, m, &dl, true, &work)) {
            if (value != 3) acm_note(entry, 3, cost(), *w.acm);
            value = 3;
            if (!take_solution(out, m)) break;
        }
    }
    if (value == 2) acm_note(entry, 2, cost(), *w.acm);
    // The entry is held through the walk, so it may be released only after the last note.
    acm_release(entry);
    link_keys(out);
    return finish_pair(w, w.ss->res_sm1, value, work);
}
