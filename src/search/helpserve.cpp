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

// Squares a man of colour c and figure fig on p may stand on after at
// least one and at most n moves on an empty board (its own square among
// them from two moves on), a pawn taking on every step and promoting;
// `castles`: a king that may still castle goes two squares in one move;
// `promoted`: of a pawn only the squares where it stands promoted.
uint64_t landing(int fig, int c, int p, int n, bool castles, bool promoted = false) {
    switch (fig) {
    case PAWN: {
        uint64_t r = promoted ? 0 : pawn_ball[c][p][cap7(n)] & ~bit(p);
        const int last = c == WHITE ? 56 : 0;
        for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f) {
            if (f < 0 || f > 7) continue;
            const int q = last + f, d = pawn_prom_dist(c, p, q);
            if (d > n) continue;
            r |= n - d >= 2 ? ALL : n - d == 1 ? bit(q) | attacks(QUEEN, c, q) | knight_att[q] : bit(q);
        }
        return r;
    }
    case KNIGHT: return knight_ball[p][cap7(n)] & (n == 1 ? ~bit(p) : ALL);
    case KING: return ball[p][cap7(castles ? n + 1 : n)] & (n == 1 && !castles ? ~bit(p) : ALL);
    case BISHOP:
        if (n == 1) return diag_att[p];
        return (bit(p) & LIGHT) ? LIGHT : ~LIGHT;
    case ROOK: return n == 1 ? orth_att[p] : ALL;
    case QUEEN: return n == 1 ? orth_att[p] | diag_att[p] : ALL;
    }
    return 0;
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

// A man of the other side: the squares it may land on within d moves, and
// the lines it may pin along (as it is, or promoted in time).
struct Lander {
    uint64_t layer[FAR + 1];
    uint64_t pinning[FAR + 1];  // where it may stand as a line piece (a pawn promoted)
    bool orth, diag;
};

} // namespace

bool help_stale_serve_ok(const Board* b, int target, int w, int t) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    const bool t_castles = t >= 1 && b->castle[target] && b->piece[king_idx(target)] == king_home[target];
    const bool o_castles = w >= 1 && b->castle[mc] && b->piece[king_idx(mc)] == king_home[mc];
    // A pawn of the target that has just made its double step may be taken
    // en passant by a move that lands behind it: it is left out.
    const int ep = b->b_ep >= 0 && b->b_f[b->b_ep].f_c == target ? b->b_f[b->b_ep].pos64 : -1;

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
                m.reach = bit(fwd);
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
    // are or promoted in time, each pin one man at most.
    Lander ld[16];
    int nl = 0;
    int n_orth = 0, n_diag = 0, n_all = 0;
    uint64_t on_orth = 0, on_diag = 0;  // where its line pieces stand
    const int horizon = w < FAR ? w : FAR;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        Lander& l = ld[nl++];
        l.layer[0] = l.pinning[0] = 0;
        for (int d = 1; d <= horizon; ++d) {
            l.layer[d] = landing(fig, mc, p, d, fig == KING && o_castles);
            l.pinning[d] = fig == PAWN ? landing(fig, mc, p, d, false, true) : l.layer[d];
        }
        l.orth = fig == ROOK || fig == QUEEN;
        l.diag = fig == BISHOP || fig == QUEEN;
        if (fig == PAWN) {
            const int last = mc == WHITE ? 56 : 0;
            for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f)
                if (f >= 0 && f < 8 && pawn_prom_dist(mc, p, last + f) <= w) l.orth = l.diag = true;
        }
        if (l.orth) {
            ++n_orth;
            if (fig != PAWN) on_orth |= bit(p);
        }
        if (l.diag) {
            ++n_diag;
            if (fig != PAWN) on_diag |= bit(p);
        }
        if (l.orth || l.diag) ++n_all;
    }

    // A move of the target serves two men at most, and two only when it is
    // the first move of one and lands on the square of the other: the most
    // pairs so joined. The one that moved stays there without a move, so
    // each square next to it is filled: by a man there now (not on the
    // square it left), or by a man that comes. Where one of them can come
    // from none of the men that serve anyway (the king, the first move of
    // a man counted here, a man filling another's square), a move that
    // serves no man fills it: such pairs cost one move of either side.
    // (Pinned there, the man needs no walls.) Castling moves a rook as
    // well as the king.
    const int K = b->b_f[b->piece[king_idx(target)]].pos64;
    const uint64_t kings = t_castles ? ALL : ball[K][cap7(t)];
    auto walled = [&](const Mobile& m, int q) {
        uint64_t come = (occ & ~bit(m.sq)) | to_sq | kings;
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
        return (from & kings) != 0 || (m.fig == PAWN && last && (n_orth | n_diag));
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
    // What the moves serve: own moves of the target (the king's walk aside)
    // and the landings of the other side (o, the first of them on its
    // first move where first1). A pair that costs a move takes one of the
    // target's, or one of those landings: on a later move of the other
    // side's it would have been one of its approach moves.
    auto serves = [&](int own, int o, bool first1) {
        auto by_own = [](int n_own, int m) { return n_own <= 0 ? 0 : n_own + (m < n_own ? m : n_own); };
        int v = o + by_own(own, most_ok);
        if (most > most_ok) {
            if (own >= 1 && o + by_own(own - 1, most) > v) v = o + by_own(own - 1, most);
            const int o2 = first1 && o > 0 ? o - 1 : o;
            if (o2 + by_own(own, most) > v) v = o2 + by_own(own, most);
        }
        return v;
    };
    const int t_bonus = t_castles ? 2 : 0;
    // The useful squares of a landing whatever the king's last square: a
    // man to take, a square to fill. The first move of the other side that
    // lands on one comes after the walk of its nearest man there; from then
    // on each of its moves may serve one man.
    const uint64_t useful = at_sq | to_sq;
    auto first_landing = [&](const uint64_t* layer, uint64_t s) {
        for (int d = 1; d <= horizon; ++d)
            if (layer[d] & s) return d;
        return INF;
    };
    int d_useful = INF;
    for (int i = 0; i < nl; ++i) {
        const int d = first_landing(ld[i].layer, useful);
        if (d < d_useful) d_useful = d;
    }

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
    for (; squares; squares &= squares - 1) {
        const int k = __builtin_ctzll(squares);
        int kd = cheb(K, k);
        for (int d : dest)
            if (d >= 0 && 1 + cheb(d, k) < kd) kd = 1 + cheb(d, k);
        if (kd > t) continue;
        int need = n - ((to_sq >> k) & 1);

        // The pins from k: on each line one man at most, held by the
        // nearest man's line beyond it. A pin is free where a line piece
        // stands on that line already (it may stay), or where its last move
        // there may also take a man or fill a square (then that landing
        // serves two); otherwise its last move there is a landing that
        // serves the pinned man alone, counted as the others are.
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
        int free_orth = 0, free_diag = 0;
        for (int r = 0; r < 9; ++r) {
            if (near[r] < 0) continue;
            const bool diagonal = r % 2 == 0;  // the corners of the 3x3 grid of directions
            if ((diagonal ? n_diag : n_orth) == 0) continue;
            const uint64_t ray = beyond(k, men[near[r]].sq);
            bool free = (ray & (diagonal ? on_diag : on_orth)) != 0;
            for (int i = 0; i < nl && !free; ++i)
                if ((diagonal ? ld[i].diag : ld[i].orth) && (ld[i].pinning[horizon] & ray & useful)) free = true;
            if (free) ++(diagonal ? free_diag : free_orth);
            else (diagonal ? ray_diag : ray_orth) |= ray;
        }
        int free = (free_orth < n_orth ? free_orth : n_orth) + (free_diag < n_diag ? free_diag : n_diag);
        if (free > n_all) free = n_all;
        need -= free;

        // The other side's landings: after the walk of its nearest man to
        // a useful square or to a line beyond a man it may pin, one a move.
        int d_first = d_useful;
        if (ray_orth | ray_diag)
            for (int i = 0; i < nl; ++i) {
                const uint64_t s = (ld[i].orth ? ray_orth : 0) | (ld[i].diag ? ray_diag : 0);
                if (!s) continue;
                const int d = first_landing(ld[i].pinning, s);
                if (d < d_first) d_first = d;
            }
        // Castling lands two men in one move.
        const int o_serves = (d_first <= w ? w - d_first + 1 : 0) + (o_castles ? 1 : 0);
        if (need <= serves(t - kd, o_serves, d_first == 1 && !o_castles) + t_bonus) return true;
    }
    return false;
}
