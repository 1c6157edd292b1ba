#include "search/helpserve.h"

#include <cstring>

#include "search/helpbounds.h"

using namespace hb;

namespace {

constexpr uint64_t ALL = ~uint64_t{0};
// The light squares (b1, a2, ...).
constexpr uint64_t LIGHT = 0x55AA55AA55AA55AAull;
static_assert((LIGHT & 1) == 0 && (LIGHT >> 1 & 1) == 1 && (LIGHT >> 8 & 1) == 1);
// Beyond this many moves every man goes wherever it ever can (a pawn
// promotes in six at most and is anywhere two moves later).
constexpr int FAR = 8;

constexpr int cap7(int n) { return n < 7 ? n : 7; }

// Squares a pawn of colour c on p may stand on after at least one and at
// most n moves on an empty board, taking on every step and promoting;
// `promoted`: only those where it stands promoted.
uint64_t pawn_landing(int c, int p, int n, bool promoted) {
    return (promoted ? 0 : pawn_ball[c][p][cap7(n)] & ~bit(p)) | promoted_reach(c, p, n);
}

// The squares beyond q on the line from k through it.
uint64_t beyond(int k, int q) {
    const int dr = (rank_of(q) > rank_of(k)) - (rank_of(q) < rank_of(k));
    const int df = (file_of(q) > file_of(k)) - (file_of(q) < file_of(k));
    uint64_t ray = 0;
    for (int r = rank_of(q) + dr, f = file_of(q) + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df)
        ray |= bit(r * 8 + f);
    return ray;
}

// Whether the men of set hold s pairs joined by adjacency, no man in two.
bool pairs(const uint16_t* adj, uint32_t set, int s) {
    if (s <= 0) return true;
    if (popcount(set) < 2 * s) return false;
    const int v = __builtin_ctz(set);
    set &= set - 1;
    for (uint32_t x = adj[v] & set; x; x &= x - 1)
        if (pairs(adj, set & ~(1u << __builtin_ctz(x)), s - 1)) return true;
    return pairs(adj, set, s);
}

// A man of the target with a move to the empty square `to` now.
struct Mobile {
    int sq;
    int fig;
    int to;
    uint64_t reach;  // squares its first move may go to, on an empty board
    uint64_t pins;   // last squares of the king from which a pin holds it where it stands
};

// Where a piece of the other side may go in one move from any square of s,
// on an empty board (a superset: sliders fill whole lines).
uint64_t step_set(int fig, uint64_t s) {
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    constexpr uint64_t FILE_AB = FILE_A | FILE_A << 1, FILE_GH = FILE_H | FILE_H >> 1;
    switch (fig) {
    case KNIGHT: {
        const uint64_t l1 = (s >> 1) & ~FILE_H, l2 = (s >> 2) & ~FILE_GH;
        const uint64_t r1 = (s << 1) & ~FILE_A, r2 = (s << 2) & ~FILE_AB;
        const uint64_t h1 = l1 | r1, h2 = l2 | r2;
        return h1 << 16 | h1 >> 16 | h2 << 8 | h2 >> 8;
    }
    case KING: {
        const uint64_t h = s | (s >> 1 & ~FILE_H) | (s << 1 & ~FILE_A);
        return h | h << 8 | h >> 8;
    }
    case BISHOP:
    case ROOK:
    case QUEEN: {
        uint64_t r = 0;
        if (fig != BISHOP) {
            uint64_t f = s | s >> 32;
            f |= f >> 16;
            f |= f >> 8;
            r |= (f & 0xFF) * FILE_A;
            for (int k = 0; k < 8; ++k)
                if (s >> (8 * k) & 0xFF) r |= 0xFFull << (8 * k);
        }
        if (fig != ROOK) {
            if (popcount(s) > 4) {
                r |= (s & LIGHT ? LIGHT : 0) | (s & ~LIGHT ? ~LIGHT : 0);
            } else {
                for (uint64_t x = s; x; x &= x - 1) r |= diag_att[__builtin_ctzll(x)];
            }
        }
        return r;
    }
    }
    return ALL;
}

// A man of the other side: where it may stand after j of its moves having
// landed at least v times on a useful square (a piece), or the squares it
// may land on within j moves (a pawn), and the lines it may pin along (as
// it is, or promoted in time).
struct Lander {
    int fig;
    uint64_t at[FAR + 1][FAR + 1];  // pieces: [j][v]
    uint64_t layer[FAR + 1];        // pawns
    uint64_t pinning[FAR + 1];      // pawns: where it stands promoted
    int first;                      // pawns: its first landing on a useful square
    bool orth, diag;
};

} // namespace

bool help_stale_serve_ok(const Board* b, int target, int w, int t, uint64_t kings) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    const bool t_castles = t >= 1 && may_castle(b, target);
    const bool o_castles = w >= 1 && may_castle(b, mc);
    // A pawn of the target that has just made its double step may be taken
    // en passant by a move that lands behind it: it is left out.
    const int ep = b->b_ep >= 0 && b->b_f[b->b_ep].f_c == target ? b->b_f[b->b_ep].pos64 : -1;

    // Squares a pawn of the target may take on en passant, empty as they
    // are: behind a pawn of the other side that has just made its double
    // step, or that one still on its first rank may step over.
    uint64_t passed = 0;
    for (int i = mc * 16 + 1; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0 || b->b_f[sq].f_f != PAWN) continue;
        const int p = b->b_f[sq].pos64;
        if (rank_of(p) == (mc == WHITE ? 1 : 6)) passed |= bit(mc == WHITE ? p + 8 : p - 8);
        if (sq == b->b_ep) passed |= bit(mc == WHITE ? p - 8 : p + 8);
    }

    // The target's men with a move to an empty square, pawns first: a
    // pawn's square is the one ahead.
    Mobile men[16];
    int n = 0;
    uint64_t to_sq = 0, at_sq = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
            const int sq = b->piece[i];
            if (sq < 0) continue;
            const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
            if ((fig == PAWN) != (pass == 0) || p == ep) continue;
            Mobile m{p, fig, -1, 0, 0};
            uint64_t to;
            if (fig == PAWN) {
                const int fwd = target == WHITE ? p + 8 : p - 8;
                to = bit(fwd) & ~occ;
                // Taking on an empty square needs a man of the other side
                // there first, whose landing serves that square's man; en
                // passant it needs none.
                m.reach = bit(fwd) | (pawn_att[target][p] & passed);
                if (rank_of(p) == (target == WHITE ? 1 : 6)) m.reach |= bit(target == WHITE ? p + 16 : p - 16);
                // Pinned along its file it may still step.
                m.pins = pin_sq[p][0] | pin_sq[p][2];
            } else {
                m.reach = attacks(fig, target, p);
                to = cage(fig, p) & ~occ & ~to_sq;
                // A piece pinned along a line it moves on may take the
                // pinning piece: only the other lines hold it.
                m.pins = fig == KNIGHT   ? pin_sq[p][0] | pin_sq[p][1] | pin_sq[p][2]
                         : fig == BISHOP ? pin_sq[p][0] | pin_sq[p][1]
                         : fig == ROOK   ? pin_sq[p][2]
                                         : 0;
            }
            if (!to) continue;
            // A piece takes the square fewest first moves of the men so far
            // reach, so that few pairs are joined below; the squares are
            // distinct, as one man there must not fill two.
            int best = 99;
            for (uint64_t x = to; x; x &= x - 1) {
                const int q = __builtin_ctzll(x);
                int score = 0;
                for (int j = 0; j < n; ++j) score += (men[j].reach >> q) & 1;
                if (score < best) {
                    best = score;
                    m.to = q;
                }
            }
            to_sq |= bit(m.to);
            at_sq |= bit(p);
            men[n++] = m;
        }
    if (n == 0) return true;

    // The other side's men and where they land; its line pieces, as they
    // are or promoted in time, each pin one man at most. A landing is
    // useful where it takes a man or fills a square counted here.
    const uint64_t useful = at_sq | to_sq;
    Lander ld[16];
    int nl = 0;
    int n_orth = 0, n_diag = 0;
    const int horizon = w < FAR ? w : FAR;
    uint64_t o_any = 0;  // where its men may stand in time
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        Lander& l = ld[nl++];
        l.fig = fig;
        l.orth = fig == ROOK || fig == QUEEN;
        l.diag = fig == BISHOP || fig == QUEEN;
        if (fig == PAWN) {
            l.layer[0] = l.pinning[0] = 0;
            l.first = INF;
            for (int d = 1; d <= horizon; ++d) {
                l.layer[d] = pawn_landing(mc, p, d, false);
                l.pinning[d] = pawn_landing(mc, p, d, true);
                if (l.first == INF && (l.layer[d] & useful)) l.first = d;
            }
            o_any |= l.layer[horizon];
            const int last = mc == WHITE ? 56 : 0;
            for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f)
                if (f >= 0 && f < 8 && pawn_prom_dist(mc, p, last + f) <= w) l.orth = l.diag = true;
        } else {
            // Castling takes the king two squares in its first move.
            const bool castles = fig == KING && o_castles;
            for (int j = 0; j <= horizon; ++j)
                for (int v = 0; v <= horizon; ++v) l.at[j][v] = 0;
            l.at[0][0] = bit(p);
            for (int j = 0; j < horizon; ++j) {
                for (int v = j; v >= 0; --v) {
                    const uint64_t from = l.at[j][v];
                    const uint64_t to = j == 0 && castles ? ball[p][2] : step_set(fig, from);
                    l.at[j + 1][v] |= to;
                    l.at[j + 1][v + 1] |= to & useful;
                }
                // At least v: the sets shrink with v.
                for (int v = j; v >= 0; --v) l.at[j + 1][v] |= l.at[j + 1][v + 1];
            }
            o_any |= l.at[horizon][0];
        }
        n_orth += l.orth;
        n_diag += l.diag;
    }

    // A move of the target serves two men at most, and two only when it is
    // the first move of one and lands on the square of the other: the most
    // pairs so joined. The one that moved stays there without a move, so
    // each square next to it is filled: by a man there now (not on the
    // square it left), or by a man that comes. Where one of them can come
    // from none of the men that may serve anyway (the other side's in time,
    // the king, the first move of a man counted here, a man filling
    // another's square), a move of the target's that serves no man fills
    // it: such pairs cost one move. (Pinned there, the man needs no walls.)
    // Castling moves a rook as well as the king.
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    const uint64_t king_to = t_castles ? ALL : ball[K][cap7(t)];
    auto walled = [&](const Mobile& m, int q) {
        uint64_t come = (occ & ~bit(m.sq)) | to_sq | king_to | o_any;
        for (int j = 0; j < n; ++j)
            if (men[j].sq != m.sq) come |= men[j].reach;
        const bool last = rank_of(q) == (target == WHITE ? 7 : 0);
        if (m.fig == PAWN && !last) {
            if (come >> (target == WHITE ? q + 8 : q - 8) & 1) return true;
        } else {
            for (int g = KNIGHT; g <= QUEEN; ++g) {
                if (m.fig != PAWN && g != m.fig) continue;
                if (!(cage(g, q) & ~come)) return true;
            }
        }
        const bool by_orth = n_orth > 0 && m.fig != ROOK && m.fig != QUEEN;
        const bool by_diag = n_diag > 0 && m.fig != BISHOP && m.fig != QUEEN;
        const uint64_t from = (by_orth ? pin_sq[q][0] | (m.fig == PAWN && !last ? 0 : pin_sq[q][1]) : 0) |
                              (by_diag ? pin_sq[q][2] : 0);
        return (from & king_to) != 0 || (m.fig == PAWN && last && (n_orth | n_diag));
    };
    uint16_t adj[16] = {}, adj_ok[16] = {};
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const bool ij = men[i].reach >> men[j].to & 1, ji = men[j].reach >> men[i].to & 1;
            if (!ij && !ji) continue;
            adj[i] |= static_cast<uint16_t>(1u << j);
            adj[j] |= static_cast<uint16_t>(1u << i);
            if ((ij && walled(men[i], men[j].to)) || (ji && walled(men[j], men[i].to))) {
                adj_ok[i] |= static_cast<uint16_t>(1u << j);
                adj_ok[j] |= static_cast<uint16_t>(1u << i);
            }
        }
    int most = 0, most_ok = 0;
    while (pairs(adj, (1u << n) - 1, most + 1)) ++most;
    while (most_ok < most && pairs(adj_ok, (1u << n) - 1, most_ok + 1)) ++most_ok;
    // What own moves of the target serve (the king's walk aside).
    auto by_own = [](int own, int m) { return own <= 0 ? 0 : own + (m < own ? m : own); };
    auto own_serves = [&](int own) {
        int v = by_own(own, most_ok);
        if (most > most_ok && by_own(own - 1, most) > v) v = by_own(own - 1, most);
        return v;
    };
    const int t_bonus = t_castles ? 2 : 0;
    // Every last square of the king in time.
    int dest[2] = {-1, -1};
    if (t_castles) {
        const int home = target == WHITE ? 0 : 56;
        if (b->castle[target] & 1) dest[0] = home + 6;
        if (b->castle[target] & 2) dest[1] = home + 2;
    }
    uint64_t squares = ball[K][cap7(t)];
    for (int d : dest)
        if (d >= 0) squares |= ball[d][cap7(t - 1)];
    for (squares &= kings; squares; squares &= squares - 1) {
        const int k = __builtin_ctzll(squares);
        int kd = cheb(K, k);
        for (int d : dest)
            if (d >= 0 && 1 + cheb(d, k) < kd) kd = 1 + cheb(d, k);
        if (kd > t) continue;
        const int need = n - ((to_sq >> k) & 1);

        // The pins from k: on each line one man at most, held by the
        // nearest man's line beyond it, where a line piece ends the play.
        int near[9];
        for (int& v : near) v = -1;
        for (int i = 0; i < n; ++i) {
            if (!(men[i].pins >> k & 1)) continue;
            const int q = men[i].sq;
            const int dr = (rank_of(q) > rank_of(k)) - (rank_of(q) < rank_of(k));
            const int df = (file_of(q) > file_of(k)) - (file_of(q) < file_of(k));
            const int r = (dr + 1) * 3 + df + 1;
            if (near[r] < 0 || cheb(k, q) < cheb(k, men[near[r]].sq)) near[r] = i;
        }
        uint64_t ray_orth = 0, ray_diag = 0;
        for (int r = 0; r < 9; ++r) {
            if (near[r] < 0) continue;
            const bool diagonal = r % 2 == 0;  // the corners of the 3x3 grid of directions
            (diagonal ? ray_diag : ray_orth) |= beyond(k, men[near[r]].sq);
        }

        // The most men the other side's moves serve: each man of it, in j
        // of its moves, its useful landings and one pin where it ends; the
        // moves shared out among the men as serves best.
        int best[FAR + 1] = {};
        for (int i = 0; i < nl; ++i) {
            const Lander& l = ld[i];
            const uint64_t ray = (l.orth ? ray_orth : 0) | (l.diag ? ray_diag : 0);
            int u[FAR + 1];
            for (int j = 0; j <= horizon; ++j) {
                int v = 0;
                if (l.fig == PAWN) {
                    v = j >= l.first ? j - l.first + 1 : 0;
                    if (l.pinning[j] & ray) ++v;
                } else {
                    for (int x = j; x >= 0; --x)
                        if (l.at[j][x]) {
                            v = x + ((l.at[j][x] & ray) != 0);
                            break;
                        }
                }
                u[j] = j > 0 && u[j - 1] > v ? u[j - 1] : v;
            }
            int next[FAR + 1];
            for (int c = 0; c <= horizon; ++c) {
                next[c] = best[c] + u[0];
                for (int j = 1; j <= c; ++j)
                    if (best[c - j] + u[j] > next[c]) next[c] = best[c - j] + u[j];
            }
            for (int c = 0; c <= horizon; ++c) best[c] = next[c];
        }
        // Castling moves a rook as well (its landing may fill a square and
        // pin from there); moves beyond the horizon serve one each.
        const int o_serves = best[horizon] + (o_castles ? 2 : 0) + (w - horizon);
        if (need <= o_serves + own_serves(t - kd) + t_bonus) return true;
    }
    return false;
}
