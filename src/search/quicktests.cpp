/*
 * Answers tactical questions about a position from attack sets: whether the side to move has a
 * check that no checking move can answer, which king steps out of check run into one, and whether
 * a lone attacking piece can be taken or pinned. In these sets, one bit per piece index, datt
 * holds the pieces that hit a square directly and iatt those that hit it through a blocker.
 * fac_test stores a contact check in the QuickState, and fac_again tries it on later positions.
 */
#include "search/quicktests.h"

#include <cstddef>

#include "base/panic.h"

QuickState quick_main;

void quick_stats_reset(QuickState& quick) {
    quick.stats = QuickStats{};
    quick.fac_switch = 0;
    quick.fac_countdown = 0;
    quick.fac_move.m_from = -1;
    quick.fac_countdown_start = 1;
}

// Adds the record as an array of 32-bit words, so every counter in it has to be a uint32_t; the
// assertion checks only the total size.
void quick_stats_add(QuickStats& to, const QuickStats& from) {
    static_assert(sizeof(QuickStats) % sizeof(uint32_t) == 0);
    uint32_t* p = reinterpret_cast<uint32_t*>(&to);
    const uint32_t* q = reinterpret_cast<const uint32_t*>(&from);
    for (std::size_t i = 0; i < sizeof(QuickStats) / sizeof(uint32_t); ++i) p[i] += q[i];
}

namespace {

// Direction codes run from 0 to 3 along ranks and files, 4 to 7 on diagonals and 8 to 15 for
// knight jumps.
inline bool is_orth(int rel) { return rel >= 0 && rel < 4; }
inline bool is_diag(int rel) { return rel >= 4 && rel < 8; }
inline bool is_related(int rel) { return rel >= 0 && rel < 16; }

inline bool occupied(const Board* b, int sq) { return b->b_f[sq].f_c < FC_EMPTY; }
inline uint32_t bit_of(const Board* b, int sq) { return 1u << b->b_f[sq].f_idx; }

inline bool last_rank(int c, int sq) { return sq_rank(sq) == (c == WHITE ? 7 : 0); }
inline bool start_rank(int c, int sq) { return sq_rank(sq) == (c == WHITE ? 1 : 6); }

// Whether a piece of colour c and figure fig standing on r would be seen
// giving check to the king on k; lines are not looked along.
bool could_check(int c, int fig, int r, int k) {
    const int rel = dir_of_diff[k - r];
    switch (fig) {
    case PAWN:
        // A pawn on its last rank has become a piece of a kind not known here, so any line or jump
        // counts.
        if (last_rank(c, r)) return is_related(rel);
        return is_diag(rel) && (r + pawn_cap[0][c] == k || r + pawn_cap[1][c] == k);
    case KNIGHT: return dir_is_jump(rel);
    case BISHOP: return is_diag(rel);
    case ROOK: return is_orth(rel);
    case QUEEN: return dir_is_line(rel);
    default: return false;
    }
}

// The reply f-t checks the king on ak: the checker square and the step from
// it towards the king, or false.
bool reply_check(const Board* b, const Move* m, int D, uint32_t cD, int ak, int* q, int* h) {
    const int f = m->m_from, t = m->m_to;
    const int e = dir_of_diff[ak - f];
    // A discovered check needs the mover to leave the line: with a rook on e1 and the king on e8,
    // e4-e6 opens nothing.
    if ((b->b_f[f].datt & b->b_f[ak].iatt & cD) && dir_is_line(e) && dir_of_diff[ak - t] != e) {
        int y = f - dir_off[e];
        while (b->b_f[y].f_c == FC_EMPTY) y -= dir_off[e];
        if (b->b_f[y].f_c == D && (b->b_f[ak].iatt & bit_of(b, y))) {
            // A double step could be taken en passant, an answer that answer_may_check does not
            // look at.
            if (b->b_f[f].f_f == PAWN && (t - f == 32 || f - t == 32)) return false;
            *q = y;
            *h = dir_off[e];
            return true;
        }
    }
    if (b->b_f[f].f_f == PAWN) {
        if (t - pawn_dir[D] == b->b_ep) return false;
        if (t - f == 32 || f - t == 32) return false;
    }
    const int rel = dir_of_diff[ak - t];
    switch (m->m_fig) {
    case PAWN:
        // The whole difference becomes the step, so that q + h is the king's square and the walk
        // from q visits q alone.
        if (ak - t != pawn_cap[0][D] && ak - t != pawn_cap[1][D]) return false;
        *h = ak - t;
        break;
    case KNIGHT:
        if (!dir_is_jump(rel)) return false;
        *h = ak - t;
        break;
    case BISHOP:
    case ROOK:
    case QUEEN: {
        if (m->m_fig == BISHOP ? !is_diag(rel) : m->m_fig == ROOK ? !is_orth(rel) : !dir_is_line(rel)) return false;
        for (int s = t + dir_off[rel]; s != ak; s += dir_off[rel])
            if (b->b_f[s].f_c != FC_EMPTY) return false;
        *h = dir_off[rel];
        break;
    }
    default: return false;
    }
    *q = t;
    return true;
}

// Whether the attacker can answer the check (q, h) after the reply m with a
// move that might give check itself.
bool answer_may_check(const Board* b, const Move* m, int A, uint32_t cA, int ak, int dk, int q, int h) {
    const int f = m->m_from, t = m->m_to;
    // King moves are left out: they can only uncover a check along the line of the two kings,
    // which fac_test deals with before it scans.
    uint32_t answering = cA & ~(1u << king_idx(A));
    if (b->b_f[t].f_c == A) answering &= ~bit_of(b, t);
    const int dq = dir_of_diff[q - dk];
    const bool flag = !(dir_is_line(dq) && b->b_f[q + dir_off[dq]].f_c != FC_BORDER);
    const int df = dir_of_diff[f - dk];
    for (int r = q; r != ak; r += h) {
        uint32_t cand = b->b_f[r].datt & answering;
        if (r != q) {
            // datt holds a pawn's captures but not its advances, so pawns that can push onto a
            // square in between are added by hand. For the double step, the square the reply has
            // just left counts as empty.
            const int p1 = r - pawn_dir[A], p2 = p1 - pawn_dir[A];
            if (b->b_f[p1].f_c == A && b->b_f[p1].f_f == PAWN) {
                cand |= bit_of(b, p1) & answering;
            } else if ((b->b_f[p1].f_c == FC_EMPTY || p1 == f) && b->b_f[p2].f_c == A &&
                       b->b_f[p2].f_f == PAWN && start_rank(A, p2)) {
                cand |= bit_of(b, p2) & answering;
            }
        }
        if (dir_is_line(dir_of_diff[f - r])) cand |= b->b_f[r].iatt & b->b_f[f].datt & answering;
        for (; cand; cand &= cand - 1) {
            const int hi = lowest_bit(cand);
            const int hs = b->piece[hi];
            const int fig = b->b_f[hs].f_f;
            if (fig == PAWN) {
                const bool takes = (b->b_f[r].datt >> hi) & 1;
                // On the checker's square a pawn has to take, on a square in between it has to
                // advance.
                if (takes != (r == q)) continue;
            }
            const int dh = dir_of_diff[hs - dk];
            // Moving hs may uncover a check: it stands in the same direction from the king as the
            // vacated f, or a piece of its own side hits the king through it.
            if (fig != QUEEN && dir_is_line(dh) && (dh == df || (b->b_f[hs].datt & b->b_f[dk].iatt & cA))) return true;
            if (r != q && flag) continue;
            // Blockers are ignored here, so the test errs towards a possible check and at worst
            // passes over a good reply.
            if (could_check(A, fig, r, dk)) return true;
        }
    }
    return false;
}

} // namespace

Move* fac_test(const Board* b, Movelist* replies, QuickState& quick) {
    ++quick.stats.fac_calls;
    if (!replies->ml_first) return nullptr;
    const int D = b->tomove, A = D ^ 1;
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    const uint32_t cA = board_pieces(b, A), cD = board_pieces(b, D);
    int p = -1;

    // A king step of A uncovers a check when a line piece behind it points at the other king. If
    // that line is already free, no reply qualifies; if a piece of D still blocks it, that piece
    // is p and its moves are skipped.
    const int d = dir_of_diff[ak - dk];
    if (dir_is_line(d) && ((b->b_f[ak].datt | b->b_f[ak].iatt) & cA)) {
        int x = dk + dir_off[d];
        while (x != ak && b->b_f[x].f_c == FC_EMPTY) x += dir_off[d];
        if (x != ak) {
            if (b->b_f[x].f_c == D && (b->b_f[x].iatt & b->b_f[ak].datt & cA)) p = x;
        } else {
            int y = ak + dir_off[d];
            while (b->b_f[y].f_c == FC_EMPTY) y += dir_off[d];
            if (b->b_f[y].f_c == D) {
                if (b->b_f[y].datt & b->b_f[ak].iatt & cA) p = y;
            } else if (b->b_f[y].f_c == A && (b->b_f[dk].iatt & bit_of(b, y))) {
                return nullptr;
            }
        }
    }

    ++quick.stats.fac_scans;
    for (Move* m = replies->ml_first; m; m = m->link) {
        if (m->m_from == dk || m->m_from == p) continue;
        int q, h;
        if (!reply_check(b, m, D, cD, ak, &q, &h)) continue;
        ++quick.stats.fac_checks;
        if (answer_may_check(b, m, A, cA, ak, dk, q, h)) continue;
        ++quick.stats.fac_succ;
        // Only a check with no square in between is remembered. It cannot be blocked, so
        // fac_again_holds needs to look only at captures on t and at king moves.
        if (q + h == ak) {
            quick.fac_move = *m;
            quick.fac_move.link = nullptr;
            quick.fac_switch = 1;
            quick.fac_countdown = static_cast<int8_t>(quick.fac_countdown_start);
        }
        return m;
    }
    return nullptr;
}

namespace {

// Asks of the one remembered move, without a move list, what fac_test asks of each reply: a
// contact check that leaves no capture or king step checking in turn.
bool fac_again_holds(const Board* b, QuickState& quick) {
    const int f = quick.fac_move.m_from, t = quick.fac_move.m_to;
    if (f < 0) return false;
    const int D = b->tomove, A = D ^ 1;
    if (b->b_f[f].f_c != D || b->b_f[f].f_idx != quick.fac_move.m_idx) return false;
    ++quick.stats.fact_cands;
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    const uint32_t cA = board_pieces(b, A);
    const uint32_t cAn = cA & ~(1u << king_idx(A));
    if (b->b_f[dk].datt & cAn) return false;

    const int fig = b->b_f[f].f_f;
    const int rel = dir_of_diff[ak - t];
    bool contact;
    switch (fig) {
    case KNIGHT: contact = dir_is_jump(rel) && t + knight_off[rel - 8] == ak; break;
    // One step must reach the king: a rook two squares away has the right direction but leaves
    // room to block, so it fails.
    case BISHOP: contact = is_diag(rel) && t + dir_off[rel] == ak; break;
    case ROOK: contact = is_orth(rel) && t + dir_off[rel] == ak; break;
    case QUEEN: contact = dir_is_line(rel) && t + dir_off[rel] == ak; break;
    default: contact = false; break;
    }
    if (!((b->b_f[t].datt >> quick.fac_move.m_idx) & 1) || b->b_f[t].f_c == D || !contact) return false;

    // A piece pinned against its own king may not make the check.
    const int dfk = dir_of_diff[f - dk];
    if (dir_is_line(dfk) && (b->b_f[f].datt & b->b_f[dk].iatt & cAn)) return false;

    const int d = dir_of_diff[ak - dk];
    if (dir_is_line(d) && ((b->b_f[ak].datt | b->b_f[ak].iatt) & cAn)) {
        int x = dk + dir_off[d];
        while (x != ak && b->b_f[x].f_c == FC_EMPTY) x += dir_off[d];
        if (x == f) {
            if (b->b_f[f].iatt & b->b_f[ak].datt & cAn) return false;
        } else if (x == ak) {
            int y = ak + dir_off[d];
            while (b->b_f[y].f_c == FC_EMPTY) y += dir_off[d];
            if (y == f && (b->b_f[f].datt & b->b_f[ak].iatt & cAn)) return false;
            if (b->b_f[y].f_c == A && (b->b_f[dk].iatt & bit_of(b, y))) return false;
        }
    }

    // Takers reach t directly, or through f once the mover has left it; king captures fall under
    // the line test above.
    uint32_t takers = (b->b_f[t].datt | (b->b_f[t].iatt & b->b_f[f].datt)) & cAn;
    for (; takers; takers &= takers - 1) {
        const int hi = lowest_bit(takers);
        const int hs = b->piece[hi];
        const int hfig = b->b_f[hs].f_f;
        const int dh = dir_of_diff[hs - dk];
        if (hfig != QUEEN && dir_is_line(dh) && dh == dfk) return false;
        if (b->b_f[hs].datt & b->b_f[dk].iatt & cAn) return false;
        if (could_check(A, hfig, t, dk)) return false;
    }
    return true;
}

} // namespace

bool fac_again(const Board* b, QuickState& quick) {
    ++quick.stats.fact_calls;
    if (fac_again_holds(b, quick)) {
        ++quick.stats.fact_succ;
        return true;
    }
    // Only failures count down, and a success does not refill the count; a new find by fac_test
    // does. With a count of 3 the third failure forgets the move, with 1 the first.
    if (--quick.fac_countdown <= 0) {
        quick.fac_switch = 0;
        quick.fac_countdown = 0;
        quick.fac_move.m_from = -1;
    }
    return false;
}

// Bit i of the result stands for the king step dir_off[i], which the checker can meet by following
// onto the vacated square with a contact check that no capture answers with a check. Zero means
// not in check or nothing proved.
uint8_t fac_king_skips(const Board* b, QuickState& quick) {
    ++quick.stats.fackm_calls;
    const int A = b->tomove, D = A ^ 1;
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    const uint32_t cA = board_pieces(b, A), cD = board_pieces(b, D);
    const Square* F = b->b_f;
    if (!(F[ak].datt & cD)) return 0;
    ++quick.stats.fackm_inchk;
    // A piece that guards ak could retake there and might check the other king from it, so nothing
    // is claimed.
    if (is_related(dir_of_diff[dk - ak]) && (F[ak].datt & cA)) return 0;
    ++quick.stats.fackm_scans;

    const bool kings_line = dir_is_line(dir_of_diff[dk - ak]);
    uint8_t set = 0;
    for (uint32_t checkers = F[ak].datt & cD; checkers; checkers &= checkers - 1) {
        const int qi = lowest_bit(checkers);
        const int qs = b->piece[qi];
        const int eq = dir_of_diff[dk - qs];
        const bool q_line = dir_is_line(dir_of_diff[qs - dk]);
        if ((cA & F[dk].iatt & F[qs].datt) && q_line) continue;
        const uint32_t o = F[ak].iatt & F[qs].datt;
        if (cA & (F[ak].datt | o)) {
            if (cA & F[dk].iatt) continue;
            if ((cA & (F[qs].datt | F[qs].iatt)) && q_line) continue;
            if ((cA & o) && kings_line) continue;
        }
        int first, last;
        switch (F[qs].f_f) {
        case BISHOP: first = 4, last = 8; break;
        case ROOK: first = 0, last = 4; break;
        case QUEEN: first = 0, last = 8; break;
        default: first = last = 0; break;
        }
        for (int i = first; i < last; ++i) {
            const int s = ak + dir_off[i];
            if (s == qs || F[s].f_c == FC_BORDER || F[s].f_c == A || (F[s].datt & cD)) continue;
            const int e = dir_of_diff[dk - s];
            bool on;
            // The king on s may itself retake on ak. Off every line to dk it uncovers nothing by
            // that; on such a line, a piece of A bearing along it can rule the step out.
            if (!dir_is_line(e)) {
                on = true;
            } else if (F[s].f_c == FC_EMPTY) {
                on = !((cA & (F[s].datt | F[s].iatt) & F[dk].iatt & F[qs].datt) && e == eq);
            } else if (cA & F[s].datt & F[dk].iatt) {
                on = false;
            } else {
                on = !((cA & ((F[s].iatt & F[qs].datt) | (F[s].datt & F[qs].iatt))) && e == eq);
            }
            if (on) {
                set = static_cast<uint8_t>(set | (1u << i));
                ++quick.stats.fackm_dirs;
            }
        }
    }
    return set;
}

bool att_naked(const Board* b, QuickState& quick) {
    ++quick.stats.naked_calls;
    const int D = b->tomove, A = D ^ 1;
    if (b->piece_cnt[A] != 2) return false;
    int pi = -1;
    for (int i = A * 16 + 15; i > king_idx(A); --i)
        if (b->piece[i] >= 0) {
            pi = i;
            break;
        }
    if (pi < 0) return false;
    const int ps = b->piece[pi];
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    const uint32_t cD = board_pieces(b, D);
    const uint32_t dking = 1u << king_idx(D);
    const Square* F = b->b_f;

    const uint32_t on_p = F[ps].datt & cD;
    if (on_p) {
        // A piece may take at once, since the only enemy that could check or pin it is the one
        // being taken. The king may take only if nothing else, the other king included, hits the
        // square.
        if ((on_p & ~dking) || F[ps].datt == dking) {
            ++quick.stats.naked_succ;
            return true;
        }
    }

    if (b->piece_cnt[D] == 1) return false;
    const int d = dir_of_diff[ps - ak];
    if (!dir_is_line(d)) return false;
    const bool has_queen = b->fig_cnt[D][QUEEN] > 0;
    if (!has_queen && !(is_orth(d) ? b->fig_cnt[D][ROOK] > 0 : b->fig_cnt[D][BISHOP] > 0)) return false;
    int x = ak + dir_off[d];
    while (F[x].f_c == FC_EMPTY) x += dir_off[d];
    if (x != ps) return false;
    if (F[dk].datt & board_pieces(b, A)) return false;
    // From here on lie the squares behind the piece, seen from its king, where a line piece of D
    // would pin it. With king a1 and knight c3 these are d4, e5 and so on while empty; a bishop
    // reaching e5 pins the knight, which cannot take it there.
    int s = ps + dir_off[d];
    if (F[s].f_c != FC_EMPTY) return false;
    for (; F[s].f_c == FC_EMPTY; s += dir_off[d]) {
        for (uint32_t xs = F[s].datt & cD; xs; xs &= xs - 1) {
            const int xi = lowest_bit(xs);
            const int xq = b->piece[xi];
            const int fig = F[xq].f_f;
            const bool kind = fig == QUEEN || (fig == BISHOP && is_diag(d)) || (fig == ROOK && is_orth(d));
            // A pinned piece could not make the pin.
            if (!kind || (F[xq].datt & F[dk].iatt)) continue;
            // The pinned piece may still take along the line, which spoils the pin unless a second
            // piece of D guards s. The pinner's own bit is masked out because it cannot guard the
            // square it moves to.
            if (!((F[s].datt >> pi) & 1) || (F[s].datt & cD & ~(1u << xi))) {
                ++quick.stats.naked_succ;
                ++quick.stats.naked_indir;
                return true;
            }
        }
    }
    return false;
}

bool sm_has_tfac(const Board* b, QuickState& quick) {
    ++quick.stats.smtfac_calls;
    const int D = b->tomove, A = D ^ 1;
    if (b->piece_cnt[D] != 2 || b->fig_cnt[D][QUEEN] != 1) return false;
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    const uint32_t cA = board_pieces(b, A);
    const Square* F = b->b_f;
    if (F[dk].datt & cA) return false;
    int qi = -1;
    for (int i = D * 16 + 15; i > king_idx(D); --i)
        if (b->piece[i] >= 0) {
            qi = i;
            break;
        }
    if (qi < 0) panic("sm_has_tfac: can't find piece");
    const int qs = b->piece[qi];
    if (dir_is_line(dir_of_diff[qs - dk]) && (cA & F[qs].datt & F[dk].iatt)) return false;
    if (dir_is_line(dir_of_diff[ak - dk]) && (cA & F[dk].iatt & F[ak].datt)) return false;
    const uint32_t qbit = 1u << qi, dking = 1u << king_idx(D);
    for (int i = 7; i >= 0; --i) {
        const int s = ak + dir_off[i];
        if (F[s].f_c == FC_BORDER) continue;
        // The queen must reach a square next to the enemy king that her own king does not hit; one
        // that both hit does not count.
        if ((F[s].datt & qbit) && !(F[s].datt & dking)) {
            ++quick.stats.smtfac_succ;
            return true;
        }
    }
    return false;
}
