// Legal move generation straight from the attack sets: pins and checks are
// read off datt/iatt, so no move is ever tried on the board.
#include "moves/movegen.h"

#include "base/panic.h"
#include "base/settings.h"
#include "moves/movestats.h"

// Clears the shared move_stats only; a separate record that a board points to through stats keeps
// its counts.
void mg_stats_reset() {
    MoveStats& ms = move_stats;
    for (auto& c : ms.mg_calls)
        for (auto& v : c) v = 0;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < 6; ++f) ms.mg_moves[c][s][f] = ms.mg_pieces[c][s][f] = 0;
}

// Walks from the king towards the capturing pawn and on, passing over that pawn and the one on
// b_ep. The first other square that is not empty decides: 0 only for an enemy rook or queen met
// after both pawns, 1 for the border or another piece. Pins along other lines are the caller's
// business.
int ep_ok(const Board* b, int from, int to, int king_sq) {
    const int c = b->tomove;
    const int ep = b->b_ep;
    if (ep != to - pawn_dir[c]) return 0;
    if ((king_sq >> 4) != (from >> 4)) return 1;
    // Both pawns leave the king's rank at once: only a rook or queen behind
    // exactly those two can be uncovered.
    const int step = king_sq < from ? 1 : -1;
    int seen = 0;
    for (int s = king_sq + step;; s += step) {
        const Square& q = b->b_f[s];
        if (q.f_c == FC_EMPTY) continue;
        if (q.f_c == FC_BORDER) return 1;
        if (s == from || s == ep) {
            ++seen;
            continue;
        }
        return (seen == 2 && q.f_c == (c ^ 1) && (q.f_f == ROOK || q.f_f == QUEEN)) ? 0 : 1;
    }
}

namespace {

[[noreturn]] __attribute__((noinline, cold)) void overflow() {
    panic("Movelist overflow (%d > %d)", ML_MAX + 1, ML_MAX);
}

inline int pin_dir(const Board* b, int s, int k, uint32_t pinners) {
    return mg_pin_dir(b->b_f, s, k, pinners, b->tomove ^ 1);
}

// A pinned piece may step towards its king or towards the pinner, so both signs of the pin
// direction pass; pin -1 allows every offset.
inline bool along(int pin, int off) { return pin < 0 || off == dir_off[pin] || off == -dir_off[pin]; }

// With L the moves go into ml; without it the first TV_PUT returns 1 and ml is not touched.
// Without check all pieces are walked, with one checker only the squares that answer it, with more
// only the king steps. Bit i of datt and iatt stands for piece i, attacking the square directly or
// through one other piece, so both must match the position on entry.
template <bool L>
int gen(const Board* b, Movelist* ml) {
    const int c = b->tomove;
    const int oc = c ^ 1;
    const int k = b->piece[king_idx(c)];
    const uint32_t opp = colour_mask(oc);
    const uint32_t own = colour_mask(c);
    const Square* f = b->b_f;
    const uint32_t checkers = f[k].datt & opp;
    const uint32_t pinners = f[k].iatt & opp;
    const int pd = pawn_dir[c];
    // Rows run from 8 to 15: colour 0 moves up, promoting from row 14 and double-stepping from row
    // 9; colour 1 mirrors this.
    const int preprom_row = c ? 9 : 14;
    const int dbl_row = c ? 14 : 9;
    // Bit f_c is set for the contents a piece may move onto: empty or enemy.
    const unsigned target_ok = (1u << FC_EMPTY) | (1u << oc);

    const MgChecks ck = mg_checks(b, k, checkers);
    const int n = ck.n;
    const int csq = ck.first_sq;
    const unsigned forbid = ck.forbid;
    const int cs = n < 2 ? n : 2;
    MoveStats& ms = stats_of(b);
    ++ms.mg_calls[c][cs];

    Move* p = nullptr;
    Move* lim = nullptr;
    Move t{};
    if constexpr (L) {
        ml->ml_flags = 0;
        ml->ml_ckidx = 0;
        p = ml->ml_moves;
        lim = ml->ml_moves + ML_MAX;
    }

// Each move is linked to the next slot before that slot is filled, so the end of gen must reset
// the last link to null. The limit is tested before the write.
#define TV_PUT()                                            \
    do {                                                    \
        if constexpr (!L) return 1;                         \
        else {                                              \
            if (__builtin_expect(p == lim, 0)) overflow();  \
            *p = t;                                         \
            p->link = p + 1;                                \
            ++p;                                            \
        }                                                   \
    } while (0)

// A pawn about to promote, with a free push and one capture, stores four moves for each, 8 in all.
// Afterwards t.m_fig is PAWN again.
#define TV_PUT_PAWN(prom)                                   \
    do {                                                    \
        if (prom) {                                         \
            t.m_fig = QUEEN;                                \
            TV_PUT();                                       \
            t.m_fig = KNIGHT;                               \
            TV_PUT();                                       \
            t.m_fig = ROOK;                                 \
            TV_PUT();                                       \
            t.m_fig = BISHOP;                               \
            TV_PUT();                                       \
            t.m_fig = PAWN;                                 \
        } else                                              \
            TV_PUT();                                       \
    } while (0)

    if (n == 0) {
        const int lo = king_idx(c);
        // Goes from the highest index down to the king at lo, whose case stores nothing, so king
        // steps come last in the list. A negative square marks a slot with no piece to move.
        for (int i = lo + b->max_piece[c] - 1; i >= lo; --i) {
            const int s = b->piece[i];
            if (s < 0) continue;
            const int fig = f[s].f_f;
            const int pin = pinners ? pin_dir(b, s, k, pinners) : -1;
            t.m_from = static_cast<int16_t>(s);
            t.m_idx = static_cast<int8_t>(i);
            t.m_fig = static_cast<int8_t>(fig);
            switch (fig) {
            case PAWN: {
                const bool prom = (s >> 4) == preprom_row;
                if (along(pin, pd)) {
                    const int t1 = s + pd;
                    if (f[t1].f_c == FC_EMPTY) {
                        t.m_to = static_cast<int16_t>(t1);
                        TV_PUT_PAWN(prom);
                        const int t2 = t1 + pd;
                        if ((s >> 4) == dbl_row && f[t2].f_c == FC_EMPTY) {
                            t.m_to = static_cast<int16_t>(t2);
                            TV_PUT();
                        }
                    }
                }
                for (int side = 0; side < 2; ++side) {
                    const int off = pawn_cap[side][c];
                    if (!along(pin, off)) continue;
                    const int to = s + off;
                    // An empty target can only be an en passant capture. The along test covers a
                    // pin of the moving pawn, ep_ok the case where both pawns leave the king's
                    // row.
                    const int fc = f[to].f_c;
                    if (fc == oc) {
                        t.m_to = static_cast<int16_t>(to);
                        TV_PUT_PAWN(prom);
                    } else if (fc == FC_EMPTY && b->b_ep == to - pd && ep_ok(b, s, to, k)) {
                        t.m_to = static_cast<int16_t>(to);
                        TV_PUT();
                    }
                }
                break;
            }
            case KNIGHT:
                // A knight's jump never stays on the pin line, so a pinned knight has no move.
                if (pin >= 0) break;
                for (int j = 0; j < 8; ++j) {
                    const int to = s + knight_off[j];
                    if ((target_ok >> f[to].f_c) & 1) {
                        t.m_to = static_cast<int16_t>(to);
                        TV_PUT();
                    }
                }
                break;
            case BISHOP:
            case ROOK:
            case QUEEN: {
                int d0, d1;
                if (pin >= 0) {
                    // Directions 0 to 3 are straight, 4 to 7 diagonal, and opposite ones differ in
                    // the lowest bit. A pinned slider gets both ways along its pin line: pin 5
                    // gives d0 = 4 and d1 = 5.
                    const bool diag = pin >= 4;
                    if ((fig == BISHOP && !diag) || (fig == ROOK && diag)) break;
                    d0 = pin & ~1;
                    d1 = d0 + 1;
                } else if (fig == BISHOP) {
                    d0 = 4;
                    d1 = 7;
                } else if (fig == ROOK) {
                    d0 = 0;
                    d1 = 3;
                } else {
                    d0 = 0;
                    d1 = 7;
                }
                for (int d = d0; d <= d1; ++d) {
                    const int off = dir_off[d];
                    int to = s + off;
                    for (;;) {
                        const int fc = f[to].f_c;
                        if (fc == FC_EMPTY) {
                            t.m_to = static_cast<int16_t>(to);
                            TV_PUT();
                            to += off;
                            continue;
                        }
                        if (fc == oc) {
                            t.m_to = static_cast<int16_t>(to);
                            TV_PUT();
                        }
                        break;
                    }
                }
                break;
            }
            case KING:
                break;
            default:
                panic("move_gen: figure %d", fig);
            }
        }
    } else if (n == 1) {
        // Unless the king moves, a piece must land between king and checker or take the checker,
        // so the walk runs from the king's neighbour to csq. For a knight the offset is the whole
        // distance, and the first pass is already the last.
        const int dir = dir_of_diff[csq - k];
        const int w = dir >= 8 ? knight_off[dir - 8] : dir_off[dir];
        for (int to = k + w;; to += w) {
            uint32_t cand = f[to].datt & own;
            const bool empty = f[to].f_c == FC_EMPTY;
            int pusher = -1;
            if (empty) {
                // datt holds attacks, not pushes, so the pushing pawn is looked up backwards: one
                // step behind, or two if the square between is empty and the pawn is on its
                // double-step row.
                const int s1 = to - pd;
                if (f[s1].f_c == c && f[s1].f_f == PAWN) {
                    pusher = f[s1].f_idx;
                } else if (f[s1].f_c == FC_EMPTY) {
                    const int s2 = s1 - pd;
                    if (f[s2].f_c == c && f[s2].f_f == PAWN && (s2 >> 4) == dbl_row) pusher = f[s2].f_idx;
                }
                if (pusher >= 0) cand |= 1u << pusher;
            }
            t.m_to = static_cast<int16_t>(to);
            for (; cand; cand &= cand - 1) {
                const int i = lowest_bit(cand);
                const int s = b->piece[i];
                const int fig = f[s].f_f;
                if (fig == KING) continue;
                if (fig == PAWN && empty && i != pusher) continue;
                // A pinned piece cannot answer the check: its pin line meets the squares of this
                // walk nowhere, as the two lines share only the king's square.
                if (pinners && pin_dir(b, s, k, pinners) >= 0) continue;
                t.m_from = static_cast<int16_t>(s);
                t.m_idx = static_cast<int8_t>(i);
                t.m_fig = static_cast<int8_t>(fig);
                TV_PUT_PAWN(fig == PAWN && (s >> 4) == preprom_row);
            }
            if (to == csq) break;
        }
        // The checking pawn can be taken en passant, landing on e and not on csq, so the walk
        // above misses it. ep_ok is not needed: a checking pawn is one row away from the king, and
        // the capturing pawn stands beside it.
        if (csq == b->b_ep) {
            const int e = csq + pd;
            t.m_to = static_cast<int16_t>(e);
            t.m_fig = PAWN;
            for (int side = 1; side >= 0; --side) {
                const int s = e - pawn_cap[side][c];
                if (f[s].f_c != c || f[s].f_f != PAWN) continue;
                const int d = dir_of_diff[k - s];
                if ((f[s].datt & pinners) && d >= 0 && d <= 7) continue;
                t.m_from = static_cast<int16_t>(s);
                t.m_idx = f[s].f_idx;
                TV_PUT();
            }
        }
    }

    // King steps, in every check state.
    t.m_from = static_cast<int16_t>(k);
    t.m_idx = static_cast<int8_t>(king_idx(c));
    t.m_fig = KING;
    // An attacked target is refused, which also stops the king from taking a protected piece.
    // forbid adds the squares behind the king: a rook checking from direction 2 sets bit 3 (2 ^
    // 1), because it would reach there once the king steps away.
    for (int i = 0; i < 8; ++i) {
        const int to = k + dir_off[i];
        if (!((target_ok >> f[to].f_c) & 1) || (f[to].datt & opp) || ((forbid >> i) & 1)) continue;
        t.m_to = static_cast<int16_t>(to);
        TV_PUT();
    }

    if constexpr (!L) {
        // A legal castling implies a legal king step, so it never decides existence.
        return 0;
    } else {
        // Castling out of check is illegal, hence n == 0. The rook is not looked at; the castle
        // bit stands for it. k - 3 must be empty but may be attacked, since the king does not
        // cross it.
        if (n == 0 && b->castle[c]) {
            const int cr = b->castle[c];
            if ((cr & 1) && f[k + 1].f_c == FC_EMPTY && f[k + 2].f_c == FC_EMPTY && !(f[k + 1].datt & opp) &&
                !(f[k + 2].datt & opp)) {
                t.m_to = static_cast<int16_t>(k + 2);
                TV_PUT();
            }
            if ((cr & 2) && f[k - 1].f_c == FC_EMPTY && f[k - 2].f_c == FC_EMPTY && f[k - 3].f_c == FC_EMPTY &&
                !(f[k - 1].datt & opp) && !(f[k - 2].datt & opp)) {
                t.m_to = static_cast<int16_t>(k - 2);
                TV_PUT();
            }
        }
        ml->ml_end = p;
        if (p == ml->ml_moves) {
            ml->ml_first = nullptr;
            return 0;
        }
        p[-1].link = nullptr;
        ml->ml_first = ml->ml_moves;
        if (settings.stat_level >= 2) {
            // The figure is read from the board, where the move has not been made, so a promotion
            // counts as a pawn move and not under m_fig.
            for (const Move* m = ml->ml_moves; m < p; ++m) ++ms.mg_moves[c][cs][f[m->m_from].f_f];
            for (int fig = 0; fig < 6; ++fig) ms.mg_pieces[c][cs][fig] += static_cast<unsigned long>(b->fig_cnt[c][fig]);
        }
        return 1;
    }
#undef TV_PUT
#undef TV_PUT_PAWN
}

} // namespace

int move_gen(const Board* b, Movelist* ml) {
    return ml ? gen<true>(b, ml) : gen<false>(b, nullptr);
}
