#include "search/helpstale.h"

#include <array>
#include <cstring>

#include "search/helpbounds.h"

using namespace hb;

namespace {

// Squares from which a king would see a man on p with a square beyond it
// for the pinning piece, by line kind: 0 along the rank, 1 along the file,
// 2 along the diagonals.
constexpr std::array<std::array<uint64_t, 3>, 64> pin_squares() {
    std::array<std::array<uint64_t, 3>, 64> t{};
    constexpr int d[8][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 1, 2}, {1, -1, 2}, {-1, 1, 2}, {-1, -1, 2}};
    for (int p = 0; p < 64; ++p)
        for (const auto& v : d) {
            const int r = rank_of(p) + v[0], f = file_of(p) + v[1];
            if (r < 0 || r > 7 || f < 0 || f > 7) continue;
            for (int rr = rank_of(p) - v[0], ff = file_of(p) - v[1]; rr >= 0 && rr < 8 && ff >= 0 && ff < 8;
                 rr -= v[0], ff -= v[1])
                t[p][v[2]] |= bit(rr * 8 + ff);
        }
    return t;
}
constexpr auto pin_sq = pin_squares();
static_assert(pin_sq[0][0] == 0 && pin_sq[7][0] == 0 && pin_sq[1][0] == 0xFD && pin_sq[9][2] == diag_att[9]);
static_assert(pin_sq[0][2] == 0 && pin_sq[8][1] == 0x0101010101010001ull);

// Whether colour c can still castle to some side: rights and the king at home.
bool can_castle(const Board* b, int c) { return b->castle[c] && b->piece[king_idx(c)] == king_home[c]; }

// A man of the target side that now has a move to the empty square `to`.
struct Free {
    int8_t sq;        // where it stands
    int8_t fig;
    int8_t to;        // the empty square it could move to (chosen below)
    uint64_t reach;   // squares its first move may go to, on an empty board
    uint64_t pins;    // last squares of the king from which a pin may hold it
};

// Whether the men of set hold s pairs joined by adjacency, no man in two.
bool pairs(const uint16_t* adj, uint32_t set, int s) {
    if (s <= 0) return true;
    if (hb::popcount(set) < 2 * s) return false;
    const int v = __builtin_ctz(set);
    set &= set - 1;
    for (uint32_t x = adj[v] & set; x; x &= x - 1)
        if (pairs(adj, set & ~(1u << __builtin_ctz(x)), s - 1)) return true;
    return pairs(adj, set, s);
}

} // namespace

bool help_stale_count_ok(const Board* b, int target, int w, int t) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    int budget = w + t;

    // Line pieces the other side has or may promote in time: only those pin,
    // each one man.
    const int p_orth = b->fig_cnt[mc][ROOK], p_diag = b->fig_cnt[mc][BISHOP];
    int p_any = b->fig_cnt[mc][QUEEN];
    for (int i = mc * 16 + 1; i < mc * 16 + 16 && b->fig_cnt[mc][PAWN]; ++i) {
        const int sq = b->piece[i];
        if (sq < 0 || b->b_f[sq].f_f != PAWN) continue;
        const int p = b->b_f[sq].pos64;
        if (pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= w) ++p_any;
    }
    const bool orth = p_orth + p_any > 0, diag = p_diag + p_any > 0;
    // A pawn that has just made its double step may be taken elsewhere: one
    // of the target's is left out, behind one of the other side's the target
    // may take at once.
    int ep = -1;
    uint64_t ep_to = 0;
    if (b->b_ep >= 0) {
        const int q = b->b_f[b->b_ep].pos64;
        if (b->b_f[b->b_ep].f_c == target) ep = q;
        else ep_to = bit(mc == WHITE ? q - 8 : q + 8);
    }

    // The men with an empty square to go to: pawns first, whose square is
    // the one ahead.
    Free men[16];
    int n = 0;
    uint64_t taken = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
            const int sq = b->piece[i];
            if (sq < 0) continue;
            const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
            if ((fig == PAWN) != (pass == 0) || p == ep) continue;
            Free m{static_cast<int8_t>(p), static_cast<int8_t>(fig), -1, 0, 0};
            uint64_t to;
            if (fig == PAWN) {
                const int fwd = target == WHITE ? p + 8 : p - 8;
                to = bit(fwd) & ~occ;
                // Taking on an empty square needs a move there first that
                // serves no man: a pair served so costs two moves all the same.
                m.reach = bit(fwd) | (pawn_att[target][p] & ep_to);
                if (rank_of(p) == (target == WHITE ? 1 : 6)) m.reach |= bit(target == WHITE ? p + 16 : p - 16);
                m.pins = (orth ? pin_sq[p][0] : 0) | (diag ? pin_sq[p][2] : 0);
            } else {
                m.reach = attacks(fig, target, p);
                to = (fig == KNIGHT ? knight_att[p] : king_att[p] & m.reach) & ~occ;
                const uint64_t o = orth ? pin_sq[p][0] | pin_sq[p][1] : 0, g = diag ? pin_sq[p][2] : 0;
                m.pins = fig == KNIGHT ? o | g : fig == BISHOP ? o : fig == ROOK ? g : 0;
            }
            if (!to) continue;
            m.to = static_cast<int8_t>(__builtin_ctzll(to));
            men[n++] = m;
        }
    if (n == 0 || n <= budget) return true;

    // A piece takes the square that the fewest other first moves reach; one
    // that finds none free is left out, so that no two men share a square.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        Free m = men[i];
        if (m.fig != PAWN) {
            int best = 99;
            for (uint64_t to = (m.fig == KNIGHT ? knight_att[m.sq] : king_att[m.sq] & m.reach) & ~occ & ~taken; to;
                 to &= to - 1) {
                const int q = __builtin_ctzll(to);
                int score = 0;
                for (int j = 0; j < n; ++j)
                    if (j != i && (men[j].reach & bit(q))) ++score;
                if (score < best) {
                    best = score;
                    m.to = static_cast<int8_t>(q);
                }
            }
            if (best == 99) continue;
        }
        taken |= bit(m.to);
        men[kept++] = m;
    }
    n = kept;
    if (n <= budget) return true;

    // A castling move is two: of the target, a king move that may also be
    // the rook's first and put it on a man's square; of the other side, one
    // move that may fill the squares of two men.
    int extra = 0;
    for (int c = 0; c < 2; ++c) {
        if (!can_castle(b, c) || (c == target ? t : w) < 1) continue;
        const int home = c == WHITE ? 0 : 56;
        for (int side = 0; side < 2; ++side) {
            if (!(b->castle[c] & (1 << side))) continue;
            const int rook = home + (side == 0 ? 7 : 0), rto = home + (side == 0 ? 5 : 3), kto = home + (side == 0 ? 6 : 2);
            int s = 0;
            for (int i = 0; i < n; ++i) {
                if (c == target && men[i].sq == rook) ++s;
                if (men[i].to == rto || (c != target && men[i].to == kto)) ++s;
            }
            const int e = c == target ? s : s - 1;
            if (e > extra) extra = e;
        }
    }
    budget += extra;
    if (n <= budget) return true;

    // One move serves two men at most, and two only when the first move of
    // one goes to the square of the other; so the men need as many moves as
    // they are, less the most pairs so joined.
    uint16_t adj[16] = {};
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if ((men[i].reach & bit(men[j].to)) || (men[j].reach & bit(men[i].to))) {
                adj[i] |= static_cast<uint16_t>(1u << j);
                adj[j] |= static_cast<uint16_t>(1u << i);
            }
    const uint32_t all = (1u << n) - 1;
    int most = 0;
    while (pairs(adj, all, most + 1)) ++most;

    // Every last square of the king in time: its walk there, and the moves
    // of the men that neither the king there nor a pin from there serves.
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    int dest[2] = {-1, -1};
    if (can_castle(b, target) && t >= 1) {
        const int home = target == WHITE ? 0 : 56;
        if (b->castle[target] & 1) dest[0] = home + 6;
        if (b->castle[target] & 2) dest[1] = home + 2;
    }
    uint64_t squares = ball[K][t < 7 ? t : 7];
    for (int d : dest)
        if (d >= 0) squares |= ball[d][t - 1 < 7 ? t - 1 : 7];
    for (; squares; squares &= squares - 1) {
        const int k = __builtin_ctzll(squares);
        int kd = cheb(K, k);
        for (int d : dest)
            if (d >= 0 && 1 + cheb(d, k) < kd) kd = 1 + cheb(d, k);
        if (kd > t) continue;
        const int left = budget - kd;
        // A move of the other side serves one man only (a man on a piece's
        // square must be its own): the pairs are served by the target's
        // moves other than the king's.
        const int own_moves = t - kd + extra;
        // Of the men on one ray from the king only the nearest can be
        // pinned: a first count with one man off per such ray.
        uint32_t held = 0;
        int served = 0;
        unsigned rays = 0;  // bit 4 + 3 dr + df, odd bits orthogonal
        for (int i = 0; i < n; ++i) {
            const Free& m = men[i];
            if (m.to == k) {
                ++served;
                held |= 1u << i;
            } else if (m.pins & bit(k)) {
                held |= 1u << i;
                const int dr = (rank_of(m.sq) > rank_of(k)) - (rank_of(m.sq) < rank_of(k));
                const int df = (file_of(m.sq) > file_of(k)) - (file_of(m.sq) < file_of(k));
                rays |= 1u << ((dr + 1) * 3 + df + 1);
            }
        }
        const int ro = hb::popcount(rays & 0xAA), rd = hb::popcount(rays & 0x145);
        int pinned = (ro < p_orth + p_any ? ro : p_orth + p_any) + (rd < p_diag + p_any ? rd : p_diag + p_any);
        if (pinned > p_orth + p_diag + p_any) pinned = p_orth + p_diag + p_any;
        if (n - served - pinned - (most < own_moves ? most : own_moves) > left) continue;
        // Then with every man that may be pinned or served left out.
        const uint32_t rest = all & ~held;
        const int nr = hb::popcount(rest);
        if (nr <= left) return true;
        if (nr - left <= own_moves && pairs(adj, rest, nr - left)) return true;
    }
    return false;
}

bool help_stale_castling_possible(const Board* b, int target) {
    const int mc = target ^ 1;
    if (!help_castling_open(b, mc)) return false;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    const int home = mc == WHITE ? 0 : 56;
    const Square* f = b->b_f;
    const int k0 = king_home[mc];
    for (int side = 0; side < 2; ++side) {
        if (!(b->castle[mc] & (1 << side))) continue;
        const bool open = side == 0 ? f[k0 + 1].f_c == FC_EMPTY && f[k0 + 2].f_c == FC_EMPTY
                                    : f[k0 - 1].f_c == FC_EMPTY && f[k0 - 2].f_c == FC_EMPTY && f[k0 - 3].f_c == FC_EMPTY;
        if (!open) continue;
        // The squares the king and the rook come to.
        const uint64_t arrive = side == 0 ? bit(home + 6) | bit(home + 5) : bit(home + 2) | bit(home + 3);
        // A man not on a line with its king that keeps a step to an empty
        // square no castling piece takes keeps a move.
        bool stuck = true;
        for (int i = target * 16 + 1; i < target * 16 + 16 && stuck; ++i) {
            const int sq = b->piece[i];
            if (sq < 0) continue;
            const int p = f[sq].pos64, fig = f[sq].f_f;
            uint64_t to;
            if (fig == PAWN) to = bit(target == WHITE ? p + 8 : p - 8) & ~occ;
            else to = (fig == KNIGHT ? knight_att[p] : king_att[p] & attacks(fig, target, p)) & ~occ;
            if (!(to & ~arrive)) continue;
            if ((pin_sq[p][0] | pin_sq[p][1] | pin_sq[p][2]) & bit(K)) continue;
            stuck = false;
        }
        if (stuck) return true;
    }
    return false;
}

// ---- two and three half-moves before the stalemate ------------------------------

namespace {

// Whether the other side could take on q within `moves` moves (1 or 2): a
// line to q may pass through as many men as there are moves. A move that
// brings a piece near may serve another man, so only the taking move counts.
bool takeable(const Board* b, int mc, int q, uint64_t occ, int moves) {
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        if (attacks(fig, mc, p) & bit(q)) {
            if (fig < BISHOP || fig > QUEEN || at_most(between[p][q] & occ, moves)) return true;
        }
        if (moves < 2) continue;
        if (fig == PAWN ? pawn_dist(mc, p, q) <= 2 || pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= 1
                        : fig_dist(fig, p, q) <= 2)
            return true;
    }
    return false;
}

// Squares a piece of the target on p must have its own men on to stand
// without a move (its figure's steps to the squares next to it).
uint64_t cage(int fig, int p) { return fig == KNIGHT ? knight_att[p] : king_att[p] & attacks(fig, WHITE, p); }

// The target makes one move more and the other side `ys` (1: target to
// move, 2: the other side first and last).
bool stale_short(const Board* b, int target, int ys) {
    const int mc = target ^ 1;
    // Castling and en passant: rare, let pass.
    if (b->b_ep >= 0 || can_castle(b, WHITE) || can_castle(b, BLACK)) return true;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    uint64_t own = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i)
        if (b->piece[i] >= 0) own |= bit(b->b_f[b->piece[i]].pos64);
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    const uint64_t kings = ball[K][1];

    // Pins come from line pieces of the other side, or a pawn promoting in time.
    int promoting = 0;
    for (int i = mc * 16 + 1; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0 || b->b_f[sq].f_f != PAWN) continue;
        const int p = b->b_f[sq].pos64;
        if (pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= ys) ++promoting;
    }
    const bool promotes = promoting > 0;
    const bool orth = promotes || b->fig_cnt[mc][QUEEN] || b->fig_cnt[mc][ROOK];
    const bool diag = promotes || b->fig_cnt[mc][QUEEN] || b->fig_cnt[mc][BISHOP];
    const int lines = promoting + b->fig_cnt[mc][QUEEN] + b->fig_cnt[mc][ROOK] + b->fig_cnt[mc][BISHOP];
    auto pinnable = [&](int fig, int p) {
        const uint64_t o = orth ? pin_sq[p][0] | pin_sq[p][1] : 0, g = diag ? pin_sq[p][2] : 0;
        const uint64_t at = fig == PAWN     ? (orth ? pin_sq[p][0] : 0) | g
                            : fig == KNIGHT ? o | g
                            : fig == BISHOP ? o
                            : fig == ROOK   ? g
                                            : 0;
        return (at & kings) != 0;
    };

    // The men that keep a move unless something happens to them: a pawn
    // with the square ahead empty, a piece with a square next to it on its
    // lines not held by its own men. One such square is filled by the
    // target's move (the other side's man on it would be taken), a pawn's by
    // any move; a piece with two such squares must be taken, or make the
    // target's move itself. Each move of the other side serves one man.
    uint8_t need[64] = {};  // men whose one square it is
    int soft = 0, most = 0, soft_pinnable = 0;
    int hard[16], nh = 0;
    bool hard_pinnable[16];
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        uint64_t to;
        if (fig == PAWN) to = bit(target == WHITE ? p + 8 : p - 8) & ~occ;
        else to = cage(fig, p) & ~own;
        if (!to) continue;
        const bool pin = pinnable(fig, p);
        if (to & (to - 1)) {
            hard_pinnable[nh] = pin;
            hard[nh++] = i;
            continue;
        }
        ++soft;
        soft_pinnable += pin;
        const int q = __builtin_ctzll(to);
        if (++need[q] > most) most = need[q];
    }
    // A pin holds one man, and each needs a piece of its own: the hard men
    // are thought pinned first, then soft ones (none of a group).
    int pins = lines;
    for (int h = 0; h < nh && pins > 0;)
        if (hard_pinnable[h]) {
            hard[h] = hard[--nh];
            hard_pinnable[h] = hard_pinnable[nh];
            --pins;
        } else {
            ++h;
        }
    soft -= pins < soft_pinnable ? pins : soft_pinnable;
    if (nh > ys + 1) return false;
    bool take[3];
    for (int h = 0; h < nh; ++h) take[h] = takeable(b, mc, b->b_f[b->piece[hard[h]]].pos64, occ, ys);

    // The target's move by a man that no other piece needs: the other side
    // takes every hard piece and serves soft men with the moves left.
    {
        bool all = true;
        for (int h = 0; h < nh; ++h) all &= take[h];
        if (all && nh <= ys && soft <= ys - nh + 1 + most) return true;
    }

    // The target's move by a hard piece: where it goes it stands without a
    // move, is pinned or is taken afterwards.
    for (int h = 0; h < nh; ++h) {
        bool others = true;
        for (int g = 0; g < nh; ++g)
            if (g != h) others &= take[g];
        const int left = ys - (nh - 1);
        if (!others || left < 0) continue;
        const int sq = b->piece[hard[h]];
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        const uint64_t own2 = own & ~bit(p);
        uint64_t dest = attacks(fig, target, p) & ~own;
        if (fig >= BISHOP && fig <= QUEEN)
            for (uint64_t x = dest; x; x &= x - 1) {
                const int q = __builtin_ctzll(x);
                if (between[p][q] & occ) dest &= ~bit(q);
            }
        for (; dest; dest &= dest - 1) {
            const int s1 = __builtin_ctzll(dest);
            int spare = left;
            if ((cage(fig, s1) & ~(own2 | bit(s1))) && !pinnable(fig, s1)) {
                if (left < 1 || !takeable(b, mc, s1, (occ & ~bit(p)) | bit(s1), ys)) continue;
                --spare;
            }
            if (soft - need[s1] <= spare) return true;
        }
    }
    return false;
}

} // namespace

bool help_stale2_possible(const Board* b, int target) { return stale_short(b, target, 1); }
bool help_stale3_possible(const Board* b, int target) { return stale_short(b, target, 2); }
