#include "search/helpbounds.h"

#include <cstring>

using namespace hb;

namespace {

using Unit = BoundScratch::Unit;

constexpr bool slider(int fig) { return fig >= BISHOP && fig <= QUEEN; }

// Whether the set has at most k members.
inline bool at_most(uint64_t x, int k) {
    for (; x && k > 0; --k) x &= x - 1;
    return x == 0;
}

// What the moves still to come can change of the board: every move empties
// at most one square of a line, castling and en passant two of a rank.
struct Budget {
    int moves;       // moves of both sides
    bool rank_pairs; // castling or en passant can still happen
    int lim(int m, int a, int f) const {
        if (m < 0) m = 0;
        return (rank_pairs && rank_of(a) == rank_of(f)) ? 2 * m : m;
    }
};

// Squares a unit can stand on within d moves (d counted before its base).
uint64_t unit_reach(const Unit& u, int colour, int d) {
    d -= u.base;
    if (d < 0) return 0;
    if (d > 7) d = 7;
    const int p = u.from;
    if (u.pawn) return pawn_ball[colour][p][d];
    switch (u.fig) {
    case KING: return ball[p][d];
    case KNIGHT: return knight_ball[p][d];
    case BISHOP: {
        if (d == 0) return bit(p);
        if (d == 1) return diag_att[p] | bit(p);
        const uint64_t dark = 0xAA55AA55AA55AA55ull;
        return (dark & bit(p)) ? dark : ~dark;
    }
    default:
        if (d == 0) return bit(p);
        if (d == 1) return attacks(u.fig, colour, p) | bit(p);
        return ~uint64_t{0};
    }
}

// Moves a unit needs to stand on t, a line move counted once only when the
// squares between are few enough for the other moves to empty.
int unit_cost(const Unit& u, int colour, int t, uint64_t occ, const Budget& bud) {
    if (t == u.from) return u.base;
    int d;
    if (u.pawn) {
        d = pawn_dist(colour, u.from, t);
    } else if (slider(u.fig)) {
        d = fig_dist(u.fig, u.from, t);
        if (d == 1) {
            // Round the blockers a rook or bishop needs three moves, a queen two.
            if (!at_most(between[u.from][t] & occ & ~bit(u.origin), bud.lim(bud.moves - u.base - 1, u.from, t)))
                d = u.fig == QUEEN ? 2 : 3;
        }
    } else {
        d = fig_dist(u.fig, u.from, t);
    }
    return d >= INF ? INF : u.base + d;
}

// The squares of the block of s a figure on t attacks, lines through at
// most lim blockers (the king's square never blocks: it moves off it).
uint32_t cover(int fig, int colour, int t, int s, uint64_t occ, int moves, const Budget& bud) {
    uint64_t m = attacks(fig, colour, t) & block[s];
    if (slider(fig)) {
        const uint64_t o = occ & ~bit(s);
        for (uint64_t x = m; x; x &= x - 1) {
            const int f = __builtin_ctzll(x);
            if (!at_most(between[t][f] & o, bud.lim(moves, t, f))) m &= ~bit(f);
        }
    }
    return compress(m, s);
}

void add(Unit* list, int* n, int fig, int from, int base, bool pawn, int origin, bool king) {
    list[(*n)++] = Unit{static_cast<int8_t>(fig), static_cast<int8_t>(from), static_cast<int8_t>(base),
                        static_cast<int8_t>(pawn), static_cast<int8_t>(origin), static_cast<int8_t>(king), 0};
}

// The units of one piece within budget moves.
void piece_units(const Board* b, int sq, int colour, int budget, Unit* list, int* n) {
    const int p = b->b_f[sq].pos64;
    const int fig = b->b_f[sq].f_f;
    const int home = colour == WHITE ? 0 : 56;
    if (fig == PAWN) {
        add(list, n, PAWN, p, 0, true, p, false);
        const int last = colour == WHITE ? 56 : 0;
        for (int f = 0; f < 8; ++f) {
            const int d = pawn_prom_dist(colour, p, last + f);
            if (d > budget) continue;
            for (int x = KNIGHT; x <= QUEEN; ++x) add(list, n, x, last + f, d, false, p, false);
        }
        return;
    }
    add(list, n, fig, p, 0, false, p, fig == KING);
    if (!b->castle[colour] || budget < 1) return;
    if (fig == KING && sq == king_home[colour]) {
        if (b->castle[colour] & 1) add(list, n, KING, home + 6, 1, false, p, true);
        if (b->castle[colour] & 2) add(list, n, KING, home + 2, 1, false, p, true);
    }
    // Castling moves the rook with the king's move; its count is the king's.
    if (fig == ROOK && (b->castle[colour] & 1) && sq == rook_home[0][colour])
        add(list, n, ROOK, home + 5, 0, false, p, false);
    if (fig == ROOK && (b->castle[colour] & 2) && sq == rook_home[1][colour])
        add(list, n, ROOK, home + 3, 0, false, p, false);
}

// Piece-by-piece combination of options into states: the least moves for
// every reachable mask of the block.
struct Dp {
    BoundScratch* s;
    uint16_t* smask;
    uint8_t* scost;
    int n = 0;
    int limit = 0;

    void init(int lim) {
        n = 1;
        smask[0] = 0;
        scost[0] = 0;
        limit = lim;
    }
    void combine(int no) {
        int nt = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t m = smask[i];
            const int c = scost[i];
            for (int j = 0; j < no; ++j) {
                const int nc = c + s->ocost[j];
                if (nc > limit) continue;
                const uint32_t nm = m | s->omask[j];
                if (s->best2[nm] == 0xFF) s->touched[nt++] = static_cast<uint16_t>(nm);
                if (nc < s->best2[nm]) s->best2[nm] = static_cast<uint8_t>(nc);
            }
        }
        for (int i = 0; i < nt; ++i) {
            const uint32_t m = s->touched[i];
            smask[i] = static_cast<uint16_t>(m);
            scost[i] = s->best2[m];
            s->best2[m] = 0xFF;
        }
        n = nt;
    }
};

struct Options {
    BoundScratch* s;
    int n = 0;
    void note(uint32_t m, int c) {
        if (s->best[m] == 0xFF) s->touched[n++] = static_cast<uint16_t>(m);
        if (c < s->best[m]) s->best[m] = static_cast<uint8_t>(c);
    }
    // Moves the options to omask/ocost and clears the table.
    int take() {
        for (int i = 0; i < n; ++i) {
            const uint32_t m = s->touched[i];
            s->omask[i] = static_cast<uint16_t>(m);
            s->ocost[i] = s->best[m];
            s->best[m] = 0xFF;
        }
        return n;
    }
};

// Squares a unit can attack within d moves.
uint64_t attack_reach(const Unit& u, int colour, int d) {
    d -= u.base;
    if (d < 0) return 0;
    if (d == 0 || u.pawn) {
        uint64_t a = 0;
        for (uint64_t x = u.reach; x; x &= x - 1) a |= attacks(u.fig, colour, __builtin_ctzll(x));
        return a;
    }
    const int n = d + 1 < 7 ? d + 1 : 7;
    switch (u.fig) {
    case KING: return ball[u.from][n];
    case KNIGHT: return knight_ball[u.from][n];
    case BISHOP: {
        const uint64_t dark = 0xAA55AA55AA55AA55ull;
        return (dark & bit(u.from)) ? dark : ~dark;
    }
    default: return ~uint64_t{0};
    }
}

} // namespace

bool help_bound_ok(const Board* b, int target, bool stale, int w, int t, BoundScratch* s) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    const Budget bud{w + t, (b->castle[WHITE] | b->castle[BLACK]) != 0 ||
                                (b->fig_cnt[WHITE][PAWN] > 0 && b->fig_cnt[BLACK][PAWN] > 0)};

    // Units of both sides, with the squares they reach in time and what
    // they can attack or block from there.
    int nw = 0;
    s->nwp = 0;
    uint64_t check_reach = 0, cover_reach = 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        s->wfirst[s->nwp++] = static_cast<int8_t>(nw);
        const int first = nw;
        piece_units(b, sq, mc, w, s->wu, &nw);
        for (int k = first; k < nw; ++k) {
            Unit& u = s->wu[k];
            u.reach = unit_reach(u, mc, w);
            const uint64_t a = attack_reach(u, mc, w);
            cover_reach |= a;
            if (!u.king) check_reach |= a;
        }
    }
    s->wfirst[s->nwp] = static_cast<int8_t>(nw);
    if (!stale && !check_reach) return false;

    const int tb = t < 7 ? t : 7;
    uint64_t block_reach[8] = {};
    int nb = 0;
    s->nbp = 0;
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        s->bfirst[s->nbp++] = static_cast<int8_t>(nb);
        const int first = nb;
        piece_units(b, sq, target, t, s->bu, &nb);
        for (int k = first; k < nb; ++k) {
            Unit& u = s->bu[k];
            for (int d = 0; d <= tb; ++d) block_reach[d] |= unit_reach(u, target, d);
            u.reach = unit_reach(u, target, t);
        }
    }
    s->bfirst[s->nbp] = static_cast<int8_t>(nb);
    s->nku = 0;
    piece_units(b, b->piece[king_idx(target)], target, t, s->ku, &s->nku);
    uint64_t squares = 0;
    for (int i = 0; i < s->nku; ++i) {
        s->ku[i].reach = unit_reach(s->ku[i], target, t);
        squares |= s->ku[i].reach;
    }
    if (!stale) squares &= check_reach;

    for (; squares; squares &= squares - 1) {
        const int sq = __builtin_ctzll(squares);
        int kd = INF;
        for (int i = 0; i < s->nku; ++i) {
            const int d = s->ku[i].base + cheb(s->ku[i].from, sq);
            if (d < kd) kd = d;
        }
        const int bt = t - kd;
        // Each flight has to be guarded or blocked by someone in time.
        if (bt < 7 && (king_att[sq] & ~(cover_reach | block_reach[bt]))) continue;
        const uint32_t flights = compress(king_att[sq], sq);

        // The mating side: every piece in turn, standing or moving to a
        // square it reaches in time, with what it attacks of the block.
        Dp dp{s, s->wmask, s->wcost};
        dp.init(w);
        for (int pc = 0; pc < s->nwp && dp.n > 0; ++pc) {
            Options op{s};
            bool king = false;
            int null_cost = 0;
            for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) {
                const Unit& u = s->wu[k];
                uint64_t from = block_attackers(u.fig, mc, sq) & u.reach & ~bit(sq);
                if (u.king) {
                    // Never next to the target king: it has to keep away.
                    if (!king) null_cost = INF;
                    king = true;
                    from &= ~block[sq];
                    int c = u.base + 2 - cheb(u.from, sq);
                    if (c < u.base) c = u.base;
                    if (c < null_cost) null_cost = c;
                }
                for (; from; from &= from - 1) {
                    const int q = __builtin_ctzll(from);
                    const int c = unit_cost(u, mc, q, occ, bud);
                    if (c > w) continue;
                    const uint64_t o = q == u.origin ? occ : occ & ~bit(u.origin);
                    uint32_t m = cover(u.fig, mc, q, sq, o, bud.moves - c, bud);
                    if (u.king) m &= ~CHECK_BIT;
                    if (m) op.note(m, c);
                }
            }
            if (null_cost <= w) op.note(0, null_cost);
            dp.combine(op.take());
        }
        bool any = false;
        for (int i = 0; i < dp.n && !any; ++i) any = stale || (s->wmask[i] & CHECK_BIT);
        if (!any) continue;

        // The target side's other pieces, each blocking at most one flight.
        Dp bd{s, s->bmask, s->bcost};
        bd.init(bt);
        for (int pc = 0; pc < s->nbp; ++pc) {
            uint64_t cand = 0;
            for (int k = s->bfirst[pc]; k < s->bfirst[pc + 1]; ++k) cand |= s->bu[k].reach;
            cand &= king_att[sq];
            if (!cand) continue;
            Options op{s};
            op.note(0, 0);
            for (; cand; cand &= cand - 1) {
                const int f = __builtin_ctzll(cand);
                int c = INF;
                for (int k = s->bfirst[pc]; k < s->bfirst[pc + 1]; ++k) {
                    const int d = unit_cost(s->bu[k], target, f, occ, bud);
                    if (d < c) c = d;
                }
                if (c <= bt) op.note(compress(bit(f), sq), c);
            }
            bd.combine(op.take());
        }
        for (int i = 0; i < dp.n; ++i) {
            const uint32_t m = s->wmask[i];
            if (!stale && !(m & CHECK_BIT)) continue;
            const uint32_t need = flights & ~m;
            if (!need) return true;
            for (int j = 0; j < bd.n; ++j)
                if (!(need & ~s->bmask[j])) return true;
        }
    }
    return false;
}

// ---- the last move of a helpmate -----------------------------------------------

namespace {

// Squares the piece on a (board square sq) can move to, as far as the board
// shows without legality: lines up to the first piece, captures of the
// other side only.
uint64_t move_targets(const Board* b, int sq, int fig, int colour, uint64_t occ, uint64_t own) {
    const int a = b->b_f[sq].pos64;
    if (fig == PAWN) {
        uint64_t t = pawn_att[colour][a] & occ & ~own;
        const int fwd = colour == WHITE ? a + 8 : a - 8;
        if (!(occ & bit(fwd))) {
            t |= bit(fwd);
            const int dbl = colour == WHITE ? a + 16 : a - 16;
            if (rank_of(a) == (colour == WHITE ? 1 : 6) && !(occ & bit(dbl))) t |= bit(dbl);
        }
        return t;
    }
    uint64_t t = attacks(fig, colour, a) & ~own;
    if (slider(fig))
        for (uint64_t x = t; x; x &= x - 1) {
            const int q = __builtin_ctzll(x);
            if (between[a][q] & occ) t &= ~bit(q);
        }
    return t;
}

} // namespace

bool help_mate1_possible(const Board* b, int target) {
    const int mc = target ^ 1;
    // Castling and en passant are rare here: the full test takes them.
    if (b->castle[mc] || b->b_ep >= 0) return true;
    const uint32_t mset = colour_mask(mc);
    const Square* f = b->b_f;
    const int ksq = b->piece[king_idx(target)];
    const int K = f[ksq].pos64;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    uint64_t own = 0;
    for (uint32_t x = mset; x; x &= x - 1) {
        const int sq = b->piece[lowest_bit(x)];
        if (sq >= 0) own |= bit(f[sq].pos64);
    }

    // The flights the mate has to take: free or held by the mating side.
    // Leapers guard them as the attack sets show; a line guards when the
    // only pieces on it are the king (which moves off) and the mover.
    int nf = 0;
    int fl[8];
    uint32_t leap[8];
    int nsl = 0;
    int sl_idx[16];
    int sl_sq[16];
    int sl_fig[16];
    for (uint32_t x = mset; x; x &= x - 1) {
        const int q = lowest_bit(x);
        const int sq = b->piece[q];
        if (sq < 0 || !slider(f[sq].f_f)) continue;
        sl_idx[nsl] = q;
        sl_sq[nsl] = f[sq].pos64;
        sl_fig[nsl++] = f[sq].f_f;
    }
    uint64_t sl_block[8][16];
    const uint64_t occ_k = occ & ~bit(K);
    for (int d : dir_off) {
        const int s = ksq + d;
        if (f[s].f_c == FC_BORDER || f[s].f_c == target) continue;
        const int p = f[s].pos64;
        fl[nf] = p;
        uint32_t l = 0;
        for (uint32_t x = f[s].datt & mset; x; x &= x - 1)
            if (!slider(f[b->piece[lowest_bit(x)]].f_f)) l |= 1u << lowest_bit(x);
        leap[nf] = l;
        for (int k = 0; k < nsl; ++k)
            sl_block[nf][k] = (attacks(sl_fig[k], mc, sl_sq[k]) & bit(p)) ? between[sl_sq[k]][p] & occ_k : ~uint64_t{0};
        ++nf;
    }
    const uint32_t kxray = f[ksq].iatt & mset;

    for (uint32_t pieces = mset; pieces; pieces &= pieces - 1) {
        const int i = lowest_bit(pieces);
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int a = f[sq].pos64;
        const int fig = f[sq].f_f;
        const uint32_t others = mset & ~(1u << i);
        // Flights only the mover can take.
        uint64_t must = 0;
        for (int j = 0; j < nf; ++j) {
            bool held = (leap[j] & others) != 0;
            for (int k = 0; k < nsl && !held; ++k)
                held = sl_idx[k] != i && (sl_block[j][k] == 0 || sl_block[j][k] == bit(a));
            if (!held) must |= bit(fl[j]);
        }
        // A line onto the king through the mover alone gives the check.
        bool discovered = false;
        for (uint32_t x = kxray & others; x && !discovered; x &= x - 1)
            discovered = (between[f[b->piece[lowest_bit(x)]].pos64][K] & occ) == bit(a);
        if (fig == KING && !discovered) continue;

        uint64_t dest = move_targets(b, sq, fig, mc, occ, own);
        if (fig == KING) dest &= ~block[K];
        const uint64_t o = occ & ~bit(a) & ~bit(K);
        const uint64_t wanted = must | (discovered ? 0 : bit(K));
        const uint64_t last_rank = mc == WHITE ? 0xFF00000000000000ull : 0xFFull;
        for (int g = fig == PAWN ? PAWN : fig; g <= (fig == PAWN ? QUEEN : fig); ++g) {
            uint64_t d = fig == PAWN ? (g == PAWN ? dest & ~last_rank : dest & last_rank) : dest;
            if (fig == PAWN && g == KING) break;
            for (uint64_t x = wanted; x && d; x &= x - 1) {
                const int q = __builtin_ctzll(x);
                d &= g == PAWN ? pawn_att[mc ^ 1][q] : attacks(g, mc, q);
            }
            for (; d; d &= d - 1) {
                const int t = __builtin_ctzll(d);
                if (!slider(g)) return true;
                bool lines = true;
                for (uint64_t x = wanted; x && lines; x &= x - 1) lines = !(between[t][__builtin_ctzll(x)] & o);
                if (lines) return true;
            }
        }
    }
    return false;
}
