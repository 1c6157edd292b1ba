// Reply ordering: every defender reply gets a 16-bit key in val (and a
// weight in aux), then the links are rewritten in descending key order.
// Nothing here executes a move; all estimates come from the attack sets.
#include "heuristics/order.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/bits.h"
#include "base/panic.h"
#include "moves/ckattr.h"
#include "moves/move1gen_tables.h"
#include "moves/movegen.h"

namespace {

// Bits 0 and 16: piece sets give each colour a block of 16 indices, and the king has the first
// index of its block.
constexpr uint32_t KINGS = 0x10001u;

inline int popcount(uint32_t x) { return popcount32(x); }
inline uint32_t bit(int i) { return 1u << i; }

// 5 in the corners, 3 on the other edge squares, 0 inside.
inline int edge_class(int pos64) {
    const int r = pos64 >> 3, f = pos64 & 7;
    const bool er = r == 0 || r == 7, ef = f == 0 || f == 7;
    return er && ef ? 5 : (er || ef) ? 3 : 0;
}

// Every square strictly between a and b (on one line d from a) is empty,
// the square skip counting as empty.
bool clear_between(const Square* sq, int a, int b, int d, int skip) {
    // The squares are read from the board before the reply, so a caller that needs a vacated
    // square to count as empty passes it as skip; -1 matches no square.
    for (int s = a + dir_off[d]; s != b; s += dir_off[d])
        if (s != skip && sq[s].f_c != FC_EMPTY) return false;
    return true;
}

// Squares strictly between a and b (on a line) attacked by one of the pieces in who.
int attacked_between(const Square* sq, int a, int b, uint32_t who) {
    // Unlike clear_between this takes any pair of squares: a pair not on a common line gives 0.
    // Squares are counted, not attackers, and occupied squares on the way don't stop the walk.
    const int d = dir_of_diff[b - a];
    if (!dir_is_line(d)) return 0;
    int n = 0;
    for (int s = a + dir_off[d]; s != b; s += dir_off[d])
        if (sq[s].datt & who) ++n;
    return n;
}

inline int sq_colour(int s) { return (sq_rank(s) + sq_file(s)) & 1; }

// ---- radix sort -------------------------------------------------------------

struct Bucket {
    // A first-in, first-out chain threaded through the moves' own link fields; head is null when
    // the bucket is empty, and tail is then meaningless.
    Move* head;
    Move* tail;
};


// The pushed move keeps its old link, so the chain has no valid end until bucket_prepend sets the
// tail's link. Callers must therefore fetch m->link before pushing m.
inline void bucket_push(Bucket& k, Move* m) {
    if (k.head) k.tail->link = m;
    else k.head = m;
    k.tail = m;
}

// Puts the bucket in front of list and empties it.
inline Move* bucket_prepend(Bucket& k, Move* list) {
    if (!k.head) return list;
    // This overwrites the stale link left by bucket_push. Moves keep their order within the
    // bucket, which makes the radix passes stable.
    k.tail->link = list;
    list = k.head;
    k.head = k.tail = nullptr;
    return list;
}

inline unsigned low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

[[noreturn]] __attribute__((noinline, cold)) void rdx_unsorted(const Movelist* ml, const Move* list,
                                                                const Bucket& rdx_zero) {
    std::printf("list = %8lx\n", static_cast<unsigned long>(low32(list)));
    // The walk goes over the move array and not along the links, since the chain itself may be
    // broken when this is called.
    for (const Move* m = ml->ml_moves; m < ml->ml_end; ++m)
        std::printf("%8lx: val=%6d, uval=%6d, link=%8lx\n", static_cast<unsigned long>(low32(m)), m->val,
                    static_cast<int>(static_cast<uint16_t>(m->val)), static_cast<unsigned long>(low32(m->link)));
    std::printf("0b first=%8lx, last=%8lx\n", static_cast<unsigned long>(low32(rdx_zero.head)),
                static_cast<unsigned long>(low32(rdx_zero.tail)));
    panic("ml_sort_rdx: unsorted 0-bucket");
}

// Stable insertion into a descending list. The list must not be empty, because the first link is
// read at once; ml_sort_rdx checks that.
void sort_insert(Movelist* ml) {
    Move* first = ml->ml_first;
    Move* rest = first->link;
    first->link = nullptr;
    while (rest) {
        Move* m = rest;
        rest = m->link;
        // Strictly greater, so a move equal to the head goes behind it; the scan below likewise
        // passes equal keys. Ties thus keep their generation order, as in sort_radix.
        if (m->val > first->val) {
            m->link = first;
            first = m;
            continue;
        }
        Move* p = first;
        while (p->link && p->link->val >= m->val) p = p->link;
        m->link = p->link;
        p->link = m;
    }
    ml->ml_first = first;
}

// Radix sort on four-bit digits, lowest digit first. Keys 5, 0, -1, 18: after the first pass the
// nonzero ones stand as -1, 5, 18, after the second as -1, 18, 5, and the sign pass at shift 12
// gives 18, 5, 0, -1.
void sort_radix(Movelist* ml) {
    // The buckets live in the frame, so that sorts on several threads never share them.
    Bucket rdx_bucket[16] = {};
    Bucket rdx_zero = {};
    // Zeros, the most frequent key, skip all passes in a bucket of their own.
    uint16_t u = 0;
    for (Move* m = ml->ml_first; m;) {
        Move* next = m->link;
        const uint16_t v = static_cast<uint16_t>(m->val);
        if (v == 0) {
            bucket_push(rdx_zero, m);
        } else {
            bucket_push(rdx_bucket[v & 15], m);
            // The OR of all keys bounds every digit from above and shows which digits are zero in
            // all keys, so later passes can stop early or be skipped.
            u = static_cast<uint16_t>(u | v);
        }
        m = next;
    }
    Move* list = nullptr;
    int shift = 0;
    for (;;) {
        // No key has a digit above this one, so buckets beyond top are empty and needn't be
        // visited.
        const unsigned top = u & 15u;
        if (shift == 12) {
            // Digits 8..15 are the negative values: they go behind the zeros.
            for (unsigned k = 8; k <= top; ++k) list = bucket_prepend(rdx_bucket[k], list);
            // Prepending in ascending digit order leaves the largest in front. Here the negatives
            // went in first, so they end up last, with -1 (digit 15) ahead of the more negative
            // ones.
            list = bucket_prepend(rdx_zero, list);
            for (unsigned k = 0; k < 8 && k <= top; ++k) list = bucket_prepend(rdx_bucket[k], list);
        } else {
            // No higher digit is left, so this is the final pass and the remaining keys are
            // positive: the zeros must go in first to end up behind them. In an earlier pass they
            // would be redistributed with the rest.
            if ((u >> 4) == 0) list = bucket_prepend(rdx_zero, list);
            for (unsigned k = 0; k <= top; ++k) list = bucket_prepend(rdx_bucket[k], list);
        }
        // Steps over digits that are zero in every key. With keys 0x100 and 0x003, u is 0x103, so
        // the pass at shift 4 is dropped and the next one runs at shift 8.
        do {
            u = static_cast<uint16_t>(u >> 4);
            shift += 4;
        } while (u && (u & 15u) == 0);
        if (!u) break;
        for (Move* m = list; m;) {
            Move* next = m->link;
            bucket_push(rdx_bucket[(static_cast<uint16_t>(m->val) >> shift) & 15], m);
            m = next;
        }
        // All moves are in the buckets now. The first bucket prepended in the next round takes
        // this null as its tail link, which terminates the new list.
        list = nullptr;
    }
    if (rdx_zero.head) rdx_unsorted(ml, list, rdx_zero);
    ml->ml_first = list;
}

// ---- order_deep helpers -----------------------------------------------------

// Whether the piece of figure pf on t would check the king on k after a
// capture there, with f (the defender's square before the reply) vacated.
bool capture_checks(const Square* sq, int k, int t, int f, int pf) {
    // The direction is taken from the king to t. Directions come in opposite pairs that share a
    // line, so it serves as well as the one from t to the king.
    const int d = dir_of_diff[t - k];
    if (pf == KNIGHT) return dir_is_jump(d);
    if (!fig_moves_along(pf, d)) return false;
    return clear_between(sq, k, t, d, f);
}

// The attacker king's area around ka: bits 0..7 for ka + dir_off[r], bit 8 for ka.
struct KingArea {
    unsigned free_set;  // empty or defender-held, not attacked by the defender
    unsigned single;    // ... attacked by exactly one defender piece
    uint32_t guard;     // defender pieces attacking a single square
};

// Border squares and squares held by the attacker's own men are left out, but the king's own
// square is tested too. order_deep calls this after ana_att_moves has ruled out a check, so bit 8
// is then set in free_set.
KingArea king_area(const Square* sq, int ka, int D, uint32_t dmask) {
    KingArea a{0, 0, 0};
    for (int r = 0; r < 9; ++r) {
        const int q = r < 8 ? ka + dir_off[r] : ka;
        if (r < 8 && sq[q].f_c != FC_EMPTY && sq[q].f_c != D) continue;
        const uint32_t att = sq[q].datt & dmask;
        if (!att) {
            a.free_set |= bit(r);
        } else if (!(att & (att - 1))) {
            a.single |= bit(r);
            // Attackers of both colours are collected here; the mask after the loop keeps the
            // defender's.
            a.guard |= sq[q].datt;
        }
    }
    a.guard &= dmask;
    return a;
}

// Whether the line piece g on s would check ka through empty squares, and
// did not already reach s from f before the reply.
bool new_checking_square(const Square* sq, int s, int ka, int f, int g, int ff) {
    const int e = dir_of_diff[ka - s];
    if (!fig_moves_along(g, e) || !clear_between(sq, s, ka, e, -1)) return false;
    // The figure changed, so the reply is a promotion: a pawn had no such line before it, and the
    // square counts as new without looking at f.
    if (g != ff) return true;
    const int d = dir_of_diff[s - f];
    return !fig_moves_along(g, d) || !clear_between(sq, f, s, d, -1);
}

// Values that stay fixed while one reply list is ordered. counts points into the frame of
// order_deep: attacker entries hold move counts, defender entries the number of listed replies,
// complete only after its first loop.
struct DeepCtx {
    const Board* b;
    const Square* sq;
    int n, D, A, ka, kd;
    uint32_t amask, dmask, akbit;
    KingArea area;
    const int* counts;
};

// The squares from which the piece moved by m could check the attacker
// king with its next move; returns how many were stored in s[].
int checking_squares(const DeepCtx& c, const Move* m, int* s) {
    const Square* sq = c.sq;
    const int f = m->m_from, t = m->m_to, g = m->m_fig;
    if (g == KNIGHT) {
        for (int j = 0; j < 8; ++j) {
            const int x = t + knight_off[j];
            if (sq[x].f_c == FC_BORDER || sq[x].f_c == c.D) continue;
            if (dir_is_jump(dir_of_diff[c.ka - x])) {
                // One square is enough for a knight, since refine needs no more than proof that a
                // check can follow.
                s[0] = x;
                return 1;
            }
        }
        return 0;
    }
    const int e = dir_of_diff[c.ka - t];
    if (dir_is_line(e)) {
        // On a line the figure can't use, such as a bishop on the king's file, the reply is
        // treated as preparing nothing.
        if (!fig_moves_along(g, e)) return 0;
        int x = t + dir_off[e];
        while (x != c.ka && sq[x].f_c == FC_EMPTY) x += dir_off[e];
        // Nothing stands between t and the king, so there is no check left to prepare on this
        // line.
        if (x == c.ka) return 0;
        if (sq[x].f_c == c.D) {
            // A blocker that cannot step aside does not prepare anything.
            if (c.counts[sq[x].f_idx] == 0) return 0;
            // A pawn that pushes along this file stays between the mover and the king, so it opens
            // nothing.
            if (sq[x].f_f == PAWN && sq_file(t) == sq_file(c.ka)) return 0;
        }
        // Exactly one blocker is allowed. Its square is returned: an attacker piece there can be
        // captured with check, a defender piece can move off and uncover the line.
        int y = x + dir_off[e];
        while (y != c.ka && sq[y].f_c == FC_EMPTY) y += dir_off[e];
        if (y != c.ka) return 0;
        s[0] = x;
        return 1;
    }
    const int md = dir_of_diff[t - f];
    const bool capt = sq[t].f_c != FC_EMPTY;
    const int d0 = g == ROOK ? 0 : g == BISHOP ? 4 : 0;
    const int d1 = g == BISHOP ? 8 : g == ROOK ? 4 : 8;
    int ns = 0;
    for (int d = d0; d < d1; ++d) {
        // Squares back along the path, and those straight on after a quiet move, were already
        // within reach from f. After a capture the squares straight on are new, because the
        // captured piece had blocked them.
        if (d == (md ^ 1) || (!capt && d == md)) continue;
        for (int x = t + dir_off[d];; x += dir_off[d]) {
            const int xc = sq[x].f_c;
            if (xc == FC_BORDER || xc == c.D) break;
            if (new_checking_square(sq, x, c.ka, f, g, sq[f].f_f)) {
                s[ns++] = x;
                if (ns == 4) return ns;
            }
            if (xc == c.A) break;
        }
    }
    return ns;
}

// Second estimate for the replies that prepare a check of the attacker king.
void refine(const DeepCtx& c, Movelist* ml) {
    const Square* sq = c.sq;
    const int k1 = c.n - 1 < 5 ? 3 : 2;
    uint32_t evaluated = 0; // defender pieces whose replies got a new estimate
    for (Move* m = ml->ml_first; m; m = m->link) {
        const int i = m->m_idx, f = m->m_from, t = m->m_to, g = m->m_fig;
        const int ff = sq[f].f_f;
        if (m->m_ck & CK_MASK) continue;
        if ((sq[t].datt & c.amask) && ((ml->ml_ckidx >> i) & 1)) continue;
        // A bishop on the other colour can't attack the square on which the attacker's king stands
        // now.
        if (g == BISHOP && sq_colour(t) != sq_colour(c.ka)) continue;
        if (g == PAWN || g == KING) continue;

        // q: an attacker piece taking on t would land on a free line to the defender king.
        int q = 0;
        // One capturing piece stands for all: the one with the lowest index, the king left out.
        if (const uint32_t ap = sq[t].datt & c.amask & ~c.akbit) {
            const int pf = sq[c.b->piece[lowest_bit(ap)]].f_f;
            const int d = dir_of_diff[c.kd - t];
            const bool fits = pf == BISHOP ? (d >= 4 && d < 8) : pf == ROOK ? (d >= 0 && d < 4) : dir_is_line(d);
            if (fits && clear_between(sq, t, c.kd, d, -1)) q = 1;
        }

        int cs[4];
        const int ncs = checking_squares(c, m, cs);
        if (!ncs) continue;

        const bool capt = sq[t].f_c != FC_EMPTY;
        unsigned fs = c.area.free_set;
        // The mover's departure gives up the area squares that it alone was guarding, so they join
        // the free ones.
        if ((c.area.guard >> i) & 1) fs |= c.area.single & area_mask[ff][f - c.ka];
        const uint32_t att_noking = c.amask & ~c.akbit;
        int best_x = 0, best_z = 0;
        bool have = false;
        for (int j = 0; j < ncs; ++j) {
            const int s = cs[j];
            // Set while the list is walked, so the capture rule below sees just the pieces handled
            // so far and its result depends on the order of the incoming list.
            evaluated |= bit(i);
            const int F = std::max(1, popcount(fs & ~area_mask[g][s - c.ka]));
            int x = 0;
            // Squares on the mover's way to s and from s to the king where the attacker can
            // interpose; each adds one to the answers that spoil the threat.
            if (g != KNIGHT) x += attacked_between(sq, t, s, att_noking) + attacked_between(sq, s, c.ka, att_noking);
            if (sq[s].datt & c.amask) {
                ++x;
                if (g == ff) x += piece_value[g] / k1;
            }
            if (sq[t].datt & c.amask) ++x;
            x += 2 * q;
            int y = m->val + q;
            // Average cost over y attacker moves: x of them meet the threat and cost y, the others
            // leave the king's F squares. With y = 10, x = 2 and F = 3 this is (8*3 + 10*2)/10 =
            // 4. y can't be zero, as val was clamped to at least 1.
            x = ((y - x) * F + y * x) / y;
            if (c.n > 3 && sq[s].f_c != FC_EMPTY) x -= c.counts[sq[s].f_idx] >> 2;
            if (capt && c.n > 3 && (sq[t].datt & evaluated & ~bit(i))) {
                x -= 3;
                y = std::max(1, y / 2 - (g == KNIGHT ? 1 : 0));
            }
            x = std::max(1, x);
            // The shallower the search, the dearer a mere threat. With x = 4 and y = 10 the
            // product x*z is 44 for n = 5, 60 for n = 4 and 84 for n = 3. The square with the
            // smallest product wins.
            int z = y + 1;
            if (c.n < 4) {
                z = y + 2;
                x += 3;
            } else if (c.n == 4) {
                z = y + 2;
                x += 1;
            }
            if (!have || x * z < best_x * best_z) {
                best_x = x;
                best_z = z;
                have = true;
            }
        }
        m->val = static_cast<int16_t>(best_z);
        m->aux = static_cast<int16_t>(best_x);
    }
}

// A pawn close to promotion is a defence in itself when the attacker is slow.
void pawn_race(const DeepCtx& c, Movelist* ml) {
    int best = 99;
    for (const Move* m = ml->ml_first; m; m = m->link) {
        if (m->m_fig != PAWN) continue;
        const int e = c.D == WHITE ? 7 - sq_rank(m->m_to) : sq_rank(m->m_to);
        best = std::min(best, e);
    }
    // No pawn reply, or a pawn too slow to matter within n moves.
    if (best == 99 || c.n - best < 3) return;
    const int lead = c.n - best;
    const int bonus = lead == 3 ? 1 : lead == 4 ? 3 : 5;
    for (Move* m = ml->ml_first; m; m = m->link) {
        if (m->m_fig != PAWN) continue;
        const int e = c.D == WHITE ? 7 - sq_rank(m->m_to) : sq_rank(m->m_to);
        if (e == best) m->aux = static_cast<int16_t>(std::max(1, m->aux - bonus));
    }
}

using OrderFn = unsigned (*)(int, Board*, Movelist*);

// Adapts order_d2, which has no use for the depth, to the signature of the table.
unsigned order_d2_entry(int, Board* b, Movelist* ml) { return order_d2(b, ml); }

// Empty entries and every n beyond the table use order_deep.
constexpr OrderFn order_tab[3] = {nullptr, nullptr, order_d2_entry};

} // namespace

// ---- interfaces ---------------------------------------------------------------

void ml_sort_rdx(Movelist* ml) {
    // sort_insert reads the first link without a test, so an empty list has to leave here.
    if (!ml->ml_first) return;
    if (ml_count(ml) < 7) sort_insert(ml);
    else sort_radix(ml);
}

// Tests the figure against the direction code alone: 0 to 3 are rook lines, 4 to 7 bishop lines.
// Blocked lines and pins are not looked at.
bool moves_like(const Board* b, uint32_t set, int code) {
    for (; set; set &= set - 1) {
        const int fig = b->b_f[b->piece[lowest_bit(set)]].f_f;
        if ((fig == ROOK && code >= 0 && code < 4) || (fig == KNIGHT && dir_is_jump(code)) ||
            (fig == BISHOP && code >= 4 && code < 8) || (fig == QUEEN && dir_is_line(code)))
            return true;
    }
    return false;
}

// Counts the attacker's moves as if it were the attacker's turn, honouring pins, and returns the
// sum. Counts are added to what counts holds, so the caller must clear it. Castling is not
// counted.
int ana_att_moves(const Board* b, int* counts) {
    const Square* sq = b->b_f;
    const int D = b->tomove, A = D ^ 1;
    const uint32_t dmask = colour_mask(D);
    const int ka = b->piece[king_idx(A)];
    if (sq[ka].datt & dmask) panic("ana_att_moves: check.\n");
    const uint32_t xray_k = sq[ka].iatt & dmask;
    const int p = pawn_dir[A];
    const int start_rank = A == WHITE ? 1 : 6;
    const int promo_rank = A == WHITE ? 6 : 1;
    int total = 0;
    for (int i = A * 16 + b->max_piece[A] - 1; i >= A * 16; --i) {
        const int s = b->piece[i];
        if (s < 0) continue;
        const int fig = sq[s].f_f;
        if (fig == KING) continue;

        int pin = -1;
        // Defender pieces that attack s and also bear on the king indirectly are the candidates
        // for a pin; the steps below check that their line really runs through s.
        if (const uint32_t set = sq[s].datt & xray_k) {
            const int d = dir_of_diff[ka - s];
            if (dir_is_line(d)) {
                const int step = dir_off[d];
                if (s + step == ka) {
                    // Next to the king on a rank or file, a second route to the king would mean a
                    // check, excluded above. On a diagonal it is possible: with the king on d4 and
                    // s on c3, a queen on d2 attacks c3 and sees d4 through d3. So the diagonal is
                    // walked backwards to find the pinning piece.
                    if (d < 4) {
                        pin = d;
                    } else {
                        int x = s - step;
                        while (sq[x].f_c == FC_EMPTY) x -= step;
                        if (sq[x].f_c == D && ((set >> sq[x].f_idx) & 1)) pin = d;
                    }
                } else if (sq[s + step].iatt & set) {
                    pin = d;
                }
            }
        }

        int n = 0;
        switch (fig) {
        case PAWN: {
            // A pawn about to promote has four choices for each target square.
            const int v = sq_rank(s) == promo_rank ? 4 : 1;
            // A pinned pawn may still advance when the pin runs along its file, the direction pair
            // 2 and 3.
            if ((pin < 0 || (pin >> 1) == 1) && sq[s + p].f_c == FC_EMPTY) {
                n += v;
                if (sq_rank(s) == start_rank && sq[s + 2 * p].f_c == FC_EMPTY) n += v;
            }
            for (int j = 0; j < 2; ++j) {
                const int off = pawn_cap[j][A];
                if (pin >= 0 && (pin >> 1) != (dir_of_diff[off] >> 1)) continue;
                const int t = s + off;
                if (sq[t].f_c == D) n += v;
                else if (sq[t].f_c == FC_EMPTY && b->b_ep == t - p && ep_ok(b, s, t, ka)) n += 1;
            }
            break;
        }
        case KNIGHT:
            if (pin >= 0) break;
            for (int j = 0; j < 8; ++j) {
                const int fc = sq[s + knight_off[j]].f_c;
                if (fc != FC_BORDER && fc != A) ++n;
            }
            break;
        case BISHOP:
        case ROOK:
        case QUEEN: {
            int d0 = fig == ROOK ? 0 : fig == BISHOP ? 4 : 0;
            int d1 = fig == BISHOP ? 8 : fig == ROOK ? 4 : 8;
            if (pin >= 0) {
                // A pinned piece that can't move along the pin line leaves the switch with n = 0;
                // the others are limited to the two opposite directions of that line.
                if (!fig_moves_along(fig, pin)) break;
                d0 = pin & ~1;
                d1 = d0 + 2;
            }
            for (int d = d0; d < d1; ++d) {
                for (int t = s + dir_off[d];; t += dir_off[d]) {
                    const int fc = sq[t].f_c;
                    if (fc == FC_BORDER || fc == A) break;
                    ++n;
                    if (fc == D) break;
                }
            }
            break;
        }
        default:
            panic("ana_att_moves: figure %d", fig);
        }
        counts[i] += n;
        total += n;
    }
    // As the king is not in check, no defender line is hidden behind it, and the plain attack sets
    // suffice to reject attacked squares.
    int nk = 0;
    for (int r = 0; r < 8; ++r) {
        const int t = ka + dir_off[r];
        const int fc = sq[t].f_c;
        if (fc != FC_BORDER && fc != A && !(sq[t].datt & dmask)) ++nk;
    }
    counts[king_idx(A)] += nk;
    return total + nk;
}

// Scores replies by checks, captures and the king's freedom, higher being better. Returns 0 and
// leaves the list untouched when there is nothing to order, otherwise 2.
unsigned order_d2(Board* b, Movelist* ml) {
    if (ml_count(ml) < 2) return 0;
    if (!(ml->ml_flags & 1)) ml_ck_attr(b, ml);
    const Square* sq = b->b_f;
    const int D = b->tomove, A = D ^ 1;
    const uint32_t amask = colour_mask(A);
    const uint32_t dkbit = bit(king_idx(D));
    const int k = b->piece[king_idx(D)];
    const bool in_check = (sq[k].datt & amask) != 0;
    int flights = -1; // the king's flights, counted at the first king reply
    for (Move* m = ml->ml_first; m; m = m->link) {
        const int f = m->m_from, t = m->m_to;
        const int ck = m->m_ck & CK_MASK;
        int s = 0;
        if (ck) {
            // A checking reply loses a point if an attacker piece other than the king can take on
            // its target square.
            s = (sq[t].datt & amask & ~KINGS) ? -1 : 0;
            switch (ck) {
            case 1:
            case 2: s += 6; break;
            case 3: s += 9; break;
            case 9:
            case 10: s += 7; break;
            case 11: s += 10; break;
            default: break;
            }
        }
        const bool capt = sq[t].f_c != FC_EMPTY;
        if (capt) {
            s += piece_value[sq[t].f_f];
            if ((sq[k].iatt >> sq[t].f_idx) & 1) s += 2;
        }
        if (in_check) {
            if (m->m_fig == KING) {
                // A captured piece no longer guards anything, so its bit is removed before the new
                // flights are counted.
                const uint32_t g = capt ? amask & ~bit(sq[t].f_idx) : amask;
                if (flights < 0) {
                    flights = 0;
                    for (int r = 0; r < 8; ++r) {
                        const Square& q = sq[f + dir_off[r]];
                        if (!(q.datt & amask) && (q.f_c == FC_EMPTY || q.f_c == A)) ++flights;
                    }
                }
                // The net score is new flights minus old ones: going from two to four gives +2.
                // The square just left counts as a flight if it is not attacked.
                s -= flights;
                for (int r = 0; r < 8; ++r) {
                    const int x = t + dir_off[r];
                    const Square& q = sq[x];
                    if ((x == f || q.f_c == FC_EMPTY || q.f_c == A) && !(q.datt & g)) ++s;
                }
                const int ef = edge_class(sq[f].pos64), et = edge_class(sq[t].pos64);
                if (ef > et) ++s;
                else if (ef < et) --s;
            } else {
                // Leaving a square beside the king may open a flight, while stepping onto one
                // fills it.
                if (sq[f].datt & dkbit) ++s;
                if (sq[t].datt & dkbit) --s;
            }
        }
        m->val = static_cast<int16_t>(s);
        m->aux = 0;
    }
    ml_sort_rdx(ml);
    return 2;
}

// Estimates for each reply how many attacker moves remain (val) and what each costs (aux); the
// smaller their product, the earlier the reply. The order of steps matters: ana_att_moves fills
// counts first, the loop adds the replies, and refine reads both.
unsigned order_deep(int n, Board* b, Movelist* ml) {
    if (ml_count(ml) < 2) return 0;
    if (!(ml->ml_flags & 1)) ml_ck_attr(b, ml);
    const Square* sq = b->b_f;
    const int D = b->tomove, A = D ^ 1;
    int counts[32] = {};
    DeepCtx c;
    c.b = b;
    c.sq = sq;
    c.n = n;
    c.D = D;
    c.A = A;
    c.ka = b->piece[king_idx(A)];
    c.kd = b->piece[king_idx(D)];
    c.amask = colour_mask(A);
    c.dmask = colour_mask(D);
    c.akbit = bit(king_idx(A));
    c.counts = counts;
    const uint32_t dkbit = bit(king_idx(D));
    const int M = ana_att_moves(b, counts);
    c.area = king_area(sq, c.ka, D, c.dmask);
    const int nfree = popcount(c.area.free_set);
    const int k = n < 5 ? 3 : 2;      // piece values count less the deeper the search
    const int k1 = n - 1 < 5 ? 3 : 2; // ... and at the attacker's next level
    const int nck = popcount(ml->ml_ckidx);
    bool gave_up = false;

    for (Move* m = ml->ml_first; m; m = m->link) {
        const int i = m->m_idx, f = m->m_from, t = m->m_to, g = m->m_fig;
        const int ff = sq[f].f_f;
        const bool capt = sq[t].f_c != FC_EMPTY;
        ++counts[i];
        int mm = M - (capt ? counts[sq[t].f_idx] : 0);
        unsigned fa = c.area.free_set;
        if ((c.area.guard >> i) & 1) fa |= c.area.single & area_mask[ff][f - c.ka];
        fa &= ~static_cast<unsigned>(area_mask[g][t - c.ka]);
        const int nfa = popcount(fa);
        // Swaps the king's old free squares for those left after the reply. With M = 30, nfree = 4
        // and nfa = 2, mm becomes 28 and w becomes 28 - 3 = 25.
        mm = std::max(1, mm - nfree + nfa);
        int w = mm - mm / 8;
        const uint32_t others = sq[t].datt & c.dmask & ~bit(i); // defenders of t besides the mover
        const int ck = m->m_ck & CK_MASK;

        if (ck && !gave_up) {
            // The attacker's answers to the check: captures, interpositions, king moves.
            const int F = std::max(1, nfa);
            int C = 0, I = 0, R = 0, S = 0, T = 0, KC = 0;
            int me = F;
            if ((sq[t].datt & c.akbit) && !others) {
                ++me;
                C = 1;
                KC = 1;
            }
            // With both low bits set it is a double check, which only a king move can answer, so
            // interpositions and captures by other pieces are skipped.
            if ((ck & 3) != 3) {
                if ((ck & CK_DIRECT) && g != KNIGHT) {
                    // A king gives direct check by castling; the rook lands midway between f and
                    // t, and the line starts there.
                    const int from = g == KING ? t + (f - t) / 2 : t;
                    const int d = dir_of_diff[c.ka - from];
                    if (dir_is_line(d))
                        for (int x = from + dir_off[d]; x != c.ka; x += dir_off[d])
                            if (sq[x].datt & c.amask & ~c.akbit) {
                                ++me;
                                ++I;
                            }
                }
                // True if another defender piece with a check in the list guards t and could
                // recapture along the same line, checking again.
                const bool backed = moves_like(b, ml->ml_ckidx & others, dir_of_diff[c.ka - t]);
                for (uint32_t ps = sq[t].datt & c.amask & ~c.akbit; ps; ps &= ps - 1) {
                    const int pi = lowest_bit(ps);
                    const int psq = b->piece[pi];
                    const int pf = sq[psq].f_f;
                    ++C;
                    ++me;
                    if (R == 0 && backed) continue;
                    // How many more squares around the defender's king the capturing piece covers
                    // from t than from where it stood; a gain makes the check less attractive.
                    const int d = popcount(area_mask[pf][t - c.kd]) - popcount(area_mask[pf][psq - c.kd]);
                    T += n > 4 ? 2 * d : d;
                    me += 2 * d;
                    if (capture_checks(sq, c.kd, t, f, pf)) {
                        ++R;
                        S += piece_value[pf] / k1;
                    }
                }
            }
            int G;
            switch (g) {
            case ROOK: G = 5; break;
            case QUEEN: G = 3; break;
            // With few checking pieces this averages over the flights: three cost 7 and the rest
            // w. F = 4 and w = 20 give (20 + 21)/4 = 10. The bishop case does the same with two
            // flights.
            case KNIGHT: G = nck < 2 ? ((F - 3) * w + 21) / F : 7; break;
            case BISHOP: G = nck < 2 ? ((F - 2) * w + 14) / F : 7; break;
            default: G = 8; break;
            }
            // No capture hits back with check and little is gained around the king, so the plain
            // estimate stands. The flag also holds for all later replies in the list.
            if (R == 0 && T < 3) {
                gave_up = true;
            } else {
                if (R) S = others ? S / R : 0;
                const int x = (nck >= 2 && R == 0) ? F : w;
                int wn = ((piece_value[ff] / k + 1) * C + (C - KC - R) * x + (F - 1) * I + KC * w + F * G + R * M) /
                         (F + I + C);
                if (capt) wn -= piece_value[sq[t].f_f] / k1;
                mm = me - S;
                w = wn - S;
            }
        }

        // Taking a piece that bears indirectly on the defender's king helps, and more so if that
        // piece also attacked the mover's old square.
        if (capt && ((sq[c.kd].iatt >> sq[t].f_idx) & 1)) mm -= ((sq[f].datt >> sq[t].f_idx) & 1) ? 3 : 1;
        const uint32_t at = sq[t].datt & c.amask;
        if (at && ((at == c.akbit && !others) || (at & ~c.akbit))) w += piece_value[ff] / k;
        if (!gave_up) {
            // The same king terms as in order_d2 with opposite signs, because a small val is good
            // here.
            if (g == KING) {
                const uint32_t gset = capt ? c.amask & ~bit(sq[t].f_idx) : c.amask;
                for (int r = 0; r < 8; ++r) {
                    const Square& q = sq[f + dir_off[r]];
                    if (!(q.datt & c.amask) && (q.f_c == FC_EMPTY || q.f_c == A)) ++mm;
                }
                for (int r = 0; r < 8; ++r) {
                    const int x = t + dir_off[r];
                    const Square& q = sq[x];
                    if ((x == f || q.f_c == FC_EMPTY || q.f_c == A) && !(q.datt & gset)) --mm;
                }
                const int ef = edge_class(sq[f].pos64), et = edge_class(sq[t].pos64);
                if (et > ef) ++mm;
                else if (et < ef) --mm;
            } else {
                if (sq[f].datt & dkbit) --mm;
                if (sq[t].datt & dkbit) ++mm;
            }
        }
        // The floor of 1 keeps refine from dividing by zero and the product from vanishing.
        m->val = static_cast<int16_t>(std::max(1, mm));
        m->aux = static_cast<int16_t>(std::max(1, w));
    }

    if (!(gave_up && n < 6)) {
        refine(c, ml);
        pawn_race(c, ml);
    }
    // The product of a reply that changes nothing; subtracting turns smallest first into the
    // descending order the sort delivers. M = 30 gives 810, so a reply with 28 and 25 gets the key
    // 810 - 700 = 110.
    const int base = (M - M / 8) * M;
    for (Move* m = ml->ml_first; m; m = m->link) m->val = static_cast<int16_t>(base - m->aux * m->val);
    ml_sort_rdx(ml);
    return 4;
}

unsigned reply_order(int n, Board* b, Movelist* ml) {
    // With no choice to make, the list and its keys stay as they are.
    if (n < 2 || ml_count(ml) < 2) return 0;
    OrderFn fn = n < 3 ? order_tab[n] : nullptr;
    if (!fn) fn = order_deep;
    return fn(n, b, ml);
}
