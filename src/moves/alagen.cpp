// Moves of a side that has only its king and one other piece, limited to
// those after which the piece cannot simply be taken: for a side that needs
// that piece to win, every other move is lost anyway.
#include "moves/alagen.h"

#include "base/panic.h"
#include "base/settings.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "moves/movestats.h"

// Builds a move list from the attack sets stored on each square, without making a move on the
// board. ala_move_gen finds the lone piece, reads checks and pins against the king, writes the
// piece's moves first and the king's after them, then links the list. In double check the piece's
// moves are skipped, and when the piece is pinned the king's are. The lambdas share the write
// pointer and the from, idx and mfig variables, so these must be right before put runs.
// ala_stats_reset zeroes the counters in move_stats.
void ala_stats_reset() {
    MoveStats& ms = move_stats;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s) {
            ms.ala_calls[c][s] = 0;
            for (int f = 0; f < 6; ++f) ms.ala_moves[c][s][f] = ms.ala_pieces[c][s][f] = 0;
        }
}

namespace {

inline int pin_dir(const Board* b, int s, int k, uint32_t pinners) {
    return mg_pin_dir(b->b_f, s, k, pinners, b->tomove ^ 1);
}

// A pin below 0 means unpinned. Otherwise both ways along the pin line are allowed, towards the
// king and away from it.
inline bool along(int pin, int off) { return pin < 0 || off == dir_off[pin] || off == -dir_off[pin]; }

// Compares rows (upper bits) and files (low four bits) separately. For 0x97 and 0x88, dr is 1 and
// df is -1, so they touch. A square also counts as adjacent to itself.
inline bool adjacent(int a, int b) {
    const int dr = (a >> 4) - (b >> 4);
    const int df = (a & 15) - (b & 15);
    return dr >= -1 && dr <= 1 && df >= -1 && df <= 1;
}

[[noreturn]] __attribute__((noinline, cold)) void overflow() {
    panic("Movelist overflow (%d > %d)", ML_MAX + 1, ML_MAX);
}

} // namespace

int ala_move_gen(const Board* b, Movelist* ml) {
    const int c = b->tomove;
    // The count includes the king, so 2 means king plus one piece. Any other count, or a null
    // list, is left to move_gen.
    if (!ml || b->piece_cnt[c] != 2) return move_gen(b, ml);

    const int oc = c ^ 1;
    const Square* sq = b->b_f;
    const int ko = b->piece[king_idx(c)];
    const uint32_t opp = colour_mask(oc);
    const uint32_t their_king = 1u << king_idx(oc);
    const uint32_t opp_men = opp & ~their_king;
    const uint32_t our_king = 1u << king_idx(c);
    const int pd = pawn_dir[c];
    // Rows are square >> 4. Colour 0 double-steps from row 9 and promotes from row 14; colour 1
    // has the two swapped.
    const int preprom_row = c ? 9 : 14;
    const int dbl_row = c ? 14 : 9;

    // Slots of captured pieces hold a negative square, so the search runs down from the highest
    // slot until it meets a live one. Reaching the king's slot means the piece count and the slots
    // disagree.
    int pi = king_idx(c) + b->max_piece[c] - 1;
    while (pi > king_idx(c) && b->piece[pi] < 0) --pi;
    if (pi <= king_idx(c)) panic("ala_mov_gen: can't find piece");
    const int ps = b->piece[pi];
    const int pf = sq[ps].f_f;

    const uint32_t checkers = sq[ko].datt & opp;
    const uint32_t pinners = sq[ko].iatt & opp;
    const MgChecks ck = mg_checks(b, ko, checkers);
    const int n = ck.n;
    const int csq = ck.first_sq;
    const unsigned forbid = ck.forbid;
    // Clamped to 0..2 because the counters have three check states: none, single, and double.
    const int cs = n < 2 ? n : 2;
    MoveStats& ms = stats_of(b);
    ++ms.ala_calls[c][cs];

    // Safe squares for the piece: no defender but the king attacks it, and
    // the king only where our king covers it. A pawn is excused the king.
    auto safe = [&](int t) {
        // datt describes the position before the move, so an attack that opens only when the piece
        // leaves its square is not seen here. The behind mask below handles that for line pieces.
        const uint32_t a = sq[t].datt;
        return !(a & opp_men) && (!(a & their_king) || (a & our_king));
    };
    auto pawn_safe = [&](int t) { return !(sq[t].datt & opp_men); };

    ml_init(ml);
    Move* p = ml->ml_moves;
    Move* const lim = p + ML_MAX;
    // The moving piece and its figure after the move, written field by field.
    int from = ps, idx = pi, mfig = pf;
    auto put = [&](int to) {
        // Tested before writing, so exactly ML_MAX moves fit and one more panics.
        if (__builtin_expect(p == lim, 0)) overflow();
        p->m_from = static_cast<int16_t>(from);
        p->m_to = static_cast<int16_t>(to);
        p->m_fig = static_cast<int8_t>(mfig);
        p->m_idx = static_cast<int8_t>(idx);
        p->m_ck = 0;
        p->val = 0;
        p->aux = 0;
        ++p;
    };
    auto put_pawn = [&](int to, bool prom) {
        if (!prom) {
            put(to);
            return;
        }
        for (int g : {QUEEN, KNIGHT, ROOK, BISHOP}) {
            mfig = g;
            put(to);
        }
        // mfig is shared with put, so it must go back to PAWN or a later pawn move would carry
        // BISHOP.
        mfig = PAWN;
    };

    // The direction points from the piece towards the king; its opposite, pin ^ 1, leads to the
    // pinner.
    const int pin = pinners ? pin_dir(b, ps, ko, pinners) : -1;

    if (n == 1) {
        // The piece only takes the checker: an interposed piece stands next
        // to nothing that protects it.
        if (pin < 0 && ((sq[csq].datt >> pi) & 1)) {
            if (pf == PAWN) {
                if (pawn_safe(csq)) put_pawn(csq, (ps >> 4) == preprom_row);
            } else if (safe(csq)) {
                put(csq);
            }
        }
        if (csq == b->b_ep && pf == PAWN) {
            // The capturing pawn lands one step beyond the checking pawn, so its from-square is e
            // minus a capture offset.
            const int e = csq + pd;
            for (int side = 1; side >= 0; --side) {
                if (e - pawn_cap[side][c] != ps) continue;
                if ((sq[ps].datt & pinners) && dir_is_line(dir_of_diff[ko - ps])) continue;
                put(e);
            }
        }
    } else if (n == 0) {
        switch (pf) {
        case PAWN: {
            const bool prom = (ps >> 4) == preprom_row;
            if (along(pin, pd)) {
                const int t1 = ps + pd;
                if (sq[t1].f_c == FC_EMPTY) {
                    if (pawn_safe(t1)) put_pawn(t1, prom);
                    const int t2 = t1 + pd;
                    // The double step needs t1 empty but not safe, since the pawn does not stop
                    // there.
                    if ((ps >> 4) == dbl_row && sq[t2].f_c == FC_EMPTY && pawn_safe(t2)) put(t2);
                }
            }
            for (int side = 0; side < 2; ++side) {
                const int off = pawn_cap[side][c];
                if (!along(pin, off)) continue;
                const int to = ps + off;
                const int fc = sq[to].f_c;
                if (fc == oc) {
                    if (pawn_safe(to)) put_pawn(to, prom);
                } else if (fc == FC_EMPTY && b->b_ep == to - pd && ep_ok(b, ps, to, ko) && pawn_safe(to)) {
                    put(to);
                }
            }
            break;
        }
        case KNIGHT:
            if (pin >= 0) break;
            for (int j = 0; j < 8; ++j) {
                const int to = ps + knight_off[j];
                const int fc = sq[to].f_c;
                if ((fc == FC_EMPTY || fc == oc) && safe(to)) put(to);
            }
            break;
        case BISHOP:
        case ROOK:
        case QUEEN: {
            if (pin >= 0) {
                // Pinned, it keeps itself only by taking the pinner, and only
                // when nothing takes back.
                if ((pf == BISHOP && pin < 4) || (pf == ROOK && pin >= 4)) break;
                // Walks away from the king to the pinner. The king is at least two squares from
                // it, with the piece between, so it can never cover the capture square and any
                // attacker there rules the move out.
                const int off = dir_off[pin ^ 1];
                int s = ps + off;
                while (sq[s].f_c == FC_EMPTY) s += off;
                if (sq[s].f_c == oc && !(sq[s].datt & opp)) put(s);
                break;
            }
            // A defending line piece behind the piece follows it along the line.
            unsigned behind = 0;
            for (uint32_t a = sq[ps].datt & opp_men; a; a &= a - 1) {
                const int q = b->piece[lowest_bit(a)];
                const int fig = sq[q].f_f;
                // The bit is the direction from the attacker through the piece. If that is 2,
                // direction 2 is skipped, but 3, towards the attacker, is still tried and may
                // capture it.
                if (fig >= BISHOP && fig <= QUEEN) behind |= 1u << dir_of_diff[ps - q];
            }
            // Directions 0 to 3 are ranks and files, 4 to 7 diagonals, so a queen takes 0 to 7.
            const int d0 = pf == BISHOP ? 4 : 0;
            const int d1 = pf == ROOK ? 3 : 7;
            for (int d = d0; d <= d1; ++d) {
                if ((behind >> d) & 1) continue;
                const int off = dir_off[d];
                for (int to = ps + off;; to += off) {
                    const int fc = sq[to].f_c;
                    if (fc == FC_EMPTY) {
                        // An attacked empty square is left out but does not end the slide; squares
                        // behind it may be safe.
                        if (safe(to)) put(to);
                        continue;
                    }
                    if (fc == oc && safe(to)) put(to);
                    break;
                }
            }
            break;
        }
        default:
            panic("ala_move_gen: figure %d", pf);
        }
    }

    // With a pin no king move is tried: the pinner already attacks the piece and stands too far
    // away for the king to take.
    if (pin < 0) {
        // King steps must not leave the piece to be taken.
        const uint32_t att = sq[ps].datt & opp_men;
        bool any = true;
        int only = -1;
        // Clearing the lowest bit leaves something only with two or more attackers, and one king
        // step cannot remove both. A single attacker can be answered only by taking it, so it must
        // stand next to the king.
        if (att & (att - 1)) {
            any = false;
        } else if (att) {
            const int q = b->piece[lowest_bit(att)];
            if (adjacent(q, ko)) only = q;
            else any = false;
        }
        // The enemy king already attacks the piece, so our king must end next to it to keep it
        // covered.
        const bool stay_near = (sq[ps].datt & their_king) != 0;
        if (any) {
            from = ko;
            idx = king_idx(c);
            mfig = KING;
            for (int i = 0; i < 8; ++i) {
                const int to = ko + dir_off[i];
                if (only >= 0 && to != only) continue;
                const int fc = sq[to].f_c;
                // forbid is indexed like dir_off: bit 3 rules out the step to ko + dir_off[3].
                if (fc == FC_BORDER || fc == c || (sq[to].datt & opp) || ((forbid >> i) & 1)) continue;
                if (stay_near && !adjacent(to, ps)) continue;
                put(to);
            }
        }

        if (n == 0 && b->castle[c]) {
            from = ko;
            idx = king_idx(c);
            mfig = KING;
            const int cr = b->castle[c];
            if ((cr & 1) && sq[ko + 1].f_c == FC_EMPTY && sq[ko + 2].f_c == FC_EMPTY && !(sq[ko + 1].datt & opp) &&
                !(sq[ko + 2].datt & opp))
                put(ko + 2);
            // ko - 3 must be empty for the rook to pass but may be attacked, as the king crosses
            // only ko - 1 and ko - 2.
            if ((cr & 2) && sq[ko - 1].f_c == FC_EMPTY && sq[ko - 2].f_c == FC_EMPTY && sq[ko - 3].f_c == FC_EMPTY &&
                !(sq[ko - 1].datt & opp) && !(sq[ko - 2].datt & opp))
                put(ko - 2);
        }
    }

    ml->ml_end = p;
    ml_link(ml);
    if (settings.stat_level >= 2) {
        // Counted by the figure on the from-square, so a promotion adds four moves to the pawn's
        // count.
        for (const Move* m = ml->ml_moves; m < p; ++m) ++ms.ala_moves[c][cs][sq[m->m_from].f_f];
        for (int fig = 0; fig < 6; ++fig) ms.ala_pieces[c][cs][fig] += static_cast<unsigned long>(b->fig_cnt[c][fig]);
    }
    // Zero means that no move passed the filters. It does not prove mate or stalemate, since legal
    // moves that lose the piece were left out.
    return p != ml->ml_moves;
}
