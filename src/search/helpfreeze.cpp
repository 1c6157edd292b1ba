#include "search/helpfreeze.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "search/helpbounds.h"

using namespace hb;

namespace {

constexpr uint64_t ALL = ~uint64_t{0};
// The light squares (b1, a2, ...).
constexpr uint64_t LIGHT = 0x55AA55AA55AA55AAull;
static_assert((LIGHT & 1) == 0 && (LIGHT >> 1 & 1) == 1 && (LIGHT >> 8 & 1) == 1);

constexpr int cap7(int n) { return n < 7 ? n : 7; }

// The squares at most r king steps from those of x.
constexpr uint64_t widen(uint64_t x, int r) {
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    for (; r > 0; --r) {
        x |= (x << 1 & ~FILE_A) | (x >> 1 & ~FILE_H);
        x |= x << 8 | x >> 8;
    }
    return x;
}
static_assert(widen(1, 1) == 0x303 && widen(0x80, 1) == 0xC0C0 && widen(1, 2) == 0x070707);

// The squares next to one of those of x (the union of their king_att).
constexpr uint64_t king_span(uint64_t x) {
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    const uint64_t side = (x << 1 & ~FILE_A) | (x >> 1 & ~FILE_H), row = side | x;
    return side | row << 8 | row >> 8;
}
// The squares pawns of colour c on those of x attack (the union of their pawn_att).
constexpr uint64_t pawn_span(int c, uint64_t x) {
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    return c == WHITE ? (x << 7 & ~FILE_H) | (x << 9 & ~FILE_A) : (x >> 9 & ~FILE_H) | (x >> 7 & ~FILE_A);
}
constexpr bool pawn_span_is_pawn_att() {
    for (int c = WHITE; c <= BLACK; ++c)
        for (int p = 0; p < 64; ++p)
            if (pawn_span(c, bit(p)) != pawn_att[c][p]) return false;
    return true;
}
static_assert(pawn_span_is_pawn_att());
static_assert(king_span(bit(0)) == king_att[0] && king_span(bit(63)) == king_att[63] &&
              king_span(bit(27) | bit(28)) == (king_att[27] | king_att[28]));


// Squares a piece of figure fig on p may stand on after at most n moves on
// an empty board.
uint64_t piece_reach(int fig, int p, int n) {
    if (n <= 0) return bit(p);
    switch (fig) {
    case KNIGHT: return knight_ball[p][cap7(n)];
    case KING: return ball[p][cap7(n)];
    case BISHOP:
        if (n == 1) return bit(p) | diag_att[p];
        return (bit(p) & LIGHT) ? LIGHT : ~LIGHT;
    default: return n == 1 ? bit(p) | attacks(fig, WHITE, p) : ALL;
    }
}

// The same of a pawn of colour c, promotions included.
uint64_t pawn_reach(int c, int p, int n) {
    if (n < 0) return 0;
    return pawn_ball[c][p][cap7(n)] | promoted_reach(c, p, n);
}

// Where a pawn of the target on p may stand: it takes only where a man of
// the other side may stand (capt), and a promoted piece goes anywhere in
// two moves.
struct PawnWay {
    uint64_t pawn[8];  // as a pawn within d moves
    uint64_t any[8];   // as a pawn or promoted within d moves
    uint64_t reach;    // either within the target's moves
    int prom[8];       // by file: the least moves to promote there, INF none
};
void pawn_way(int c, int p, int n, uint64_t capt, PawnWay* w) {
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    const uint64_t last = c == WHITE ? 0xFFull << 56 : 0xFFull, start = c == WHITE ? 0xFFull << 8 : 0xFFull << 48;
    uint64_t cur = bit(p), promoted = 0;
    for (auto& v : w->prom) v = INF;
    w->pawn[0] = w->any[0] = cur;
    for (int d = 1; d <= n || d < 8; ++d) {
        if (d <= n) {
            const uint64_t fwd = c == WHITE ? cur << 8 | (cur & start) << 16 : cur >> 8 | (cur & start) >> 16;
            const uint64_t dg = c == WHITE ? (cur & ~FILE_A) << 7 | (cur & ~FILE_H) << 9
                                           : (cur & ~FILE_A) >> 9 | (cur & ~FILE_H) >> 7;
            const uint64_t next = fwd | (dg & capt);
            uint64_t moved = promoted;
            if (popcount(promoted) > 3) moved = ALL;
            else
                for (uint64_t x = promoted; x; x &= x - 1) {
                    const int q = __builtin_ctzll(x);
                    moved |= attacks(QUEEN, c, q) | knight_att[q];
                }
            for (uint64_t x = next & last & ~promoted; x; x &= x - 1)
                if (w->prom[file_of(__builtin_ctzll(x))] == INF) w->prom[file_of(__builtin_ctzll(x))] = d;
            promoted = moved | (next & last);
            cur |= next & ~last;
        }
        if (d < 8) {
            w->pawn[d] = cur;
            w->any[d] = cur | promoted;
        }
    }
    w->reach = cur | promoted;
}


struct Men {
    int n = 0;
    int sq[16];
    int fig[16];
    uint64_t reach[16];  // squares each may stand on within the target's moves
    uint64_t layer[16][8];  // and within d moves (at most the target's)
    uint32_t by_square[64];  // the men that may stand on each square at the end, by their bit here
    uint32_t everywhere;     // those that may stand anywhere
    uint32_t fill(uint64_t x) const { return by_square[__builtin_ctzll(x)] | everywhere; }
    void gather() {
        std::memset(by_square, 0, sizeof by_square);
        everywhere = 0;
        for (int i = 0; i < n; ++i) {
            if (reach[i] == ~uint64_t{0}) {
                everywhere |= 1u << i;
                continue;
            }
            for (uint64_t x = reach[i]; x; x &= x - 1) by_square[__builtin_ctzll(x)] |= 1u << i;
        }
    }
};

// The squares of the cage of a piece of figure fig on q that men other than
// men.sq[i] must come to for it to stand without a move, those its own men
// hold now aside; -1 when they cannot all come in time (distinct squares,
// distinct men).
int cage_need(const Men& men, int i, int fig, int q, uint64_t own) {
    const uint64_t need = cage(fig, q) & ~(own & ~bit(men.sq[i]));
    uint32_t u = 0;
    for (uint64_t x = need; x; x &= x - 1) {
        const uint32_t f = men.fill(x & -x) & ~(1u << i);
        if (!f) return -1;
        u |= f;
    }
    const int n = popcount(need);
    return popcount(u) >= n ? n : -1;
}


// The answers of the king's tour by set of men taken, for one set of its
// last squares and one count of the target's moves (gen names it).
struct TourMemo {
    static constexpr uint32_t SIZE = 256;
    uint32_t gen = 1;
    uint32_t tag[SIZE] = {};
    int16_t val[SIZE];
};

// Where each man of the target may stand without a move at the end, as far
// as asked: a pawn anywhere it goes as a pawn (something may stand ahead),
// a piece, promoted or not, where the squares of its cage can all take a
// man of its own in time.
struct FreezeMemo {
    uint32_t gone;
    uint32_t gen;
    uint64_t known[16];
    uint64_t ok[16];
    // The same near squares whose men go (left_at: which men go, by man).
    uint32_t left_at[16];
    uint64_t known_left[16];
    uint64_t ok_left[16];
};
// A few of them, by the men taken before (direct-mapped); all are dropped
// where the king's last square changes.
struct FreezeCache {
    static constexpr int SLOTS = 16;
    FreezeMemo slot[SLOTS];
    uint32_t gen = 1;
    FreezeCache() {
        for (auto& m : slot) m.gen = 0;
    }
    FreezeMemo* get(uint32_t gone) {
        FreezeMemo* m = slot + ((gone ^ gone >> 4 ^ gone >> 8) & (SLOTS - 1));
        if (m->gen != gen || m->gone != gone) {
            m->gen = gen;
            m->gone = gone;
            std::memset(m->known, 0, sizeof m->known);
            std::memset(m->ok, 0, sizeof m->ok);
            std::memset(m->left_at, 0xFF, sizeof m->left_at);
        }
        return m;
    }
    void reset() { ++gen; }
};

// A rammed pawn of the target (its index among the men) and the men that
// free it where they are taken.
struct Ram {
    int man;
    uint32_t freers;
};

// One man of the target with a move now, as the bounds see it.
struct Free {
    int steps = INF;       // least own moves to a last square where it stands unpinned without a move
    uint64_t pinned_here = 0;  // the king's last squares from which it may be pinned where it stands
    uint64_t pin_by[8] = {};  // pawns: the king's last squares seeing a square it reaches in d moves, d >= 1
    int pin_moved = INF;   // pieces: least moves to stand pinned elsewhere, INF none
    bool takeable = false;
    int take_moves = INF;  // its least own moves to a square where the other side can take it in time
    int taker_moves = INF; // the other side's least moves to take it there, one at least
    int8_t taker_at[8] = {};  // the same when it walks at most d moves of its own
    uint64_t reach = 0;    // squares it may stand on in time
    uint64_t home = 0;     // the square it stands on now
    int man = 0;           // its index among the target's men
    const uint64_t* layer = nullptr;  // and within d moves
    int pin_min = INF;     // moving to stand pinned: its least moves, one at least (INF none)
    bool stay = false;     // whether it may end unmoved and unpinned: the men it needs may come
    uint64_t need_own = 0; // staying so: squares its own men must come to
    uint64_t need_any = 0; // and a square a man of either side must come to
    // Moving: the fewest squares that other men of its own side, and men of
    // either side, must come to where it ends.
    int need_own_moved = INF;
    int need_moved = INF;
    void option(int steps_to, int own_sq, int all_sq) {
        if (steps_to < steps) steps = steps_to;
        if (own_sq < need_own_moved) need_own_moved = own_sq;
        if (all_sq < need_moved) need_moved = all_sq;
    }
    bool settled(int steps_to) const { return steps_to >= steps && need_moved == 0; }
};

// The men with a move now split three ways: taken (one move of the other
// side each), moving (its least moves to a last square where it has none,
// one at least), or staying where it is, pinned or with the men it needs
// come to the squares next to it. A man that comes to such a square ends
// there, so each such square takes a man of its own: one that moves anyway,
// the king or a man without a move now at one move of theirs more each, or
// (where a man of either side will do) a man of the other side.
struct Split {
    const Free* fr;
    int nf;
    int w, t;
    const uint64_t* const* spare;  // by moves, where the king and the men without a move now may stand
    int ns;
    const uint64_t* o_reach;   // per man of the other side
    int no;
    int pinners;               // the other side's line pieces, as they are or promoted in time
    int king_paid;             // 1: the king's walk is paid already, and where it ends it may fill a cage
    // Where the other side has only its king and pawns: the king's index
    // in o_reach (-1: not known); by man and its own moves at most, whether
    // only that king can take it (a bit by moves) and where the king may
    // end after taking it.
    int king_at;
    const uint8_t* king_takes;
    const uint64_t (*after_taking)[8];
    // The same king's tour: its square (-1: no tour asked), the squares it
    // may end on (those from which it guards what the target's men leave
    // open), 1 when its side moves first, by man the target's least moves
    // to a square a pawn of the other side takes in time (INF none), and
    // the answers by set of men taken for these squares.
    int tour_from = -1;
    uint64_t goal = ~uint64_t{0};
    int first = 0;
    const int* pawn_cost = nullptr;
    TourMemo* memo = nullptr;
    // Where nothing can be pinned: the men, their squares, where each goes
    // as a pawn, and the squares where each may end without a move (null:
    // anywhere). By spare, its index among the men (0: the king).
    const Men* men = nullptr;
    uint64_t own = 0;
    const uint64_t* as_pawn = nullptr;
    FreezeCache* frozens = nullptr;
    const int* spare_man = nullptr;
    int king_sq = -1;
    int stuck = 0;  // spares that stay where they are (they come nowhere)
    // Rammed pawns among the spares that stay where they are unless one of
    // the men ram_by[spare] is taken.
    uint32_t rams = 0;
    const uint32_t* ram_by = nullptr;
    uint32_t rammed(uint32_t taken_mask) const {
        uint32_t r = 0;
        for (uint32_t x = rams; x; x &= x - 1)
            if (!(ram_by[__builtin_ctz(x)] & taken_mask)) r |= x & -x;
        return r;
    }

    // The squares of sq where man i may stand without a move at the end
    // (the men of gone, by their index, taken or kept on their squares;
    // those of left taken, or pawns that move; where the king's last square
    // is known, it fills that square of a cage and no other). A square a
    // man holds now counts as filled, unless that man is taken, is a pawn
    // that moves (it never comes back) or is the king that ends elsewhere:
    // then another man that can come there must fill it. The memory holds
    // the answers with every such square filled (they vary less); the
    // squares next to one that is not are asked again.
    uint64_t still(int i, uint64_t sq, uint32_t gone, uint32_t left) const {
        if (!frozens || i == 0) return sq;
        FreezeMemo* frozen = frozens->get(gone);
        const uint32_t others = ~gone & ~(1u << i) & (king_sq >= 0 ? ~1u : ~0u);
        const uint64_t held_now = own & ~bit(men->sq[i]);
        uint64_t lost = 0;
        if (king_sq >= 0 && king_sq != men->sq[0]) lost |= bit(men->sq[0]);
        for (uint32_t x = left; x; x &= x - 1) lost |= bit(men->sq[__builtin_ctz(x)]);
        lost &= held_now;
        auto caged_at = [&](int fig, int q, uint64_t held) {
            uint64_t need = cage(fig, q) & ~held;
            if (king_sq >= 0) need &= ~bit(king_sq);
            uint32_t u = 0;
            for (uint64_t x = need; x; x &= x - 1) {
                const uint32_t f = men->fill(x & -x) & others;
                if (!f) return false;
                u |= f;
            }
            return popcount(u) >= popcount(need);
        };
        const int fig = men->fig[i];
        auto ok_at = [&](int q, uint64_t held) {
            bool ok = fig == PAWN ? (as_pawn[i] >> q & 1) != 0 : caged_at(fig, q, held);
            for (int g = KNIGHT; g <= QUEEN && !ok && fig == PAWN; ++g) ok = caged_at(g, q, held);
            return ok;
        };
        for (uint64_t x = sq & ~frozen->known[i]; x; x &= x - 1) {
            frozen->known[i] |= x & -x;
            if (ok_at(__builtin_ctzll(x), held_now)) frozen->ok[i] |= x & -x;
        }
        uint64_t res = sq & frozen->ok[i];
        if (!lost) return res;
        // A cage square is a step or a knight's jump away. The king's
        // square is the same till the memory is dropped, so the men that go
        // tell what is lost.
        uint64_t near = 0;
        for (uint64_t x = lost; x; x &= x - 1) near |= king_att[__builtin_ctzll(x)] | knight_att[__builtin_ctzll(x)];
        const uint64_t ask = res & near;
        if (!ask) return res;
        if (frozen->left_at[i] != left) {
            frozen->left_at[i] = left;
            frozen->known_left[i] = frozen->ok_left[i] = 0;
        }
        for (uint64_t x = ask & ~frozen->known_left[i]; x; x &= x - 1) {
            frozen->known_left[i] |= x & -x;
            if (ok_at(__builtin_ctzll(x), held_now & ~lost)) frozen->ok_left[i] |= x & -x;
        }
        return res & ~(ask & ~frozen->ok_left[i]);
    }

    // What a mover is charged: its least moves to stand caged, or pinned.
    static int charge(const Free& m, bool caged) { return caged ? (m.steps > 1 ? m.steps : 1) : m.pin_min; }

    static int dist(const uint64_t* layer, uint64_t sq) {
        for (int d = 0; d < 8; ++d)
            if (layer[d] & sq) return d;
        return INF;
    }

    // The least moves that n distinct men of the target bring to the squares
    // sq beyond what the movers spend anyway: a mover's walk there beyond
    // its least moves, another man's whole walk.
    // on_m, on_s: by mover and by spare, the squares where it may stand
    // without a move (those of sq among them count).
    int landing(uint32_t movers, uint32_t caged, uint64_t sq, int n, const uint64_t* on_m,
                const uint64_t* on_s) const {
        if (n <= 0) return 0;
        int c[32];
        int k = 0;
        // Each man ends without a move where it fills a square.
        for (uint32_t x = movers; x; x &= x - 1) {
            const int i = __builtin_ctz(x);
            const uint64_t on = on_m[i] & sq;
            if (!on) continue;
            // A mover back on its own square has gone and come back.
            int d = dist(fr[i].layer, on & ~fr[i].home);
            if ((on & fr[i].home) && d > 2) d = 2;
            const int paid = charge(fr[i], caged >> i & 1);
            if (d < INF) c[k++] = d > paid ? d - paid : 0;
        }
        for (int i = 0; i < ns; ++i) {
            const uint64_t on = on_s[i] & sq;
            if (!on) continue;
            const int d = dist(spare[i], on);
            if (d < INF) c[k++] = d;
        }
        if (k < n) return INF;
        int sum = 0;
        for (int j = 0; j < n; ++j) {
            int best = j;
            for (int i = j + 1; i < k; ++i)
                if (c[i] < c[best]) best = i;
            const int v = c[best];
            c[best] = c[j];
            c[j] = v;
            sum += v;
        }
        return sum;
    }

    // held: the squares of the men that stay, filled by them.
    bool fits(int tcost, uint32_t taken_mask, uint32_t movers, uint32_t caged, uint64_t own_sq, uint64_t any_sq,
              uint64_t held) const {
        // The other side: a move a taking, and the first taking of each of
        // its men after that man's walk to it.
        if (taken_mask) {
            int lo = INF, hi = 0, n = 0;
            for (uint32_t x = taken_mask; x; x &= x - 1) {
                const int d = fr[__builtin_ctz(x)].taker_moves;
                lo = d < lo ? d : lo;
                hi = d > hi ? d : hi;
                ++n;
            }
            if (hi > w || n + lo - 1 > w) return false;
        }
        own_sq &= ~held;
        any_sq &= ~own_sq & ~held;
        const int need_own = popcount(own_sq), need_any = popcount(any_sq);
        const int nm = popcount(movers);
        int extra = 0;
        const int o_all = no < w ? no : w;
        for (uint32_t x = caged; x; x &= x - 1) {
            const Free& m = fr[__builtin_ctz(x)];
            // Where a mover ends, the men it needs are the other movers or
            // come at a move each.
            const int ready = nm - 1 + king_paid;
            if (m.need_own_moved - ready > extra) extra = m.need_own_moved - ready;
            if (m.need_moved - ready - o_all > extra) extra = m.need_moved - ready - o_all;
        }
        const uint32_t held_spares = rams ? rammed(taken_mask) : 0;
        if (extra > ns - king_paid - stuck - popcount(held_spares)) return false;
        if (need_own + need_any > 0) {
            int others = 0;
            bool king_fills = false;
            for (int i = 0; i < no && need_any; ++i)
                if (o_reach[i] & any_sq & (i == king_at ? goal : ~uint64_t{0})) {
                    ++others;
                    king_fills |= i == king_at;
                }
            // The other king stands on one of those squares at the end only
            // after the men it alone can take, each on a square it comes to
            // in time; and its last move goes there, a taking or one more.
            if (king_fills && taken_mask && king_at >= 0) {
                uint64_t ends = any_sq & o_reach[king_at], on_way = 0;
                int n = 0;
                for (uint32_t x = taken_mask; x; x &= x - 1) {
                    const int i = __builtin_ctz(x);
                    // Its walk: what the others leave it.
                    const int d = std::min(7, fr[i].take_moves + t - tcost);
                    if (king_takes[i] >> d & 1) ends &= after_taking[i][d];
                    on_way |= fr[i].layer[d];
                    ++n;
                }
                if (n + 1 > w) ends &= on_way;
                if (!ends) {
                    --others;
                    king_fills = false;
                }
            }
            if (others > w) others = w;
            if (others > need_any) others = need_any;
            // Those taken fill nothing at the end, those that stay their own
            // squares only (which count as filled already).
            uint32_t gone = 0;
            for (uint32_t x = taken_mask; x; x &= x - 1) gone |= 1u << fr[__builtin_ctz(x)].man;
            uint32_t left = gone;
            for (uint32_t x = men ? movers : 0; x; x &= x - 1)
                if (men->fig[fr[__builtin_ctz(x)].man] == PAWN) left |= 1u << fr[__builtin_ctz(x)].man;
            for (int i = 0; i < nf && held; ++i)
                if (fr[i].home & held) gone |= 1u << fr[i].man;
            const uint64_t sq = own_sq | any_sq;
            uint64_t on_m[16], on_s[16];
            for (uint32_t x = movers; x; x &= x - 1) {
                const int i = __builtin_ctz(x);
                on_m[i] = still(fr[i].man, sq & fr[i].layer[7], gone, left);
            }
            for (int i = 0; i < ns; ++i) {
                on_s[i] = spare_man ? still(spare_man[i], sq & spare[i][7], gone, left) : sq;
                if (held_spares >> i & 1) on_s[i] &= spare[i][0];
            }
            const int a = landing(movers, caged, own_sq, need_own, on_m, on_s);
            const int b = landing(movers, caged, sq, need_own + need_any - others, on_m, on_s);
            if (a > extra) extra = a;
            if (b > extra) extra = b;
        }
        if (tcost + extra > t) return false;
        if (tour_from >= 0 && taken_mask && tcost + extra + tour_need(taken_mask) > t) return false;
        // Each man taken: its walk and its taker's from where that one stands
        // now, with what the target's other men leave it.
        for (uint32_t x = taken_mask; x; x &= x - 1) {
            const Free& m = fr[__builtin_ctz(x)];
            const int d = m.take_moves + t - tcost - extra;
            if (m.taker_at[d < 7 ? d : 7] > w) return false;
        }
        return true;
    }

    // The target's moves that the men taken (taken_mask) spend beyond their
    // least moves to a square where some man of the other side may take
    // them. Each is taken by a pawn (its least moves to a square a pawn
    // takes on in time, and a move of the other side that is not the
    // king's) or by the king: the king's path runs from where it stands to
    // a square of goal in L moves (all the other side's moves but the
    // pawns' takings), one taking a move at most; a man it takes at its
    // a-th move stands on a square at most a moves from the king's start
    // and L - a from its end, and has made its moves there before (a - 1
    // of the target's moves come before that move of the king where the
    // other side moves first, a where the target does, and one more for
    // each taking of a pawn that may come before). Both are a
    // relaxation of the real play: the other moves of the target and the
    // order among the men taken only cost more.
    int tour_need(uint32_t taken_mask) const {
        if (taken_mask < TourMemo::SIZE && memo->tag[taken_mask] == memo->gen) return memo->val[taken_mask];
        int idx[16], n = 0, base = 0, pawnable = 0;
        for (uint32_t x = taken_mask; x; x &= x - 1) {
            const int i = __builtin_ctz(x);
            idx[n++] = i;
            base += fr[i].take_moves;
            if (pawn_cost[i] < INF) ++pawnable;
        }
        const int tt = cap7(t);
        int best = INF;
        // Around the squares the king may end on: near[r], those at most r
        // steps away (the men may each go to a square of their own of
        // those, which only costs less).
        const uint64_t ends = goal & ball[tour_from][cap7(w)];
        uint64_t near[10];
        near[0] = ends;
        for (int r = 1; r <= w && r < 10; ++r) near[r] = widen(near[r - 1], 1);
        for (int pw = 0; ends && pw <= n && pw <= pawnable && best > base; ++pw) {
            const int L = w - pw;
            if (!(near[L] & bit(tour_from)) || n - pw > L) continue;
            // reach[a]: squares where the king may take a man at its a-th
            // move or later.
            uint64_t reach[10];
            reach[L + 1] = 0;
            for (int a = L; a >= 1; --a) reach[a] = reach[a + 1] | (ball[tour_from][cap7(a)] & near[L - a]);
            int cost[16], gain[16], sum = 0, ng = 0;
            for (int j = 0; j < n; ++j) {
                const Free& m = fr[idx[j]];
                cost[j] = INF;
                for (int d = 0; d <= tt; ++d) {
                    // The pawns' takings may come first.
                    const int a = d + first - pw > 1 ? d + first - pw : 1;
                    if (a > L) break;
                    if (m.layer[d] & reach[a]) {
                        cost[j] = d;
                        break;
                    }
                }
                if (pawn_cost[idx[j]] < INF) gain[ng++] = cost[j] - pawn_cost[idx[j]];
                sum += cost[j];
            }
            // The pw men that a pawn takes: those it saves most.
            std::sort(gain, gain + ng, [](int x, int y) { return x > y; });
            for (int j = 0; j < pw; ++j) sum -= gain[j];
            if (sum < best) best = sum;
        }
        const int need = best >= INF ? INF : best > base ? best - base : 0;
        if (taken_mask < TourMemo::SIZE) {
            memo->tag[taken_mask] = memo->gen;
            memo->val[taken_mask] = static_cast<int16_t>(need);
        }
        return need;
    }

    bool any(int i, int tcost, uint32_t taken, int pins, uint32_t movers, uint32_t caged, uint64_t own_sq,
             uint64_t any_sq, uint64_t held) const {
        if (i == nf) return fits(tcost, taken, movers, caged, own_sq, any_sq, held);
        const Free& m = fr[i];
        const uint32_t me = 1u << i;
        if (m.pinned_here && pins < pinners &&
            any(i + 1, tcost, taken, pins + 1, movers, caged, own_sq, any_sq, held | m.home))
            return true;
        if (m.stay && any(i + 1, tcost, taken, pins, movers, caged, own_sq | m.need_own, any_sq | m.need_any, held | m.home))
            return true;
        if (m.taker_moves <= w && popcount(taken) < w && tcost + m.take_moves <= t &&
            any(i + 1, tcost + m.take_moves, taken | me, pins, movers, caged, own_sq, any_sq, held))
            return true;
        const int c = charge(m, true);
        if (tcost + c <= t && any(i + 1, tcost + c, taken, pins, movers | me, caged | me, own_sq, any_sq, held))
            return true;
        return pins < pinners && tcost + m.pin_min <= t &&
               any(i + 1, tcost + m.pin_min, taken, pins + 1, movers | me, caged, own_sq, any_sq, held);
    }
};

// The smallest cage of each figure (knight to queen) on the board.
constexpr std::array<int, QUEEN + 1> least_cages() {
    std::array<int, QUEEN + 1> z{};
    for (int g = KNIGHT; g <= QUEEN; ++g) {
        z[g] = 8;
        for (int e = 0; e < 64; ++e)
            if (popcount(cage(g, e)) < z[g]) z[g] = popcount(cage(g, e));
    }
    return z;
}
constexpr auto least_size = least_cages();
static_assert(least_size[KNIGHT] == 2 && least_size[BISHOP] == 1 && least_size[ROOK] == 2 && least_size[QUEEN] == 3);

// The fewest squares next to a piece of figure fig, over all squares, that
// its own men (on own) would have to come to: a cage that holds none of
// them is no smaller than the smallest, and one that holds some lies next
// to one of them (the steps go both ways).
int least_cage(int fig, uint64_t own) {
    int best = least_size[fig];
    uint64_t near = 0;
    for (uint64_t x = own; x; x &= x - 1) near |= cage(fig, __builtin_ctzll(x));
    for (; near && best > 0; near &= near - 1) {
        const int n = popcount(cage(fig, __builtin_ctzll(near)) & ~own);
        if (n < best) best = n;
    }
    return best;
}

} // namespace

bool help_stale_steps_ok(const Board* b, int target, int w, int t) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    // The target's castling (a rook moved by a king move) and a pawn that
    // has just made its double step: rare, let pass.
    if (b->b_ep >= 0 || may_castle(b, target)) return true;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);

    // Where the other side's men may stand within its moves (a capture and
    // a blocking man need one of them there), and the lines its pieces, as
    // they are or promoted in time, may pin along.
    uint64_t o_reach = 0, o_each[16], o_layer[8] = {};
    int no = 0;
    bool orth = false, diag = false;
    int pinners = 0;
    // Where the other side's king may end, and the squares its pawns may
    // guard at the end (known while it has no pieces and no pawn promotes
    // in time).
    uint64_t king_ends = 0, pawn_guard = 0, pawn_take = 0;
    int king_slot = -1, king_from = 0;
    bool guards_known = true;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        // Castling takes the king two squares in one move.
        const bool castles = fig == KING && b->castle[mc] && sq == king_home[mc];
        if (fig == KING) {
            king_ends = ball[p][cap7(castles ? w + 1 : w)];
            king_slot = no;
            king_from = p;
        }
        else if (fig != PAWN) guards_known = false;
        else
            for (uint64_t x = pawn_ball[mc][p][cap7(w)]; x; x &= x - 1) {
                pawn_guard |= pawn_att[mc][__builtin_ctzll(x)];
                // A taking is a move: from where it stands a move before.
                if (w >= 1 && (pawn_ball[mc][p][cap7(w - 1)] >> __builtin_ctzll(x) & 1))
                    pawn_take |= pawn_att[mc][__builtin_ctzll(x)];
            }
        for (int d = 1; d < 8 && d <= w; ++d)
            o_layer[d] |= fig == PAWN ? pawn_reach(mc, p, d) : castles ? ball[p][cap7(d + 1)] : piece_reach(fig, p, d);
        if (fig == PAWN) {
            o_each[no] = pawn_reach(mc, p, w);
            o_reach |= o_each[no++];
            bool promotes = false;
            for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f)
                if (f >= 0 && f < 8 && pawn_prom_dist(mc, p, (mc == WHITE ? 56 : 0) + f) <= w) promotes = true;
            if (promotes) {
                orth = diag = true;
                ++pinners;
                guards_known = false;
            }
            continue;
        }
        o_each[no] = piece_reach(fig, p, w);
        if (castles && w >= 1) o_each[no] |= ball[p][cap7(w + 1)];
        o_reach |= o_each[no++];
        if (fig >= BISHOP && fig <= QUEEN) ++pinners;
        if (fig == ROOK || fig == QUEEN) orth = true;
        if (fig == BISHOP || fig == QUEEN) diag = true;
    }

    // The target's men, the king first, and where each may stand in time.
    Men men;
    PawnWay ways[16];
    uint64_t own = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        men.sq[men.n] = p;
        men.fig[men.n] = fig;
        if (fig == PAWN) {
            pawn_way(target, p, t, o_reach, &ways[men.n]);
            men.reach[men.n] = ways[men.n].reach;
            for (int d = 0; d < 8; ++d) men.layer[men.n][d] = ways[men.n].any[d];
        } else {
            men.reach[men.n] = piece_reach(fig, p, t);
            for (int d = 0; d < 8; ++d) men.layer[men.n][d] = piece_reach(fig, p, d < t ? d : t);
        }
        ++men.n;
        own |= bit(p);
    }
    // A pawn of the target rammed by a pawn of the other side stays where it
    // is while no man can clear the square ahead: that pawn goes only by a
    // taking (of a man of the target that comes to a square it takes on,
    // or beside it for en passant) or is taken there, and the rammed pawn
    // takes only men of the other side that are not its king: pawns (none
    // can come near) or promoted men (none in time). Each of these needs a
    // man of the target there a move before the rammed pawn's own.
    uint64_t o_pawns = 0, o_pawns_reach = 0, ahead = 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq >= 0 && b->b_f[sq].f_f == PAWN) o_pawns |= bit(b->b_f[sq].pos64);
    }
    for (int i = 1; i < men.n; ++i)
        if (men.fig[i] == PAWN) ahead |= bit(target == WHITE ? men.sq[i] + 8 : men.sq[i] - 8);
    const bool any_ram = guards_known && (ahead & o_pawns);
    for (uint64_t x = any_ram ? o_pawns : 0; x; x &= x - 1)
        o_pawns_reach |= pawn_ball[mc][__builtin_ctzll(x)][cap7(w)];
    int stuck = 0;
    Ram ram[8];
    int nram = 0;
    for (int i = 1; i < men.n && any_ram; ++i) {
        const int q = men.sq[i];
        if (men.fig[i] != PAWN) continue;
        const int a = target == WHITE ? q + 8 : q - 8;
        const int at = sq_of_pos64[a];
        if (b->b_f[at].f_c != mc || b->b_f[at].f_f != PAWN) continue;
        // The squares beside a pawn of colour c on x where a pawn that has
        // just made its double step may be taken en passant.
        auto beside = [](int c, int x) {
            constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
            if (x / 8 != (c == WHITE ? 4 : 3)) return uint64_t{0};
            return (bit(x) << 1 & ~FILE_A) | (bit(x) >> 1 & ~FILE_H);
        };
        if (o_pawns_reach & (pawn_att[target][q] | beside(target, q))) continue;
        const uint64_t frees = pawn_att[mc][a] | beside(mc, a);
        // A man that takes the pawn ahead stands in the way until it goes on.
        auto within = [&](int j, int d) { return d < 0 ? 0 : d < 8 ? men.layer[j][d] : men.reach[j]; };
        bool held = true;
        uint32_t freers = 0;
        for (int j = 0; j < men.n && held; ++j) {
            if (j != i && (within(j, t - 2) & bit(a))) held = false;
            if (j != i && j && (within(j, t - 1) & frees)) freers |= 1u << j;
        }
        if (!held) continue;
        // Where men can come to be taken by that pawn, it stays only where
        // none of them is taken (asked by the split of their fates).
        if (freers) {
            if (nram < 8) ram[nram++] = Ram{i, freers};
            continue;
        }
        men.reach[i] = bit(q);
        for (auto& l : men.layer[i]) l = bit(q);
        ways[i].reach = bit(q);
        for (int d = 0; d < 8; ++d) ways[i].pawn[d] = ways[i].any[d] = bit(q);
        ++stuck;
    }
    men.gather();
    const int K = men.sq[0];

    // A man whose every move is barred by men of its own that must go (or
    // be taken) has a move once they have: it ends as the others do, or
    // with men come back to their squares (the men that go: those with a
    // move now, and so on).
    uint64_t now = 0;
    for (int i = 1; i < men.n; ++i) {
        const int p = men.sq[i], fig = men.fig[i];
        const uint64_t bars = fig == PAWN ? bit(target == WHITE ? p + 8 : p - 8) : cage(fig, p);
        if (bars & ~(fig == PAWN ? occ : own)) now |= bit(p);
    }
    uint64_t freed = now;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 1; i < men.n; ++i) {
            const int p = men.sq[i], fig = men.fig[i];
            const uint64_t bars = fig == PAWN ? bit(target == WHITE ? p + 8 : p - 8) : cage(fig, p);
            if (!(freed & bit(p)) && (bars & freed)) {
                freed |= bit(p);
                grew = true;
            }
        }
    }
    // Each man with a move: its least own moves to a last square where it
    // stands without a move unpinned (INF: none in time), the king's last
    // squares from which it may be pinned where it stands, its least moves
    // to stand pinned elsewhere by the king's last square (pawns), and
    // whether it can be taken.
    Free fr[16];
    int nf = 0;
    uint32_t free_men = 0;
    bool costly = false;
    for (int i = 1; i < men.n; ++i) {
        const int p = men.sq[i], fig = men.fig[i];
        if (!(freed & bit(p))) continue;
        const bool barred = !(now & bit(p));
        Free m;
        m.home = bit(p);
        m.man = i;
        m.takeable = w >= 1 && (men.reach[i] & o_reach) != 0;
        m.reach = men.reach[i];
        m.layer = men.layer[i];
        for (int d = 0; d <= t && m.takeable; ++d)
            if ((d < 8 ? men.layer[i][d] : men.reach[i]) & o_reach) {
                m.take_moves = d;
                break;
            }
        for (int d = 1; d <= w && m.takeable; ++d)
            if ((d < 8 ? o_layer[d] : o_reach) & men.reach[i]) {
                m.taker_moves = d;
                break;
            }
        for (int j = 0; j < 8; ++j) {
            m.taker_at[j] = INF;
            for (int d = 1; d <= w && m.takeable; ++d)
                if ((d < 8 ? o_layer[d] : o_reach) & men.layer[i][j]) {
                    m.taker_at[j] = static_cast<int8_t>(d);
                    break;
                }
        }
        if (fig == PAWN) {
            const int ahead = target == WHITE ? p + 8 : p - 8;
            if (o_reach & bit(ahead)) m.need_any = bit(ahead);
            else m.need_own = bit(ahead);
            m.stay = barred || (o_reach & bit(ahead)) || (men.fill(bit(ahead)) & ~(1u << i));
            const uint64_t lines = orth || diag ? (orth ? pin_sq[p][0] : 0) | (diag ? pin_sq[p][2] : 0) : 0;
            m.pinned_here = lines;
            // As a pawn: a man on the square ahead of its last square, there
            // now or come there in time.
            const PawnWay& way = ways[i];
            for (int d = 0; d < 8; ++d)
                for (uint64_t c = way.pawn[d] & ~(d ? way.pawn[d - 1] : 0); c; c &= c - 1) {
                const int f = __builtin_ctzll(c);
                const int a = target == WHITE ? f + 8 : f - 8;
                if (d == 0 && barred) m.option(0, o_reach & bit(a) ? 0 : 1, 1);
                else if (occ & bit(a)) m.option(d, 0, 0);
                else if (o_reach & bit(a)) m.option(d, 0, 1);
                else if (men.fill(bit(a)) & ~(1u << i)) m.option(d, 1, 1);
                if (d >= 1 && d < 8 && (orth || diag))
                    m.pin_by[d] |= (orth ? pin_sq[f][0] : 0) | (diag ? pin_sq[f][2] : 0);
            }
            for (int d = 2; d < 8; ++d) m.pin_by[d] |= m.pin_by[d - 1];
            // Promoted: a piece caged by its own men where it ends; a move and
            // more after the promotion it may stand anywhere, with the fewest
            // squares to fill over the board.
            int far[QUEEN + 1] = {-1, -1, -1, -1, -1};
            const int last = target == WHITE ? 56 : 0;
            for (int f = 0; f < 8; ++f) {
                const int q = last + f, d = way.prom[f];
                if (d > t || m.settled(d)) continue;
                // A promoted piece pinned where it ends: at least the promotion.
                if ((orth || diag) && d < m.pin_moved) m.pin_moved = d;
                for (int g = KNIGHT; g <= QUEEN; ++g) {
                    if (t - d >= 1) {
                        if (far[g] < 0) far[g] = least_cage(g, own & ~bit(p));
                        m.option(d + 1, far[g], far[g]);
                    }
                    const int n = m.settled(d) ? -1 : cage_need(men, i, g, q, own);
                    if (n >= 0) m.option(d, n, n);
                }
            }
        } else {
            m.need_own = cage(fig, p) & (barred ? freed : ~own);
            m.stay = barred || cage_need(men, i, fig, p, own) >= 0;
            const bool pinnable = fig == KNIGHT ? orth || diag : fig == BISHOP ? orth : fig == ROOK && diag;
            if (pinnable) {
                m.pinned_here = fig == KNIGHT ? (orth ? pin_sq[p][0] | pin_sq[p][1] : 0) | (diag ? pin_sq[p][2] : 0)
                                : fig == BISHOP ? pin_sq[p][0] | pin_sq[p][1]
                                                : pin_sq[p][2];
                m.pin_moved = 1;
            }
            if (t >= 2) {
                const int n = least_cage(fig, own & ~bit(p));
                m.option(2, n, n);
            }
            for (uint64_t c = piece_reach(fig, p, t < 1 ? t : 1); c; c &= c - 1) {
                const int e = __builtin_ctzll(c), j = fig_dist(fig, p, e);
                if (e == p && barred) m.option(0, popcount(m.need_own), popcount(m.need_own));
                if (m.settled(j) || (e == p && barred)) continue;
                const int n = cage_need(men, i, fig, e, own);
                if (n >= 0) m.option(j, n, n);
            }
        }
        // Pinned on its way: no man needs to come.
        m.pin_min = m.pin_moved;
        for (int d = 1; d < 8 && d < m.pin_min; ++d)
            if (m.pin_by[d]) m.pin_min = d;
        if (m.pin_min < 1) m.pin_min = 1;
        if (m.steps > 0) costly = true;
        free_men |= 1u << i;
        fr[nf++] = m;
    }
    const uint64_t* spare[16];
    int spare_of[16];
    int ns = 0;
    for (int i = 0; i < men.n; ++i)
        if (!(free_men >> i & 1)) {
            spare_of[ns] = i;
            spare[ns++] = men.layer[i];
        }
    // The rammed pawns that stay unless one of the men with a move now is
    // taken: by spare, those men by their index here (a spare among them
    // may be taken too, unasked: the pawn may go).
    uint32_t ram_by[16];
    uint32_t rams = 0;
    for (int r = 0; r < nram; ++r) {
        if (ram[r].freers & ~free_men) continue;
        int s = 0;
        while (s < ns && spare_of[s] != ram[r].man) ++s;
        if (s == ns) continue;
        ram_by[s] = 0;
        for (int j = 0; j < nf; ++j)
            if (ram[r].freers >> fr[j].man & 1) ram_by[s] |= 1u << j;
        rams |= 1u << s;
    }
    // Where the other king may end after taking a man, the men only it
    // can take (its pawns guard no square the man may stand on).
    uint64_t after_taking[16][8];
    uint8_t king_takes[16] = {};
    const bool king_alone = guards_known && king_slot >= 0 && !b->castle[mc] && w < 8 && t < 8;
    for (int i = 0; i < nf && king_alone; ++i)
        for (int d = 0; d < 8 && d <= t; ++d) {
            const uint64_t way = fr[i].layer[d];
            if (way & pawn_take) continue;
            king_takes[i] |= static_cast<uint8_t>(1u << d);
            after_taking[i][d] = 0;
            for (int a = 1; a <= w; ++a) after_taking[i][d] |= widen(way & ball[king_from][a], w - a);
        }
    // The other king's tour, where it takes alone but for pawns that
    // neither promote nor castle in time, and for few enough men.
    const bool tour = king_alone && nf > 0 && nf <= 8;
    int pawn_cost[16];
    for (int i = 0; i < nf; ++i) {
        pawn_cost[i] = INF;
        for (int d = 0; d <= cap7(t); ++d)
            if (fr[i].layer[d] & pawn_take) {
                pawn_cost[i] = d;
                break;
            }
    }
    TourMemo memo;
    FreezeCache frozen;
    uint64_t as_pawn[16];
    for (int i = 0; i < men.n; ++i) as_pawn[i] = men.fig[i] == PAWN ? ways[i].pawn[7] : 0;
    Split split{fr, nf, w, t, spare, ns, o_each, no, pinners, 0,
                king_alone ? king_slot : -1, king_takes, after_taking};
    split.stuck = stuck;
    split.rams = rams;
    split.ram_by = ram_by;
    if (tour) {
        split.tour_from = king_from;
        split.first = b->tomove == mc ? 1 : 0;
        split.pawn_cost = pawn_cost;
        split.memo = &memo;
    }
    if (pinners == 0) {
        split.men = &men;
        split.own = own;
        split.as_pawn = as_pawn;
        split.frozens = &frozen;
        split.spare_man = spare_of;
    }
    if (!costly && !guards_known) return split.any(0, 0, 0, 0, 0, 0, 0, 0, 0);

    // The king's last square k: each square next to it is guarded by the
    // other side or holds a man of the target (a man of the other side
    // there is taken unless guarded). Where the other side has only its
    // king and pawns, a square its pawns cannot guard in time and its king
    // does not guard from where it ends (not next to k, within its moves)
    // is one more that the target's men must come to, and those men spend
    // what the king's walk to k leaves; the king itself fills k only (a
    // square some man that stays needs filled, or none). The failures by
    // squares to fill, moves left and that square of the king: more squares
    // or fewer moves fail as well.
    struct Failed {
        uint64_t fill;
        int moves, at;
        uint64_t goal;
    };
    uint64_t wanted = 0;
    for (int i = 0; i < nf; ++i)
        if (fr[i].stay) wanted |= fr[i].need_own | fr[i].need_any;
    uint64_t king_layer[8];
    const uint64_t* spare_at[16];
    for (int i = 0; i < ns; ++i) spare_at[i] = spare[i];
    spare_at[0] = king_layer;
    Failed failed[24];
    int na = 0;
    auto ends_at = [&](int k, int tb) {
        // First the weakest question, nothing to fill with all the moves:
        // where it fails, every one fails.
        if (na == 0) {
            if (!split.any(0, 0, 0, 0, 0, 0, 0, 0, 0)) {
                failed[na++] = Failed{0, t, -2, ~uint64_t{0}};
                return false;
            }
            if (!guards_known) return true;
            failed[na++] = Failed{~uint64_t{0}, -1, -1, 0};
        }
        if (!guards_known) return true;
        const uint64_t flights = king_att[k] & ~pawn_guard;
        // The squares to fill by where the other king ends: the fewest for
        // each square within two of k (a set that holds another one is
        // left out: its squares are filled too), and with the king's tour
        // the squares it may end on for each (those that leave all those
        // squares to fill or more); from further away it guards none, a
        // way of its own where the tour counts.
        uint64_t fills[9], goals[9];
        int nfill = 0;
        const uint64_t near = king_ends & ball[k][2] & ~block[k], far = king_ends & ~ball[k][2];
        if (far && !tour) fills[nfill++] = flights;
        for (uint64_t x = near; x && nfill < 8; x &= x - 1) {
            const uint64_t f = flights & ~king_att[__builtin_ctzll(x)];
            bool kept = true;
            for (int j = 0; j < nfill && kept; ++j) {
                if ((fills[j] & f) == fills[j]) kept = false;
                else if ((f & fills[j]) == f) fills[j--] = fills[--nfill];
            }
            if (kept) fills[nfill++] = f;
        }
        // Too many ways to list: the weakest, nothing to fill.
        if (nfill == 8 || !king_ends) {
            fills[0] = 0;
            goals[0] = ~uint64_t{0};
            nfill = 1;
        } else {
            bool far_in = false;
            for (int j = 0; j < nfill; ++j) {
                goals[j] = 0;
                for (uint64_t x = near; x; x &= x - 1)
                    if (!(fills[j] & king_att[__builtin_ctzll(x)])) goals[j] |= x & -x;
                if (fills[j] == flights) {
                    goals[j] |= far;
                    far_in = true;
                }
            }
            if (tour && far && !far_in) {
                fills[nfill] = flights;
                goals[nfill++] = far;
            }
            if (!tour)
                for (int j = 0; j < nfill; ++j) goals[j] = ~uint64_t{0};
        }
        Split at = split;
        at.t = tb;
        at.spare = spare_at;
        at.king_paid = 1;
        at.king_sq = k;
        frozen.reset();
        const int key = wanted & bit(k) ? k : -1;
        for (auto& l : king_layer) l = key < 0 ? 0 : bit(k);
        for (int j = 0; j < nfill; ++j) {
            int a = 0;
            while (a < na && !((failed[a].fill & ~fills[j]) == 0 && failed[a].moves >= tb &&
                               (failed[a].at == key || failed[a].at == -2) && (goals[j] & ~failed[a].goal) == 0))
                ++a;
            if (a < na) continue;
            at.goal = goals[j];
            ++memo.gen;
            if (at.any(0, 0, 0, 0, 0, 0, fills[j], 0, 0)) return true;
            if (na < 24) failed[na++] = Failed{fills[j], tb, key, goals[j]};
        }
        return false;
    };

    // The least moves the target's men spend beyond what each spends anyway
    // (its least moves, with no pins where the other side has no pieces) to
    // fill the squares next to the king's last square k that the other
    // king does not guard from where it ends: a man that is not taken ends
    // on a square it comes to; every other man but the king walks there.
    // Each square on its own, the cheapest man for each.
    int fill_cost[64];
    for (int& c : fill_cost) c = -1;
    auto square_cost = [&](int f) {
        if (fill_cost[f] >= 0) return fill_cost[f];
        const uint64_t fb = bit(f);
        auto walk = [&](const uint64_t* layer, uint64_t reach) {
            const int d = Split::dist(layer, fb);
            return d < INF ? d : (reach & fb) ? 8 : INF;
        };
        int best = INF;
        for (int i = 0; i < nf && best > 0; ++i) {
            const int d = walk(fr[i].layer, fr[i].reach);
            if (d < INF) best = std::min(best, d > fr[i].steps ? d - fr[i].steps : 0);
        }
        for (int j = 1; j < ns && best > 0; ++j) best = std::min(best, walk(spare[j], men.reach[spare_of[j]]));
        return fill_cost[f] = best;
    };
    // The other king guards flights from two squares away only (and none
    // from further).
    auto flight_moves = [&](int k) {
        const uint64_t flights = king_att[k] & ~pawn_guard;
        int cost[8], total = 0, n = 0;
        for (uint64_t y = flights; y; y &= y - 1) {
            cost[n] = square_cost(__builtin_ctzll(y));
            total = std::min(INF, total + cost[n++]);
        }
        int best = king_ends & ~ball[k][2] ? total : INF;
        for (uint64_t x = king_ends & ball[k][2] & ~block[k]; x && best > 0; x &= x - 1) {
            const uint64_t g = king_att[__builtin_ctzll(x)];
            int c = 0, j = 0;
            for (uint64_t y = flights; y; y &= y - 1, ++j)
                if (!(g & y & -y)) c = std::min(INF, c + cost[j]);
            best = std::min(best, c);
        }
        return best;
    };

    // With the king's tour: by the other king's last square x, each man's
    // least moves to be taken, by a pawn or by that king on its way to x
    // (at its a-th move, on a square at most a from its start and w - a
    // from x; the order of the moves aside).
    uint8_t take_at[64][16];
    bool take_at_known = false;
    auto gather_take_at = [&] {
        take_at_known = true;
        for (uint64_t xs = king_ends; xs; xs &= xs - 1) {
            const int x = __builtin_ctzll(xs);
            uint64_t way = 0;
            for (int a = 1; a <= w; ++a) way |= ball[king_from][cap7(a)] & ball[x][cap7(w - a)];
            for (int i = 0; i < nf; ++i) {
                int c = pawn_cost[i];
                for (int d = 0; d < c && d <= cap7(t); ++d)
                    if (fr[i].layer[d] & way) {
                        c = d;
                        break;
                    }
                take_at[x][i] = static_cast<uint8_t>(std::max(c, fr[i].take_moves));
            }
        }
    };
    // The men's moves and the squares to fill where the other king ends on
    // x (far: further than two from k, guarding none of them).
    auto men_and_fills = [&](int k, int tb, const int* s) {
        if (!take_at_known) gather_take_at();
        const uint64_t flights = king_att[k] & ~pawn_guard;
        int cost[8], total = 0, nfl = 0;
        for (uint64_t y = flights; y; y &= y - 1) {
            cost[nfl] = square_cost(__builtin_ctzll(y));
            total = std::min(INF, total + cost[nfl++]);
        }
        auto men_at = [&](const uint8_t* tc) {
            int gain[16], must = 0, sum = 0, nc = 0;
            for (int i = 0; i < nf; ++i) {
                if (s[i] <= tc[i]) sum += s[i];
                else if (s[i] > tb) {
                    ++must;
                    sum += tc[i];
                } else {
                    sum += s[i];
                    gain[nc++] = s[i] - tc[i];
                }
            }
            if (must > w) return INF;
            std::sort(gain, gain + nc, [](int a, int b) { return a > b; });
            for (int a = 0; a < w - must && a < nc; ++a) sum -= gain[a];
            return sum;
        };
        int best = INF;
        for (uint64_t xs = king_ends & ball[k][2] & ~block[k]; xs && best > tb; xs &= xs - 1) {
            const int x = __builtin_ctzll(xs);
            const uint64_t g = king_att[x];
            int c = 0, j = 0;
            for (uint64_t y = flights; y; y &= y - 1, ++j)
                if (!(g & y & -y)) c = std::min(INF, c + cost[j]);
            if (c <= tb) best = std::min(best, c + men_at(take_at[x]));
        }
        const uint64_t far = king_ends & ~ball[k][2];
        if (far && best > tb && total <= tb) {
            uint8_t tc[16];
            for (int i = 0; i < nf; ++i) tc[i] = INF;
            for (uint64_t xs = far; xs; xs &= xs - 1)
                for (int i = 0; i < nf; ++i) tc[i] = std::min(tc[i], take_at[__builtin_ctzll(xs)][i]);
            best = std::min(best, total + men_at(tc));
        }
        return best;
    };

    // Every last square of the king in time: the men not taken pay their
    // moves from what its walk leaves; the other side takes those dearest to
    // the target, one a move.
    // Nearest first: the failures there answer for the squares further on.
    for (int d = 0; d <= cap7(t); ++d) {
        for (uint64_t squares = ball[K][d] & ~(d ? ball[K][d - 1] : 0); squares; squares &= squares - 1) {
            const int k = __builtin_ctzll(squares);
            const int tb = t - d;
            const uint64_t kb = bit(k);
            int gain[16], own_moves[16];
            int must = 0, sum = 0, nc = 0;
            for (int i = 0; i < nf; ++i) {
                const Free& m = fr[i];
                int& s = own_moves[i];
                s = m.steps;
                if (m.pinned_here & kb) s = 0;
                if (m.pin_moved < s) s = m.pin_moved;
                for (int d = 1; d < 8 && d < s; ++d)
                    if (m.pin_by[d] & kb) {
                        s = d;
                        break;
                    }
                if (s <= m.take_moves) {
                    sum += s;
                } else if (s > tb) {
                    // Taken, or nothing.
                    ++must;
                    sum += m.take_moves;
                } else {
                    sum += s;
                    gain[nc++] = s - m.take_moves;
                }
            }
            if (must > w) continue;
            // The takings left go where they save the target most.
            for (int a = 0; a < nc; ++a)
                for (int c = a + 1; c < nc; ++c)
                    if (gain[c] > gain[a]) {
                        const int x = gain[a];
                        gain[a] = gain[c];
                        gain[c] = x;
                    }
            for (int a = 0; a < w - must && a < nc; ++a) sum -= gain[a];
            if (sum <= tb && guards_known && sum + flight_moves(k) > tb) continue;
            if (sum <= tb && tour && men_and_fills(k, tb, own_moves) > tb) continue;
            if (sum <= tb && ends_at(k, tb)) return true;
            if (!guards_known && sum <= tb) return false;
        }
    }
    return false;
}

// ---- the last position of a stalemate against a lone king ------------------------

namespace {

// The men of the target but the king, the squares each may stand on at
// the end by figure and least own moves there (on an empty board), and the
// search over one place (or being taken) for each.
struct LastPositions {
    static constexpr int MOST_MEN = 8;
    // Nodes of the search a call may spend; past them the position passes.
    static constexpr int BUDGET = 6000;
    int n = 0;
    // By man, moves and figure: the squares first reached with those moves.
    uint64_t at_cost[MOST_MEN][8][QUEEN + 1];
    uint64_t within[MOST_MEN][8];  // squares each may stand on (any figure) within d moves
    int t = 0, w = 0;
    int from = 0;              // the other king's square
    uint64_t o_king_ends = 0;  // where it may stand after its moves
    uint64_t o_pawn_sq = 0, o_pawn_guard = 0, o_pawn_take = 0;
    // The squares the other side's pawns may guard with d moves among them.
    uint64_t guard[8];
    int target = 0;
    int nodes = 0;
    // By man i and the target's moves spent u: the squares men i.. may
    // fill with the moves left, t - u (filled once a call, read by place).
    uint64_t later_from[MOST_MEN + 1][8];
    // Where the other king may end beside the king's last square k.
    uint64_t k_ends = 0;
    // The search's choices so far.
    int k = 0;
    int8_t at[MOST_MEN], fig_at[MOST_MEN];
    bool taken[MOST_MEN];

    uint64_t reach(int i, int budget) const { return within[i][budget < 7 ? budget : 7]; }

    // Whether the other king can take the men one after another (each on a
    // square of sets, each taking a move) and end on a square x of ends
    // within its moves, the flights it leaves unguarded from x being those
    // the pawns may guard with the other side's moves it leaves them:
    // s[j], the squares it may stand on with the first j taken.
    bool tour(const uint64_t* sets, int nt, uint64_t ends, uint64_t flights, int moves) const {
        uint64_t s[MOST_MEN + 1];
        s[0] = bit(from);
        for (int j = 1; j <= nt; ++j) s[j] = 0;
        for (int m = 0;; ++m) {
            uint64_t x = s[nt] & ends;
            for (uint64_t f = flights & ~guard[w - m]; f && x; f &= f - 1) x &= king_att[__builtin_ctzll(f)];
            if (x) return true;
            if (m == moves) return false;
            for (int j = nt; j >= 1; --j) s[j] = widen(s[j], 1) | (widen(s[j - 1], 1) & sets[j - 1]);
            s[0] = widen(s[0], 1);
        }
    }

    // All men placed: the stalemate there, with the other king on a square
    // it may reach after taking the men taken.
    bool settles(int used) const {
        uint64_t occ = bit(k);
        for (int i = 0; i < n; ++i)
            if (!taken[i]) occ |= bit(at[i]);
        uint64_t ends = k_ends & ~occ;
        for (int i = 0; i < n; ++i) {
            if (taken[i]) continue;
            const int s = at[i];
            if (fig_at[i] == PAWN) {
                // Blocked: a man on the square ahead (the other king, where
                // neither a man of the target nor a pawn of the other side
                // may be there), and the other king not where it takes.
                const int a = target == WHITE ? s + 8 : s - 8;
                if (!((occ | o_pawn_sq) >> a & 1)) ends &= bit(a);
                ends &= ~pawn_att[target][s];
            } else if (cage(fig_at[i], s) & ~occ) {
                return false;
            }
        }
        // Each flight neither held nor guarded by a pawn: guarded by the king.
        const uint64_t flights = king_att[k] & ~occ;
        for (uint64_t f = flights & ~guard[w]; f; f &= f - 1) ends &= king_att[__builtin_ctzll(f)];
        if (!ends) return false;
        int idx[MOST_MEN], nt = 0;
        for (int i = 0; i < n; ++i)
            if (taken[i]) idx[nt++] = i;
        // The men taken: each by a pawn (a move of the other side that is
        // not the king's) or by the king on its tour, in some order, on a
        // square it may stand on with the target's moves left; these pay
        // each man's least moves to where it may be taken so, and the
        // moves each of them may make are what the others leave.
        // More than that are let pass: the orders would cost too much.
        if (nt > 5) return true;
        const int left = t - used;
        int by_king[MOST_MEN], by_pawns[MOST_MEN];
        for (int j = 0; j < nt; ++j) {
            by_king[j] = by_pawns[j] = INF;
            for (int d = left; d >= 0; --d) {
                if (reach(idx[j], d) & o_king_ends) by_king[j] = d;
                if (reach(idx[j], d) & o_pawn_take) by_pawns[j] = d;
            }
        }
        for (uint32_t by_pawn = 0; by_pawn < (1u << nt); ++by_pawn) {
            int sum = 0;
            for (int j = 0; j < nt; ++j) sum = std::min(INF, sum + (by_pawn >> j & 1 ? by_pawns[j] : by_king[j]));
            const int moves = w - popcount(by_pawn);
            if (sum > left || moves < 0) continue;
            uint64_t order[MOST_MEN];
            int m = 0;
            for (int j = 0; j < nt; ++j)
                if (!(by_pawn >> j & 1)) order[m++] = reach(idx[j], left - sum + by_king[j]);
            if (m > moves) continue;
            for (int a = 1; a < m; ++a)
                for (int c = a; c > 0 && order[c] < order[c - 1]; --c) std::swap(order[c], order[c - 1]);
            do {
                if (tour(order, m, ends, flights, moves)) return true;
            } while (std::next_permutation(order, order + m));
        }
        return false;
    }

    // Places men i.. with used of the target's moves spent, occ the squares
    // of the king and the men placed, demand the squares a man of the
    // target must still come to (the cages of the pieces placed, the
    // flights the other king cannot guard from where it may end); false
    // when no stalemate is found (true as well once the budget is spent).
    bool place(int i, int used, int ntaken, uint64_t occ, uint64_t demand) {
        if (++nodes > BUDGET) return true;
        if (i == n) return settles(used);
        // The squares the men still to place may fill, by the moves they
        // have: later[c] with c more moves spent (read only where used + c <= t).
        const uint64_t* later = later_from[i + 1] + used;
        const int more = n - 1 - i;
        const uint64_t ends = k_ends;
        // Taken: where the other king or a pawn may take it.
        if (ntaken < w && (reach(i, t - used) & (o_king_ends | o_pawn_take)) && !(demand & ~later[0]) &&
            popcount(demand) <= more) {
            taken[i] = true;
            if (place(i + 1, used, ntaken + 1, occ, demand)) return true;
            taken[i] = false;
        }
        // The man placed here fills at most one square of the demand: the
        // squares below pass the tests of each square alone no sooner.
        const uint64_t unmet = demand & ~occ;
        if (popcount(unmet) > more + 1) return false;
        for (int c = 0; used + c <= t && c < 8; ++c) {
            // Two squares of the demand no later man may fill: no square
            // here; one: only that square.
            const uint64_t lone = unmet & ~later[c];
            if (lone & (lone - 1)) continue;
            const uint64_t where = ~occ & (lone ? lone : ALL);
            for (int g = PAWN; g <= QUEEN; ++g)
                for (uint64_t x = at_cost[i][c][g] & where; x; x &= x - 1) {
                    const int s = __builtin_ctzll(x);
                    const uint64_t now = occ | bit(s);
                    uint64_t need = demand & ~now;
                    if (g != PAWN) {
                        need |= cage(g, s) & ~now;
                    } else {
                        // Blocked by a man ahead: one of the target's, a pawn
                        // of the other side or its king.
                        const int a = target == WHITE ? s + 8 : s - 8;
                        if (!((now | later[c] | o_pawn_sq | ends) >> a & 1)) continue;
                    }
                    // Each square of the demand takes a man still to place.
                    if ((need & ~later[c]) || popcount(need) > more) continue;
                    at[i] = static_cast<int8_t>(s);
                    fig_at[i] = static_cast<int8_t>(g);
                    if (place(i + 1, used + c, ntaken, now, need)) return true;
                }
        }
        return false;
    }
};

} // namespace

bool help_stale_last_ok(const Board* b, int target, int w, int t) {
    if (w < 0 || t < 0) return false;
    const int mc = target ^ 1;
    // Castling, en passant now, long plays: let pass.
    if (b->b_ep >= 0 || may_castle(b, target) || b->castle[mc] || t > 7 || w > 7) return true;
    static thread_local LastPositions lp;
    lp.t = t;
    lp.w = w;
    lp.target = target;
    lp.nodes = 0;
    lp.o_pawn_sq = lp.o_pawn_guard = lp.o_pawn_take = 0;
    for (auto& g : lp.guard) g = 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        if (fig == KING) {
            lp.from = p;
            lp.o_king_ends = ball[p][w];
            continue;
        }
        // Pieces of the other side, or a pawn that may promote in time, may
        // pin and guard anywhere.
        if (fig != PAWN) return true;
        const int last = mc == WHITE ? 56 : 0;
        int prom = INF;
        for (int f = 0; f < 8; ++f) prom = std::min(prom, pawn_prom_dist(mc, p, last + f));
        // A pawn rammed by a pawn of the target promotes only after it has
        // taken (no double step then), or after its king has taken that pawn:
        // that pawn goes no other way where no other pawn of this side can
        // come to be taken by it (en passant beside it as well) or take it.
        const int a = mc == WHITE ? p + 8 : p - 8;
        const int at = sq_of_pos64[a];
        if (prom <= w && b->b_f[at].f_c == target && b->b_f[at].f_f == PAWN) {
            uint64_t others = 0;
            for (int j = mc * 16; j < mc * 16 + 16; ++j)
                if (b->piece[j] >= 0 && j != i && b->b_f[b->piece[j]].f_f == PAWN)
                    others |= pawn_ball[mc][b->b_f[b->piece[j]].pos64][w];
            if (!(others & (pawn_att[target][a] | king_att[a]))) {
                int taking = INF;
                for (uint64_t x = pawn_att[mc][p]; x; x &= x - 1)
                    for (int f = 0; f < 8; ++f) taking = std::min(taking, 1 + pawn_prom_dist(mc, __builtin_ctzll(x), last + f));
                prom = std::min(taking, cheb(lp.from, a) + prom);
            }
        }
        if (prom <= w) return true;
        lp.o_pawn_sq |= pawn_ball[mc][p][w];
        for (int d = 0; d <= w; ++d)
            lp.guard[d] |= pawn_span(mc, pawn_ball[mc][p][d]);
        lp.o_pawn_guard = lp.guard[w];
        if (w >= 1)
            lp.o_pawn_take |= pawn_span(mc, pawn_ball[mc][p][w - 1]);
    }
    // The target's men: the king's square, the others' squares by figure
    // and least moves.
    int K = -1, n = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        if (fig == KING) {
            K = p;
            continue;
        }
        if (n == LastPositions::MOST_MEN) return true;
        uint64_t (*layer)[QUEEN + 1] = lp.at_cost[n];
        std::memset(layer, 0, sizeof lp.at_cost[n]);
        if (fig == PAWN) {
            // As a pawn it takes only where a pawn of the other side may
            // stand (its king cannot be taken); promoted, a piece's moves
            // from the promotion square on.
            PawnWay way;
            pawn_way(target, p, t, lp.o_pawn_sq, &way);
            for (int d = 0; d <= t; ++d) layer[d][PAWN] = way.pawn[d] & ~(d ? way.pawn[d - 1] : 0);
            const int last = target == WHITE ? 56 : 0;
            for (int g = KNIGHT; g <= QUEEN; ++g) {
                uint64_t seen = 0;
                for (int d = 0; d <= t; ++d) {
                    uint64_t x = 0;
                    for (int f = 0; f < 8; ++f)
                        if (way.prom[f] <= d) x |= piece_reach(g, last + f, d - way.prom[f]);
                    layer[d][g] = x & ~seen;
                    seen |= x;
                }
            }
        } else {
            uint64_t seen = 0;
            for (int d = 0; d <= t; ++d) {
                const uint64_t x = piece_reach(fig, p, d);
                layer[d][fig] = x & ~seen;
                seen |= x;
            }
        }
        uint64_t acc = 0;
        for (int d = 0; d < 8; ++d) {
            if (d <= t)
                for (int g = PAWN; g <= QUEEN; ++g) acc |= layer[d][g];
            lp.within[n][d] = acc;
        }
        ++n;
    }
    lp.n = n;
    for (int i = 0; i < n; ++i) lp.taken[i] = false;
    for (int u = 0; u < 8; ++u) lp.later_from[n][u] = 0;
    for (int i = n - 1; i >= 0; --i)
        for (int u = 0; u < 8; ++u) lp.later_from[i][u] = lp.later_from[i + 1][u] | (u <= t ? lp.reach(i, t - u) : 0);
    // Every last square of the king: its flights that the pawns of the
    // other side cannot guard are held by men of its own or guarded by the
    // other king from where it may end.
    for (int d = 0; d <= t; ++d)
        for (uint64_t ks = ball[K][d] & ~(d ? ball[K][d - 1] : 0); ks; ks &= ks - 1) {
            const int k = __builtin_ctzll(ks);
            const uint64_t fill = lp.later_from[0][d];
            const uint64_t flights = king_att[k] & ~lp.o_pawn_guard;
            // Some last square of the other king guards every flight left
            // unfilled: it stands next to each of them.
            const uint64_t ends = lp.o_king_ends & ~ball[k][1];
            uint64_t next_to_all = ALL;
            for (uint64_t f = flights & ~fill; f; f &= f - 1) next_to_all &= king_att[__builtin_ctzll(f)];
            if (!(ends & next_to_all)) continue;
            // The flights the other king guards from none of its last squares.
            const uint64_t guarded = king_span(ends);
            lp.k = k;
            lp.k_ends = ends;
            if (lp.place(0, d, 0, bit(k), flights & ~guarded)) return true;
        }
    return false;
}
