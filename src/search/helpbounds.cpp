#include "search/helpbounds.h"

#include <cstring>
#include <utility>

#include "moves/movegen.h"

using namespace hb;

namespace {

using Unit = BoundScratch::Unit;

// The parried checks are judged only where the target has at most this
// many moves beside its king's: with more, its men can nearly always make
// way, and the check costs more than it cuts.
constexpr int PARRY_SLACK = BoundScratch::PARRY_SLACKS - 1;

constexpr bool slider(int fig) { return fig >= BISHOP && fig <= QUEEN; }

// Squares on the files within k (0..7) of a file.
constexpr std::array<std::array<uint64_t, 8>, 8> files_near_table() {
    std::array<std::array<uint64_t, 8>, 8> t{};
    for (int f = 0; f < 8; ++f)
        for (int k = 0; k < 8; ++k)
            for (int g = 0; g < 8; ++g)
                if (absdiff(f, g) <= k) t[f][k] |= 0x0101010101010101ull << g;
    return t;
}
constexpr auto files_near = files_near_table();
static_assert(files_near[0][0] == 0x0101010101010101ull && files_near[3][7] == ~uint64_t{0});

// The squares of the files and ranks from a to b, both included.
inline uint64_t span(int a, int b) {
    uint64_t files = 0, ranks = 0;
    const int f0 = file_of(a) < file_of(b) ? file_of(a) : file_of(b), f1 = file_of(a) ^ file_of(b) ^ f0;
    const int r0 = rank_of(a) < rank_of(b) ? rank_of(a) : rank_of(b), r1 = rank_of(a) ^ rank_of(b) ^ r0;
    for (int f = f0; f <= f1; ++f) files |= 0x0101010101010101ull << f;
    for (int r = r0; r <= r1; ++r) ranks |= 0xFFull << (8 * r);
    return files & ranks;
}

// The squares within a king's step of a set, the set included.
inline uint64_t spread(uint64_t x) {
    const uint64_t row = x | ((x << 1) & ~0x0101010101010101ull) | ((x >> 1) & ~0x8080808080808080ull);
    return row | row << 8 | row >> 8;
}

// What the moves still to come can change of the board: every move empties
// at most one square of a line, castling and en passant two of a rank.
struct Budget {
    int moves;       // moves of both sides
    bool rank_pairs; // castling or en passant can still happen
    int captures[2]; // captures each colour can still make
    int lim(int m, int a, int f) const {
        if (m < 0) m = 0;
        return (rank_pairs && rank_of(a) == rank_of(f)) ? 2 * m : m;
    }
};

// The squares a unit can stand on within c moves for every c up to the
// budget (layer[c], saturating), and its reach: the last layer. A line move
// counts once only when the squares between are few enough for the other
// moves to empty; round the blockers a rook or bishop needs three moves, a
// queen two.
void unit_layers(Unit& u, int colour, int budget, uint64_t occ, const Budget& bud) {
    const int top = budget < 15 ? budget : 15;
    const int p = u.from;
    uint64_t line = 0, blocked = 0;
    if (slider(u.fig) && !u.pawn) {
        const uint64_t o = occ & ~bit(u.origin);
        const int lim = bud.moves - u.base - 1;
        // No line has more than six squares between.
        if (lim >= 6) line = attacks(u.fig, colour, p);
        else {
            // Walking each ray outwards counts the men between as it goes
            // (cheaper than a table of the squares between for every pair).
            static constexpr int ray_d[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
            const int pr = rank_of(p), pf = file_of(p);
            for (int d = u.fig == BISHOP ? 4 : 0; d < (u.fig == ROOK ? 4 : 8); ++d) {
                const int most = bud.lim(lim, p, ray_d[d][0] == 0 ? p : p ^ 8);
                int men = 0;
                for (int r = pr + ray_d[d][0], f = pf + ray_d[d][1]; r >= 0 && r < 8 && f >= 0 && f < 8;
                     r += ray_d[d][0], f += ray_d[d][1]) {
                    const int t = r * 8 + f;
                    if (men <= most) line |= bit(t);
                    else blocked |= bit(t);
                    men += static_cast<int>(o >> t & 1);
                }
            }
        }
    }
    const uint64_t dark = 0xAA55AA55AA55AA55ull;
    const uint64_t colour_sq = (dark & bit(p)) ? dark : ~dark;
    for (int c = 0; c <= top; ++c) {
        const int d = c - u.base;
        uint64_t r;
        if (d < 0) r = 0;
        else if (u.pawn && u.straight >= d) r = pawn_ball[colour][p][d < 7 ? d : 7] & files_near[file_of(p)][bud.captures[colour]];
        else if (u.pawn) {
            // Its way past the other side's pawn ahead opens late: paths
            // that leave the file by a capture before that pawn, and those
            // of the moves left after the opening.
            r = u.straight >= 0 ? pawn_ball[colour][p][u.straight < 7 ? u.straight : 7] : bit(p);
            const int dir = colour == WHITE ? 8 : -8;
            const bool start = rank_of(p) == (colour == WHITE ? 1 : 6);
            for (int j = 0; j <= u.free_ahead; ++j) {
                const int sj = p + j * dir, cj = (start && j >= 2) ? j - 1 : j;
                if (cj > d) break;
                r |= bit(sj);
                const int e = d - cj - 1 < 7 ? d - cj - 1 : 7;
                for (uint64_t x = e >= 0 ? pawn_att[colour][sj] : 0; x; x &= x - 1)
                    r |= pawn_ball[colour][__builtin_ctzll(x)][e];
            }
            r &= files_near[file_of(p)][bud.captures[colour]];
        }
        else if (u.fig == KING) r = ball[p][d < 7 ? d : 7];
        else if (u.fig == KNIGHT) r = knight_ball[p][d < 7 ? d : 7];
        else if (d == 0) r = bit(p);
        else if (d == 1) r = line | bit(p);
        else if (u.fig == QUEEN) r = ~uint64_t{0};
        else if (d == 2) r = (u.fig == BISHOP ? colour_sq : ~uint64_t{0}) & ~blocked;
        else r = u.fig == BISHOP ? colour_sq : ~uint64_t{0};
        u.layer[c] = r;
    }
    // The layers past the budget stay unfilled: every reader asks at most
    // the budget's layer, and a walk by layers ends with the reach, the last.
    u.reach = u.layer[top];
}

// The least moves of a unit to stand on t, INF beyond its budget.
inline int layer_cost(const Unit& u, int t) {
    if (!(u.reach & bit(t))) return INF;
    int c = 0;
    while (!(u.layer[c] & bit(t))) ++c;
    return c;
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

// The layers are left for unit_layers to fill.
void add(Unit* list, int* n, int fig, int from, int base, bool pawn, int origin, bool king) {
    Unit& u = list[(*n)++];
    u.fig = static_cast<int8_t>(fig);
    u.from = static_cast<int8_t>(from);
    u.base = static_cast<int8_t>(base);
    u.pawn = static_cast<int8_t>(pawn);
    u.origin = static_cast<int8_t>(origin);
    u.king = static_cast<int8_t>(king);
    u.born_pawn = 0;
    u.straight = 15;
    u.free_ahead = 0;
    u.reach = 0;
    u.hits = 0;
}

// A lower bound on the moves of the man on a (figure fig, colour c) to
// stand on some square of set: empty-board distances, castling and
// promotions counted.
int least_to_set(const Board* b, int fig, int c, int a, uint64_t set) {
    if (set & bit(a)) return 0;
    switch (fig) {
    case KING:
    case KNIGHT: {
        const auto& balls = fig == KING ? ball[a] : knight_ball[a];
        int d = 1;
        while (d < 7 && !(balls[d] & set)) ++d;
        if (!(balls[d] & set)) return INF;
        return (fig == KING && b->castle[c] && d > 1) ? d - 1 : d;
    }
    case BISHOP: {
        if (set & diag_att[a]) return 1;
        const uint64_t dark = 0xAA55AA55AA55AA55ull;
        return (set & ((dark & bit(a)) ? dark : ~dark)) ? 2 : INF;
    }
    case ROOK: return (set & orth_att[a]) ? 1 : 2;
    case QUEEN: return (set & (orth_att[a] | diag_att[a])) ? 1 : 2;
    }
    // A pawn: as a pawn, or after its promotion (at least the moves to it,
    // fewest straight ahead).
    const int pd = pawn_prom_dist(c, a, (c == WHITE ? 56 : 0) + file_of(a));
    for (int e = 1; e < pd && e <= 7; ++e)
        if (pawn_ball[c][a][e] & set) return e;
    return pd;
}

// Moves of the pawn's side that must come before the pawn on sq (pos64 p)
// can pass the first pawn of the other side on its file ahead (0 when there
// is none; *free gets the squares before it). That pawn never steps
// backwards nor leaves the file but by taking, so it stands on the file
// between the two until it takes a man (not the king) of the pawn's side
// on one of its capture squares, which one of those men has to reach
// first, or is taken by one, which then has to leave the square (the king
// itself, or the other side takes it and leaves in turn). The capture en
// passant of a pawn that has just stepped two squares is left out of the
// count: none then. Without far, only a pawn right in front is looked at.
int straight_delay(const Board* b, int sq, int c, int p, int* free, bool far) {
    *free = 0;
    const int dir = c == WHITE ? 8 : -8;
    int f = p + dir;
    for (; f >= 8 && f < 56; f += dir) {
        const int fsq = sq_of_pos64[f];
        if (b->b_f[fsq].f_c == (c ^ 1) && b->b_f[fsq].f_f == PAWN) break;
        if (!far) return 0;
    }
    if (f < 8 || f >= 56) return 0;
    const int fsq = sq_of_pos64[f];
    if (b->b_ep == fsq) return 0;
    *free = (f - p) / dir - 1;
    // Every square the pawn may come down to, and the ones it takes on.
    uint64_t on = 0, takes = 0;
    for (int g = p + dir;; g += dir) {
        on |= bit(g);
        takes |= pawn_att[c ^ 1][g];
        if (g == f) break;
    }
    int d = INF;
    for (int i = c * 16; i < c * 16 + 16 && d > 0; ++i) {
        const int zs = b->piece[i];
        if (zs < 0 || zs == sq) continue;
        const int fig = b->b_f[zs].f_f, z = b->b_f[zs].pos64;
        const int e = fig == KING ? least_to_set(b, KING, c, z, on) + 1 : least_to_set(b, fig, c, z, on | takes);
        if (e < d) d = e;
    }
    return d;
}

// The least moves of a pawn of colour c on p to stand on its last-rank
// square q by a path that keeps off its file from free + 1 squares ahead
// on: some straight steps, then a capture off the file.
int prom_around(int c, int p, int free, int q) {
    const int dir = c == WHITE ? 8 : -8;
    const bool start = rank_of(p) == (c == WHITE ? 1 : 6);
    int best = INF;
    for (int j = 0; j <= free; ++j) {
        const int s = p + j * dir;
        const int cj = (start && j >= 2) ? j - 1 : j;
        for (uint64_t x = pawn_att[c][s]; x; x &= x - 1) {
            const int e = pawn_prom_dist(c, __builtin_ctzll(x), q);
            if (e < INF && cj + 1 + e < best) best = cj + 1 + e;
        }
    }
    return best;
}

// The units of one piece within budget moves.
// For pieces that only have to stand somewhere (the target side's
// blockers) a queen or a knight stands for every promotion: the queen
// reaches what a rook or bishop does, as soon.
// A pawn changes its file only by captures, at most captures of them.
void piece_units(const Board* b, int sq, int colour, int budget, int captures, Unit* list, int* n,
                 bool stand_only = false, bool far = true) {
    const int p = b->b_f[sq].pos64;
    const int fig = b->b_f[sq].f_f;
    const int home = colour == WHITE ? 0 : 56;
    if (fig == PAWN) {
        add(list, n, PAWN, p, 0, true, p, false);
        int free = 0;
        const int delay = straight_delay(b, sq, colour, p, &free, far);
        // Own moves of a path through the other side's pawn ahead.
        const int cap = delay > 0 ? (budget - delay < -1 ? -1 : budget - delay) : 15;
        list[*n - 1].straight = static_cast<int8_t>(cap);
        list[*n - 1].free_ahead = static_cast<int8_t>(free);
        const int last = colour == WHITE ? 56 : 0;
        for (int f = 0; f < 8; ++f) {
            if (absdiff(f, file_of(p)) > captures) continue;
            int d = pawn_prom_dist(colour, p, last + f);
            if (d > cap) d = prom_around(colour, p, free, last + f);
            if (d > budget) continue;
            for (int x = KNIGHT; x <= QUEEN; ++x)
                if (!stand_only || x == KNIGHT || x == QUEEN) add(list, n, x, last + f, d, false, p, false);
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

// A square tag of no single square: a set of choices merged into one.
constexpr uint8_t ANY_SQ = 64;

// State keys: the block mask, and the checker next to the king whose square
// some piece must attack (else the king takes it).
inline uint32_t contact_of(uint32_t k) { return k >> 9; }
// Whether key i asks no more than key j gives: every completion of the
// state i reaches the goal with j as well.
inline bool key_covered(uint32_t i, uint32_t j) {
    return (i & ~j & BLOCK_BITS) == 0 && (contact_of(j) == 0 || contact_of(j) == contact_of(i));
}
// Two pieces together: both covers, and a checker's need kept.
inline uint32_t key_join(uint32_t a, uint32_t b) {
    return ((a | b) & BLOCK_BITS) | ((contact_of(a) ? a : b) & ~BLOCK_BITS);
}

// Keeps of (mask, cost, tag) triples those no other covers with at most the
// same cost and a tag that conflicts with nothing the other's does not.
// The survivors come ordered by cost.
int prune(uint16_t* mask, uint8_t* cost, uint8_t* tag, int n) {
    if (n <= 1) return n;
    if (n > 12) {
        // By cost, stable: counting sort over the small cost range.
        int count[65] = {};
        int hi = 0;
        for (int i = 0; i < n; ++i) {
            const int c = cost[i] < 64 ? cost[i] : 64;
            ++count[c];
            if (c > hi) hi = c;
        }
        int at = 0;
        for (int c = 0; c <= hi; ++c) {
            const int k = count[c];
            count[c] = at;
            at += k;
        }
        uint16_t m2[KEYS];
        uint8_t c2[KEYS], g2[KEYS];
        for (int i = 0; i < n; ++i) {
            const int c = cost[i] < 64 ? cost[i] : 64;
            const int k = count[c]++;
            m2[k] = mask[i];
            c2[k] = cost[i];
            g2[k] = tag[i];
        }
        for (int i = 0; i < n; ++i) {
            mask[i] = m2[i];
            cost[i] = c2[i];
            tag[i] = g2[i];
        }
    } else
    for (int i = 1; i < n; ++i) {
        const uint16_t m = mask[i];
        const uint8_t c = cost[i], g = tag[i];
        int j = i;
        for (; j > 0 && cost[j - 1] > c; --j) {
            mask[j] = mask[j - 1];
            cost[j] = cost[j - 1];
            tag[j] = tag[j - 1];
        }
        mask[j] = m;
        cost[j] = c;
        tag[j] = g;
    }
    // Only an option of the same square or of merged squares can cover
    // another (their masks all differ): with many, the survivors and the
    // options of the cost being looked at are chained by tag, so that each
    // option meets those alone.
    constexpr int CHAINED = 16;
    int k = 0;
    if (n <= CHAINED) {
        for (int i = 0; i < n; ++i) {
            const uint32_t m = mask[i];
            const uint8_t g = tag[i];
            bool covered = false;
            for (int j = 0; j < k && !covered; ++j)
                covered = (tag[j] == g || tag[j] == ANY_SQ) && key_covered(m, mask[j]);
            for (int j = i + 1; j < n && !covered && cost[j] == cost[i]; ++j)
                covered = (tag[j] == g || tag[j] == ANY_SQ) && key_covered(m, mask[j]) &&
                          (mask[j] != m || tag[j] != g);
            if (covered) continue;
            mask[k] = static_cast<uint16_t>(m);
            cost[k] = cost[i];
            tag[k++] = tag[i];
        }
        return k;
    }
    int16_t kept_head[ANY_SQ + 1], group_head[ANY_SQ + 1];
    int16_t kept_next[KEYS], group_next[KEYS];
    bool group_covered[KEYS];
    for (auto& h : kept_head)
        h = -1;
    for (int a = 0; a < n;) {
        int e = a + 1;
        while (e < n && cost[e] == cost[a])
            ++e;
        for (auto& h : group_head)
            h = -1;
        for (int j = e - 1; j >= a; --j) {
            group_next[j] = group_head[tag[j]];
            group_head[tag[j]] = static_cast<int16_t>(j);
        }
        // The group's entries are read before any of them is written over:
        // the survivors so far never pass the group's first entry.
        const int k0 = k;
        for (int i = a; i < e; ++i) {
            const uint32_t m = mask[i];
            const uint8_t g = tag[i];
            bool covered = false;
            for (int j = kept_head[ANY_SQ]; j >= 0 && !covered; j = kept_next[j])
                covered = key_covered(m, mask[j]);
            for (int j = g == ANY_SQ ? -1 : kept_head[g]; j >= 0 && !covered; j = kept_next[j])
                covered = key_covered(m, mask[j]);
            for (int j = group_head[ANY_SQ]; j >= 0 && !covered; j = group_next[j])
                covered = j != i && key_covered(m, mask[j]) && (mask[j] != m || tag[j] != g);
            for (int j = g == ANY_SQ ? -1 : group_head[g]; j >= 0 && !covered; j = group_next[j])
                covered = j != i && key_covered(m, mask[j]) && (mask[j] != m || tag[j] != g);
            group_covered[i - a] = covered;
        }
        for (int i = a; i < e; ++i) {
            if (group_covered[i - a]) continue;
            mask[k] = mask[i];
            cost[k] = cost[i];
            tag[k] = tag[i];
            ++k;
        }
        for (int j = k0; j < k; ++j) {
            kept_next[j] = kept_head[tag[j]];
            kept_head[tag[j]] = static_cast<int16_t>(j);
        }
        a = e;
    }
    return k;
}

// Merges a (mask, cost, tag) triple into a table indexed by mask.
inline void merge(uint8_t* best, uint8_t* btag, uint16_t* touched, int* nt, uint32_t m, int c, uint8_t g) {
    if (best[m] == 0xFF) {
        touched[(*nt)++] = static_cast<uint16_t>(m);
        best[m] = static_cast<uint8_t>(c);
        btag[m] = g;
        return;
    }
    if (c < best[m]) best[m] = static_cast<uint8_t>(c);
    if (btag[m] != g) btag[m] = ANY_SQ;
}

// Piece-by-piece combination of options into states: the least moves for
// every reachable mask of the block. A state's tag is the square of the
// first piece combined (the mating king), which no later piece may take.
struct Dp {
    BoundScratch* s;
    uint16_t* smask;
    uint8_t* scost;
    uint8_t* stag;
    int n = 0;
    int limit = 0;

    void init(int lim) {
        n = 1;
        smask[0] = 0;
        scost[0] = 0;
        stag[0] = ANY_SQ;
        limit = lim;
    }
    void combine(int no, bool tags_from_options) {
        int nt = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t m = smask[i];
            const int c = scost[i];
            const uint8_t g = stag[i];
            for (int j = 0; j < no; ++j) {
                const int nc = c + s->ocost[j];
                if (nc > limit) continue;
                if (g != ANY_SQ && s->otag[j] == g) continue;
                merge(s->best2, s->btag2, s->touched, &nt, key_join(m, s->omask[j]), nc,
                      tags_from_options ? s->otag[j] : g);
            }
        }
        for (int i = 0; i < nt; ++i) {
            const uint32_t m = s->touched[i];
            smask[i] = static_cast<uint16_t>(m);
            scost[i] = s->best2[m];
            stag[i] = s->btag2[m];
            s->best2[m] = 0xFF;
        }
        n = nt;
    }
};

struct Options {
    BoundScratch* s;
    int n = 0;
    void note(uint32_t m, int c, int sq) {
        merge(s->best, s->btag, s->touched, &n, m, c, static_cast<uint8_t>(sq));
    }
    // Moves the options to omask/ocost/otag, clears the table and gives the
    // number of options that are not covered by others.
    int take() {
        for (int i = 0; i < n; ++i) {
            const uint32_t m = s->touched[i];
            s->omask[i] = static_cast<uint16_t>(m);
            s->ocost[i] = s->best[m];
            s->otag[i] = s->btag[m];
            s->best[m] = 0xFF;
        }
        return prune(s->omask, s->ocost, s->otag, n);
    }
};

// The squares a figure (not a pawn) can stand on within e moves from z on
// an empty board.
uint64_t fig_ball(int fig, int z, int e) {
    if (e <= 0) return e == 0 ? bit(z) : 0;
    const int n = e < 7 ? e : 7;
    const uint64_t dark = 0xAA55AA55AA55AA55ull;
    switch (fig) {
    case KING: return ball[z][n];
    case KNIGHT: return knight_ball[z][n];
    case BISHOP: return e == 1 ? diag_att[z] | bit(z) : (dark & bit(z)) ? dark : ~dark;
    case ROOK: return e == 1 ? orth_att[z] | bit(z) : ~uint64_t{0};
    case QUEEN: return e == 1 ? diag_att[z] | orth_att[z] | bit(z) : ~uint64_t{0};
    }
    return ~uint64_t{0};
}

// Squares a unit can attack within its budget d.
uint64_t attack_reach(const Unit& u, int colour, int d) {
    d -= u.base;
    if (d < 0) return 0;
    if (d >= 1 && !u.pawn && (u.fig == ROOK || u.fig == QUEEN)) return ~uint64_t{0};
    if (d >= 1 && !u.pawn && (u.fig == KING || u.fig == KNIGHT)) {
        const int n = d + 1 < 7 ? d + 1 : 7;
        return u.fig == KING ? ball[u.from][n] : knight_ball[u.from][n];
    }
    uint64_t a = 0;
    for (uint64_t x = u.reach; x; x &= x - 1) a |= attacks(u.fig, colour, __builtin_ctzll(x));
    return a;
}

// Whether the flights of need can each get a blocker of its own among the
// nbk pieces not in used, within budget moves together.
bool assign(const BoundScratch* s, int nbk, uint32_t need, uint32_t used, int budget) {
    if (!need) return true;
    const int f = __builtin_ctz(need);
    const uint32_t rest = need & (need - 1);
    for (int p = 0; p < nbk; ++p) {
        if (used & (1u << p)) continue;
        const int c = s->bflight[p][f];
        if (c > budget) continue;
        if (assign(s, nbk, rest, used | 1u << p, budget - c)) return true;
    }
    return false;
}

// assign() for a mate whose check the men of the target on the rows of
// prow (and extra men on no row) could parry: each of them has to move, as
// a blocker or on its own, and moves that bring men where a pawn on its way
// takes them (vmin) may be those moves; within total moves in all.
// The ways of a checker born a pawn to its check (the pawn's last square as
// a pawn): for each, the files it changes less the target's men on the way
// now (raw), and the rows of those men. A man that blocks a flight stands in
// the final position: the pawn has not taken it, and another has to come.
struct Takes {
    static constexpr int MOST = 4;
    int n = 0;  // 0: only vmin counts
    int raw[MOST];
    uint32_t rows[MOST];
    // The fewest men that have to come, with the rows of used blocking.
    int least(uint32_t used, int vmin) const {
        if (n == 0) return vmin;
        int v = INF;
        for (int i = 0; i < n; ++i) {
            const int e = raw[i] + hb::popcount(rows[i] & used);
            if (e < v) v = e;
        }
        return v > vmin ? v : vmin;
    }
};

bool assign_par(const BoundScratch* s, int nbk, uint32_t need, uint32_t used, int spent, int budget, int total,
                int vmin, uint32_t prow, int extra, const uint16_t* forbid, const Takes& takes) {
    if (!need) {
        const int rest = hb::popcount(prow & ~used) + extra;
        const int come = takes.least(used, vmin);
        return spent + (rest > come ? rest : come) <= total;
    }
    const int f = __builtin_ctz(need);
    const uint32_t next = need & (need - 1);
    for (int p = 0; p < nbk; ++p) {
        if (used & (1u << p)) continue;
        int c = s->bflight[p][f];
        if (c == 0xFF || (forbid[p] >> f & 1)) continue;
        if (c == 0 && (prow >> p & 1)) c = 2;
        if (spent + c > budget) continue;
        if (assign_par(s, nbk, next, used | 1u << p, spent + c, budget, total, vmin, prow, extra, forbid, takes))
            return true;
    }
    return false;
}

// The parried checks are judged while they cut one square in 32 or more of
// those judged with as many target moves to spare (a square they cut is
// often the last one open of a position whose children would all be judged
// in turn, so even that few pays), and one time in sixteen to see whether
// they do again; the counts fade. Leaving them out
// only lets more pass. Each slack has counts of its own: where much is to
// spare they seldom cut, and that must not keep them from the squares with
// little to spare, where they cut most.
bool parry_wanted(BoundScratch* s, int slack) { return s->parry[slack].wanted(64, 1, 32); }
// What parry_wanted will answer at its next call, the counts left as they are.
bool parry_next(const BoundScratch* s, int slack) { return s->parry[slack].next(64, 1, 32); }
void parry_count(BoundScratch* s, int slack, bool cut) { s->parry[slack].count(cut); }

// The men that may be taken before they parry are judged the same way,
// with counts of their own.
bool loose_wanted(BoundScratch* s) { return s->loose.wanted(64, 1, 32); }
void loose_count(BoundScratch* s, bool cut) { s->loose.count(cut); }

// The checks judged by the men each takes on its way, the same way.
bool takes_wanted(BoundScratch* s) { return s->takes.wanted(64, 1, 32); }
void takes_count(BoundScratch* s, bool cut) { s->takes.count(cut); }

} // namespace

bool help_bound_ok(const Board* b, int target, bool stale, int w, int t, BoundScratch* s, uint64_t allowed,
                   uint64_t* passing) {
    if (passing) *passing = 0;
    if (w < 0 || t < 0) return false;
    // No open square within the king's steps (castling aside): nothing to
    // count.
    if (~allowed && !b->castle[target]) {
        const int k = b->b_f[b->piece[king_idx(target)]].pos64;
        if (!(allowed & ball[k][t < 7 ? t : 7])) return false;
    }
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    // Captures take men of the other side but its king, and a mate needs a
    // man of the mating side to give it.
    const auto most = [](int n) { return n < 0 ? 0 : n > 7 ? 7 : n; };
    Budget bud{w + t, (b->castle[WHITE] | b->castle[BLACK]) != 0 ||
                          (b->fig_cnt[WHITE][PAWN] > 0 && b->fig_cnt[BLACK][PAWN] > 0), {}};
    bud.captures[mc] = most(b->piece_cnt[target] - 1);
    bud.captures[target] = most(b->piece_cnt[mc] - (stale ? 1 : 2));

    // Units of both sides, with the squares they reach in time and what
    // they can attack or block from there.
    int nw = 0;
    s->nwp = 0;
    uint64_t check_reach = 0, cover_reach = 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        s->wfirst[s->nwp++] = static_cast<int16_t>(nw);
        const int first = nw;
        piece_units(b, sq, mc, w, bud.captures[mc], s->wu, &nw, false, !stale);
        for (int k = first; k < nw; ++k) {
            Unit& u = s->wu[k];
            u.born_pawn = b->b_f[sq].f_f == PAWN;
            unit_layers(u, mc, w, occ, bud);
            const uint64_t a = attack_reach(u, mc, w);
            u.hits = a;
            cover_reach |= a;
            if (!u.king) check_reach |= a;
        }
    }
    s->wfirst[s->nwp] = static_cast<int16_t>(nw);
    // Where each piece of the mating side can stand before its side's last
    // move: the discoverers of a check by a slider that stays.
    uint64_t before_last[16] = {};
    for (int pc = 0; pc < s->nwp && w >= 1; ++pc)
        for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) before_last[pc] |= s->wu[k].layer[w - 1 < 15 ? w - 1 : 15];
    if (!stale && !check_reach) return false;

    // The target not in check now: the mate comes with a move of the other
    // side that gives check, by the piece moved or along a line it opens.
    const bool fresh_check = !stale && !board_in_check(b, target);
    // An en passant capture can open a line by taking the pawn that the
    // target has just put on it; that happens only with a pawn of the
    // mating side and one of the target that double-steps, or has just.
    const uint64_t target_start_rank = target == WHITE ? 0xFF00ull : 0x00FF000000000000ull;
    bool double_steps = b->b_ep >= 0;
    const int tb = t < 7 ? t : 7;
    uint64_t target_men = 0;
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        target_men |= bit(b->b_f[sq].pos64);
        if (b->b_f[sq].f_f == PAWN && (target_start_rank & bit(b->b_f[sq].pos64))) double_steps = true;
    }
    const bool ep_opens = double_steps && b->fig_cnt[mc][PAWN] > 0;
    s->nku = 0;
    piece_units(b, b->piece[king_idx(target)], target, t, 0, s->ku, &s->nku);
    // The target's men that only a move of their own takes off their
    // squares: no man of the other side can come to take them before its
    // last move (the mate, which comes after the target's last move), nor
    // is one the pawn that en passant may take.
    uint64_t takeable = 0;
    for (int pc = 0; pc < s->nwp; ++pc) takeable |= before_last[pc];
    if (b->b_ep >= 0) takeable |= bit(b->b_f[b->b_ep].pos64);
    const uint64_t stuck = target_men & ~takeable;
    uint64_t squares = 0;
    for (int i = 0; i < s->nku; ++i) {
        unit_layers(s->ku[i], target, t, occ, bud);
        if (i > 0 || stale || !(stuck & ball[s->ku[0].from][t < 7 ? t : 7])) {
            squares |= s->ku[i].reach;
            continue;
        }
        // The king's steps from where it stands: a square with one of those
        // men on it takes that man's move away first as well, one move for
        // each such square of the walk (a move empties one square). Asked
        // for mates only, as the pawns blocked further up their files: near
        // a stalemate the other tests see those cases, and the count costs
        // more than it saves there.
        uint64_t within = bit(s->ku[0].from), near = spread(within), near_before = 0;
        for (int c = 1; c <= t && c <= 14; ++c) {
            within |= (near & ~stuck) | (near_before & stuck);
            near_before = near;
            near = spread(within);
        }
        squares |= within & s->ku[0].reach;
    }
    squares &= allowed;
    if (!stale) squares &= check_reach;
    // The target's men are looked at only for the squares left.
    if (!squares) return false;
    uint64_t block_reach[8] = {};
    int nb = 0;
    s->nbp = 0;
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        s->bfirst[s->nbp++] = static_cast<int16_t>(nb);
        const int first = nb;
        piece_units(b, sq, target, t, bud.captures[target], s->bu, &nb, true, !stale);
        for (int k = first; k < nb; ++k) {
            Unit& u = s->bu[k];
            unit_layers(u, target, t, occ, bud);
            for (int d = 0; d <= tb; ++d) block_reach[d] |= u.layer[d];
        }
    }
    s->bfirst[s->nbp] = static_cast<int16_t>(nb);

    // The target's men by their moves (the king left out), for the men
    // that could parry the mate's check; on stuck2 those that only a move
    // of their own takes off their squares up to the mate itself (no man of
    // the other side reaches them in time, and none is the pawn en passant
    // may take or a rook that may castle).
    // On loose2 the men that a man of the other side may take in time
    // instead (bar that pawn and those rooks).
    uint64_t t_knights = 0, t_pawns = 0, t_diag = 0, t_orth = 0, stuck2 = 0, loose2 = 0;
    bool parry_sets = false;  // gathered when first asked for
    const auto gather_parry_sets = [&] {
        if (parry_sets) return;
        parry_sets = true;
        uint64_t all_reach = 0;
        for (int k = 0; k < nw; ++k) all_reach |= s->wu[k].reach;
        for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
            const int zs = b->piece[i];
            if (zs < 0) continue;
            const uint64_t z = bit(b->b_f[zs].pos64);
            switch (b->b_f[zs].f_f) {
            case PAWN: t_pawns |= z; break;
            case KNIGHT: t_knights |= z; break;
            case BISHOP: t_diag |= z; break;
            case ROOK: t_orth |= z; break;
            case QUEEN: t_diag |= z; t_orth |= z; break;
            }
        }
        uint64_t left = target_men & (b->b_ep >= 0 ? ~bit(b->b_f[b->b_ep].pos64) : ~uint64_t{0});
        // A rook that castles moves with its king's move.
        if (b->castle[target])
            left &= ~(bit(b->b_f[rook_home[0][target]].pos64) | bit(b->b_f[rook_home[1][target]].pos64));
        stuck2 = left & ~all_reach;
        loose2 = left & all_reach;
    };

    for (; squares; squares &= squares - 1) {
        const int sq = __builtin_ctzll(squares);
        int kd = INF;
        for (int i = 0; i < s->nku; ++i) {
            const int d = s->ku[i].base + cheb(s->ku[i].from, sq);
            if (d < kd) kd = d;
        }
        int bt = t - kd;
        int vmin_sq = 0;
        // The men of the target a pawn-born unit u takes on its way when its
        // last pawn move ends on q (the check square of a pawn, the
        // promotion square of a promoted piece) that are not there now.
        // A way of as many captures as files changed takes only on the files
        // from the next one towards q on: a man on the pawn's own file is
        // none it takes. A way of 2j captures more takes at most 2j - 1 men
        // off the files between (each turn out and back of k files takes
        // 2k - 1 there for 2k captures), so one more has to come than the
        // men between now could save.
        const auto pawn_takes = [&](const Unit& u, int q) {
            const int df = absdiff(file_of(q), file_of(u.origin));
            const uint64_t own_file = 0x0101010101010101ull << file_of(u.origin), way = target_men & span(u.origin, q);
            const int fewest = df - hb::popcount(way & ~own_file), more = df + 1 - hb::popcount(way);
            const int need = fewest < more ? fewest : more;
            return need < 0 ? 0 : need;
        };
        if (!stale && !b->castle[target]) {
            // A pawn that gives the check has made a capture for every
            // file it changed; a man it took that does not stand in its way
            // now had to come there, with moves of the target side that
            // neither its king nor a blocker makes. (Castling brings a rook
            // with the king's move: not where the target may still castle.)
            int vmin = INF;
            for (int k = 0; k < nw && vmin > 0; ++k) {
                const Unit& u = s->wu[k];
                if (u.king || !(u.hits & bit(sq))) continue;
                int v = 0;
                if (u.born_pawn) {
                    v = INF;
                    for (uint64_t ends = u.pawn ? pawn_att[target][sq] & u.reach : bit(u.from); ends; ends &= ends - 1) {
                        const int need = pawn_takes(u, __builtin_ctzll(ends));
                        if (need < v) v = need;
                    }
                }
                if (v < vmin) vmin = v;
            }
            if (vmin < INF) bt -= vmin;
            if (vmin < INF) vmin_sq = vmin;
            if (bt < 0) continue;
        }
        // Each flight has to be guarded or blocked by someone in time.
        if (bt < 7 && (king_att[sq] & ~(cover_reach | block_reach[bt]))) continue;
        // And there are not more flights than the pieces that can come can
        // guard (most_flights) or block (one each).
        {
            int cap = 0;
            for (int pc = 0; pc < s->nwp; ++pc) {
                int c = 0;
                for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) {
                    const Unit& u = s->wu[k];
                    uint64_t from = block_attackers(u.fig, mc, sq) & u.reach;
                    if (u.king) from &= ~block[sq];
                    if (from && most_flights[u.fig] > c) c = most_flights[u.fig];
                }
                cap += c;
            }
            for (int pc = 0; pc < s->nbp; ++pc)
                for (int k = s->bfirst[pc]; k < s->bfirst[pc + 1]; ++k)
                    if (s->bu[k].layer[bt < 15 ? bt : 15] & king_att[sq]) {
                        ++cap;
                        break;
                    }
            if (hb::popcount(king_att[sq]) > cap) continue;
        }
        const uint32_t flights = compress(king_att[sq], sq);

        // The target side's other pieces, each blocking at most one flight:
        // their moves to each flight, for the least-cost assignments below.
        int nbk = 0;
        for (int pc = 0; pc < s->nbp; ++pc) {
            uint64_t cand = 0;
            for (int k = s->bfirst[pc]; k < s->bfirst[pc + 1]; ++k) cand |= s->bu[k].reach;
            cand &= king_att[sq];
            if (!cand) continue;
            uint8_t* row = s->bflight[nbk];
            s->bsq[nbk] = s->bu[s->bfirst[pc]].origin;
            for (int i = 0; i < 9; ++i) row[i] = 0xFF;
            bool any = false;
            for (; cand; cand &= cand - 1) {
                const int f = __builtin_ctzll(cand);
                int c = INF;
                for (int k = s->bfirst[pc]; k < s->bfirst[pc + 1]; ++k) {
                    const int d = layer_cost(s->bu[k], f);
                    if (d < c) c = d;
                }
                if (c <= bt) {
                    row[__builtin_ctz(compress(bit(f), sq))] = static_cast<uint8_t>(c);
                    any = true;
                }
            }
            if (any) ++nbk;
        }
        if (++s->stamp == 0) {
            for (auto& v : s->blockable) v = 0;
            for (auto& k : s->kept) k.stamp = 0;
            s->stamp = 1;
        }
        // Whether the flights of need can get distinct blockers in time.
        auto blockable = [&](uint32_t need) {
            if (!need) return true;
            uint32_t& memo = s->blockable[need];
            if ((memo >> 1) == s->stamp) return (memo & 1) != 0;
            const bool ok = hb::popcount(need) <= nbk && assign(s, nbk, need, 0, bt);
            memo = s->stamp << 1 | (ok ? 1u : 0u);
            return ok;
        };
        // The squares a check from q (code q * 2, plus one along a line)
        // can be parried on: the checker's and those between.
        auto parry_squares = [&](int code) {
            const int q = code >> 1;
            return bit(q) | ((code & 1) ? between[q][sq] : 0);
        };
        // The men of the target that could parry it from where they stand:
        // take the checker, or step between.
        // A man of loose2 judged as one that has to move (extra_stuck), or
        // as one that the mating side's piece detour_pc takes on detour_z
        // on its way.
        uint64_t extra_stuck = 0;
        int detour_pc = -1, detour_z = 0, detour_null = 0;
        auto parriers_of = [&](int code) {
            const int q = code >> 1;
            const uint64_t between_sq = parry_squares(code) & ~bit(q);
            uint64_t a = t_pawns & (pawn_att[mc][q] | (target == WHITE ? between_sq >> 8 : between_sq << 8));
            for (uint64_t x = parry_squares(code); x; x &= x - 1) {
                const int y = __builtin_ctzll(x);
                a |= (t_knights & knight_att[y]) | (t_diag & king_att[y] & diag_att[y]) |
                     (t_orth & king_att[y] & orth_att[y]);
            }
            return a;
        };
        uint32_t base = 0;
        // Whether the flights of need can get distinct blockers in time when
        // the men on par must move as well: each that blocks no flight makes
        // a move of its own (a blocker that stands on its flight now leaves
        // and comes back); a move that brings a man where a pawn on its way
        // takes it may be one of those.
        // The check being judged: the men that have to move (on the rows
        // of prow, and extra men on no row) and the flights each row's man
        // may not block.
        struct Parry {
            uint32_t prow;
            int extra;
            uint16_t forbid[16];
        } cur{};
        // Fills cur for the check of code; false when nothing binds.
        auto parry_of = [&](int code) {
            const uint64_t par = parriers_of(code) & (stuck2 | extra_stuck);
            const uint64_t reach = parry_squares(code);
            uint64_t rowed = 0;
            bool binds = par != 0;
            cur.prow = 0;
            for (int p = 0; p < nbk; ++p) {
                rowed |= bit(s->bsq[p]);
                if (par >> s->bsq[p] & 1) cur.prow |= 1u << p;
                // A piece that blocks a flight from where it would parry
                // the check.
                const int fig = b->b_f[sq_of_pos64[s->bsq[p]]].f_f;
                uint64_t bad = 0;
                if (fig != PAWN)
                    for (uint64_t x = reach; x; x &= x - 1) {
                        const int y = __builtin_ctzll(x);
                        bad |= fig == KNIGHT ? knight_att[y]
                                             : king_att[y] & (fig == BISHOP ? diag_att[y]
                                                              : fig == ROOK ? orth_att[y]
                                                                            : diag_att[y] | orth_att[y]);
                    }
                cur.forbid[p] = static_cast<uint16_t>(compress(bad & king_att[sq], sq));
                for (int i = 0; i < 9 && !binds; ++i)
                    binds = (cur.forbid[p] >> i & 1) && s->bflight[p][i] != 0xFF;
            }
            cur.extra = hb::popcount(par & ~rowed);
            return binds;
        };
        // The men the checker of the check judged takes on its way (at
        // least those of the square, vmin_sq).
        int vmin_chk = 0;
        Takes chk_takes;
        auto blockable_par = [&](uint32_t need) {
            return assign_par(s, nbk, need, 0, 0, bt + vmin_sq - vmin_chk, bt + vmin_sq, vmin_chk, cur.prow, cur.extra,
                              cur.forbid, chk_takes);
        };
        auto done = [&](const Dp& d, int par) {
            for (int i = 0; i < d.n; ++i) {
                const uint32_t m = (s->wmask[i] & BLOCK_BITS) | base;
                const uint32_t contact = contact_of(s->wmask[i]);
                if (contact && !(m >> (contact - 1) & 1)) continue;
                if (!(stale || (m & CHECK_BIT))) continue;
                if (par >= 0 ? blockable_par(flights & ~m) : blockable(flights & ~m)) return true;
            }
            return false;
        };
        // A checker next to the king stands on a flight that no piece of
        // the target side can fill: another piece has to guard it.
        auto keyed = [&](uint32_t m, int q) {
            if (stale || !(m & CHECK_BIT) || !(king_att[sq] & bit(q))) return m;
            return m | static_cast<uint32_t>(__builtin_ctz(compress(bit(q), sq)) + 1) << 9;
        };

        // Where one piece alone can check the king here and no other can
        // become a piece of a line, the check is single and nothing is
        // pinned: a man of the target that could parry it from where it
        // stands has to move before. Each check is judged with the men it
        // makes move (checks that make the same men move together); true
        // when one may mate, or when the case is not of that kind.
        // Whether a man that may be taken was judged on the square, and
        // whether that alone cut one of its checks.
        bool loose_tried = false, loose_refuted = false;
        auto parry_checks = [&](auto& dp_of) {
            int chk = -1;
            for (int pc = 0; pc < s->nwp; ++pc)
                for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) {
                    const Unit& u = s->wu[k];
                    if (u.king) continue;
                    if (u.hits & bit(sq)) {
                        if (chk >= 0 && chk != pc) return true;
                        chk = pc;
                    }
                }
            if (chk < 0) return true;
            gather_parry_sets();
            for (int pc = 0; pc < s->nwp; ++pc)
                for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1] && pc != chk; ++k)
                    if (!s->wu[k].king && slider(s->wu[k].fig)) return true;
            constexpr int GROUPS = 8;
            int gcode[GROUPS];
            int gtakes[GROUPS];  // the least men any unit of the group takes on its way
            Takes gways[GROUPS];  // and its ways, where every unit of the group is born a pawn
            uint64_t gsel[GROUPS][96];  // squares of each check, by unit (those of the checker only)
            int ng = 0;
            const int k0 = s->wfirst[chk], k1 = s->wfirst[chk + 1];
            for (int k = k0; k < k1; ++k) {
                const Unit& u = s->wu[k];
                const bool line = slider(u.fig);
                const uint64_t from = (u.pawn ? pawn_att[target][sq] : u.fig == KNIGHT ? knight_att[sq]
                                                                                       : attacks(u.fig, mc, sq)) &
                                      u.reach;
                for (uint64_t x = from; x; x &= x - 1) {
                    const int q = __builtin_ctzll(x);
                    const int code = q * 2 + (line ? 1 : 0);
                    int g = 0;
                    while (g < ng && gcode[g] != code) ++g;
                    if (g == ng) {
                        if (ng == GROUPS) return true;
                        gtakes[ng] = INF;
                        gways[ng] = Takes{};
                        gcode[ng++] = code;
                        for (int j = k0; j < k1; ++j) gsel[g][j] = 0;
                    }
                    gsel[g][k] |= bit(q);
                    const int v = !u.born_pawn || b->castle[target] ? 0 : pawn_takes(u, u.pawn ? q : u.from);
                    if (v < gtakes[g]) gtakes[g] = v;
                    // The way of this unit; none known (only the least
                    // count) once a unit takes none or there are too many.
                    Takes& ways = gways[g];
                    if (ways.n >= 0 && (!u.born_pawn || b->castle[target])) ways.n = -1;
                    if (ways.n >= 0) {
                        const int end = u.pawn ? q : u.from;
                        const uint64_t on_way = target_men & span(u.origin, end);
                        uint32_t rows = 0;
                        for (int p = 0; p < nbk; ++p)
                            if (on_way >> s->bsq[p] & 1) rows |= 1u << p;
                        const int raw = absdiff(file_of(end), file_of(u.origin)) - hb::popcount(on_way);
                        bool known = false;
                        for (int i = 0; i < ways.n; ++i) known |= ways.raw[i] == raw && ways.rows[i] == rows;
                        if (!known && ways.n == Takes::MOST) ways.n = -1;
                        else if (!known) {
                            ways.raw[ways.n] = raw;
                            ways.rows[ways.n++] = rows;
                        }
                    }
                }
            }
            // Checks that nothing binds first: the likeliest to pass.
            for (int round = 0; round < 2; ++round)
                for (int g = 0; g < ng; ++g)
                    if (parry_of(gcode[g]) == (round == 1)) {
                        vmin_chk = gtakes[g] > vmin_sq ? gtakes[g] : vmin_sq;
                        if (bt + vmin_sq - vmin_chk < 0) continue;
                        chk_takes = gways[g];
                        if (chk_takes.n < 0) chk_takes.n = 0;
                        if (!dp_of(chk, gsel[g], gcode[g])) continue;
                        // A lone man that could parry here but may be taken
                        // is gone at the mate: it left its square, or a man
                        // of the mating side came there to take it and went
                        // on to its own part from there. (With more such men,
                        // they are let go.)
                        const uint64_t loose = parriers_of(gcode[g]) & loose2;
                        if (!loose || (loose & (loose - 1)) || !loose_wanted(s)) return true;
                        loose_tried = true;
                        extra_stuck = loose;
                        parry_of(gcode[g]);
                        const bool moves = dp_of(chk, gsel[g], gcode[g]);
                        extra_stuck = 0;
                        if (moves) return true;
                        parry_of(gcode[g]);
                        detour_z = __builtin_ctzll(loose);
                        for (int pc = 0; pc < s->nwp; ++pc) {
                            bool takes = false, pawn_born = false;
                            for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) {
                                takes |= (s->wu[k].reach >> detour_z & 1) != 0;
                                pawn_born |= s->wu[k].born_pawn != 0;
                            }
                            if (!takes) continue;
                            // A pawn's way on from the man it takes is not
                            // counted here: it may.
                            if (pawn_born) return true;
                            // Its units stand only where they can be after
                            // going to the man first (back on its square it
                            // is counted as moving there, with the cover of
                            // the empty board).
                            Unit kept_units[3];
                            const int k0 = s->wfirst[pc], nk = s->wfirst[pc + 1] - k0;
                            if (nk > 3) return true;
                            detour_null = INF;
                            for (int k = 0; k < nk; ++k) {
                                Unit& u = s->wu[k0 + k];
                                kept_units[k] = u;
                                const int dz = layer_cost(u, detour_z);
                                if (dz < detour_null) detour_null = dz;
                                for (int c = 0; c < 16; ++c) u.layer[c] &= c < dz ? 0 : fig_ball(u.fig, detour_z, c - dz);
                                u.reach = u.layer[w < 15 ? w : 15];
                            }
                            detour_pc = pc;
                            const bool taken = dp_of(chk, gsel[g], gcode[g]);
                            detour_pc = -1;
                            for (int k = 0; k < nk; ++k) s->wu[k0 + k] = kept_units[k];
                            if (taken) return true;
                        }
                        loose_refuted = true;
                    }
            return false;
        };
        // The men that may be taken count as a cut only where the square
        // fails and one of its checks failed for them alone.
        auto parry_free = [&](auto& dp_of) {
            loose_tried = loose_refuted = false;
            const bool ok = parry_checks(dp_of);
            if (loose_tried) loose_count(s, !ok && loose_refuted);
            return ok;
        };

        // The men of the target a checker standing on q has taken on its way
        // that had to come there (none but for a checker born a pawn).
        const auto takes_of = [&](const Unit& u, int q) {
            return !u.born_pawn || b->castle[target] ? 0 : pawn_takes(u, u.pawn ? q : u.from);
        };
        // With dp_class set, only the checks of that many men to come
        // count as checks: the cover of the other checkers stays.
        int dp_class = -1;

        // The mating side: every piece in turn (the king first, the only one
        // that may have to move), standing or moving to a square it reaches
        // in time, with what it attacks of the block from there. With chk
        // (a piece, else -1), that piece gives the check, from the squares
        // of sel (by unit), and the men of the target on par must move.
        // The options are kept only where the parried checks will be judged
        // should the square pass.
        const bool keep = !stale && t - kd >= 0 && t - kd <= PARRY_SLACK && parry_next(s, t - kd);
        auto mate_dp = [&](int chk, const uint64_t* sel, int par) __attribute__((always_inline)) -> bool {
            Dp dp{s, s->wmask, s->wcost, s->wtag};
            dp.init(w);
            bool found = false;
            base = 0;
            const int cls = dp_class;
            for (int pc = 0; pc < s->nwp && dp.n > 0 && !found; ++pc) {
                bool king = false;
                int no = 0;
                BoundScratch::PieceOptions& kept = s->kept[pc];
                if (pc != chk && pc != detour_pc && cls < 0 && kept.stamp == s->stamp) {
                    // Judged already on this square, and only the checker's
                    // options change from one check judged to the next.
                    no = kept.n;
                    king = kept.king;
                    std::memcpy(s->omask, kept.mask, sizeof kept.mask[0] * no);
                    std::memcpy(s->ocost, kept.cost, sizeof kept.cost[0] * no);
                    std::memcpy(s->otag, kept.tag, sizeof kept.tag[0] * no);
                } else {
                    Options op{s};
                    int null_cost = 0;
                    for (int k = s->wfirst[pc]; k < s->wfirst[pc + 1]; ++k) {
                        const Unit& u = s->wu[k];
                        // The checker chosen gives the check from the squares chosen.
                        const auto note = [&](uint32_t m, int c, int q) {
                            if (pc == chk && (!(m & CHECK_BIT) || !(sel[k] >> q & 1))) return;
                            if (cls >= 0 && (m & CHECK_BIT) && takes_of(u, q) != cls) m &= ~CHECK_BIT;
                            op.note(m, c, q);
                        };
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
                        // Standing where it is: lines as the board has them.
                        if ((from & bit(u.origin)) && u.base == 0 && u.from == u.origin && pc != detour_pc) {
                            uint32_t m = cover(u.fig, mc, u.origin, sq, occ, bud.moves, bud);
                            if (u.king) m &= ~CHECK_BIT;
                            if ((m & CHECK_BIT) && fresh_check && !slider(u.fig)) {
                                // Its check has to come with the last move: a knight
                                // leaves and comes back.
                                if (u.fig == KNIGHT && w >= 2) note(m, 2, u.origin);
                                m &= ~CHECK_BIT;
                            } else if ((m & CHECK_BIT) && fresh_check && !ep_opens) {
                                // A slider that stays checks only by discovery: the
                                // target king cannot step into its line, nor can a
                                // man of the target leave the line (that would check
                                // its own king), and a capture on the line lands on
                                // it. So another piece of the mating side stands in
                                // between before the last move, or the slider leaves
                                // and comes back.
                                uint64_t others = 0;
                                for (int o = 0; o < s->nwp; ++o)
                                    if (o != pc) others |= before_last[o];
                                if (!(between[u.origin][sq] & others)) {
                                    if (w >= 2) note(keyed(m, u.origin), 2, u.origin);
                                    m &= ~CHECK_BIT;
                                }
                            }
                            if (m) note(keyed(m, u.origin), 0, u.origin);
                            from &= ~bit(u.origin);
                        }
                        // Moving: what it attacks of the block on an empty board,
                        // by the layer of the least moves.
                        const auto& bm = block_mask[fig_slot(u.fig, mc)];
                        // A knight on the king's last square leaves it before
                        // the king comes there and attacks it again only with
                        // the last move (the king never steps into its check):
                        // three moves at least, a knight's way back to a square
                        // next to its own being odd. A rook, bishop or queen
                        // there checks from where it went by a discovery, the
                        // last move of another piece of its side off the line
                        // between (as a slider that stays), or it comes back
                        // with the last move: two moves.
                        const bool on_last = !stale && u.origin == sq && u.from == u.origin && u.base == 0;
                        const int least_check = on_last && u.fig == KNIGHT ? 3 : on_last && slider(u.fig) ? 2 : 0;
                        uint64_t others = 0;
                        if (least_check == 2 && !ep_opens)
                            for (int o = 0; o < s->nwp; ++o)
                                if (o != pc) others |= before_last[o];
                        const auto check_cost = [&](int q, int c) {
                            if (c >= least_check) return c;
                            if (least_check == 2 && (ep_opens || (between[q][sq] & others))) return c;
                            return least_check;
                        };
                        uint64_t seen = 0;
                        for (int c = 0; c <= w && from; ++c) {
                            uint64_t at = from & u.layer[c] & ~seen;
                            seen |= at;
                            from &= ~at;
                            for (; at; at &= at - 1) {
                                const int q = __builtin_ctzll(at);
                                uint32_t m = bm[q][sq];
                                if (u.king) m &= ~CHECK_BIT;
                                if (m) note(keyed(m, q), least_check && (m & CHECK_BIT) ? check_cost(q, c) : c, q);
                            }
                        }
                    }
                    // Taking the man is a part of its own at least.
                    if (pc == detour_pc && detour_null > null_cost) null_cost = detour_null;
                    if (null_cost <= w && pc != chk) op.note(0, null_cost, ANY_SQ);
                    no = op.take();
                    if (keep && pc != chk && pc != detour_pc && cls < 0 && no <= BoundScratch::KEPT_OPTIONS) {
                        kept.stamp = s->stamp;
                        kept.n = static_cast<int16_t>(no);
                        kept.king = king;
                        std::memcpy(kept.mask, s->omask, sizeof kept.mask[0] * no);
                        std::memcpy(kept.cost, s->ocost, sizeof kept.cost[0] * no);
                        std::memcpy(kept.tag, s->otag, sizeof kept.tag[0] * no);
                    }
                }
                if (no == 0) return false;
                // A piece with nothing better than standing adds its cover to all.
                if (no == 1 && s->ocost[0] == 0 && !contact_of(s->omask[0])) {
                    base |= s->omask[0];
                    if (!s->omask[0]) continue;
                } else {
                    dp.combine(no, king);
                }
                found = pc >= chk && done(dp, par);
            }
            return found;
        };
        bool found = mate_dp(-1, nullptr, -1);
        if (found && !stale && t - kd >= 0 && t - kd <= PARRY_SLACK && parry_wanted(s, t - kd)) {
            found = parry_free(mate_dp);
            parry_count(s, t - kd, !found);
        }
        // The men a checking pawn takes on its way were counted above by the
        // fewest of any check of the square; where the checks differ, each
        // is judged with its own: the mate's check (one of them, if double)
        // comes from a unit and square of one count, the target's moves
        // bring those men beside its king's and the blockers' moves, and
        // the other checkers keep their cover (a double check is judged by
        // either of its checks). Without pawns of the mating side every
        // count is nought.
        if (found && !stale && !b->castle[target] && b->fig_cnt[mc][PAWN] > 0) {
            uint32_t counts = 0;
            for (int k = 0; k < nw; ++k) {
                const Unit& u = s->wu[k];
                if (u.king || !(u.hits & bit(sq))) continue;
                if (!u.born_pawn) counts |= 1;
                else if (!u.pawn) counts |= 1u << (pawn_takes(u, u.from) < 31 ? pawn_takes(u, u.from) : 31);
                else
                    for (uint64_t x = pawn_att[target][sq] & u.reach; x; x &= x - 1) {
                        const int v = pawn_takes(u, __builtin_ctzll(x));
                        counts |= 1u << (v < 31 ? v : 31);
                    }
            }
            if ((counts & (counts - 1)) && takes_wanted(s)) {
                found = false;
                cur.prow = 0;
                cur.extra = 0;
                for (auto& f : cur.forbid) f = 0;
                chk_takes = Takes{};
                for (; counts && !found; counts &= counts - 1) {
                    const int v = __builtin_ctz(counts);
                    if (bt + vmin_sq - v < 0) break;
                    vmin_chk = v;
                    dp_class = v;
                    found = mate_dp(-1, nullptr, 0);
                    dp_class = -1;
                }
                takes_count(s, !found);
            }
        }
        if (!found) continue;
        if (!passing) return true;
        *passing |= bit(sq);
    }
    return passing && *passing;
}

// ---- the last moves of a helpmate -----------------------------------------------

namespace {

uint64_t targets(int fig, int c, int a, uint64_t occ, uint64_t own, uint64_t within = ~uint64_t{0});

// The mating side's pieces as the quick tests need them.
struct WhiteSet {
    int n = 0;
    int sq[16];
    int fig[16];
    uint64_t occ = 0;  // their squares
};

// A position just before the mating move, as far as it is known: where the
// target king stands, which pieces there are, which flights the target
// side holds or could still fill with its one move, and which of its pieces
// may still leave their squares (each line may pass through one of them).
struct MateScene {
    int K;
    uint64_t occ;       // every piece, the target king on K
    uint64_t blocked;   // flights the target side holds
    uint64_t extra;     // flights one target-side move could fill
    uint64_t loose;     // target-side pieces that may move away
    int gone;           // a mating-side piece captured by the king, or -1
    uint64_t arrive;    // squares a target-side piece may move to, to be taken there
};

// Whether a line with the pieces x between may be open at the mate: they
// are at most the mover's square a and one loose piece.
inline bool open_line(uint64_t x, int a, uint64_t loose) {
    if (a >= 0) x &= ~bit(a);
    return x == 0 || ((x & (x - 1)) == 0 && (x & loose));
}

inline bool attacks_from(int fig, int colour, int from, int to) { return (attacks(fig, colour, from) & bit(to)) != 0; }
// The same with the line between clear in occ.
inline bool sees(int fig, int colour, int from, int to, uint64_t occ) {
    return attacks_from(fig, colour, from, to) && (!slider(fig) || !(between[from][to] & occ));
}

// What one piece of the mating side that stays covers of a scene: flights
// (and check) through lines open whatever moves, and those a line opened by
// the mover from one square would add.
struct Cover {
    uint64_t cov;       // flights covered anyway
    bool chk;           // checks anyway
    int8_t chk_via;     // checks when this mover (a WhiteSet index) leaves, or -1
    int8_t nvia;
    int8_t via_i[9];    // a mover that opens a line ...
    uint64_t via_m[9];  // ... to these flights
};

void cover_of(const WhiteSet& ws, int j, int mc, const MateScene& sc, uint64_t need, const int8_t* at, Cover* c) {
    const int K = sc.K, q = ws.sq[j], g = ws.fig[j];
    const uint64_t atk = attacks(g, mc, q);
    c->nvia = 0;
    c->chk_via = -1;
    if (!slider(g)) {
        c->cov = atk & need;
        c->chk = (atk & bit(K)) && g != KING;
        return;
    }
    c->cov = 0;
    c->chk = false;
    const uint64_t occ_k = sc.occ & ~bit(K);
    // Open, or open but for one mating-side piece: its index, else -1 (-2 shut).
    auto line = [&](uint64_t x) -> int {
        if (open_line(x, -1, sc.loose)) return -1;
        const uint64_t m = x & ws.occ;
        if (!m || (m & (m - 1)) || !open_line(x & ~m, -1, sc.loose)) return -2;
        return at[__builtin_ctzll(m)];
    };
    for (uint64_t x = atk & need; x; x &= x - 1) {
        const int f = __builtin_ctzll(x);
        const int v = line(between[q][f] & occ_k);
        if (v == -1) {
            c->cov |= bit(f);
        } else if (v >= 0) {
            int k = 0;
            while (k < c->nvia && c->via_i[k] != v) ++k;
            if (k == c->nvia) {
                c->via_i[k] = static_cast<int8_t>(v);
                c->via_m[k] = 0;
                ++c->nvia;
            }
            c->via_m[k] |= bit(f);
        }
    }
    if (atk & bit(K)) {
        const int v = line(between[q][K] & sc.occ);
        if (v == -1) c->chk = true;
        else if (v >= 0) c->chk_via = static_cast<int8_t>(v);
    }
}

// Empty-board attacks by figure (the pawn's by colour are pawn_att).
constexpr std::array<std::array<uint64_t, 64>, 6> piece_attacks() {
    std::array<std::array<uint64_t, 64>, 6> t{};
    for (int f = KNIGHT; f <= KING; ++f)
        for (int p = 0; p < 64; ++p) t[f][p] = attacks(f, WHITE, p);
    return t;
}
constexpr std::array<std::array<uint64_t, 64>, 6> piece_att = piece_attacks();
static_assert(piece_att[QUEEN][0] == (diag_att[0] | orth_att[0]) && piece_att[KNIGHT][0] == knight_att[0]);

// Squares from which a figure of colour mc attacks q on an empty board.
inline const uint64_t* seen_from_table(int g, int mc) { return g == PAWN ? pawn_att[mc ^ 1].data() : piece_att[g].data(); }

// Whether a mover of figure fig (a pawn: promoted or not) landing on a
// square of dest could attack every flight of must (but one of extra, which
// the target's last move may fill); lines aside.
bool mover_lands(int fig, int mc, uint64_t dest, uint64_t must, uint64_t extra) {
    const uint64_t last_rank = mc == WHITE ? 0xFF00000000000000ull : 0xFFull;
    const int g_lo = fig == PAWN ? PAWN : fig, g_hi = fig == PAWN ? QUEEN : fig;
    for (int g = g_lo; g <= g_hi; ++g) {
        const uint64_t dg = fig == PAWN ? (g == PAWN ? dest & ~last_rank : dest & last_rank) : dest;
        if (!dg) continue;
        const uint64_t* seen_from = seen_from_table(g, mc);
        // The squares of dg that attack every flight of must but those of
        // extra, and of those at most one is missed: all of them with one
        // pass over extra instead of a pass for each flight left out.
        uint64_t d = dg;
        for (uint64_t x = must & ~extra; x && d; x &= x - 1) d &= seen_from[__builtin_ctzll(x)];
        uint64_t all = d, but_one = d;
        for (uint64_t x = must & extra; x && but_one; x &= x - 1) {
            const uint64_t s = seen_from[__builtin_ctzll(x)];
            but_one = (but_one & s) | all;
            all &= s;
        }
        if (but_one) return true;
    }
    return false;
}

// Everywhere a piece of the mating side on a could land, lines and the men
// in its way aside.
uint64_t landing_squares(int fig, int mc, int a) {
    if (fig != PAWN) return attacks(fig, mc, a);
    const int fwd = mc == WHITE ? a + 8 : a - 8;
    uint64_t dest = pawn_att[mc][a] | bit(fwd);
    if (rank_of(a) == (mc == WHITE ? 1 : 6)) dest |= bit(mc == WHITE ? a + 16 : a - 16);
    return dest;
}

// What each piece of the mating side attacks on an empty board and where it
// could land, lines and the men in its way aside; unmoved: a piece that
// attacks nothing where it stands and lands on far (-1 none).
struct Reach {
    uint64_t atk[16];
    uint64_t land[16];
};

void reach_of(const WhiteSet& ws, int mc, int unmoved, uint64_t far, Reach* r) {
    for (int j = 0; j < ws.n; ++j) {
        r->atk[j] = j == unmoved ? 0 : attacks(ws.fig[j], mc, ws.sq[j]);
        r->land[j] = j == unmoved ? far : landing_squares(ws.fig[j], mc, ws.sq[j]);
    }
}

// The reach after piece j of ws has moved (its square and figure in ws).
void reach_move(const WhiteSet& ws, int mc, int j, Reach* r) {
    r->atk[j] = attacks(ws.fig[j], mc, ws.sq[j]);
    r->land[j] = landing_squares(ws.fig[j], mc, ws.sq[j]);
}

// The flights of one king square (need) and what the mating side's pieces
// attack of them on an empty board (nothing for one that is gone). A
// flight no piece but the mover attacks so is one the mover must cover
// from where it lands, the lines the full test adds only take away; and a
// mover's landing squares on an empty board hold every square it can
// reach. So a scene passes the full test only where some mover passes this
// count.
bool flights_coverable(const WhiteSet& ws, int mc, const Reach& r, int K, uint64_t need, uint64_t extra, int gone) {
    // The flights attacked by one piece and by two or more.
    uint64_t once = 0, twice = 0;
    for (int j = 0; j < ws.n; ++j) {
        const uint64_t a = j == gone ? 0 : r.atk[j] & need;
        twice |= once & a;
        once |= a;
    }
    for (int i = 0; i < ws.n; ++i) {
        if (i == gone) continue;
        const uint64_t must = need & ~(twice | (once & ~r.atk[i]));
        if (!must) return true;
        const uint64_t dest = r.land[i] & ~bit(K);
        if (dest && mover_lands(ws.fig[i], mc, dest, must, extra)) return true;
    }
    return false;
}

// The reach of ws (reach_of, nothing unmoved) is the caller's: it does not
// depend on the scene, and one lineup asks several; counted: the count of
// flights_coverable passed already for this scene.
bool scene_possible(const WhiteSet& ws, int mc, const MateScene& sc, const Reach& reach, bool counted = false) {
    const int K = sc.K;
    const uint64_t need = king_att[K] & ~sc.blocked;
    if (!counted && !flights_coverable(ws, mc, reach, K, need, sc.extra, sc.gone)) return false;
    const uint64_t last_rank = mc == WHITE ? 0xFF00000000000000ull : 0xFFull;
    int8_t at[64];
    for (int j = 0; j < ws.n; ++j) at[ws.sq[j]] = static_cast<int8_t>(j);
    // What the pieces hold anyway (by one of them, and by two or more), and
    // what each mover adds to the others' by leaving its square: a line it
    // opens is never one of its own.
    uint64_t once = 0, twice = 0, own_cov[16], opened[16] = {};
    uint32_t check_by = 0;
    for (int j = 0; j < ws.n; ++j) {
        if (j == sc.gone) continue;
        Cover c;
        cover_of(ws, j, mc, sc, need, at, &c);
        own_cov[j] = c.cov;
        twice |= once & c.cov;
        once |= c.cov;
        // The target is not in check before the mating move: a check that
        // needs no line opened by the mover cannot be its work.
        if (c.chk_via >= 0) check_by |= 1u << c.chk_via;
        for (int k = 0; k < c.nvia; ++k) opened[c.via_i[k]] |= c.via_m[k];
    }
    for (int i = 0; i < ws.n; ++i) {
        if (i == sc.gone) continue;
        const int a = ws.sq[i], fig = ws.fig[i];
        // What the other pieces hold with the mover gone from a.
        const uint64_t held = twice | (once & ~own_cov[i]) | opened[i];
        const bool check = check_by >> i & 1;
        const uint64_t must = need & ~held;
        if (fig == KING && !check) continue;

        // Where the mover can go, lines to be looked at once it is known
        // where it must stand.
        uint64_t dest;
        if (fig == PAWN) {
            const int fwd = mc == WHITE ? a + 8 : a - 8;
            dest = pawn_att[mc][a] & ((sc.occ & ~ws.occ) | sc.arrive);
            if (!(sc.occ & bit(fwd)) || (sc.loose & bit(fwd))) {
                dest |= bit(fwd);
                const int dbl = mc == WHITE ? a + 16 : a - 16;
                if (rank_of(a) == (mc == WHITE ? 1 : 6) && (!(sc.occ & bit(dbl)) || (sc.loose & bit(dbl)))) dest |= bit(dbl);
            }
            dest &= ~bit(K);
        } else {
            // A piece the target takes with its move leaves a square to take back.
            dest = attacks(fig, mc, a) & (~ws.occ | sc.arrive) & ~bit(K);
            if (fig == KING) dest &= ~block[K];
        }
        if (!dest) continue;

        const uint64_t o = sc.occ & ~bit(a) & ~bit(K);
        const int g_lo = fig == PAWN ? PAWN : fig, g_hi = fig == PAWN ? QUEEN : fig;
        for (int g = g_lo; g <= g_hi; ++g) {
            const uint64_t dg = fig == PAWN ? (g == PAWN ? dest & ~last_rank : dest & last_rank) : dest;
            if (!dg) continue;
            // The mover from some square of d covers wanted.
            const uint64_t* seen_from = g == PAWN ? pawn_att[mc ^ 1].data() : piece_att[g].data();
            auto covers = [&](uint64_t wanted) {
                uint64_t d = dg;
                for (uint64_t x = wanted; x && d; x &= x - 1) d &= seen_from[__builtin_ctzll(x)];
                for (; d; d &= d - 1) {
                    const int t = __builtin_ctzll(d);
                    if (slider(fig) && !open_line(between[a][t] & sc.occ, -1, sc.loose)) continue;
                    if (!slider(g)) return true;
                    bool lines = true;
                    for (uint64_t x = wanted; x && lines; x &= x - 1)
                        lines = open_line(between[t][__builtin_ctzll(x)] & o, -1, sc.loose);
                    if (lines) return true;
                }
                return false;
            };
            const uint64_t chk = check ? 0 : bit(K);
            // No square of dg attacks all but one of what covers asks, lines
            // aside: none of its calls can pass.
            {
                uint64_t d = dg;
                for (uint64_t x = (must & ~sc.extra) | chk; x && d; x &= x - 1) d &= seen_from[__builtin_ctzll(x)];
                uint64_t all = d, but_one = d;
                for (uint64_t x = must & sc.extra; x && but_one; x &= x - 1) {
                    const uint64_t s = seen_from[__builtin_ctzll(x)];
                    but_one = (but_one & s) | all;
                    all &= s;
                }
                if (!but_one) continue;
            }
            if (covers(must | chk)) return true;
            // One flight may be left to the target side's last move.
            for (uint64_t x = must & sc.extra; x; x &= x - 1)
                if (covers((must & ~bit(__builtin_ctzll(x))) | chk)) return true;
        }
    }
    return false;
}

void white_set(const Board* b, int mc, WhiteSet* ws) {
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64;
        ws->sq[ws->n] = p;
        ws->fig[ws->n++] = b->b_f[sq].f_f;
        ws->occ |= bit(p);
    }
}

} // namespace

bool help_castling_open(const Board* b, int c) {
    if (!b->castle[c] || b->piece[king_idx(c)] != king_home[c]) return false;
    const int k = king_home[c];
    const Square* f = b->b_f;
    if ((b->castle[c] & 1) && f[k + 1].f_c == FC_EMPTY && f[k + 2].f_c == FC_EMPTY) return true;
    return (b->castle[c] & 2) && f[k - 1].f_c == FC_EMPTY && f[k - 2].f_c == FC_EMPTY && f[k - 3].f_c == FC_EMPTY;
}

namespace {

// Castling and en passant make moves the quick tests do not model. The
// last-move tests leave castling to the caller and let a position with a
// capture en passant pass. One move earlier the target's moves that
// castle, take en passant, make a double step that could be taken so, or
// clear the mating side's castling go to r (pieces by index, the king by
// its castling squares) to be tried; false when every move must be, the
// mating side's castling being open already.
bool rare_last(const Board* b) { return b->b_ep >= 0; }
bool rare_two_moves(const Board* b, int target, HelpMoveFilter* r) {
    const int mc = target ^ 1;
    const Square* f = b->b_f;
    r->pieces = 0;
    r->king_to = 0;
    if (b->b_ep >= 0)
        for (int d : {-1, 1})
            if (f[b->b_ep + d].f_c == target && f[b->b_ep + d].f_f == PAWN) r->pieces |= 1u << f[b->b_ep + d].f_idx;
    const int k = king_home[target];
    if (b->castle[target] && b->piece[king_idx(target)] == k) {
        if (b->castle[target] & 1) r->king_to |= bit(f[k + 2].pos64);
        if (b->castle[target] & 2) r->king_to |= bit(f[k - 2].pos64);
    }
    const int km = king_home[mc];
    if (b->castle[mc] && b->piece[king_idx(mc)] == km) {
        if (help_castling_open(b, mc)) return false;
        // One piece of the target between king and rook may leave.
        for (int side = 0; side < 2; ++side) {
            if (!(b->castle[mc] & (1 << side))) continue;
            int n = 0, last = 0;
            for (int s = km + (side ? -1 : 1); s != (side ? km - 4 : km + 3); s += side ? -1 : 1)
                if (f[s].f_c != FC_EMPTY) ++n, last = s;
            if (n == 1 && f[last].f_c == target) r->pieces |= 1u << f[last].f_idx;
        }
    }
    if (b->fig_cnt[target][PAWN] && b->fig_cnt[mc][PAWN]) {
        const int start = target == WHITE ? 1 : 6, land = target == WHITE ? 3 : 4;
        for (int file = 0; file < 8; ++file) {
            const int s0 = sq_of_pos64[start * 8 + file];
            if (f[s0].f_c != target || f[s0].f_f != PAWN) continue;
            for (int df : {-1, 1}) {
                if (file + df < 0 || file + df > 7) continue;
                const int s1 = sq_of_pos64[land * 8 + file + df];
                if (f[s1].f_c == mc && f[s1].f_f == PAWN) r->pieces |= 1u << f[s0].f_idx;
            }
        }
    }
    return true;
}

uint64_t board_occ(const Board* b) {
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    return occ;
}

uint64_t side_occ(const Board* b, int c, bool with_king) {
    uint64_t o = 0;
    for (int i = c * 16 + (with_king ? 0 : 1); i < c * 16 + 16; ++i)
        if (b->piece[i] >= 0) o |= bit(b->b_f[b->piece[i]].pos64);
    return o;
}

} // namespace

bool help_king_open(const Board* b, int target) {
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    // Off the edge the king has eight squares around it.
    const int r = rank_of(K), f = file_of(K);
    return r > 0 && r < 7 && f > 0 && f < 7 && hb::at_most(king_att[K] & side_occ(b, target, false), 1);
}

bool help_mate1_possible(const Board* b, int target) {
    const int mc = target ^ 1;
    if (rare_last(b)) return true;
    WhiteSet ws;
    white_set(b, mc, &ws);
    MateScene sc;
    sc.K = b->b_f[b->piece[king_idx(target)]].pos64;
    sc.occ = board_occ(b);
    sc.blocked = king_att[sc.K] & side_occ(b, target, false);
    sc.extra = 0;
    sc.loose = 0;
    sc.gone = -1;
    sc.arrive = 0;
    Reach reach;
    reach_of(ws, mc, -1, 0, &reach);
    return scene_possible(ws, mc, sc, reach);
}

namespace {

// The pieces as the tests of the target's move and the mate after it see
// them; made from a board, or from another lineup and a move not yet made.
struct Lineup {
    WhiteSet ws;    // the mating side
    int K;          // the target king
    uint64_t occ;   // every piece
    uint64_t own;   // the target's other pieces
    int nt = 0;     // those pieces: square, figure, index
    int8_t tsq[15], tfig[15], tidx[15];
};

// A move of the mating side onto sq takes the target's piece there, if any.
void lineup_take(Lineup* l, int sq) {
    if (!(l->own & bit(sq))) return;
    l->own &= ~bit(sq);
    for (int i = 0; i < l->nt; ++i)
        if (l->tsq[i] == sq) {
            --l->nt;
            l->tsq[i] = l->tsq[l->nt];
            l->tfig[i] = l->tfig[l->nt];
            l->tidx[i] = l->tidx[l->nt];
            return;
        }
}

void lineup_of(const Board* b, int target, Lineup* l) {
    white_set(b, target ^ 1, &l->ws);
    l->K = b->b_f[b->piece[king_idx(target)]].pos64;
    l->occ = board_occ(b);
    l->own = 0;
    l->nt = 0;
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64;
        l->own |= bit(p);
        l->tsq[l->nt] = static_cast<int8_t>(p);
        l->tfig[l->nt] = b->b_f[sq].f_f;
        l->tidx[l->nt++] = static_cast<int8_t>(i);
    }
}

// A target move and a mate after it, castling, en passant and a mate
// already on the board left aside; with f, the pieces and king squares
// after whose moves a mate may follow are added to it. The scenes of dead
// (the king's square: it stays; a flight: it steps there) are known to fail
// the count that scene_possible asks first (mate2_count_possible found so)
// and are not asked again; the king's step to a flight of passed is known to
// pass it.
bool mate2_lineup(const Lineup& l, int target, HelpMoveFilter* f, const Reach& reach, uint64_t dead = 0,
                  uint64_t passed = 0) {
    const int mc = target ^ 1;
    const WhiteSet& ws = l.ws;
    const int kT = l.K;
    const uint64_t occ = l.occ, own = l.own;
    bool found = false;

    // The king stays: one other piece moves, perhaps onto a flight. All of
    // them at once first (one per line); the pieces one by one only when
    // that passes and their moves are to be told apart.
    MateScene sc;
    sc.K = kT;
    sc.occ = occ;
    sc.blocked = king_att[kT] & own;
    sc.extra = 0;
    uint64_t moves[15];
    const uint64_t flights = king_att[kT] & ~own;
    for (int i = 0; i < l.nt; ++i) {
        // Without f only the moves onto a flight are wanted: the lines to
        // the others are not looked at.
        moves[i] = targets(l.tfig[i], target, l.tsq[i], occ, own, f ? ~uint64_t{0} : flights);
        sc.extra |= moves[i];
    }
    sc.extra &= flights;
    sc.loose = own;
    sc.gone = -1;
    sc.arrive = ~uint64_t{0};
    if (own && !(dead & bit(kT)) && scene_possible(ws, mc, sc, reach)) {
        if (!f) return true;
        for (int i = 0; i < l.nt; ++i) {
            if (!moves[i]) continue;
            sc.extra = moves[i] & king_att[kT] & ~own;
            sc.loose = bit(l.tsq[i]);
            sc.arrive = moves[i];
            if (scene_possible(ws, mc, sc, reach)) {
                f->pieces |= 1u << l.tidx[i];
                found = true;
            }
        }
    }

    // The king moves to a square no piece of the other side attacks.
    const uint64_t occ_nok = occ & ~bit(kT);
    for (uint64_t x = king_att[kT] & ~own & ~dead; x; x &= x - 1) {
        const int s2 = __builtin_ctzll(x);
        bool attacked = false;
        int gone = -1;
        for (int j = 0; j < ws.n && !attacked; ++j) {
            if (ws.sq[j] == s2) {
                gone = j;
                continue;
            }
            const int q = ws.sq[j], g = ws.fig[j];
            if (!attacks_from(g, mc, q, s2)) continue;
            attacked = !slider(g) || !(between[q][s2] & occ_nok);
        }
        if (attacked) continue;
        MateScene k2;
        k2.K = s2;
        k2.occ = occ_nok | bit(s2);
        k2.blocked = king_att[s2] & own;
        k2.extra = 0;
        k2.loose = 0;
        k2.gone = gone;
        k2.arrive = 0;
        bool ok;
        if (gone >= 0) {
            WhiteSet rest = ws;
            rest.occ &= ~bit(s2);
            ok = scene_possible(rest, mc, k2, reach, passed & bit(s2));
        } else {
            ok = scene_possible(ws, mc, k2, reach, passed & bit(s2));
        }
        if (!ok) continue;
        if (!f) return true;
        f->king_to |= bit(s2);
        found = true;
    }
    return found;
}

// Whether some move of the mating side's piece j (not a pawn) of the lineup
// to a square of to, from each of which it attacks nothing within two
// squares of the target king, may leave a target move and a mate after it
// (as mate2_lineup or the test of a mate at once sees them). From such a
// square the piece holds no flight of any scene and gives no check; moved
// again, it lands on a square that it attacks from one of them; the target
// men it may take there only make the flights more and the scenes fewer.
// So each of those moves passes only where, for some scene, the count of
// flights_coverable passes with the piece held to nothing and landing
// anywhere in that reach: one test for all of them.
bool far_moves_possible(const Lineup& l, int target, int j, uint64_t to) {
    const int mc = target ^ 1;
    const WhiteSet& ws = l.ws;
    const int K = l.K;
    uint64_t far = 0;
    for (uint64_t x = to; x; x &= x - 1) far |= attacks(ws.fig[j], mc, __builtin_ctzll(x));
    // The king stays: one target man moves, perhaps onto a flight.
    const uint64_t need = king_att[K] & ~l.own;
    uint64_t fill = 0;
    for (int i = 0; i < l.nt; ++i) fill |= landing_squares(l.tfig[i], target, l.tsq[i]);
    Reach reach;
    reach_of(ws, mc, j, far, &reach);
    if (flights_coverable(ws, mc, reach, K, need, fill & need, -1)) return true;
    // Mate at once: every flight held by the others, and a check to discover.
    uint64_t rest = 0;
    for (int i = 0; i < ws.n; ++i)
        if (i != j) rest |= attacks(ws.fig[i], mc, ws.sq[i]);
    if (!(need & ~rest) && (rest & bit(K))) return true;
    // The king steps to a flight (one a man taken on to may have left).
    for (uint64_t x = king_att[K] & ~(l.own & ~to); x; x &= x - 1) {
        const int s2 = __builtin_ctzll(x);
        int gone = -1;
        for (int i = 0; i < ws.n; ++i)
            if (i != j && ws.sq[i] == s2) gone = i;
        if (flights_coverable(ws, mc, reach, s2, king_att[s2] & ~l.own, 0, gone)) return true;
    }
    return false;
}

// A necessary condition of the test of the mate at once and mate2_lineup,
// target men moving onto fill at most: the count of flights_coverable
// for each of their scenes (the same king steps, the target men's moves
// onto a flight taken from every square they could reach). The scenes
// found to fail go to dead as mate2_lineup takes them, a king's step found
// to pass to passed.
bool mate2_count_possible(const Lineup& l, int target, uint64_t fill, const Reach& reach, uint64_t* dead,
                          uint64_t* passed) {
    const int mc = target ^ 1;
    const WhiteSet& ws = l.ws;
    const int K = l.K;
    const uint64_t flights = king_att[K] & ~l.own;
    *dead = 0;
    *passed = 0;
    uint64_t all = 0;
    for (int i = 0; i < ws.n; ++i) all |= reach.atk[i];
    if (!(flights & ~all) && (all & bit(K))) return true;
    if (flights_coverable(ws, mc, reach, K, flights, fill & flights, -1)) return true;
    // The target men's moves onto a flight are among fill: that scene fails too.
    *dead |= bit(K);
    const uint64_t occ_nok = l.occ & ~bit(K);
    for (uint64_t x = flights; x; x &= x - 1) {
        const int s2 = __builtin_ctzll(x);
        bool attacked = false;
        int gone = -1;
        for (int j = 0; j < ws.n && !attacked; ++j) {
            if (ws.sq[j] == s2) {
                gone = j;
                continue;
            }
            attacked = sees(ws.fig[j], mc, ws.sq[j], s2, occ_nok);
        }
        if (!attacked && flights_coverable(ws, mc, reach, s2, king_att[s2] & ~l.own, 0, gone)) {
            *passed = bit(s2);
            return true;
        }
        *dead |= bit(s2);
    }
    return false;
}

} // namespace

bool help_mate2_possible(const Board* b, int target) { return help_mate2_moves(b, target, nullptr); }

bool help_mate2_moves(const Board* b, int target, HelpMoveFilter* f) {
    if (f) *f = HelpMoveFilter{};
    HelpMoveFilter rare;
    if (!rare_two_moves(b, target, &rare) || (!f && (rare.pieces || rare.king_to))) return true;
    // Mated already: the goal is reached.
    if (board_in_check(b, target) && !move_gen(b, nullptr)) return true;
    Lineup l;
    lineup_of(b, target, &l);
    if (f) *f = rare;
    Reach reach;
    reach_of(l.ws, target ^ 1, -1, 0, &reach);
    return mate2_lineup(l, target, f, reach) || (f && (f->pieces || f->king_to));
}

int help_mate3_prune(const Board* b, int target, Movelist* ml, HelpMateCache* cache) {
    const int mc = target ^ 1;
    const int n = static_cast<int>(ml->ml_end - ml->ml_moves);
    // Castling in reach of either side: every move is tried.
    if (may_castle(b, mc) || may_castle(b, target)) return n;
    Lineup base;
    lineup_of(b, target, &base);
    const uint64_t tpawns_home = [&] {
        uint64_t x = 0;
        for (int i = 0; i < base.nt; ++i)
            if (base.tfig[i] == PAWN && rank_of(base.tsq[i]) == (target == WHITE ? 1 : 6)) x |= bit(base.tsq[i]);
        return x;
    }();
    uint64_t tpawns = 0;
    for (int i = 0; i < base.nt; ++i)
        if (base.tfig[i] == PAWN) tpawns |= bit(base.tsq[i]);
    // Squares next to which a pawn of the mating side could take a double
    // step of the target en passant.
    const uint64_t land = target == WHITE ? 0xFF000000ull : 0xFF00000000ull;
    const uint64_t ep_watch = land & (target == WHITE ? tpawns_home << 16 : tpawns_home >> 16);
    const uint64_t ep_beside = ((ep_watch << 1) & ~0x0101010101010101ull) | ((ep_watch >> 1) & ~0x8080808080808080ull);
    for (int j = 0; j < base.ws.n; ++j)
        if (base.ws.fig[j] == PAWN && (ep_beside & bit(base.ws.sq[j]))) return n;

    // The moves of each piece but a pawn to squares from which it attacks
    // nothing near the target king are decided together.
    int8_t at[64];
    uint64_t far_to[16] = {};
    for (int j = 0; j < base.ws.n; ++j) at[base.ws.sq[j]] = static_cast<int8_t>(j);
    const uint64_t zone = ball[base.K][2];
    for (const Move* m = ml->ml_moves; m < ml->ml_end; ++m) {
        const int from = b->b_f[m->m_from].pos64, to = b->b_f[m->m_to].pos64;
        const int fig = b->b_f[m->m_from].f_f;
        if (fig != PAWN && !(attacks(fig, mc, to) & zone)) far_to[at[from]] |= bit(to);
    }
    for (int j = 0; j < base.ws.n; ++j)
        if (far_to[j] && far_moves_possible(base, target, j, far_to[j])) far_to[j] = 0;
    // Where the target's men could go, for the flights one of them may fill.
    uint64_t fill = 0;
    for (int i = 0; i < base.nt; ++i) fill |= landing_squares(base.tfig[i], target, base.tsq[i]);
    // The reach of the pieces, each move changing only its mover's.
    Reach base_reach;
    reach_of(base.ws, mc, -1, 0, &base_reach);

    Move* out = ml->ml_moves;
    for (Move* m = ml->ml_moves; m < ml->ml_end; ++m) {
        const int from = b->b_f[m->m_from].pos64, to = b->b_f[m->m_to].pos64;
        const int fig = b->b_f[m->m_from].f_f;
        bool keep;
        if (fig != PAWN && (far_to[at[from]] & bit(to))) {
            keep = false;
        } else if (fig == PAWN && file_of(from) != file_of(to) && b->b_f[m->m_to].f_c == FC_EMPTY) {
            keep = true;  // en passant
        } else if (fig == PAWN && absdiff(from, to) == 16 &&
                   (tpawns & (((bit(to) << 1) & ~0x0101010101010101ull) | ((bit(to) >> 1) & ~0x8080808080808080ull)))) {
            keep = true;  // a double step the target may take en passant
        } else if (fig == PAWN && (ep_beside & bit(to))) {
            keep = true;  // beside the landing square of a target's double step
        } else {
            Lineup l = base;
            const int j = at[from];
            l.ws.sq[j] = to;
            l.ws.fig[j] = m->m_fig;
            l.ws.occ = (l.ws.occ & ~bit(from)) | bit(to);
            l.occ = (l.occ & ~bit(from)) | bit(to);
            lineup_take(&l, to);
            Reach reach = base_reach;
            reach_move(l.ws, mc, j, &reach);
            // The count of the flights first: it decides most moves.
            uint64_t dead, passed;
            if (!mate2_count_possible(l, target, fill, reach, &dead, &passed)) continue;
            // The pieces after the move, for the cache.
            uint64_t pos[4];
            HelpMateCache::Slot* slot = nullptr;
            if (cache) {
                uint8_t pk[32];
                std::memcpy(pk, b->b_packed, sizeof pk);
                pk[from >> 1] = static_cast<uint8_t>(pk[from >> 1] & ~(0xF << ((from & 1) * 4)));
                pk[to >> 1] = static_cast<uint8_t>((pk[to >> 1] & ~(0xF << ((to & 1) * 4))) |
                                                   packed_code(mc, m->m_fig) << ((to & 1) * 4));
                std::memcpy(pos, pk, sizeof pos);
                uint64_t h = static_cast<uint64_t>(target) + 1;
                for (const uint64_t w : pos) {
                    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
                    h ^= h >> 29;
                }
                slot = &cache->slot[h & (HelpMateCache::SIZE - 1)];
                if (slot->target == target + 1 && std::memcmp(slot->pos, pos, sizeof pos) == 0) {
                    if (slot->ok) *out++ = *m;
                    continue;
                }
            }
            // A check may be a mate already, unless the king has a flight.
            bool check = false;
            for (int j = 0; j < l.ws.n && !check; ++j) check = sees(l.ws.fig[j], mc, l.ws.sq[j], l.K, l.occ);
            bool mated = check;
            const uint64_t occ_k = l.occ & ~bit(l.K);
            for (uint64_t x = king_att[l.K] & ~l.own; x && mated; x &= x - 1) {
                const int f = __builtin_ctzll(x);
                bool guarded = false;
                for (int j = 0; j < l.ws.n && !guarded; ++j)
                    guarded = l.ws.sq[j] != f && sees(l.ws.fig[j], mc, l.ws.sq[j], f, occ_k);
                mated = guarded;
            }
            keep = mated || mate2_lineup(l, target, nullptr, reach, dead, passed);
            if (slot) {
                std::memcpy(slot->pos, pos, sizeof pos);
                slot->target = static_cast<uint8_t>(target + 1);
                slot->ok = keep;
            }
        }
        if (keep) *out++ = *m;
    }
    ml->ml_end = out;
    return static_cast<int>(out - ml->ml_moves);
}

int help_mate4_prune(const Board* b, int target, Movelist* ml, int* work) {
    *work = 0;
    const int mc = target ^ 1;
    const int n = static_cast<int>(ml->ml_end - ml->ml_moves);
    // Castling in reach of either side: every move is tried (the test three
    // half-moves before lets those positions pass).
    if (may_castle(b, mc) || may_castle(b, target)) return n;
    Lineup base;
    lineup_of(b, target, &base);
    const uint64_t zone = ball[base.K][2];
    // The target's men but the king and pawns that stand off the zone: their
    // quiet moves that stay off it, by piece.
    uint64_t away[16] = {};
    int8_t tat[64];
    for (int i = 0; i < base.nt; ++i) tat[base.tsq[i]] = static_cast<int8_t>(i);
    uint64_t away_all = 0;
    for (const Move* m = ml->ml_moves; m < ml->ml_end; ++m) {
        const int from = b->b_f[m->m_from].pos64, to = b->b_f[m->m_to].pos64;
        const int fig = b->b_f[m->m_from].f_f;
        if (fig == PAWN || fig == KING || (zone & (bit(from) | bit(to))) || b->b_f[m->m_to].f_c != FC_EMPTY) continue;
        away[tat[from]] |= bit(to);
        away_all |= bit(to);
    }
    if (!away_all) return n;
    // The en passant cases the test three half-moves before lets pass, as
    // there: a pawn of the mating side beside the landing square of a
    // target's double step, or one that may step so.
    uint64_t tpawns = 0, tpawns_home = 0;
    for (int i = 0; i < base.nt; ++i)
        if (base.tfig[i] == PAWN) {
            tpawns |= bit(base.tsq[i]);
            if (rank_of(base.tsq[i]) == (target == WHITE ? 1 : 6)) tpawns_home |= bit(base.tsq[i]);
        }
    const uint64_t land = target == WHITE ? 0xFF000000ull : 0xFF00000000ull;
    const uint64_t ep_watch = land & (target == WHITE ? tpawns_home << 16 : tpawns_home >> 16);
    const uint64_t ep_beside = ((ep_watch << 1) & ~0x0101010101010101ull) | ((ep_watch >> 1) & ~0x8080808080808080ull);
    const uint64_t beside_tp = ((tpawns << 1) & ~0x0101010101010101ull) | ((tpawns >> 1) & ~0x8080808080808080ull);
    for (int j = 0; j < base.ws.n; ++j)
        if (base.ws.fig[j] == PAWN && (ep_beside & bit(base.ws.sq[j]))) return n;

    // What the target's men could fill from wherever they stand after their
    // move, and every square one of them may stand on as a blocker.
    uint64_t fill = 0;
    for (int i = 0; i < base.nt; ++i) {
        fill |= landing_squares(base.tfig[i], target, base.tsq[i]);
        for (uint64_t x = away[i]; x; x &= x - 1) fill |= landing_squares(base.tfig[i], target, __builtin_ctzll(x));
    }
    const uint64_t occ_all = base.occ | away_all;
    const uint64_t last_rank = mc == WHITE ? 0xFF00000000000000ull : 0xFFull;

    // The count three half-moves before the mate after a move of piece j to
    // t (any promotion of a pawn), by piece and square: 0 not asked, 1 fails,
    // 2 passes.
    uint8_t memo[16][64] = {};
    Reach base_reach;
    reach_of(base.ws, mc, -1, 0, &base_reach);
    auto count_after = [&](int j, int t) {
        uint8_t& v = memo[j][t];
        if (v) return v == 2;
        ++*work;
        Lineup l = base;
        const int from = l.ws.sq[j];
        l.ws.sq[j] = t;
        l.ws.occ = (l.ws.occ & ~bit(from)) | bit(t);
        l.occ = (occ_all & ~bit(from)) | bit(t);
        lineup_take(&l, t);
        Reach reach = base_reach;
        uint64_t dead, passed;
        bool ok;
        if (base.ws.fig[j] == PAWN && (last_rank & bit(t))) {
            ok = false;
            for (int g = KNIGHT; g <= QUEEN && !ok; ++g) {
                l.ws.fig[j] = static_cast<int>(g);
                reach_move(l.ws, mc, j, &reach);
                ok = mate2_count_possible(l, target, fill, reach, &dead, &passed);
            }
        } else {
            reach_move(l.ws, mc, j, &reach);
            ok = mate2_count_possible(l, target, fill, reach, &dead, &passed);
        }
        v = ok ? 2 : 1;
        return ok;
    };

    // A man of the target that leaves a square off the zone for another off
    // it changes nothing the count looks at (the flights and the men on
    // them, the squares it may fill from, taken from every square it may
    // stand on, the lines of the mating side's pieces, which it may block
    // from every one of them) but the lines through the square it leaves:
    // the mating side's moves are gathered with that square empty, every
    // square it may go to open for a capture, legality aside. Where no such
    // move of the mating side passes, none of that man's moves leaves a
    // mate in three half-moves.
    uint64_t dead_to[16] = {};
    for (int i = 0; i < base.nt; ++i) {
        if (!away[i]) continue;
        const uint64_t occ_x = base.occ & ~bit(base.tsq[i]);
        const uint64_t takes = (base.own & ~bit(base.tsq[i])) | away[i];
        bool alive = false;
        for (int j = 0; j < base.ws.n && !alive; ++j) {
            const int a = base.ws.sq[j], fig = base.ws.fig[j];
            uint64_t dest;
            if (fig == PAWN) {
                const int fwd = mc == WHITE ? a + 8 : a - 8;
                dest = pawn_att[mc][a] & takes;
                if (!(occ_x & bit(fwd))) {
                    dest |= bit(fwd);
                    const int dbl = mc == WHITE ? a + 16 : a - 16;
                    if (rank_of(a) == (mc == WHITE ? 1 : 6) && !(occ_x & bit(dbl))) {
                        // A double step beside a target pawn may be taken en passant.
                        if (beside_tp & bit(dbl)) alive = true;
                        dest |= bit(dbl);
                    }
                }
                if (dest & ep_beside) alive = true;
            } else {
                dest = attacks(fig, mc, a) & ~base.ws.occ;
                if (slider(fig))
                    for (uint64_t x = dest; x; x &= x - 1) {
                        const int q = __builtin_ctzll(x);
                        if (between[a][q] & occ_x) dest &= ~bit(q);
                    }
            }
            for (uint64_t x = dest; x && !alive; x &= x - 1) alive = count_after(j, __builtin_ctzll(x));
        }
        if (!alive) dead_to[i] = away[i];
    }

    Move* out = ml->ml_moves;
    for (Move* m = ml->ml_moves; m < ml->ml_end; ++m) {
        const int from = b->b_f[m->m_from].pos64, to = b->b_f[m->m_to].pos64;
        const int fig = b->b_f[m->m_from].f_f;
        if (fig != PAWN && fig != KING && b->b_f[m->m_to].f_c == FC_EMPTY && !(zone & bit(from)) &&
            (dead_to[tat[from]] & bit(to)))
            continue;
        *out++ = *m;
    }
    ml->ml_end = out;
    return static_cast<int>(out - ml->ml_moves);
}

// ---- the last move of a helpstalemate ------------------------------------------

namespace {

// Whether a figure of colour c on t attacks q with the line clear in occ;
// a pawn on its last rank counts as any promoted figure.
bool hits(int fig, int c, int t, int q, uint64_t occ) {
    if (fig == PAWN && rank_of(t) == (c == WHITE ? 7 : 0)) return hits(QUEEN, c, t, q, occ) || hits(KNIGHT, c, t, q, occ);
    if (!(attacks(fig, c, t) & bit(q))) return false;
    return !slider(fig) || !(between[t][q] & occ);
}

// Squares from which a figure of colour c hits q, lines clear in occ.
uint64_t hitters(int fig, int c, int q, uint64_t occ) {
    uint64_t a;
    if (fig == PAWN) {
        const uint64_t last = c == WHITE ? 0xFF00000000000000ull : 0xFFull;
        a = (pawn_att[c ^ 1][q] & ~last) | (last & (attacks(QUEEN, c, q) | knight_att[q]));
    } else {
        a = attacks(fig, c, q);
    }
    if (slider(fig) || fig == PAWN)
        for (uint64_t x = a & (diag_att[q] | orth_att[q]); x; x &= x - 1) {
            const int t = __builtin_ctzll(x);
            if (between[t][q] & occ) a &= ~bit(t);
        }
    return a;
}

} // namespace

namespace {

// Pseudo moves of the piece of colour c on a (a pos64 square): the double
// step included, captures of the other side only; those onto squares of
// within only.
uint64_t targets(int fig, int c, int a, uint64_t occ, uint64_t own, uint64_t within) {
    if (fig == PAWN) {
        uint64_t t = pawn_att[c][a] & occ & ~own;
        const int fwd = c == WHITE ? a + 8 : a - 8;
        if (!(occ & bit(fwd))) {
            t |= bit(fwd);
            const int dbl = c == WHITE ? a + 16 : a - 16;
            if (rank_of(a) == (c == WHITE ? 1 : 6) && !(occ & bit(dbl))) t |= bit(dbl);
        }
        return t & within;
    }
    uint64_t t = attacks(fig, c, a) & ~own & within;
    if (slider(fig))
        for (uint64_t x = t; x; x &= x - 1) {
            const int q = __builtin_ctzll(x);
            if (between[a][q] & occ) t &= ~bit(q);
        }
    return t;
}

constexpr bool pins_along(int fig, int d_is_diag) { return fig == QUEEN || (d_is_diag ? fig == BISHOP : fig == ROOK); }

} // namespace

bool help_stale1_possible(const Board* b, int target) {
    const int mc = target ^ 1;
    if (rare_last(b)) return true;
    const uint64_t occ = board_occ(b);
    WhiteSet ws;
    white_set(b, mc, &ws);
    const uint64_t black = occ & ~ws.occ;
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    uint64_t dest[16], fix[16];
    for (int i = 0; i < ws.n; ++i) {
        dest[i] = targets(ws.fig[i], mc, ws.sq[i], occ, ws.occ) & ~bit(K);
        if (ws.fig[i] == KING) dest[i] &= ~block[K];
        fix[i] = dest[i];
    }
    // The first piece on the ray from `from` through (not including) `after`.
    auto first_beyond = [&](int from, int after) {
        const int dr = (rank_of(after) > rank_of(from)) - (rank_of(after) < rank_of(from));
        const int df = (file_of(after) > file_of(from)) - (file_of(after) < file_of(from));
        uint64_t ray = 0;
        int r = rank_of(after) + dr, f = file_of(after) + df;
        for (; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df) {
            ray |= bit(r * 8 + f);
            if (occ & bit(r * 8 + f)) return std::pair<int, uint64_t>{r * 8 + f, ray};
        }
        return std::pair<int, uint64_t>{-1, ray};
    };
    auto white_at = [&](int sq) {
        for (int i = 0; i < ws.n; ++i)
            if (ws.sq[i] == sq) return i;
        return -1;
    };

    // Every movable piece of the target side but the king must lose its moves
    // to this one move: taken, its square ahead blocked, its one capture gone
    // or pinned against its king.
    for (int j = target * 16 + 1; j < target * 16 + 16; ++j) {
        const int sqb = b->piece[j];
        if (sqb < 0) continue;
        const int y = b->b_f[sqb].pos64, fig = b->b_f[sqb].f_f;
        const uint64_t tu = targets(fig, target, y, occ, black);
        if (!tu) continue;
        uint64_t f_u[16] = {};
        for (int i = 0; i < ws.n; ++i) f_u[i] = dest[i] & bit(y);
        if (fig == PAWN) {
            const uint64_t caps = tu & ws.occ;
            const uint64_t push = tu & ~ws.occ;
            const int fwd = target == WHITE ? y + 8 : y - 8;
            if (!caps) {
                for (int i = 0; i < ws.n; ++i) f_u[i] |= dest[i] & bit(fwd);
            } else if (!(caps & (caps - 1))) {
                // Its one capture goes when that piece moves away, onto the
                // square ahead when the pawn can also step.
                const int q = white_at(__builtin_ctzll(caps));
                if (q >= 0) f_u[q] |= push ? dest[q] & bit(fwd) : dest[q];
            }
        }
        const int dline = dir_is_line(dir_of_diff[sq_of_pos64[y] - sq_of_pos64[K]]) ? 1 : 0;
        if (dline) {
            const bool diag = rank_of(y) != rank_of(K) && file_of(y) != file_of(K);
            const uint64_t mid = between[K][y] & occ;
            const auto [first, ray] = first_beyond(K, y);
            if (!mid) {
                // Pinned now, or by a slider arriving on the ray, or by one
                // uncovered when the piece in between leaves.
                const int q = first >= 0 ? white_at(first) : -1;
                if (q >= 0 && pins_along(ws.fig[q], diag)) {
                    for (int i = 0; i < ws.n; ++i) f_u[i] = dest[i];
                } else {
                    for (int i = 0; i < ws.n; ++i)
                        if (pins_along(ws.fig[i], diag) || ws.fig[i] == PAWN) f_u[i] |= dest[i] & ray;
                    if (q >= 0) {
                        // The piece there moves on along the ray (a pawn to
                        // promote), or uncovers a slider behind it.
                        const auto [second, ray2] = first_beyond(y, first);
                        if (pins_along(ws.fig[q], diag) || ws.fig[q] == PAWN) f_u[q] |= dest[q] & ray2;
                        const int q2 = second >= 0 ? white_at(second) : -1;
                        if (q2 >= 0 && pins_along(ws.fig[q2], diag)) f_u[q] |= dest[q];
                    }
                }
            } else if (!(mid & (mid - 1)) && (mid & ws.occ)) {
                const int q = white_at(__builtin_ctzll(mid));
                const int q2 = first >= 0 ? white_at(first) : -1;
                if (q >= 0 && q2 >= 0 && pins_along(ws.fig[q2], diag)) f_u[q] |= dest[q];
            }
        }
        bool any = false;
        for (int i = 0; i < ws.n; ++i) any |= (fix[i] &= f_u[i]) != 0;
        if (!any) return false;
    }

    // The king's free flights must all come under attack.
    const uint64_t occ_k = occ & ~bit(K);
    for (uint64_t x = king_att[K] & ~black; x; x &= x - 1) {
        const int f = __builtin_ctzll(x);
        // Attacked already (and, held by the other side, guarded): the
        // one move may leave it so.
        bool attacked = false;
        for (int i = 0; i < ws.n && !attacked; ++i) attacked = hits(ws.fig[i], mc, ws.sq[i], f, occ_k);
        if (attacked) continue;
        uint64_t f_f[16];
        for (int i = 0; i < ws.n; ++i) {
            const uint64_t o = occ_k & ~bit(ws.sq[i]);
            f_f[i] = dest[i] & (hitters(ws.fig[i], mc, f, o) | bit(f));
        }
        // A line to the flight opened by the mover.
        for (int k = 0; k < ws.n; ++k) {
            if (!slider(ws.fig[k]) || !(attacks(ws.fig[k], mc, ws.sq[k]) & bit(f))) continue;
            const uint64_t mid = between[ws.sq[k]][f] & occ_k;
            if (mid && !(mid & (mid - 1)) && (mid & ws.occ)) {
                const int q = white_at(__builtin_ctzll(mid));
                if (q >= 0) f_f[q] = dest[q];
            }
        }
        // A piece standing on the flight can also be guarded by the move.
        if (ws.occ & bit(f)) {
            const int r = white_at(f);
            if (r >= 0) f_f[r] = dest[r];
        }
        bool any = false;
        for (int i = 0; i < ws.n; ++i) any |= (fix[i] &= f_f[i]) != 0;
        if (!any) return false;
    }
    return true;
}
