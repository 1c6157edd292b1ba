#include "search/helpstale.h"

#include <array>
#include <cstring>

#include "search/helpbounds.h"

using namespace hb;

namespace {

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
        // A pawn may also take on its last rank as it promotes.
        if (fig == PAWN ? pawn_dist(mc, p, q) <= 2 || pawn_prom_dist(mc, p, q) <= 2 ||
                              pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= 1
                        : fig_dist(fig, p, q) <= 2)
            return true;
    }
    return false;
}

// Moves the other side needs to take on q, two at most (3: more): one where
// a man attacks q (on a line through one man, that another move clears), or
// where its first of two moves goes to a square of `serve` (taking a man or
// blocking a pawn there, so that move counts for that), else two. A pawn is
// counted as taking in one wherever it could in two.
int take_cost(const Board* b, int mc, int q, uint64_t occ, uint64_t serve) {
    int best = 3;
    for (int i = mc * 16; i < mc * 16 + 16 && best > 1; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        if ((attacks(fig, mc, p) & bit(q)) && (fig < BISHOP || fig > QUEEN || at_most(between[p][q] & occ, 1))) return 1;
        if (fig == PAWN) {
            const bool last = rank_of(q) == (mc == WHITE ? 7 : 0);
            if ((last ? pawn_prom_dist(mc, p, q) : pawn_dist(mc, p, q)) <= 2 ||
                pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= 1)
                return 1;
            continue;
        }
        if (fig_dist(fig, p, q) > 2) continue;
        best = (attacks(fig, mc, p) & attacks(fig, mc, q) & serve) ? 1 : 2;
    }
    return best;
}


// The target makes one move more and the other side `ys` (1: target to
// move, 2: the other side first and last).
//
// The target's castling is never that one move: its rook then has the step
// to the square its king left (along the rank, so no pin stops it), and the
// other side cannot take it at once, as a man attacking the rook's new
// square when it castles (the king passes it) is not allowed, and a line to
// it that the king or rook opened by castling comes from the king's old
// square (that man gave check) or runs through the king's new one.
bool stale_short(const Board* b, int target, int ys) {
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    uint64_t own = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i)
        if (b->piece[i] >= 0) own |= bit(b->b_f[b->piece[i]].pos64);
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    const int fwd = target == WHITE ? 8 : -8;
    const uint64_t last = target == WHITE ? 0xFF00000000000000ull : 0xFFull;

    // Pins come from line pieces of the other side, or a pawn promoting in
    // time (either kind of line).
    int promoting = 0;
    for (int i = mc * 16 + 1; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0 || b->b_f[sq].f_f != PAWN) continue;
        const int p = b->b_f[sq].pos64;
        if (pawn_prom_dist(mc, p, mc == WHITE ? 56 + file_of(p) : file_of(p)) <= ys) ++promoting;
    }
    const int n_any = promoting + b->fig_cnt[mc][QUEEN];
    const int n_line[2] = {b->fig_cnt[mc][ROOK] + n_any, b->fig_cnt[mc][BISHOP] + n_any};  // orthogonal, diagonal
    const int lines = n_any + b->fig_cnt[mc][ROOK] + b->fig_cnt[mc][BISHOP];
    // Whether a pin along a line of that kind keeps the figure from moving.
    auto held_by = [](int fig, bool diagonal, bool rank) {
        return fig == KNIGHT || (fig == PAWN && (diagonal || rank)) || (fig == BISHOP && !diagonal) ||
               (fig == ROOK && diagonal);
    };

    // The men that keep a move unless something happens to them: a pawn
    // with the square ahead empty, a piece with a square next to it on its
    // lines not held by its own men. One such square is filled by the
    // target's move (the other side's man on it would be taken), a pawn's by
    // any move; a piece with two such squares (hard) must be taken, pinned,
    // or make the target's move itself. Each move of the other side serves
    // one man.
    uint8_t need[64] = {};  // soft men whose one square it is
    uint64_t ahead = 0;     // the squares of such pawns
    uint64_t hard_at = 0, soft_at = 0, untaken = 0, slow = 0;  // slow: taken in two moves only
    // Where a move of the other side also serves: a man of the target's to
    // take, a square ahead of a pawn to block.
    uint64_t serve = own & ~bit(K);
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq >= 0 && b->b_f[sq].f_f == PAWN) serve |= bit(b->b_f[sq].pos64 + fwd) & ~occ;
    }
    int soft = 0, most = 0;
    int hard[16], nh = 0;
    int soft_sq[16], soft_fig[16], soft_to[16], ns = 0;
    uint64_t moved_to = 0;  // where the men without a free square may go all the same
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        uint64_t to;
        if (fig == PAWN) to = bit(p + fwd) & ~occ;
        else to = cage(fig, p) & ~own;
        if (!to) {
            // A pawn takes, or with the other side first steps where that
            // side's man left; a piece takes a man of that side that took
            // its neighbour.
            if (fig == PAWN) moved_to |= pawn_att[target][p] | (ys == 2 ? bit(p + fwd) : 0);
            else if (ys == 2) moved_to |= cage(fig, p);
            continue;
        }
        if (to & (to - 1)) {
            hard[nh++] = i;
            hard_at |= bit(p);
            const int c = ys == 1 ? (takeable(b, mc, p, occ, 1) ? 1 : 3) : take_cost(b, mc, p, occ, serve);
            if (c > ys) untaken |= bit(p);
            else if (c == 2) slow |= bit(p);
            continue;
        }
        ++soft;
        soft_at |= bit(p);
        const int q = __builtin_ctzll(to);
        if (fig == PAWN) ahead |= to;
        if (++need[q] > most) most = need[q];
        soft_sq[ns] = p;
        soft_fig[ns] = fig;
        soft_to[ns++] = q;
    }
    if (nh > ys + 1 + lines) return false;

    // The most men the target's move by a man that is not hard serves: one
    // without a free square serves those whose square it fills. A soft man
    // that moves serves itself only where it then stands without a move: a
    // pawn that steps has its next square ahead, a knight has its one
    // square, a line piece may go farther on. (Two half-moves before, the
    // other side moves first and may bring a man to be taken or clear a
    // pawn's second square.)
    int self = 0;
    for (uint64_t x = moved_to; x; x &= x - 1)
        if (need[__builtin_ctzll(x)] > self) self = need[__builtin_ctzll(x)];
    {
        uint64_t prey = occ & ~own;
        if (b->b_ep >= 0 && b->b_f[b->b_ep].f_c == mc) prey |= bit(b->b_f[b->b_ep].pos64 - fwd);
        if (ys == 2) prey = ~uint64_t{0};
        auto stuck = [&](int t) { return (last & bit(t)) || (occ & bit(t + fwd)) ? 1 : 0; };
        for (int j = 0; j < ns; ++j) {
            const int p = soft_sq[j], q = soft_to[j];
            int v;
            if (soft_fig[j] == PAWN) {
                v = need[q] - 1 + stuck(q);
                const int d2 = q + fwd;
                if (rank_of(p) == (target == WHITE ? 1 : 6) && (ys == 2 || !(occ & bit(d2))) && need[d2] + stuck(d2) > v)
                    v = need[d2] + stuck(d2);
                for (uint64_t x = pawn_att[target][p] & prey; x; x &= x - 1) {
                    const int d = __builtin_ctzll(x);
                    if (need[d] + stuck(d) > v) v = need[d] + stuck(d);
                }
            } else {
                v = soft_fig[j] == KNIGHT ? need[q] : 1 + most;
            }
            if (v > self) self = v;
        }
    }
    // The other side's castling puts its king and rook in front of two
    // pawns where a move serves one: one man more, once.
    int extra = 0;
    if (can_castle(b, mc)) {
        const int home = mc == WHITE ? 0 : 56;
        if (((b->castle[mc] & 1) && (ahead & bit(home + 6)) && (ahead & bit(home + 5))) ||
            ((b->castle[mc] & 2) && (ahead & bit(home + 2)) && (ahead & bit(home + 3))))
            extra = 1;
    }
    // Soft men the other side's `moves` serve.
    auto served = [&](int moves) { return moves > 0 ? moves + extra : 0; };

    // The pins with the king's last square on k: on each line from k one
    // man, one of the first ys + 1 of the target's men on it (the nearer may
    // move, or be taken by the other side's first move), each by a line
    // piece of its own, at no cost in moves: the pinning piece's move may
    // also serve (it may take the man that moved, among others), so a pin
    // is never charged a move of its own. Where its piece ends, beyond the
    // man, is among the squares the flights are judged from.
    // The squares beyond q on the line from k through it.
    auto beyond = [](int k, int q) {
        const int dr = (rank_of(q) > rank_of(k)) - (rank_of(q) < rank_of(k));
        const int df = (file_of(q) > file_of(k)) - (file_of(q) < file_of(k));
        uint64_t ray = 0;
        for (int r = rank_of(q) + dr, f = file_of(q) + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df)
            ray |= bit(r * 8 + f);
        return ray;
    };
    struct Pins {
        int most;                  // pins at most
        int free_most;             // of them costing no move
        int hard_free, soft_free;  // lines with a hard or a soft man held at no cost
        uint64_t men;              // the men they may hold
        uint64_t ends;             // where a pinning piece may come to
    };
    // men: the target's men on the board then; went: squares where its man
    // that moves may stand then (any figure, held by any pin); prey: squares
    // where a move may also take or block what the count holds in need.
    auto pins_at = [&](int k, uint64_t men, uint64_t went, uint64_t prey) {
        Pins r{0, 0, 0, 0, 0, 0};
        if (lines == 0) return r;
        int per_kind[2] = {0, 0}, free_kind[2] = {0, 0};
        men &= ~bit(K) & ~bit(k);
        went &= ~bit(K) & ~bit(k) & ~men;
        prey |= men | went | ahead;
        for (const auto& d : hb::detail::king_d) {
            const bool diagonal = d[0] != 0 && d[1] != 0;
            if (n_line[diagonal] == 0) continue;
            int seen = 0;
            bool any = false, h = false, sf = false;
            for (int rr = rank_of(k) + d[0], ff = file_of(k) + d[1]; rr >= 0 && rr < 8 && ff >= 0 && ff < 8 && seen <= ys;
                 rr += d[0], ff += d[1]) {
                const int q = rr * 8 + ff;
                if (!((men | went) & bit(q))) continue;
                if (men & bit(q)) {
                    ++seen;
                    if (!held_by(b->b_f[sq_of_pos64[q]].f_f, diagonal, d[0] == 0)) continue;
                }
                const uint64_t ray = beyond(k, q);
                if (!ray) continue;
                any = true;
                r.men |= bit(q);
                r.ends |= ray;
                if (hard_at & bit(q)) h = true;
                if ((soft_at | went) & bit(q)) sf = true;
            }
            per_kind[diagonal] += any;
            free_kind[diagonal] += h || sf;
            r.hard_free += h;
            r.soft_free += sf;
        }
        r.most = (per_kind[0] < n_line[0] ? per_kind[0] : n_line[0]) + (per_kind[1] < n_line[1] ? per_kind[1] : n_line[1]);
        if (r.most > lines) r.most = lines;
        r.free_most = (free_kind[0] < n_line[0] ? free_kind[0] : n_line[0]) +
                      (free_kind[1] < n_line[1] ? free_kind[1] : n_line[1]);
        if (r.free_most > lines) r.free_most = lines;
        return r;
    };

    // Where the other side needs every one of its moves for the men (no pin
    // possible, no castling serving two), each of its moves takes a man or
    // blocks a pawn that the count holds in need (a man it holds served
    // needing a move too would be one move too many): the men that moved
    // stand on squares of the target's men, in front of its pawns, or where
    // a pawn of the target's move went or in front of that (d). So the
    // flights of the king's last square k (its own men on `filled`, `skip`
    // of them to be filled yet) must be attacked from there or by men that
    // stay (on lines that may be cleared).
    uint64_t stay_cov = 0;
    bool stay_known = false;
    auto flights_held = [&](uint64_t d, int k, uint64_t filled, int skip) {
        if (!stay_known) {
            stay_known = true;
            const uint64_t o = occ & ~bit(K);
            for (int i = mc * 16; i < mc * 16 + 16; ++i) {
                const int sq = b->piece[i];
                if (sq < 0) continue;
                const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
                uint64_t a = attacks(fig, mc, p);
                if (fig >= BISHOP && fig <= QUEEN)
                    for (uint64_t x = a & ball[K][2]; x; x &= x - 1) {
                        const int q = __builtin_ctzll(x);
                        if (!at_most(between[p][q] & o, ys + 1)) a &= ~bit(q);
                    }
                stay_cov |= a;
            }
        }
        uint64_t cov = stay_cov;
        unsigned figs = 0;
        for (int f = PAWN; f <= KING; ++f)
            if (b->fig_cnt[mc][f]) figs |= 1u << f;
        if (promoting) figs |= 1u << QUEEN | 1u << KNIGHT;
        for (uint64_t x = d; x; x &= x - 1) {
            const int q = __builtin_ctzll(x);
            for (int f = PAWN; f <= KING; ++f)
                if (figs >> f & 1) cov |= attacks(f, mc, q);
        }
        const uint64_t open = king_att[k] & ~filled & ~cov;
        return skip > 0 ? !(open & (open - 1)) : open == 0;
    };
    const uint64_t landing = (own & ~bit(K)) | ahead;
    uint64_t pawn_went = 0;
    for (int j = 0; j < ns; ++j) {
        if (soft_fig[j] != PAWN) continue;
        const int p = soft_sq[j];
        uint64_t t = bit(p + fwd) | pawn_att[target][p];
        if (rank_of(p) == (target == WHITE ? 1 : 6)) t |= bit(p + 2 * fwd);
        pawn_went |= t | (target == WHITE ? t << 8 : t >> 8);
    }

    // Whether the other side's moves do the rest when the target's move
    // serves `by` soft men and leaves the hard men of `left` (pins as pn) to
    // be taken or pinned, with `more` moves spent already; then the flights
    // (not where the piece that moved is pinned).
    auto rest_done = [&](const Pins& pn, uint64_t left, int by, int more, uint64_t d, int k, uint64_t filled, int skip) {
        const int nl = hb::popcount(left);
        const uint64_t must_pin = left & untaken;
        if ((must_pin & ~pn.men) || hb::popcount(must_pin) > pn.most) return false;
        int hard_pins = pn.hard_free < pn.free_most ? pn.hard_free : pn.free_most;
        if (hard_pins > nl) hard_pins = nl;
        int soft_pins = pn.free_most - hard_pins;
        if (soft_pins > pn.soft_free) soft_pins = pn.soft_free;
        // The pins are thought to hold the men taken in two moves first.
        const int slow_left = hb::popcount(left & slow) - hard_pins;
        const int takes = nl - hard_pins + (slow_left > 0 ? slow_left : 0) + more;
        const int want = soft - soft_pins - by;
        if (takes > ys || want > served(ys - takes)) return false;
        if (extra || ys - takes > (want > 0 ? want : 0)) return true;
        return flights_held(d | pn.ends, k, filled, skip);
    };

    // Whether the rest may be done at all, every line piece pinning a man
    // for nothing (before the pins are looked at).
    auto could = [&](int left, int by, uint64_t must_pin) {
        if (!at_most(must_pin, lines)) return false;
        const int takes = left - lines > 0 ? left - lines : 0;
        return takes <= ys && soft - lines - by <= served(ys - takes);
    };

    // The king steps to k: the men stay.
    for (uint64_t x = king_att[K] & ~own; x; x &= x - 1) {
        const int k = __builtin_ctzll(x);
        if (could(nh, need[k], untaken) &&
            rest_done(pins_at(k, own, 0, 0), hard_at, need[k], 0, landing, k, own & ~bit(K), 0))
            return true;
    }
    uint64_t went = moved_to | pawn_went;  // where a man that is not hard may go
    for (int j = 0; j < ns; ++j)
        if (soft_fig[j] != PAWN) went |= soft_fig[j] == KNIGHT ? bit(soft_to[j]) : attacks(soft_fig[j], target, soft_sq[j]);
    // The man that moves may be pinned where it goes.
    const Pins home = pins_at(K, own, went, went);
    // A man that is not hard moves.
    if (could(nh, self, untaken) && rest_done(home, hard_at, self, 0, landing | pawn_went, K, own, 1)) return true;

    // A hard piece moves: where it goes it stands without a move, is pinned
    // or is taken afterwards.
    for (int h = 0; h < nh; ++h) {
        const int sq = b->piece[hard[h]];
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        if (!could(nh - 1, most, untaken & ~bit(p))) continue;
        const uint64_t own2 = own & ~bit(p);
        // With the other side moving first, a man of its own may leave the
        // piece's line, or take the piece's neighbour and be taken there.
        uint64_t dest = attacks(fig, target, p) & (ys == 2 ? ~uint64_t{0} : ~own);
        if (fig >= BISHOP && fig <= QUEEN)
            for (uint64_t x = dest; x; x &= x - 1) {
                const int q = __builtin_ctzll(x);
                const uint64_t mid = between[p][q] & occ;
                if (mid && (ys < 2 || (mid & (mid - 1)) || (mid & own))) dest &= ~bit(q);
            }
        for (; dest; dest &= dest - 1) {
            const int s1 = __builtin_ctzll(dest);
            int more = 0;
            bool stands = true;
            if (cage(fig, s1) & ~(own2 | bit(s1))) {
                // Pinned there: on a line from the king with a square beyond
                // and none of its men between, of a kind that holds it.
                const bool diagonal = rank_of(s1) != rank_of(K) && file_of(s1) != file_of(K);
                const bool aligned =
                    ((pin_sq[s1][0] | pin_sq[s1][1] | pin_sq[s1][2]) & bit(K)) && !(between[K][s1] & own2);
                if (aligned && n_line[diagonal] > 0 && held_by(fig, diagonal, rank_of(s1) == rank_of(K))) {
                    // That pin takes a line piece of the others'.
                    Pins rest = home;
                    if (rest.most > lines - 1) rest.most = lines - 1;
                    if (rest.free_most > lines - 1) rest.free_most = lines - 1;
                    const uint64_t ray = beyond(K, s1);
                    rest.ends |= ray;
                    if (rest_done(rest, hard_at & ~bit(p), need[s1], 0, landing | bit(s1), K, own2 | bit(s1), 0))
                        return true;
                }
                const uint64_t o = (occ & ~bit(p)) | bit(s1);
                more = ys == 1 ? (takeable(b, mc, s1, o, 1) ? 1 : 3) : take_cost(b, mc, s1, o, serve);
                if (more > ys) continue;
                stands = false;
            }
            const Pins pn = (diag_att[K] | orth_att[K]) & bit(s1) ? pins_at(K, own2, bit(s1), bit(s1)) : home;
            if (rest_done(pn, hard_at & ~bit(p), need[s1], more, landing | bit(s1), K, own2 | (stands ? bit(s1) : 0), 0))
                return true;
        }
    }
    return false;
}

} // namespace

bool help_stale2_possible(const Board* b, int target) { return stale_short(b, target, 1); }
bool help_stale3_possible(const Board* b, int target) { return stale_short(b, target, 2); }
