#include "search/helppair.h"

#include <array>

#include "search/helpbounds.h"

using namespace hb;

namespace {

constexpr bool slider(int fig) { return fig >= BISHOP && fig <= QUEEN; }
constexpr uint64_t LAST_RANK[2] = {0xFF00000000000000ull, 0xFFull};
constexpr uint64_t PAWN_RANKS = ~(LAST_RANK[0] | LAST_RANK[1]);

// Bit i of a block mask of k2 is the square k2 + BLOCK_STEP[i].
constexpr int BLOCK_STEP[9] = {-9, -8, -7, -1, 0, 1, 7, 8, 9};
static_assert(compress(bit(27 + BLOCK_STEP[8]), 27) == 1u << 8 && compress(bit(27 + BLOCK_STEP[0]), 27) == 1u);

// The members of a block mask, by table (they are counted in the inner
// loops).
constexpr std::array<uint8_t, 512> block_counts() {
    std::array<uint8_t, 512> t{};
    for (int m = 0; m < 512; ++m) t[m] = static_cast<uint8_t>(hb::popcount(static_cast<uint64_t>(m)));
    return t;
}
constexpr auto count9 = block_counts();
static_assert(count9[0x1FF] == 9 && count9[0x111] == 3);

// The mating side's men: square, figure, and what each attacks on an empty
// board (a king: the squares around it).
struct Men {
    int n = 0;
    int sq[16];
    int fig[16];
    int idx[16];  // index within the side
    uint64_t atk[16];
    uint64_t first[16];  // where its move now may go, legality aside
    uint64_t land[16];   // where a later move may go on an empty board
    // Of land, where the mating move may go: the lines there as the board
    // has them but for the men that may have left them by then (the king's
    // step or one other move of the target, one man of this side); with
    // the target king staying and stepping.
    uint64_t land_stay[16], land_step[16];
};

// Where a man of colour c on a can move to on the board, legality aside
// (occ every man, own its side's, ep the square a capture en passant goes
// to, or -1).
uint64_t first_moves(int fig, int c, int a, uint64_t occ, uint64_t own, int ep) {
    if (fig == PAWN) {
        uint64_t t = pawn_att[c][a] & ((occ & ~own) | (ep >= 0 ? bit(ep) : 0));
        const int fwd = c == WHITE ? a + 8 : a - 8;
        if (!(occ & bit(fwd))) {
            t |= bit(fwd);
            const int dbl = c == WHITE ? a + 16 : a - 16;
            if (rank_of(a) == (c == WHITE ? 1 : 6) && !(occ & bit(dbl))) t |= bit(dbl);
        }
        return t;
    }
    uint64_t t = attacks(fig, c, a) & ~own;
    if (slider(fig))
        for (uint64_t x = t; x; x &= x - 1) {
            const int q = __builtin_ctzll(x);
            if (between[a][q] & occ) t &= ~bit(q);
        }
    return t;
}

// Everywhere a man of colour c on a could move to on an empty board, taking
// on every square a pawn could take on.
uint64_t any_moves(int fig, int c, int a) {
    if (fig != PAWN) return attacks(fig, c, a);
    uint64_t t = pawn_att[c][a] | bit(c == WHITE ? a + 8 : a - 8);
    if (rank_of(a) == (c == WHITE ? 1 : 6)) t |= bit(c == WHITE ? a + 16 : a - 16);
    return t;
}

// Squares from which a man of figure g (colour c) attacks every square of R
// but at most one of drop (drop within R) on an empty board; a king never
// next to the target king's square k2, a pawn never on a first or last rank.
uint64_t finals(int g, int c, uint64_t R, uint64_t drop, int k2) {
    uint64_t base = g == PAWN ? PAWN_RANKS : g == KING ? ~block[k2] : ~uint64_t{0};
    int sq[9];
    int n = 0;
    for (uint64_t x = R; x; x &= x - 1) sq[n++] = __builtin_ctzll(x);
    auto seen = [&](int f) { return g == PAWN ? pawn_att[c ^ 1][f] : attacks(g, c, f); };
    if (!(R & drop)) {
        for (int i = 0; i < n && base; ++i) base &= seen(sq[i]);
        return base;
    }
    // Prefix and suffix intersections: every square but one in turn.
    uint64_t pre[10], suf[10];
    pre[0] = base;
    for (int i = 0; i < n; ++i) pre[i + 1] = pre[i] & seen(sq[i]);
    suf[n] = ~uint64_t{0};
    for (int i = n - 1; i >= 0; --i) suf[i] = suf[i + 1] & seen(sq[i]);
    uint64_t z = pre[n];
    for (int i = 0; i < n; ++i)
        if (drop & bit(sq[i])) z |= pre[i] & suf[i + 1];
    return z;
}

// The squares of from (first squares of a man now of figure fig) from
// which one more move on an empty board ends on a square that covers R (but
// one of drop).
uint64_t second_from(int fig, int c, uint64_t from, uint64_t R, uint64_t drop, int k2) {
    uint64_t good = 0;
    if (fig != PAWN) {
        const uint64_t z = finals(fig, c, R, drop, k2);
        if (!z) return 0;
        for (uint64_t x = from; x; x &= x - 1) {
            const int t = __builtin_ctzll(x);
            if (attacks(fig, c, t) & z) good |= bit(t);
        }
        return good;
    }
    const uint64_t zp = finals(PAWN, c, R, drop, k2);
    uint64_t zg[QUEEN + 1] = {};
    uint64_t zpiece = 0;
    for (int g = KNIGHT; g <= QUEEN; ++g) zpiece |= zg[g] = finals(g, c, R, drop, k2);
    for (uint64_t x = from; x; x &= x - 1) {
        const int t = __builtin_ctzll(x);
        bool ok = false;
        if (LAST_RANK[c] & bit(t)) {
            // Promoted by the first move.
            for (int g = KNIGHT; g <= QUEEN && !ok; ++g) ok = (attacks(g, c, t) & zg[g]) != 0;
        } else {
            const uint64_t d = any_moves(PAWN, c, t);
            ok = (d & ~LAST_RANK[c] & zp) || (d & LAST_RANK[c] & zpiece);
        }
        if (ok) good |= bit(t);
    }
    return good;
}


// block_mask by figure slot, block square and square of the man: a test
// reads the masks of one block from many squares, which then lie together.
constexpr std::array<std::array<std::array<uint16_t, 64>, 64>, 7> masks_by_block() {
    std::array<std::array<std::array<uint16_t, 64>, 64>, 7> m{};
    for (int g = 0; g < 7; ++g)
        for (int t = 0; t < 64; ++t)
            for (int s = 0; s < 64; ++s) m[g][s][t] = block_mask[g][t][s];
    return m;
}
constexpr auto mask_of = masks_by_block();
static_assert(sizeof mask_of == sizeof block_mask && mask_of[ROOK][9][0] == block_mask[ROOK][0][9]);

// What a man of figure fig (colour c) on t attacks of the block of k2, as a
// block mask; a king never gives the check.
inline uint32_t mask_at(int fig, int c, int t, int k2) {
    const uint32_t m = mask_of[fig_slot(fig, c)][k2][t];
    return fig == KING ? m & ~CHECK_BIT : m;
}

// The squares from which a man now of figure fig (colour c) may attack some
// square of the block of k2 once it stands there: a pawn on its last rank
// has promoted.
inline uint64_t near(int fig, int c, int k2) {
    if (fig != PAWN) return block_attackers(fig, c, k2);
    return block_attackers(PAWN, c, k2) | LAST_RANK[c];
}

// All that a man now of figure fig may attack of the block of k2 from the
// squares of where.
inline uint32_t hull(int fig, int c, uint64_t where, int k2) {
    uint32_t m = 0;
    for (uint64_t x = where & near(fig, c, k2); x; x &= x - 1) {
        const int t = __builtin_ctzll(x);
        if (fig == PAWN && (LAST_RANK[c] & bit(t))) {
            for (int g = KNIGHT; g <= QUEEN; ++g) m |= mask_of[g][k2][t];
        } else {
            m |= mask_at(fig, c, t, k2);
        }
    }
    return m;
}

// The squares of a block mask of k2.
inline uint64_t decompress(uint32_t m, int k2) {
    uint64_t x = 0;
    for (; m; m &= m - 1) x |= bit(k2 + BLOCK_STEP[__builtin_ctz(m)]);
    return x;
}

// The most squares of the block of a square that a man of a figure attacks
// from anywhere else on an empty board, by figure slot (a king from two
// squares away at least, never the square itself) and square.
constexpr std::array<std::array<uint8_t, 64>, 7> most_covers() {
    std::array<std::array<uint8_t, 64>, 7> t{};
    for (int g = 0; g < 7; ++g)
        for (int s = 0; s < 64; ++s)
            for (int p = 0; p < 64; ++p) {
                if (p == s || (g == KING && (block[s] & bit(p)))) continue;
                const uint32_t m = block_mask[g][p][s] & (g == KING ? ~CHECK_BIT : ~0u);
                const int n = hb::popcount(m);
                if (n > t[g][s]) t[g][s] = static_cast<uint8_t>(n);
            }
    return t;
}
constexpr auto most_cover_tab = most_covers();
static_assert(most_cover_tab[ROOK][27] == 4 && most_cover_tab[KING][27] == 3 && most_cover_tab[KNIGHT][0] == 2);

// The most of the block of k2 that a man now of figure fig on a may attack
// after two moves (a pawn that may promote by then: any figure).
inline int most_cover(int fig, int c, int a, int k2) {
    if (fig == PAWN && (c == WHITE ? rank_of(a) >= 5 : rank_of(a) <= 2)) return 9;
    return most_cover_tab[fig_slot(fig, c)][k2];
}

} // namespace

// Every simplification lets more pass, never less: the men that stay attack
// through every line (the target's men block nothing, the taken man on the
// king's square but the first mover's), the second move lands anywhere its
// piece reaches on an empty board, the target's one move fills any one
// flight one of its men reaches so (and the squares it leaves or the men
// taken are not asked for), and only the lines open now (the target king's
// own square aside) hold the king off a square after the first move. What
// is exact: the first move goes where the board lets it (en passant
// included, a pawn on its last rank as each piece), a king never ends next
// to the other, a leaper or pawn that attacks the king's next square must
// be the first mover, and the target king reaches a square of its own man
// only where the first move takes that man.
bool help_pair_possible(const Board* b, int target, HelpPairMoves* out, uint64_t kings) {
    out->all = true;
    const int mc = target ^ 1;
    // Castling moves two men at once (the target's takes its king off the
    // squares around it): every move passes.
    if (may_castle(b, mc) || may_castle(b, target)) return true;
    uint64_t occ = 0, own = 0, fill = 0;
    for (int i = 0; i < 32; ++i)
        if (b->piece[i] >= 0) occ |= bit(b->b_f[b->piece[i]].pos64);
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    // What the target's men next to its king may fill, and what the others may.
    uint64_t fill_near = 0, fill_far = 0;
    int tn = 0;
    int tsq[15];
    uint64_t treach[15];
    // The target's men: where each attacks on an empty board.
    int an = 0;
    int asq[15];
    uint64_t atake[15];
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int s = b->piece[i];
        if (s < 0) continue;
        const int p = b->b_f[s].pos64;
        own |= bit(p);
        const uint64_t r = any_moves(b->b_f[s].f_f, target, p);
        fill |= r;
        const int g = b->b_f[s].f_f;
        asq[an] = p;
        atake[an++] = g == PAWN ? pawn_att[target][p] : attacks(g, target, p);
        if (king_att[K] & bit(p)) {
            fill_near |= r;
            tsq[tn] = p;
            treach[tn++] = r;
        } else {
            fill_far |= r;
        }
    }
    int ep = -1;
    if (b->b_ep >= 0) {
        const int p = b->b_f[b->b_ep].pos64;
        ep = b->b_f[b->b_ep].f_c == WHITE ? p - 8 : p + 8;
    }
    Men w;
    uint64_t wocc = 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i)
        if (b->piece[i] >= 0) wocc |= bit(b->b_f[b->piece[i]].pos64);
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int s = b->piece[i];
        if (s < 0) continue;
        const int j = w.n++;
        const int p = b->b_f[s].pos64, fig = b->b_f[s].f_f;
        w.sq[j] = p;
        w.fig[j] = fig;
        w.idx[j] = i - mc * 16;
        w.atk[j] = attacks(fig, mc, p);
        w.first[j] = first_moves(fig, mc, p, occ, wocc, ep);
        // A king never stands next to the other: after the first move it
        // is where the target king stands now.
        if (fig == KING) w.first[j] &= ~block[K];
        w.land[j] = any_moves(fig, mc, p);
        w.land_stay[j] = w.land_step[j] = w.land[j];
        if (!slider(fig)) continue;
        for (uint64_t x = w.land[j]; x; x &= x - 1) {
            const int t = __builtin_ctzll(x);
            const uint64_t on = between[p][t] & occ;
            if (!on) continue;
            const uint64_t mine = on & wocc, theirs = on & ~wocc;
            // The first mover may have left the line; no other man of this
            // side does before the mate.
            if (mine & (mine - 1)) {
                w.land_stay[j] &= ~bit(t);
                w.land_step[j] &= ~bit(t);
                continue;
            }
            // The target's one move: its king's step off K, or another man's.
            if (theirs & ~bit(K)) w.land_step[j] &= ~bit(t);
            if ((theirs & bit(K)) || (theirs & (theirs - 1))) w.land_stay[j] &= ~bit(t);
        }
    }
    out->all = false;
    for (auto& t : out->to) t = 0;
    bool any = false;

    // The target king ends on K (another man of its side moves, perhaps onto
    // a flight) or one step away (its move is that step), on a square of its
    // own man too where the first move takes that man.
    uint64_t takes = 0;
    for (int j = 0; j < w.n; ++j) takes |= w.first[j];
    for (uint64_t scenes = (bit(K) | (king_att[K] & ~(own & ~takes))) & kings; scenes; scenes &= scenes - 1) {
        const int k2 = __builtin_ctzll(scenes);
        const uint64_t need = (king_att[k2] & ~own) | bit(k2);
        // A flight the target's other move may fill (never the check).
        const uint64_t drop = k2 == K ? need & fill & ~bit(k2) : 0;
        // A flight that only men next to the king can fill leaves the square
        // of the man that fills it open: that square is a flight then, and
        // is tracked with need (vacate, by flight, the squares it may come
        // from).
        uint64_t rel = need;
        uint32_t vacate[9] = {};
        for (uint64_t x = drop & ~fill_far; x; x &= x - 1) {
            const int f = __builtin_ctzll(x);
            uint64_t from = 0;
            for (int i = 0; i < tn; ++i)
                if (treach[i] & bit(f)) from |= bit(tsq[i]);
            rel |= from;
            vacate[__builtin_ctz(compress(bit(f), k2))] = compress(from, k2);
        }
        const uint32_t free9 = compress(drop & fill_far, k2);
        // A man on the king's last square is taken there, unless it is the
        // one that moves first.
        int gone = -1;
        for (int j = 0; j < w.n; ++j)
            if (k2 != K && w.sq[j] == k2) gone = j;

        // The king steps to k2 after the first move: no man that stays may
        // attack k2 then. A leaper or pawn that does must be the first
        // mover; a line piece with an open line, the first mover or blocked
        // by it. (Everything else only makes it harder.)
        uint32_t movers = (1u << w.n) - 1;
        uint64_t on_lines[16];
        for (int j = 0; j < w.n; ++j) on_lines[j] = ~uint64_t{0};
        if (own & bit(k2))
            for (int j = 0; j < w.n; ++j) {
                on_lines[j] = bit(k2);
                if (!(w.first[j] & bit(k2))) movers &= ~(1u << j);
            }
        if (k2 != K) {
            const uint64_t occ_k = occ & ~bit(K);
            for (int j = 0; j < w.n && movers; ++j) {
                if (j == gone || !(w.atk[j] & bit(k2))) continue;
                if (!slider(w.fig[j])) {
                    movers &= 1u << j;
                    continue;
                }
                const uint64_t line = between[w.sq[j]][k2];
                if (line & occ_k) continue;
                uint32_t ok = 1u << j;
                for (int p = 0; p < w.n; ++p)
                    if (p != j) {
                        on_lines[p] &= line;
                        if (w.first[p] & line) ok |= 1u << p;
                    }
                movers &= ok;
            }
        }
        if (!movers) continue;

        // What the men cover of need where they stand: once, twice, three
        // times or more (the man taken on k2 nothing).
        uint64_t cov[16];
        uint64_t c1 = 0, c2 = 0, c3 = 0;
        for (int j = 0; j < w.n; ++j) {
            uint64_t a = j == gone ? 0 : w.atk[j] & rel;
            if (w.fig[j] == KING) a &= ~bit(k2);
            cov[j] = a;
            c3 |= c2 & a;
            c2 |= c1 & a;
            c1 |= a;
        }
        // The same as block masks of k2 (bit 4 the check).
        const uint32_t need9 = compress(need, k2), drop9 = compress(drop, k2), rel9 = compress(rel, k2);
        uint32_t cov9[16];
        uint32_t d1 = 0, d2 = 0, d3 = 0;
        for (int j = 0; j < w.n; ++j) {
            cov9[j] = compress(cov[j], k2);
            d3 |= d2 & cov9[j];
            d2 |= d1 & cov9[j];
            d1 |= cov9[j];
        }
        // Where two men move, each once, a line piece that stays covers a
        // square only where the men on the line may have left it by then:
        // the movers (two of this side), the target's one move (none of its
        // men but its king, which steps, where k2 is not K), its king's
        // squares aside (it cannot step along a line it stands on). A man
        // taken on the line leaves the taker there.
        uint32_t cov9s[16];
        uint32_t e1 = 0, e2 = 0, e3 = 0;
        const uint64_t open_k = ~(bit(K) | bit(k2));
        for (int j = 0; j < w.n; ++j) {
            uint64_t a = cov[j];
            if (slider(w.fig[j]))
                for (uint64_t x = a; x; x &= x - 1) {
                    const int f = __builtin_ctzll(x);
                    const uint64_t on = between[w.sq[j]][f] & occ & open_k;
                    const uint64_t mine = on & wocc, theirs = on & ~wocc;
                    const uint64_t rest = mine & (mine - 1);  // more than two: rest has two or more
                    if ((rest & (rest - 1)) || (theirs && (k2 != K || (theirs & (theirs - 1))))) a &= ~bit(f);
                }
            cov9s[j] = compress(a, k2);
            e3 |= e2 & cov9s[j];
            e2 |= e1 & cov9s[j];
            e1 |= cov9s[j];
        }
        // Where the second mover can go and all it could cover of need from
        // there (a pawn on its last rank as each piece): the lists of what
        // it covers from each square are made only for the pairs that pass
        // with all of it.
        uint64_t land[16];
        uint32_t hull_q[16];
        for (int q = 0; q < w.n; ++q) {
            hull_q[q] = 0;
            const uint64_t lq = k2 == K ? w.land_stay[q] : w.land_step[q];
            land[q] = q == gone ? 0 : w.fig[q] == KING ? lq & ~block[k2] : lq;
            hull_q[q] = hull(w.fig[q], mc, land[q], k2) & rel9;
        }
        // What a mover of figure g that came from a covers of rel9 from t
        // at the mate (m its mask on an empty board): a line piece only
        // through men that may have left the line by then (the other
        // mover, the target's one move, as for the men that stay).
        const uint64_t open_m = occ & ~(bit(K) | bit(k2));
        auto seen_from = [&](int g, int a, int t, uint32_t m) {
            if (!slider(g)) return m;
            const uint64_t on_t = open_m & ~bit(a);
            const auto& from_t = between[t];
            for (uint32_t x = m; x; x &= x - 1) {
                const int i = __builtin_ctz(x);
                const uint64_t on = from_t[k2 + BLOCK_STEP[i]] & on_t;
                if (!on) continue;
                const uint64_t mine = on & wocc, theirs = on & ~wocc;
                if ((mine & (mine - 1)) || (theirs && (k2 != K || (theirs & (theirs - 1))))) m &= ~(1u << i);
            }
            return m;
        };
        // Whether a man of figure g that moved from a to t attacks s then,
        // the target king's square K empty.
        auto hits = [&](int g, int a, int t, int sq) {
            if (!(attacks(g, mc, t) & bit(sq))) return false;
            return !slider(g) || !(between[t][sq] & occ & ~(bit(a) | bit(K)));
        };
        // Whether a checking mover on t is taken for sure: by men that
        // stand off every line through k2 (no pin holds them, their going
        // opens no line to the king) with their lines to t open now and off
        // k2, no two of them sharing a square of their lines, more of them
        // than can be stopped by the mate. The other mover stops at most one
        // (it takes it, or stands on its line); where the king stays, the
        // target's move stops one by going and, where one of them takes
        // from afar, perhaps another by stepping onto its line. With the
        // check from that mover alone, the taking parries it.
        const uint64_t aligned = attacks(QUEEN, mc, k2) | bit(k2);
        uint8_t sure_at[64] = {};
        auto taken_sure = [&](int t) {
            if (sure_at[t]) return sure_at[t] == 2;
            uint64_t used = 0;
            int n = 0;
            bool far = false;
            for (int i = 0; i < an && n < 4; ++i) {
                if ((aligned & bit(asq[i])) || !(atake[i] & bit(t))) continue;
                const uint64_t line = between[asq[i]][t];
                if ((line & (occ | bit(k2))) || ((line | bit(asq[i])) & used)) continue;
                used |= line | bit(asq[i]);
                far |= line != 0;
                ++n;
            }
            const int stoppers = k2 == K ? (far ? 3 : 2) : 1;
            sure_at[t] = n > stoppers ? 2 : 1;
            return n > stoppers;
        };
        auto sure_check = [&](int t, uint32_t m) { return (m & CHECK_BIT) && taken_sure(t) ? m & ~CHECK_BIT : m; };
        // Whether what is left of need, all but one square of drop, is empty.
        // A flight left to the target's move counts only where a man off
        // the king's side fills it, or one beside it whose square is covered.
        // (d: the flights the target's move may fill, all of drop9 by default.)
        auto done = [&](uint32_t x, uint32_t d = 0x1FF) {
            const uint32_t xn = x & need9;
            if (xn == 0) return true;
            if ((xn & (xn - 1)) != 0 || !(xn & drop9 & d)) return false;
            return (xn & free9) != 0 || (vacate[__builtin_ctz(xn)] & ~x) != 0;
        };
        // Whether the second mover q, from one of its landings, covers
        // enough of x (what the others leave) for done (with d). Only the
        // landings whose masks on an empty board cover what x leaves of
        // need, but for one flight d lets the target's move fill, can (the
        // lines and the parries only take squares off a mask): those come
        // from the squares of x, and only their lines are walked, each
        // landing once in a scene.
        int most_q[16];
        for (int q = 0; q < w.n; ++q) most_q[q] = most_cover(w.fig[q], mc, w.sq[q], k2);
        uint64_t seen_set[16] = {};
        uint16_t seen_mask[16][64];
        auto second_covers = [&](int q, uint32_t x, uint32_t d) {
            if (done(x, d)) return true;
            const uint32_t x9 = x & need9;
            const int f = w.fig[q];
            if (count9[x9] > most_q[q] + ((x9 & drop9 & d) ? 1 : 0)) return false;
            const uint64_t R = decompress(x9, k2), D = decompress(x9 & drop9 & d, k2);
            uint64_t cand = 0;
            if (f == PAWN) {
                for (int g = KNIGHT; g <= QUEEN; ++g) cand |= finals(g, mc, R, D, k2);
                cand = (cand & LAST_RANK[mc]) | (finals(PAWN, mc, R, D, k2) & ~LAST_RANK[mc]);
            } else {
                cand = finals(f, mc, R, D, k2);
            }
            for (cand &= land[q] & near(f, mc, k2); cand; cand &= cand - 1) {
                const int u = __builtin_ctzll(cand);
                if (f == PAWN && (LAST_RANK[mc] & bit(u))) {
                    for (int g = KNIGHT; g <= QUEEN; ++g)
                        if (done(x & ~sure_check(u, seen_from(g, w.sq[q], u, mask_of[g][k2][u] & rel9)), d)) return true;
                    continue;
                }
                if (!(seen_set[q] >> u & 1)) {
                    seen_set[q] |= bit(u);
                    seen_mask[q][u] = static_cast<uint16_t>(sure_check(u, seen_from(f, w.sq[q], u, mask_at(f, mc, u, k2) & rel9)));
                }
                if (done(x & ~seen_mask[q][u], d)) return true;
            }
            return false;
        };

        for (int p = 0; p < w.n; ++p) {
            if (!(movers >> p & 1)) continue;
            const int f = w.fig[p];
            uint64_t firsts = w.first[p] & on_lines[p] & ~out->to[w.idx[p]];
            // The king may not step where the first mover then attacks (its
            // own square left open behind it), but by taking it there.
            if (k2 != K)
                for (uint64_t x = firsts & ~bit(k2); x; x &= x - 1) {
                    const int t = __builtin_ctzll(x);
                    if (!(f == PAWN && (LAST_RANK[mc] & bit(t))) && hits(f, w.sq[p], t, k2)) firsts &= ~bit(t);
                }
            if (!firsts) continue;
            // The first mover moves again: one man covers all the others leave.
            uint64_t good = 0;
            const uint32_t left = need9 & ~(d2 | (d1 & ~cov9[p]));
            if (count9[left] <= most_cover(f, mc, w.sq[p], k2) + ((left & drop9) ? 1 : 0)) {
                good = second_from(f, mc, firsts, decompress(left, k2), drop, k2);
                if (good == firsts) {
                    out->to[w.idx[p]] |= good;
                    any = true;
                    continue;
                }
            }
            // Another man mates, the first mover staying where it went.
            const uint32_t hull_p = hull(f, mc, firsts, k2);
            const uint32_t ap = cov9s[p];
            uint32_t npq[16];
            uint32_t pairs = 0;
            for (int q = 0; q < w.n; ++q) {
                if (q == p || q == gone) continue;
                const uint32_t aq = cov9s[q];
                const uint32_t rest = e3 | (e2 & ~e3 & ~(ap & aq)) | (e1 & ~e2 & ~(ap | aq));
                npq[q] = rel9 & ~rest;
                if (done(npq[q] & ~(hull_p | hull_q[q]))) pairs |= 1u << q;
            }
            if (pairs) {
                // The first squares by what they cover.
                // (gd: the flights the target's move may fill after them.)
                uint16_t gm[32], gd[32];
                uint64_t gsq[32];
                int ng = 0;
                auto group = [&](uint32_t m, uint32_t d, int t) {
                    int k = 0;
                    while (k < ng && (gm[k] != m || gd[k] != d)) ++k;
                    if (k == ng) {
                        if (ng == 32) {
                            // Too many kinds: let them pass.
                            gm[k = 31] = static_cast<uint16_t>(rel9);
                            gd[k] = 0x1FF;
                        } else {
                            gm[ng] = static_cast<uint16_t>(m);
                            gd[ng] = static_cast<uint16_t>(d);
                            gsq[ng++] = 0;
                        }
                    }
                    gsq[k] |= bit(t);
                };
                // A first square whose mask on an empty board leaves every
                // pair undone is never good: the lines and the parries only
                // take squares off the mask and flights off what the
                // target's move may fill, and done grows with both. So such
                // squares skip the walk of their lines.
                auto hopeless = [&](uint32_t m) {
                    for (uint32_t x = pairs; x; x &= x - 1) {
                        const int q = __builtin_ctz(x);
                        const uint32_t x9 = npq[q] & ~m & need9;
                        if (count9[x9] > most_q[q] + ((x9 & drop9) ? 1 : 0)) continue;
                        if (done(npq[q] & ~(m | hull_q[q]))) return false;
                    }
                    return true;
                };
                for (uint64_t x = firsts & ~good; x; x &= x - 1) {
                    const int t = __builtin_ctzll(x);
                    if (f == PAWN && (LAST_RANK[mc] & bit(t))) {
                        uint32_t any = 0;
                        for (int g = KNIGHT; g <= QUEEN; ++g) any |= mask_of[g][k2][t];
                        if (hopeless(any & rel9)) continue;
                    } else if (hopeless(mask_at(f, mc, t, k2) & rel9)) {
                        continue;
                    }
                    // A first move that checks the king where it stays is
                    // parried by the target's move: the mover is taken there,
                    // or a man steps onto its line, so it gives no check at
                    // the mate and the only flight that move may fill is on
                    // that line or the mover's square.
                    auto first_group = [&](int g, uint32_t m) {
                        m = sure_check(t, seen_from(g, w.sq[p], t, m));
                        uint32_t d = 0x1FF;
                        if (k2 == K && hits(g, w.sq[p], t, K)) {
                            m &= ~CHECK_BIT;
                            d = compress((between[t][K] | bit(t)) & block[K], K);
                        }
                        group(m, d, t);
                    };
                    if (f == PAWN && (LAST_RANK[mc] & bit(t))) {
                        for (int g = KNIGHT; g <= QUEEN; ++g) first_group(g, mask_of[g][k2][t] & rel9);
                    } else {
                        first_group(f, mask_at(f, mc, t, k2) & rel9);
                    }
                }
                for (int q = 0; q < w.n && good != firsts; ++q) {
                    if (!(pairs >> q & 1)) continue;
                    for (int k = 0; k < ng; ++k) {
                        if (!(gsq[k] & ~good) || !done(npq[q] & ~(gm[k] | hull_q[q]), gd[k])) continue;
                        if (second_covers(q, npq[q] & ~gm[k], gd[k])) good |= gsq[k];
                    }
                }
            }
            if (good) {
                out->to[w.idx[p]] |= good;
                any = true;
            }
        }
    }
    return any;
}

int help_pair_sift(const Board* b, const HelpPairMoves& moves, Movelist* ml) {
    if (moves.all) return static_cast<int>(ml->ml_end - ml->ml_moves);
    Move* out = ml->ml_moves;
    for (Move* m = ml->ml_moves; m < ml->ml_end; ++m)
        if (moves.allows(b, *m)) *out++ = *m;
    ml->ml_end = out;
    return static_cast<int>(out - ml->ml_moves);
}
