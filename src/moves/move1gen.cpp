// Mating-candidate generator: from the coverage of the defending king's area
// it derives, per attacker piece, the area squares the move must cover, and
// emits only the moves that can cover them.
#include "moves/move1gen.h"

#include <algorithm>
#include <iterator>

#include "base/bits.h"
#include "base/panic.h"
#include "moves/movegen.h"
#include "moves/movestats.h"

// Builds a list of moves that may give mate without playing them, so a candidate can still fail to
// mate. move1gen gathers masks and king squares in one Gen record, and area_analysis finds which
// squares of the king's area lack an attacker. piece_candidates turns this into a required set R
// for one piece and looks it up in mate_pat, which is filled during static initialization. Short
// target lists go through listed, long ones through a walk for the figure. En passant and castling
// are added beforehand without an area test.
void m1g_stats_reset() {
    MoveStats& ms = move_stats;
    for (int c = 0; c < 2; ++c) {
        ms.m1g_calls[c] = 0;
        ms.m1g_empty[c] = 0;
        ms.m1g_expl_pieces[c] = 0;
        ms.m1g_expl_moves[c] = 0;
        ms.m1g_impl_pieces[c] = 0;
        ms.m1g_impl_moves[c] = 0;
    }
}

namespace {

// Indexed by a nine-bit set of area squares: bits 0 to 7 are the neighbours K + dir_off[i], bit 8
// is the king's own square.
MatePat mate_pat_store[512];

// Entry m lists, per figure, the differences from which one piece covers all
// of the set m (a pawn with the captures of its own colour only). Each
// difference is handed to the subsets of what it covers, rather than every
// set asking every difference: a few thousand steps before main instead of
// the 700 000 that took most of a short job's start-up.
void build_mate_pat() {
    static int16_t count[512][6];
    for (unsigned m = 0; m < 512; ++m) {
        mate_pat_store[m] = MatePat{};
        for (int f = 0; f < 6; ++f) count[m][f] = 0;
    }
    auto add = [](unsigned m, int f, int x) {
        const int n = count[m][f]++;
        if (n < MP_LIST_MAX) mate_pat_store[m].mp_list[f][n] = static_cast<int8_t>(x);
    };
    // The subsets of c, the empty one included, in any order.
    auto each_subset = [](unsigned c, auto&& fn) {
        // Subtracting 1 and masking with c steps down through the subsets: c = 5 gives 5, 4, 1, 0.
        // The test for 0 follows the call so that the empty set is visited too.
        for (unsigned s = c;; s = (s - 1) & c) {
            fn(s);
            if (s == 0) break;
        }
    };
    for (int f = 0; f < 6; ++f)
        for (int x = -119; x <= 119; ++x) {
            if (x == 0) continue;
            if (f == PAWN) {
                // A set covered by the captures of either colour, once.
                const unsigned w = m1g_detail::area_cover(PAWN, 0, x), bl = m1g_detail::area_cover(PAWN, 1, x);
                each_subset(w, [&](unsigned m) { add(m, f, x); });
                each_subset(bl, [&](unsigned m) {
                    if ((m & w) != m) add(m, f, x);
                });
            } else {
                each_subset(area_mask[f][x], [&](unsigned m) { add(m, f, x); });
            }
        }
    for (unsigned m = 0; m < 512; ++m) {
        MatePat& e = mate_pat_store[m];
        for (int f = 0; f < 6; ++f) {
            const int n = count[m][f];
            // -1 marks a set with too many targets to list, for which piece_candidates walks the
            // board instead. Its bit in mp_figs is still set, so a clear bit means that the figure
            // covers the set from nowhere.
            e.mp_cnt[f] = static_cast<int8_t>(n > MP_LIST_MAX ? -1 : n);
            if (n > MP_LIST_MAX) std::fill(std::begin(e.mp_list[f]), std::end(e.mp_list[f]), int8_t{0});
            if (n != 0) e.mp_figs = static_cast<uint8_t>(e.mp_figs | (1u << f));
        }
    }
}

struct MatePatInit {
    MatePatInit() { build_mate_pat(); }
} mate_pat_init;

// The lines a departing piece can open onto the area, by its figure.
constexpr int uncover_tab[6] = {QUEEN, QUEEN, ROOK, BISHOP, QUEEN, QUEEN};

// Directions 0 to 3 run straight, 4 to 7 diagonally. d and d ^ 1 are opposite, so d >> 1 names the
// line. Squares on no common line give -1.
inline int line_dir(int diff) {
    int d = dir_of_diff[diff];
    return d >= 0 && d < 8 ? d : -1;
}

inline bool same_line(int d1, int d2) { return d1 >= 0 && (d1 >> 1) == (d2 >> 1); }


struct Gen {
    const Board* b;
    MoveStats* ms;
    const Square* f;
    Movelist* ml;
    int c, o;           // attacker (side to move) and defender
    uint32_t att, def;  // their piece masks
    int K, Ko;          // defending and attacking king squares
    uint32_t dkbit;     // the defending king
    uint32_t pinners;   // defending pieces x-raying Ko
    uint32_t kxray;     // attacker pieces x-raying K
    int nchk;           // checkers of Ko
    uint64_t block;     // targets allowed by the own check, by pos64
    unsigned kbad;      // king directions leading behind Ko on a checking line
    // F1 holds the area squares without a direct attacker, F0 those of them that no x-ray reaches
    // either, SG those held by a single attacker with no x-ray in reserve. XR collects the pieces
    // x-raying F1 squares, GD the single guards.
    unsigned F0, F1, SG;
    uint32_t XR, GD;
};

inline bool own_ok(const Gen& g, int t) { return (g.block >> g.f[t].pos64) & 1; }

inline void emit(Gen& g, int from, int to, int fig, int idx) {
    Movelist* ml = g.ml;
    if (ml->ml_end >= ml->ml_moves + ML_MAX)
        panic("Movelist overflow (%d > %d)", ml_count(ml) + 1, ML_MAX);
    Move* m = ml->ml_end++;
    m->m_from = static_cast<int16_t>(from);
    m->m_to = static_cast<int16_t>(to);
    m->m_fig = static_cast<int8_t>(fig);
    m->m_idx = static_cast<int8_t>(idx);
    m->m_ck = 0;
    m->val = 0;
    m->aux = 0;
    m->link = nullptr;
}

// The defending king cannot take the mover on t.
bool safe(const Gen& g, int t, int from, uint32_t mbit) {
    // Taking fails if the king does not reach t, if another attacker covers it, or if a line piece
    // behind the mover looks along its path: with a rook on a1 and a queen going from a2 to a7,
    // the rook covers a7 once the queen has left a2.
    uint32_t a = g.f[t].datt;
    if (!(a & g.dkbit)) return true;
    if (a & g.att & ~mbit) return true;
    int d = line_dir(t - from);
    if (d < 0) return false;
    for (uint32_t x = g.f[t].iatt & g.att; x; x &= x - 1)
        if (line_dir(from - g.b->piece[lowest_bit(x)]) == d) return true;
    return false;
}

// A defending piece on ds attacking t cannot take a piece checking from t
// (the mover comes from `from`).
bool def_pinned(const Gen& g, int ds, int t, int from) {
    int dd = line_dir(ds - g.K);
    // A defender that stays on its ray from K keeps it shut, so a pin does not stop that capture.
    // The last test below goes by direction alone: it does not look for a line piece behind the
    // departing mover.
    if (dd < 0 || line_dir(t - g.K) == dd) return false;
    return mg_pin_dir(g.f, ds, g.K, g.kxray, g.c) >= 0 || line_dir(from - g.K) == dd;
}

inline bool fits(unsigned cover, unsigned need) { return (cover & need) == need; }

void area_analysis(Gen& g) {
    const Square* f = g.f;
    g.F0 = g.F1 = g.SG = 0;
    g.XR = g.GD = 0;
    for (int i = 0; i < 9; ++i) {
        int s = i < 8 ? g.K + dir_off[i] : g.K;
        if (f[s].f_c == FC_BORDER) continue;
        if (i < 8 && f[s].f_c == g.o) continue;
        uint32_t x = f[s].iatt;
        if (i < 8) {
            // Lines through the king: the square behind the king is seen once
            // the one piece in front of the king is gone.
            int q = g.K - dir_off[i];
            // With a rook on e1, its own knight on e4 and the king on e7, e8 lies behind two
            // pieces and its iatt misses the rook. The rook x-rays both e7 and e6, the square q,
            // and so is counted for e8.
            if (f[q].f_c != FC_BORDER) x |= (f[q].iatt | f[q].datt) & f[g.K].iatt;
        }
        x &= g.att;
        uint32_t a = f[s].datt & g.att;
        unsigned bit = 1u << i;
        if (!a) {
            g.F1 |= bit;
            if (!x)
                g.F0 |= bit;
            else
                g.XR |= x;
        } else if (!x && !(a & (a - 1))) {
            // a & (a - 1) is zero for a single attacker. If that piece moves, it must cover this
            // square again from its target.
            g.SG |= bit;
            g.GD |= a;
        }
    }
}

// Own check: allowed targets, forbidden king directions and the movers.
uint32_t own_check(Gen& g, uint32_t chk) {
    const Square* f = g.f;
    const Board* b = g.b;
    uint32_t kbit = 1u << (g.c * 16);
    g.nchk = popcount32(chk);
    g.block = 0;
    for (uint32_t x = chk; x; x &= x - 1) {
        int qs = b->piece[lowest_bit(x)];
        int fg = f[qs].f_f;
        // Stepping directly away from a line checker stays on its line, though the king's own body
        // still hides that square in the attack tables. A checker in direction 0 sets bit 1.
        if (fg == BISHOP || fg == ROOK || fg == QUEEN) g.kbad |= 1u << (line_dir(qs - g.Ko) ^ 1);
    }
    uint32_t movers = 0;
    if (g.nchk == 1) {
        int qs = b->piece[lowest_bit(chk)];
        g.block |= 1ull << f[qs].pos64;
        movers = f[qs].datt & g.att;
        int cd = line_dir(qs - g.Ko);
        if (cd >= 0) {
            // The checker itself can take a piece put in its way. Interposing is therefore tried
            // only if the checker may be pinned on a line to K, or if some piece x-rays K and may
            // give the check instead.
            bool inter = line_dir(qs - g.K) >= 0 || g.kxray;
            for (int t = g.Ko + dir_off[cd]; t != qs; t += dir_off[cd]) {
                g.block |= 1ull << f[t].pos64;
                if (inter) movers |= f[t].datt & g.att;
            }
        }
        movers &= ~kbit;
    }
    bool kexcl = false;
    for (uint32_t x = chk; x; x &= x - 1) {
        int qs = b->piece[lowest_bit(x)];
        // If the king's departure uncovers a check, a checker attacking his old square can step
        // into the line there. This rules king moves out unless the checker is a pawn, which
        // cannot enter that empty square, may be pinned, or can be taken by the king.
        if (f[qs].f_f == PAWN) continue;
        if (line_dir(qs - g.K) >= 0 && (f[qs].datt & g.kxray)) continue;
        if ((f[qs].datt & kbit) && !(f[qs].datt & g.def)) continue;
        kexcl = true;
    }
    if (!kexcl) movers |= kbit;
    return movers;
}

void emit_promotions(Gen& g, int from, int t, int idx, unsigned T, unsigned R) {
    static constexpr int order[4] = {QUEEN, KNIGHT, BISHOP, ROOK};
    for (int fg : order)
        if ((T >> fg) & 1 && fits(area_mask[fg][t - g.K], R)) emit(g, from, t, fg, idx);
}

// Listed targets of the piece: the differences from K from which its figure
// covers all of R.
void listed(Gen& g, int idx, int sq, int fig, unsigned R) {
    const Square* f = g.f;
    const MatePat& mp = mate_pat[R];
    uint32_t bit = 1u << idx;
    int pd = fig == KING ? -1 : mg_pin_dir(f, sq, g.Ko, g.pinners, g.o);
    for (int j = 0; j < mp.mp_cnt[fig]; ++j) {
        int t = g.K + mp.mp_list[fig][j];
        if (f[t].f_c == FC_BORDER || f[t].f_c == g.c) continue;
        if (fig == PAWN) {
            // datt shows a pawn's captures but not its pushes, so its reach is worked out from the
            // steps. The double step needs the start rank, row 1 for White and 6 for Black, and an
            // empty square between.
            int p = pawn_dir[g.c];
            bool reach;
            if (f[t].f_c == g.o)
                reach = t == sq + pawn_cap[0][g.c] || t == sq + pawn_cap[1][g.c];
            else
                reach = t == sq + p ||
                        (t == sq + 2 * p && f[sq + p].f_c == FC_EMPTY && f[sq].pos64 / 8 == (g.c == WHITE ? 1 : 6));
            if (!reach) continue;
        } else if (!(f[t].datt & bit)) {
            continue;
        }
        if (!safe(g, t, sq, bit)) continue;
        if (fig == KING) {
            if (f[t].datt & g.def) continue;
            if ((g.kbad >> line_dir(t - sq)) & 1) continue;
        } else {
            if (pd >= 0 && !same_line(line_dir(t - sq), pd)) continue;
            if (!own_ok(g, t)) continue;
        }
        // Here the mover itself must give check, so a defender free to take it on t refutes the
        // move. The king's own capture was already tested by safe.
        if (R & AREA_K) {
            bool drop = false;
            for (uint32_t x = f[t].datt & g.def & ~g.dkbit; x; x &= x - 1)
                if (!def_pinned(g, g.b->piece[lowest_bit(x)], t, sq)) {
                    drop = true;
                    break;
                }
            if (drop) continue;
        }
        emit(g, sq, t, fig, idx);
    }
}

void pawn_lines(Gen& g, int idx, int sq) {
    const Square* f = g.f;
    int pd = mg_pin_dir(f, sq, g.Ko, g.pinners, g.o);
    int p = pawn_dir[g.c];
    int dk = line_dir(sq - g.K);
    // A push off a line from K through a piece that x-rays K discovers check.
    bool opens = dk >= 0 && (dk >> 1) != 1 && (f[sq].datt & g.kxray);
    auto push = [&](int t) {
        // Under check the single step may fail to block while the double step succeeds, so each is
        // tested by itself.
        if (!own_ok(g, t)) return;
        if (t + pawn_cap[0][g.c] == g.K || t + pawn_cap[1][g.c] == g.K || opens) emit(g, sq, t, PAWN, idx);
    };
    if (pd < 0 || (pd >> 1) == 1) {
        int t = sq + p;
        if (f[t].f_c == FC_EMPTY) {
            push(t);
            if (f[sq].pos64 / 8 == (g.c == WHITE ? 1 : 6) && f[t + p].f_c == FC_EMPTY) push(t + p);
        }
    }
    for (int side = 0; side < 2; ++side) {
        int t = sq + pawn_cap[side][g.c];
        if (f[t].f_c != g.o) continue;
        if (pd >= 0 && !same_line(line_dir(t - sq), pd)) continue;
        if (own_ok(g, t)) emit(g, sq, t, PAWN, idx);
    }
}

inline void fig_dirs(int fig, int& lo, int& hi) {
    lo = fig == BISHOP ? 4 : 0;
    hi = fig == ROOK ? 3 : 7;
}

void slide_all(Gen& g, int idx, int sq, int fig) {
    const Square* f = g.f;
    uint32_t bit = 1u << idx;
    int pd = mg_pin_dir(f, sq, g.Ko, g.pinners, g.o);
    int lo, hi;
    fig_dirs(fig, lo, hi);
    for (int d = lo; d <= hi; ++d) {
        if (pd >= 0 && !same_line(d, pd)) continue;
        for (int t = sq + dir_off[d];; t += dir_off[d]) {
            int fc = f[t].f_c;
            if (fc == FC_BORDER || fc == g.c) break;
            if (safe(g, t, sq, bit) && own_ok(g, t)) emit(g, sq, t, fig, idx);
            if (fc == g.o) break;
        }
    }
}

// The walk along the lines through the base square of R.
void line_walk(Gen& g, int idx, int sq, int fig, unsigned R) {
    const Square* f = g.f;
    const Board* b = g.b;
    uint32_t bit = 1u << idx;
    int pd = mg_pin_dir(f, sq, g.Ko, g.pinners, g.o);
    bool at_k = R & AREA_K;
    // A line piece covering R must stand on a line through any chosen square of R, so the walk
    // goes outwards from one such square, preferably the king's. Targets the mover reaches are
    // then tested against the rest of R.
    int base = at_k ? g.K : g.K + dir_off[lowest_bit(R)];
    int dmover = line_dir(sq - g.K);
    int lo, hi;
    fig_dirs(fig, lo, hi);
    for (int d = lo; d <= hi; ++d) {
        int step = dir_off[d];
        for (int t = base + step;; t += step) {
            int fc = f[t].f_c;
            if (fc == FC_BORDER) break;
            if (fc == g.c && t != sq) break;
            // The mover's old square will be empty and the king does not shield the squares behind
            // him, so neither ends the line.
            if (t == sq || t == g.K) continue;
            if (at_k) {
                bool end = false;
                int jump = -1;
                // A defending piece that reaches t can take a checker there or step in front of
                // one farther out, so it ends the line unless it counts as pinned on another one.
                // Pawns attacking t cannot step in on an empty square; they rule out this target
                // alone, further down.
                for (uint32_t x = f[t].datt & g.def & ~g.dkbit; x; x &= x - 1) {
                    int ds = b->piece[lowest_bit(x)];
                    if (f[ds].f_f == PAWN) continue;
                    int dd = line_dir(ds - g.K);
                    // A line piece farther out on this ray covers the empty squares up to itself,
                    // so the walk jumps there to try its capture. If t is occupied, the piece on
                    // it bars the way and the line ends.
                    if (dd == d && line_dir(ds - t) == d) {
                        if (fc == FC_EMPTY)
                            jump = ds;
                        else
                            end = true;
                    } else if (!(dd >= 0 && dd != d &&
                                 ((f[ds].datt & g.kxray) || (fig != QUEEN && dmover == dd)))) {
                        end = true;
                    }
                }
                if (end) break;
                if (jump >= 0) {
                    t = jump - step;
                    continue;
                }
            }
            if (!(f[t].datt & bit)) continue;
            if (pd >= 0 && !same_line(line_dir(t - sq), pd)) continue;
            if (!fits(area_mask[fig][t - g.K], R)) continue;
            if (!safe(g, t, sq, bit)) continue;
            if (at_k) {
                bool drop = false;
                for (uint32_t x = f[t].datt & g.def & ~g.dkbit; x; x &= x - 1) {
                    int ds = b->piece[lowest_bit(x)];
                    if (f[ds].f_f != PAWN) continue;
                    int dd = line_dir(ds - g.K);
                    if (!(dd >= 0 && dd != d && ((f[ds].datt & g.kxray) || (fig != QUEEN && dmover == dd)))) {
                        drop = true;
                        break;
                    }
                }
                if (drop) continue;
            }
            if (own_ok(g, t)) emit(g, sq, t, fig, idx);
        }
    }
}

void king_lines(Gen& g, int idx, int sq) {
    const Square* f = g.f;
    int d = line_dir(g.K - sq);
    if (d < 0) return;
    // Only a king standing in front of its own line piece aimed at K can mate.
    if (!(f[sq + dir_off[d]].iatt & g.att & f[sq].datt & g.kxray)) return;
    for (int i = 0; i < 8; ++i) {
        if ((i >> 1) == (d >> 1) || ((g.kbad >> i) & 1)) continue;
        int t = sq + dir_off[i];
        if (f[t].f_c == FC_BORDER || f[t].f_c == g.c) continue;
        if (f[t].datt & g.def) continue;
        emit(g, sq, t, KING, idx);
    }
}

// The candidates of one attacker piece: the area squares its move must cover,
// then the targets from which its figure covers them.
void piece_candidates(Gen& g, int idx) {
    const Square* f = g.f;
    int sq = g.b->piece[idx];
    uint32_t bit = 1u << idx;
    int fig = f[sq].f_f;
    bool guard = g.GD & bit;
    bool promo = false;
    unsigned T;
    if (fig == PAWN && f[sq].pos64 / 8 == (g.c == WHITE ? 6 : 1)) {
        promo = true;
        // A pawn on e7 guards d8 and f8. Once promoted it stands on that rank itself, and neither
        // a knight nor a bishop attacks along a rank.
        T = guard ? (1u << ROOK) | (1u << QUEEN) : (1u << KNIGHT) | (1u << BISHOP) | (1u << ROOK) | (1u << QUEEN);
    } else if ((fig == PAWN || fig == KNIGHT) && guard) {
        return; // it cannot cover the square it guards from anywhere it can go
    } else {
        T = 1u << fig;
    }

    unsigned R = g.F1;
    // Squares that gain cover when this piece leaves are dropped from its task. The queen is
    // excepted because she already attacks what she would mask.
    if ((f[sq].datt & g.XR) && fig != QUEEN) R &= ~((g.F1 & ~g.F0) & area_mask[uncover_tab[fig]][sq - g.K]);
    if (guard)
        for (unsigned s = g.SG; s; s &= s - 1) {
            int i = lowest_bit(s);
            int a = i < 8 ? g.K + dir_off[i] : g.K;
            if (f[a].datt & bit) R |= 1u << i;
        }
    T &= mate_pat[R].mp_figs;
    if (!T) return;

    if (!(R & AREA_K)) {
        // Without AREA_K in R the check has to come from a line opened by leaving. The mask used
        // above is coarse, so this is confirmed here; failing that, K goes back into R and the
        // mover must give check itself.
        bool confirmed = false;
        int d = line_dir(sq - g.K);
        uint32_t p = f[sq].datt & g.kxray;
        if (fig != QUEEN && d >= 0 && p) {
            if (sq - g.K == dir_off[d]) {
                // On a straight line next to the king, a piece attacking sq and x-raying K stands
                // on that same line. Diagonally it need not: with the king on e8 and the mover on
                // d7, a queen on e6 attacks d7 and x-rays e8 through e7. There the first piece
                // outwards decides.
                if (d < 4) {
                    confirmed = true;
                } else {
                    int q = sq + dir_off[d];
                    while (f[q].f_c == FC_EMPTY) q += dir_off[d];
                    confirmed = f[q].f_c == g.c && ((p >> f[q].f_idx) & 1);
                }
            } else {
                confirmed = (f[sq - dir_off[d]].iatt & p) != 0;
            }
        }
        if (!confirmed) {
            R |= AREA_K;
            T &= mate_pat[R].mp_figs;
            if (!T) return;
        }
    }

    if (promo) {
        int pd = mg_pin_dir(f, sq, g.Ko, g.pinners, g.o);
        int t = sq + pawn_dir[g.c];
        // Requiring no pin loses no push: with a pin along the file, the own king or the pinner
        // would occupy t, the last square of that file.
        if (pd < 0 && f[t].f_c == FC_EMPTY && own_ok(g, t)) emit_promotions(g, sq, t, idx, T, R);
        for (int side = 0; side < 2; ++side) {
            t = sq + pawn_cap[side][g.c];
            if (f[t].f_c != g.o) continue;
            if (pd >= 0 && !same_line(line_dir(t - sq), pd)) continue;
            if (own_ok(g, t)) emit_promotions(g, sq, t, idx, T, R);
        }
        return;
    }

    int cnt = mate_pat[R].mp_cnt[fig];
    Move* start = g.ml->ml_end;
    if (cnt > 0) {
        ++g.ms->m1g_expl_pieces[g.c];
        listed(g, idx, sq, fig, R);
        g.ms->m1g_expl_moves[g.c] += static_cast<uint32_t>(g.ml->ml_end - start);
        return;
    }
    if (cnt == 0) return;
    ++g.ms->m1g_impl_pieces[g.c];
    switch (fig) {
    case PAWN:
        pawn_lines(g, idx, sq);
        break;
    case KNIGHT:
        if (mg_pin_dir(f, sq, g.Ko, g.pinners, g.o) < 0)
            for (int j = 0; j < 8; ++j) {
                int t = sq + knight_off[j];
                if ((f[t].f_c == FC_EMPTY || f[t].f_c == g.o) && own_ok(g, t)) emit(g, sq, t, KNIGHT, idx);
            }
        break;
    case BISHOP:
    case ROOK:
    case QUEEN:
        if (R == 0)
            slide_all(g, idx, sq, fig);
        else
            line_walk(g, idx, sq, fig, R);
        break;
    case KING:
        king_lines(g, idx, sq);
        break;
    default:
        panic("move1gen: figure %d", fig);
    }
    g.ms->m1g_impl_moves[g.c] += static_cast<uint32_t>(g.ml->ml_end - start);
}

void ep_candidates(Gen& g, uint32_t chk) {
    const Square* f = g.f;
    const Board* b = g.b;
    int e = b->b_ep + pawn_dir[g.c];
    for (int side = 1; side >= 0; --side) {
        int from = e - pawn_cap[side][g.c];
        if (f[from].f_c != g.c || f[from].f_f != PAWN) continue;
        bool ok;
        if (chk) {
            ok = chk == (1u << f[b->b_ep].f_idx) && !(line_dir(g.Ko - from) >= 0 && (f[from].datt & g.pinners));
        } else {
            int pd = mg_pin_dir(f, from, g.Ko, g.pinners, g.o);
            // The capture empties two squares at once while mg_pin_dir looks at the capturer
            // alone, so ep_ok is asked as well.
            ok = (pd < 0 || same_line(line_dir(e - from), pd)) && ep_ok(b, from, e, g.Ko);
        }
        if (ok) emit(g, from, e, PAWN, f[from].f_idx);
    }
}

void castling_candidates(Gen& g) {
    const Square* f = g.f;
    int k = g.Ko;
    uint8_t rights = g.b->castle[g.c];
    // The caller has excluded a king in check. The move is stored as a king step of two squares,
    // by which move_exec recognises castling and brings the rook.
    if ((rights & 1) && f[k + 1].f_c == FC_EMPTY && f[k + 2].f_c == FC_EMPTY && !(f[k + 1].datt & g.def) &&
        !(f[k + 2].datt & g.def))
        emit(g, k, k + 2, KING, g.c * 16);
    // k - 3 must be empty for the rook but may be attacked, since the king does not cross it.
    if ((rights & 2) && f[k - 1].f_c == FC_EMPTY && f[k - 2].f_c == FC_EMPTY && f[k - 3].f_c == FC_EMPTY &&
        !(f[k - 1].datt & g.def) && !(f[k - 2].datt & g.def))
        emit(g, k, k - 2, KING, g.c * 16);
}

} // namespace

const MatePat* const mate_pat = mate_pat_store;

int move1gen(const Board* b, Movelist* ml) {
    ml_init(ml);
    Gen g;
    g.b = b;
    g.ms = &stats_of(b);
    g.f = b->b_f;
    g.ml = ml;
    g.c = b->tomove;
    g.o = g.c ^ 1;
    g.att = colour_mask(g.c);
    g.def = colour_mask(g.o);
    g.K = b->piece[king_idx(g.o)];
    g.Ko = b->piece[king_idx(g.c)];
    g.dkbit = 1u << king_idx(g.o);
    g.pinners = g.f[g.Ko].iatt & g.def;
    g.kxray = g.f[g.K].iatt & g.att;
    g.nchk = 0;
    g.block = ~0ull;
    g.kbad = 0;
    ++g.ms->m1g_calls[g.c];

    uint32_t chk = g.f[g.Ko].datt & g.def;
    if (b->b_ep != -1) ep_candidates(g, chk);
    if (b->castle[g.c] && !chk) castling_candidates(g);

    area_analysis(g);
    // F0 is part of R for every piece, because piece_candidates removes only squares of F1 outside
    // F0. If no figure covers F0 from anywhere, the list keeps just what en passant and castling
    // put in.
    if (mate_pat[g.F0].mp_figs == 0) {
        ++g.ms->m1g_empty[g.c];
        ml_link(ml);
        return ml->ml_end != ml->ml_moves;
    }

    uint32_t movers = chk ? own_check(g, chk) : g.att;
    if (g.nchk < 2 || movers) {
        int top = g.c * 16 + b->max_piece[g.c] - 1;
        for (int idx = top; idx >= g.c * 16; --idx) {
            if (b->piece[idx] < 0) continue;
            bool pawn = g.f[b->piece[idx]].f_f == PAWN;
            // movers is built from attack masks, which do not show pawn pushes. In a single check
            // pawns therefore pass here and have their targets filtered by own_ok.
            if (pawn ? g.nchk >= 2 : !((movers >> idx) & 1)) continue;
            piece_candidates(g, idx);
        }
    }

    ml_link(ml);
    return ml->ml_end != ml->ml_moves;
}
