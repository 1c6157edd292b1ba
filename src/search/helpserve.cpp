#include "search/helpserve.h"

#include <algorithm>
#include <cstring>
#include <new>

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
    int sq;
    uint64_t at[FAR + 1][FAR + 1];  // pieces: [j][v]
    uint64_t layer[FAR + 1];        // pawns
    uint64_t pinning[FAR + 1];      // pawns: where it stands promoted
    int first;                      // pawns: its first landing on a useful square
    bool orth, diag;
};

// ---- guards of the flights -------------------------------------------------
//
// At the stalemate each flight of the king (a square next to it that none
// of its men holds now) is held by a man of the target that came there, or
// guarded by a man of the other side from where that man ends (on an empty
// board: more than it guards). Each square filled so takes a move of the
// target's other than its king's walk, and only squares its men may reach
// in time can be filled. A man of the other side that guards flights ends
// on a square from which it does, which bounds the landings its walk there
// makes; one that is taken on the way guards nothing. The men's moves are
// shared out by a knapsack over the flights they guard together, so a man
// that must go far to guard a flight no longer also serves men elsewhere
// with the same moves.

// A man's option, or a state of the knapsack: moves used, value (men
// served), flights guarded.
struct GuardOpt {
    int8_t j, val;
    uint8_t m;
};
// More options than this for one man (a crowd of squares that guard
// different flights) and the position passes.
constexpr int GUARD_OPTS = 48;

// Adds o to the list unless an entry there matches it with as few moves,
// as many flights and as much value; false when the list is full.
bool add_opt(GuardOpt* list, int* n, GuardOpt o) {
    for (int i = 0; i < *n; ++i) {
        const GuardOpt& e = list[i];
        if (e.j <= o.j && e.val >= o.val && (e.m & o.m) == o.m) return true;
    }
    if (*n == GUARD_OPTS) return false;
    list[(*n)++] = o;
    return true;
}

// Room for the sets of flights the other side may leave unguarded; more and
// the walls are asked without them.
constexpr int GUARD_OPEN = 8;

// Whether the men of ld, with w moves at most, can guard every flight of
// `must` and all of `flights` but `cap` at most, while landing on or
// pinning `serve` men (what the target's own moves leave to serve). Where
// they can, open[0..*n_open) are the least sets of flights that they may
// leave unguarded (one of them the target's men then fill); none where
// they may guard all.
bool guards_serve(const Lander* ld, int nl, int mc, int w, uint64_t flights, uint64_t must, int cap,
                  uint64_t ray_orth, uint64_t ray_diag, int serve, uint64_t* open, int* n_open) {
    *n_open = 0;
    // Flights the target may fill, where it may fill them all, ask nothing.
    if (popcount(flights & ~must) <= cap) flights = must;
    if (serve < 0) serve = 0;
    int fl[8];
    int nf = 0;
    for (uint64_t x = flights; x; x &= x - 1) fl[nf++] = __builtin_ctzll(x);
    const int full = (1 << nf) - 1;
    auto mask_of = [&](uint64_t cov) {
        int m = 0;
        for (int i = 0; i < nf; ++i) m |= static_cast<int>(cov >> fl[i] & 1) << i;
        return m;
    };
    const int must_m = mask_of(must);
    // The states: one a count of moves and set of flights (the best value
    // kept), listed for the next man's options.
    int16_t at_state[FAR + 1][256];
    for (int c = 0; c <= w; ++c) std::memset(at_state[c], -1, sizeof(int16_t) * static_cast<size_t>(full + 1));
    GuardOpt cur[(FAR + 1) * 256], next[(FAR + 1) * 256];
    int ncur = 1;
    cur[0] = {0, 0, 0};
    // The men that guard no flight in time serve by their moves alone: one
    // knapsack over the moves for all of them.
    int8_t apart[FAR + 1] = {};
    // Whether a state may end the play so; `all`: one that guards every
    // flight.
    auto ends = [&](const GuardOpt& e, bool all) {
        if ((e.m & must_m) != must_m || popcount(full & ~e.m) > cap || (all && e.m != full)) return false;
        return e.val + apart[w - e.j] >= serve;
    };
    auto done = [&](bool all) {
        for (int a = 0; a < ncur; ++a)
            if (ends(cur[a], all)) return true;
        return false;
    };
    for (int i = 0; i < nl; ++i) {
        const Lander& l = ld[i];
        const uint64_t ray = (l.orth ? ray_orth : 0) | (l.diag ? ray_diag : 0);
        // Squares from which the man guards a flight.
        uint64_t near = 0;
        for (int f = 0; f < nf; ++f) {
            if (l.fig == PAWN)
                near |= pawn_att[mc ^ 1][fl[f]] | (l.pinning[w] ? attacks(QUEEN, mc, fl[f]) | knight_att[fl[f]] : 0);
            else
                near |= attacks(l.fig, mc, fl[f]);
        }
        uint64_t ever = l.fig == PAWN ? l.layer[w] | bit(l.sq) : 0;
        if (l.fig != PAWN)
            for (int j = 0; j <= w; ++j) ever |= l.at[j][0];
        const bool guards = (near & ever) != 0;
        // Its options, by the moves it makes (exactly), the flights it
        // guards from where it ends and the men it serves on the way.
        GuardOpt opts[GUARD_OPTS];
        int no = 0;
        int8_t u[FAR + 1];
        auto add = [&](int j, int m, int val) {
            if (val > serve) val = serve;
            return add_opt(opts, &no, {static_cast<int8_t>(j), static_cast<int8_t>(val), static_cast<uint8_t>(m)});
        };
        for (int j = 0; j <= w; ++j) {
            if (l.fig == PAWN) {
                const int v = j >= l.first ? j - l.first + 1 : 0;
                u[j] = static_cast<int8_t>(v + ((l.pinning[j] & ray) != 0));
                if (!guards) continue;
                if (!add(j, 0, u[j])) return true;
                const uint64_t at = j == 0 ? bit(l.sq) : l.layer[j];
                for (uint64_t x = at & near; x; x &= x - 1) {
                    const int s = __builtin_ctzll(x);
                    const bool up = l.pinning[j] >> s & 1;
                    const uint64_t cov = pawn_att[mc][s] | (up ? attacks(QUEEN, mc, s) | knight_att[s] : 0);
                    const int m = mask_of(cov & flights);
                    if (m && !add(j, m, v + (up && (ray >> s & 1)))) return true;
                }
            } else {
                u[j] = 0;
                uint64_t seen = 0;
                for (int x = j; x >= 0; --x) {
                    const uint64_t at = l.at[j][x] & ~seen;
                    if (!at) continue;
                    if (!seen) {
                        u[j] = static_cast<int8_t>(x + ((l.at[j][x] & ray) != 0));
                        if (guards && !add(j, 0, u[j])) return true;
                    }
                    seen |= at;
                    if (!guards) break;
                    for (uint64_t y = at & near; y; y &= y - 1) {
                        const int s = __builtin_ctzll(y);
                        const int m = mask_of(attacks(l.fig, mc, s) & flights);
                        if (m && !add(j, m, x + static_cast<int>(ray >> s & 1))) return true;
                    }
                }
            }
        }
        if (!guards) {
            int8_t sum[FAR + 1];
            for (int c = 0; c <= w; ++c) {
                sum[c] = static_cast<int8_t>(apart[c] + u[0]);
                for (int j = 1; j <= c; ++j)
                    if (apart[c - j] + u[j] > sum[c]) sum[c] = static_cast<int8_t>(apart[c - j] + u[j]);
            }
            std::memcpy(apart, sum, sizeof apart);
            continue;
        }
        int nnext = 0;
        for (int a = 0; a < ncur; ++a)
            for (int o = 0; o < no; ++o) {
                const int c = cur[a].j + opts[o].j;
                if (c > w) continue;
                const int m = cur[a].m | opts[o].m;
                const int v = cur[a].val + opts[o].val < serve ? cur[a].val + opts[o].val : serve;
                int16_t& at = at_state[c][m];
                if (at < 0) {
                    at = static_cast<int16_t>(nnext);
                    next[nnext++] = {static_cast<int8_t>(c), static_cast<int8_t>(v), static_cast<uint8_t>(m)};
                } else if (v > next[at].val) {
                    next[at].val = static_cast<int8_t>(v);
                }
            }
        // The states that another matches with as few moves, as many
        // flights and as much value are dropped, while they are few enough
        // for the comparison to pay.
        ncur = 0;
        for (int a = 0; a < nnext; ++a) {
            at_state[next[a].j][next[a].m] = -1;
            bool beaten = false;
            for (int z = 0; z < nnext && !beaten && nnext <= 16; ++z) {
                const GuardOpt& e = next[z];
                beaten = z != a && e.j <= next[a].j && e.val >= next[a].val && (e.m & next[a].m) == next[a].m &&
                         (e.j < next[a].j || e.val > next[a].val || e.m != next[a].m || z < a);
            }
            if (!beaten) cur[ncur++] = next[a];
        }
        // The men still to come can stay where they are: a state that
        // does already is enough.
        if (done(true)) return true;
    }
    // The least sets of flights left open.
    for (int a = 0; a < ncur; ++a) {
        if (!ends(cur[a], false)) continue;
        uint64_t left = 0;
        for (int f = 0; f < nf; ++f)
            if (!(cur[a].m >> f & 1)) left |= bit(fl[f]);
        if (!left) {
            *n_open = 0;
            return true;
        }
        bool covered = false;
        for (int o = 0; o < *n_open && !covered; ++o) covered = (open[o] & left) == open[o];
        if (covered) continue;
        int kept = 0;
        for (int o = 0; o < *n_open; ++o)
            if ((open[o] & left) != left) open[kept++] = open[o];
        *n_open = kept;
        if (*n_open == GUARD_OPEN) {
            // Too many to ask each: the walls are asked without them.
            *n_open = 0;
            return true;
        }
        open[(*n_open)++] = left;
    }
    return *n_open > 0;
}

// ---- walls -----------------------------------------------------------------
//
// At the stalemate a man of the target that has a move now (a piece with a
// square next to it on its lines not held by its own men, a pawn with the
// square ahead empty) is taken, pinned, or stands walled in: a piece with
// its own men on every such square (a man of the other side there it could
// take), a pawn with a man ahead. Each square that must end holding a man
// of the target and holds none now costs the target a move that ends there
// (its last arrival, one a square) and a man of its own to end there; a man
// that walks there pays the steps before its last one on top, and so does
// the king; a man that moves and is then taken pays its move as well. The
// other side's takes and blocks cost it a move each, and its pins a line
// piece each, which may have to come (a pawn to promote) first. Squares held
// by the target's men now are taken to stay held, and a man that is not
// free now to stay so: both only lower the count.

enum WallKind : uint8_t { W_PAWN, W_PIECE };

// A last square of a man that moves and stands walled in there: the walls
// it needs and the steps before its last one.
struct WallGo {
    uint64_t walls;
    uint8_t s;
    uint8_t extra;
    uint8_t o_land;  // a pawn blocked there by a man of the other side
};
// Room for the squares of all men that move; more (a crowd of promotions
// with many moves) and the position passes.
constexpr int WALL_GOES = 512;

struct WallMan {
    uint64_t stay;    // squares its own men must fill where it stands
    uint64_t reach;   // where it may end after moving (promoted, for a pawn)
    uint64_t reach1;  // where it may end after one move
    uint8_t kind;
    uint8_t fig;
    uint8_t p;
    bool land;       // the other side may take it (a pawn: or block it) where it stands
    bool land_take, land_block;  // a pawn: ... take it, block it
    bool pin_o, pin_d;  // ... pin it where it stands, along a rank or file, along a diagonal
    bool go_o, go_d;    // ... pin it where it goes (by the figure it may end as)
    uint16_t go0, go1;  // its last squares walled in, in the table of the search
};

// Beyond this many steps (for all last squares of the king) the search of
// the cheapest walls gives up, and the position passes.
constexpr int WALL_WORK = 4000;

// What the other side spends: men served where they stand (at most its
// useful landings and pins), its landings (one move each: takes of men where
// they stand, blocks of pawns, takes of men where they went, one of which
// may block a pawn as well) and its pins.
struct WallOther {
    int stay, take, block, mtake, po, pd;
    uint64_t ends;  // squares ahead of pawns on which a man of the other side ends
    int end_cost;   // the least moves that bring a man of the other side to each of them
    int landings() const { return take + block + mtake - (mtake < block ? mtake : block); }
};

// Whether each square of `squares` gets a man of its own among n men
// (augmenting paths), man f able to stand on the squares of reach(f).
template <typename Reach>
bool each_matched(uint64_t squares, int n, Reach reach) {
    int sqs[64], ns = 0;
    for (uint64_t x = squares; x; x &= x - 1) sqs[ns++] = __builtin_ctzll(x);
    if (ns > n) return false;
    int owner[64];
    for (int f = 0; f < n; ++f) owner[f] = -1;
    for (int q = 0; q < ns; ++q) {
        uint64_t seen = 0;
        auto augment = [&](auto&& self, int at) -> bool {
            for (int f = 0; f < n; ++f) {
                if (seen >> f & 1 || !(reach(f) >> sqs[at] & 1)) continue;
                seen |= uint64_t{1} << f;
                if (owner[f] < 0 || self(self, owner[f])) {
                    owner[f] = at;
                    return true;
                }
            }
            return false;
        };
        if (!augment(augment, q)) return false;
    }
    return true;
}

struct WallSearch {
    const WallMan* men;
    int n;
    int allow;         // the target's moves, castling's second landing included
    int o_stay_cap;    // the other side's useful landings and pins (men served where they stand)
    int o_land_cap;    // its moves, castling's second landing included
    const int* pin_cost;  // the moves the j cheapest pins of the other side's line pieces need together
    int o_lines, o_orth, o_diag;
    int o_moves;
    uint64_t own;      // squares the target's men hold now
    int target;
    const uint64_t* free_reach;  // where the men not counted here (the king among them) may end
    const uint64_t* free_reach1;  // and where they may end after one move
    int n_free;
    const WallGo* goes;
    int work;  // steps left, for all last squares of the king together
    // The men of the other side that may end ahead of a pawn: where each
    // may stand in time, and the least moves to each square (none such: no
    // limit is asked).
    const uint64_t* o_stand;
    int n_o;
    const int8_t* o_cost;
    const uint64_t (*o_by)[FAR + 1];  // where each may stand after at most d moves
    const uint64_t* o_from;           // where each starts (castling: either square)
    const uint8_t* o_fig;  // the figures and squares of those men
    const uint8_t* o_sq;
    uint64_t o_any;  // where they may stand in time
    const uint8_t* o_line;  // the lines each may pin along (1 ranks and files, 2 diagonals)
    int k_sq;               // the last square of the target king
    int k_now;              // and its square now
    // What the other side's men must do for the fates chosen so far: a take
    // on one of the squares of `where` (a landing there), or an end there.
    struct Event {
        uint64_t where;
        bool end;
        uint8_t line;  // an end of a pin: by a man that moves along ranks and files (1), diagonals (2)
        int8_t guard;  // an end from which the man guards this flight (where: unused)
        uint64_t or_end = 0;  // a take that may be an end here instead (a pawn taken or blocked)
    };
    Event ev[48] = {};
    int n_ev = 0;
    int tour_work = 0;
    bool gave_up = false;
    uint64_t single[17] = {};   // where the men that end elsewhere (walls aside) may end
    uint64_t single1[17] = {};  // and where they may end after one move
    int n_single = 0;

    // Whether each square of fill gets a man of its own, from the men
    // that end elsewhere and the men not counted here (augmenting paths).
    bool filled(uint64_t fill) const {
        return each_matched(fill, n_single + n_free,
                            [&](int f) { return f < n_single ? single[f] : free_reach[f - n_single]; });
    }

    bool other_ok(const WallOther& o) const {
        return o.stay <= o_stay_cap && o.landings() <= o_land_cap && o.po <= o_orth && o.pd <= o_diag &&
               o.po + o.pd <= o_lines && pin_cost[o.po + o.pd] <= o_moves && o.end_cost <= o_moves;
    }

    // A man of the other side that blocks a pawn ends on the square ahead
    // of it: one such square a man (augmenting paths), where it can stand
    // in time. (It may pin or guard from there as well: those counts are
    // apart.)
    bool ends_matched(uint64_t ends) const {
        return each_matched(ends, n_o, [&](int j) { return o_stand[j]; });
    }

    // o with a man of the other side ending on s as well.
    WallOther ending(WallOther o, int s) const {
        if (!o_cost || (o.ends >> s & 1)) return o;
        o.ends |= bit(s);
        o.end_cost += o_cost[s];
        return o;
    }
    bool ends_ok(const WallOther& o) const { return !o_cost || (o.end_cost <= o_moves && ends_matched(o.ends)); }

    bool leaf(uint64_t uw, uint64_t ud, int extra) {

        // A man that ends elsewhere may fill a square that must be filled,
        // one such man a square; its move is then the one counted for the
        // square (where it needs more moves to come there, they cost as
        // much as another man's coming would).
        const uint64_t fill = uw & ~ud;
        int absorb = 0;
        for (int i = 0; i < n_single; ++i) absorb += (single1[i] & fill) != 0;
        const int room = popcount(fill);
        if (absorb > room) absorb = room;
        if (popcount(uw | ud) + extra + n_single - absorb > allow) return false;
        // A square that only the men not counted here can fill, none of
        // them in one move, costs a step more (a man counted here that ends
        // elsewhere pays for its steps already).
        int far = 0;
        for (uint64_t x = fill; x; x &= x - 1) {
            const uint64_t q = x & (~x + 1);
            bool near = false;
            for (int f = 0; f < n_single && !near; ++f) near = (single[f] & q) != 0;
            for (int f = 0; f < n_free && !near; ++f) near = (free_reach1[f] & q) != 0;
            far += !near;
        }
        if (popcount(uw | ud) + extra + n_single - absorb + far > allow) return false;
        if (!filled(fill)) return false;
        if (!o_cost) return true;
        // A flight of the king that no man of its side holds now, is to
        // fill, or may come to (the men ending elsewhere, those not counted
        // here) is guarded at the end by a man of the other side from where
        // it ends.
        uint64_t may_fill = uw | ud | (own & ~bit(k_now));
        for (int f = 0; f < n_single; ++f) may_fill |= single[f];
        for (int f = 0; f < n_free; ++f) may_fill |= free_reach[f];
        const int before = n_ev;
        for (uint64_t x = king_att[k_sq] & ~may_fill; x && n_ev < 48; x &= x - 1)
            ev[n_ev++] = {0, true, 0, static_cast<int8_t>(__builtin_ctzll(x))};
        const bool ok = tours_ok();
        n_ev = before;
        return ok;
    }

    // The least moves in which a piece from `from` of figure fig lands on a square
    // of each of takes[0..nt) in this order and then stands on a square of
    // `end` (any square where end is 0), on an empty board; more than cap
    // is cap + 1. Where it may stand once it has done the first i: at[i].
    static int tour_in_order(int fig, uint64_t from, const uint64_t* takes, int nt, uint64_t end, int cap) {
        uint64_t at[5] = {from, 0, 0, 0, 0};
        const uint64_t goal = end ? end : ALL;
        for (int k = 0; k <= cap; ++k) {
            if (at[nt] & goal) return k;
            for (int i = nt; i >= 0; --i) {
                if (!at[i]) continue;
                const uint64_t to = step_set(fig, at[i]);
                at[i] |= to;
                if (i < nt) at[i + 1] |= to & takes[i];
            }
        }
        return cap + 1;
    }

    // The least moves of the man j of the other side for its events (a pawn:
    // one a take, as it lands once each time; several takes more than the
    // table of orders holds: one a take as well).
    int man_cost(int j, const uint64_t* takes, int nt, uint64_t end) const {
        const int fig = o_fig[j];
        if (fig == PAWN) {
            // A pawn takes no sooner than it may first stand on one of the
            // squares, one take a move: the takes soonest possible first.
            auto first = [&](uint64_t where, bool take) {
                for (int d = take ? 1 : 0; d <= o_moves; ++d)
                    if (o_by[j][d] & where & (take ? ~bit(o_sq[j]) : ALL)) return d;
                return o_moves + 1;
            };
            int soon[4];
            const int kept = nt < 4 ? nt : 4;
            for (int i = 0; i < kept; ++i) soon[i] = first(takes[i], true);
            for (int i = 1; i < kept; ++i)
                for (int k = i; k > 0 && soon[k - 1] > soon[k]; --k) std::swap(soon[k - 1], soon[k]);
            int at = 0;
            for (int i = 0; i < kept; ++i) at = std::max(at + 1, soon[i]);
            at += nt - kept;
            if (!end) return at;
            // It ends where it takes last, or comes there after.
            uint64_t taken_on = 0;
            for (int i = 0; i < kept; ++i) taken_on |= takes[i];
            const bool after = nt > 0 && nt == kept && !(taken_on & end);
            return std::max(at + (after ? 1 : 0), first(end, false));
        }
        if (nt > 3) return nt;
        int perm[3] = {0, 1, 2};
        int least = o_moves + 1;
        do {
            uint64_t t[3];
            for (int i = 0; i < nt; ++i) t[i] = takes[perm[i]];
            const int c = tour_in_order(fig, o_from[j], t, nt, end, least - 1);
            if (c < least) least = c;
        } while (nt > 1 && std::next_permutation(perm, perm + nt));
        return least;
    }

    // Whether the events can be shared out among the men of the other side,
    // each man's moves for its own (its walk from take to take and to where
    // it ends, on an empty board) summing to no more than its side has. A
    // man's moves serve only its own events; its pins and guards come on
    // top and are left out, so this only lowers the count.
    bool tours_ok() {
        if (!o_cost || n_ev == 0) return true;
        tour_work = 0;
        uint64_t takes[16][4];
        int nt[16] = {};
        uint64_t ends[16] = {};
        int cost[16] = {};
        auto assign = [&](auto&& self, int e, int total) -> bool {
            if (e == n_ev) return true;
            if (++tour_work > 400) return true;
            for (int alt = 0; alt < (ev[e].or_end ? 2 : 1); ++alt)
            for (int j = 0; j < n_o; ++j) {
                const Event v = alt ? Event{ev[e].or_end, true, 0, -1} : ev[e];
                const uint64_t may = o_fig[j] == PAWN && !v.end ? o_stand[j] & ~bit(o_sq[j]) : o_stand[j];
                uint64_t where = v.where;
                if (v.guard >= 0) {
                    // Where it guards the flight from (a pawn that may
                    // promote in time: from anywhere).
                    const int mc = target ^ 1;
                    where = o_fig[j] != PAWN ? attacks(o_fig[j], mc, v.guard) : o_line[j] ? ALL : pawn_att[mc ^ 1][v.guard];
                }
                if (!(may & where) || (v.line && !(o_line[j] & v.line))) continue;
                // One man may end where it serves two ends at once.
                const uint64_t end = ends[j] ? ends[j] & where : where;
                if (v.end && !end) continue;
                const int before = cost[j];
                const uint64_t end_before = ends[j];
                if (v.end) ends[j] = end;
                else if (nt[j]++ < 4) takes[j][nt[j] - 1] = where;
                const int c = man_cost(j, takes[j], nt[j], ends[j]);
                bool ok = false;
                if (total - before + c <= o_moves) {
                    cost[j] = c;
                    ok = self(self, e + 1, total - before + c);
                    cost[j] = before;
                }
                if (v.end) ends[j] = end_before;
                else --nt[j];
                if (ok) return true;
            }
            return false;
        };
        return assign(assign, 0, 0);
    }

    // Whether some man of the other side may do v at all.
    bool doable(const Event& v) const {
        for (int j = 0; j < n_o; ++j) {
            if (v.line && !(o_line[j] & v.line)) continue;
            const uint64_t stand = o_stand[j];
            if (v.where & (o_fig[j] == PAWN && !v.end ? stand & ~bit(o_sq[j]) : stand)) return true;
            if (v.or_end & stand) return true;
        }
        return false;
    }

    // Goes on with the event v for the other side's men.
    bool go_with(Event v, int i, uint64_t uw, uint64_t ud, int extra, const WallOther& o) {
        if (!o_cost || n_ev == 48) return go(i, uw, ud, extra, o);
        if (!doable(v)) return false;
        ev[n_ev++] = v;
        const bool ok = go(i, uw, ud, extra, o);
        --n_ev;
        return ok;
    }

    bool with_single(int i, uint64_t reach, uint64_t reach1, uint64_t uw, uint64_t ud, int extra, WallOther o) {
        single1[n_single] = reach1;
        single[n_single++] = reach;
        const bool ok = go(i + 1, uw, ud, extra, o);
        --n_single;
        return ok;
    }

    bool go(int i, uint64_t uw, uint64_t ud, int extra, WallOther o) {
        if (--work < 0) {
            gave_up = true;
            return true;
        }
        if (popcount(uw | ud) + extra > allow || !other_ok(o)) return false;
        if (i == n) return leaf(uw, ud, extra);
        const WallMan& m = men[i];
        // Taken, blocked or pinned by the other side where it stands.
        // (A pawn's is counted as a block, which a take may share.)
        const bool pawn = m.kind == W_PAWN;
        const int ahead = target == WHITE ? m.p + 8 : m.p - 8;
        if (!pawn && m.land &&
            go_with({bit(m.p), false, 0, -1}, i + 1, uw, ud, extra, {o.stay + 1, o.take + 1, o.block, o.mtake, o.po, o.pd, o.ends, o.end_cost}))
            return true;
        if (pawn && m.land) {
            // Where no man of the other side comes to take it, one ends
            // ahead of it.
            WallOther e{o.stay + 1, o.take, o.block + 1, o.mtake, o.po, o.pd, o.ends, o.end_cost};
            if (!m.land_take) e = ending(e, ahead);
            const Event v = m.land_take ? Event{bit(m.p), false, 0, -1, bit(ahead)} : Event{bit(ahead), true, 0, -1};
            if (ends_ok(e) && go_with(v, i + 1, uw, ud, extra, e)) return true;
        }
        // A pin ends its piece on the line beyond the man.
        if (m.pin_o && go_with({beyond(k_sq, m.p), true, 1, -1}, i + 1, uw, ud, extra,
                               {o.stay + 1, o.take, o.block, o.mtake, o.po + 1, o.pd, o.ends, o.end_cost}))
            return true;
        if (m.pin_d && go_with({beyond(k_sq, m.p), true, 2, -1}, i + 1, uw, ud, extra,
                               {o.stay + 1, o.take, o.block, o.mtake, o.po, o.pd + 1, o.ends, o.end_cost}))
            return true;
        // Walled in where it stands by its own men.
        if (go(i + 1, uw | m.stay, ud, extra, o)) return true;
        // It moves: taken where it goes (its move ends on no square its side holds
        // at the end), or pinned there.
        if ((m.reach & o_any) &&
            go_with({m.reach, false, 0, -1}, i + 1, uw, ud, extra + 1, {o.stay, o.take, o.block, o.mtake + 1, o.po, o.pd, o.ends, o.end_cost}))
            return true;
        // (Pinned, it ends on a line through the king, and its pinning
        // piece on that line too.)
        for (int line = 1; line <= 2; ++line) {
            if (!(line == 1 ? m.go_o : m.go_d)) continue;
            const WallOther e{o.stay, o.take, o.block, o.mtake, o.po + (line == 1), o.pd + (line == 2), o.ends, o.end_cost};
            if (!o_cost) {
                if (with_single(i, m.reach, m.reach1, uw, ud, extra, e)) return true;
                continue;
            }
            const uint64_t on = attacks(line == 1 ? ROOK : BISHOP, target, k_sq);
            const Event v{on, true, static_cast<uint8_t>(line), -1};
            if (!(m.reach & on) || !doable(v)) continue;
            if (n_ev == 48) {
                if (with_single(i, m.reach & on, m.reach1 & on, uw, ud, extra, e)) return true;
                continue;
            }
            ev[n_ev++] = v;
            const bool ok = with_single(i, m.reach & on, m.reach1 & on, uw, ud, extra, e);
            --n_ev;
            if (ok) return true;
        }
        // Walled in where it goes.
        for (int g = m.go0; g < m.go1; ++g) {
            const WallGo& v = goes[g];
            const uint64_t nw = uw | v.walls, nd = ud | bit(v.s);
            if (popcount(nw | nd) + extra + v.extra > allow) continue;
            WallOther e{o.stay, o.take, o.block + v.o_land, o.mtake, o.po, o.pd, o.ends, o.end_cost};
            const int ahead_s = target == WHITE ? v.s + 8 : v.s - 8;
            if (v.o_land) {
                e = ending(e, ahead_s);
                if (!ends_ok(e)) continue;
            }
            if ((v.o_land ? go_with({bit(ahead_s), true, 0, -1}, i + 1, nw, nd, extra + v.extra, e) : go(i + 1, nw, nd, extra + v.extra, e)) ||
                gave_up)
                return true;
        }
        return false;
    }
};

// The men of the target that have a move now, their last squares walled in,
// and the men that may fill walls, gathered once for all last squares of
// the king; fits() asks for one of them.
class Walls {
public:
    // o_stand[0..n_o): where each man of the other side may stand in time;
    // o_cost: the least moves that bring one of them to each square (null:
    // not known, no man's end is asked).
    Walls(const Board* b, int target, int w, int t, bool t_castles, bool o_castles, uint64_t o_reach,
          const uint64_t* o_stand, int n_o, const int8_t* o_cost, const uint64_t (*o_by)[FAR + 1],
          const uint64_t* o_from, const uint8_t* o_fig, const uint8_t* o_sq, const uint8_t* o_line);
    // Whether the men can end walled in, taken or pinned with the king on k
    // after kd moves, the squares of forced to be filled as well, the other
    // side serving o_stay_cap of them at most where they stand.
    bool fits(int k, int kd, uint64_t forced, int o_stay_cap) const;

private:
    struct Line {
        int p, fig, cost;  // cost: the moves a pawn needs to promote
    };
    const int target_, w_, allow_, o_land_cap_;
    mutable int work_ = WALL_WORK;
    int K_ = 0;
    uint64_t own_ = 0, occ_ = 0;
    WallMan men_[16];
    uint64_t pins_[16];
    int n_ = 0;
    bool gave_up_ = false;
    Line lines_[16];
    int n_lines_ = 0;
    uint64_t free_reach_[17], free_reach1_[17];
    int n_free_ = 1;  // the first for the king
    WallGo goes_[WALL_GOES];
    int n_goes_ = 0;
    uint64_t o_stand_[16];
    int n_o_ = 0;
    int8_t o_cost_[64];
    uint64_t o_by_[16][FAR + 1] = {};
    uint64_t o_from_[16] = {};
    uint8_t o_fig_[16], o_sq_[16], o_line_[16];
    uint64_t o_reach_ = ALL;
    bool o_known_ = false;

    bool add_goes(int fig, int p, int q, int d0);
    bool add_pawn_goes(int p);
};

Walls::Walls(const Board* b, int target, int w, int t, bool t_castles, bool o_castles, uint64_t o_reach,
             const uint64_t* o_stand, int n_o, const int8_t* o_cost, const uint64_t (*o_by)[FAR + 1],
             const uint64_t* o_from, const uint8_t* o_fig, const uint8_t* o_sq, const uint8_t* o_line)
    : target_(target), w_(w), allow_(t + (t_castles ? 1 : 0)), o_land_cap_(w + (o_castles ? 1 : 0)) {
    if (o_cost) {
        o_known_ = true;
        n_o_ = n_o;
        std::memcpy(o_stand_, o_stand, sizeof(uint64_t) * static_cast<size_t>(n_o));
        std::memcpy(o_cost_, o_cost, sizeof o_cost_);
        std::memcpy(o_by_, o_by, sizeof o_by_[0] * static_cast<size_t>(n_o));
        std::memcpy(o_from_, o_from, sizeof(uint64_t) * static_cast<size_t>(n_o));
        std::memcpy(o_fig_, o_fig, static_cast<size_t>(n_o));
        std::memcpy(o_sq_, o_sq, static_cast<size_t>(n_o));
        std::memcpy(o_line_, o_line, static_cast<size_t>(n_o));
        o_reach_ = o_reach;
    }
    const int mc = target ^ 1;
    uint64_t occ;
    std::memcpy(&occ, b->b_fig, sizeof occ);
    occ_ = occ;
    free_reach_[0] = free_reach1_[0] = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i)
        if (b->piece[i] >= 0) own_ |= bit(b->b_f[b->piece[i]].pos64);
    K_ = b->b_f[b->piece[king_idx(target)]].pos64;

    // The other side's line pieces, and pawns that promote in time.
    for (int i = mc * 16 + 1; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        int c = INF;
        if (fig == BISHOP || fig == ROOK || fig == QUEEN) {
            c = 0;
        } else if (fig == PAWN) {
            const int last = mc == WHITE ? 56 : 0;
            for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f)
                if (f >= 0 && f < 8 && pawn_prom_dist(mc, p, last + f) < c) c = pawn_prom_dist(mc, p, last + f);
        }
        if (c <= w) lines_[n_lines_++] = {p, fig, c};
    }

    const int ep = b->b_ep >= 0 && b->b_f[b->b_ep].f_c == target ? b->b_f[b->b_ep].pos64 : -1;
    const int allow = allow_;
    for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        WallMan m{};
        m.p = static_cast<uint8_t>(p);
        m.fig = static_cast<uint8_t>(fig);
        uint64_t pins;
        if (fig == PAWN) {
            const int fwd = target == WHITE ? p + 8 : p - 8;
            if (p == ep || occ >> fwd & 1) {
                free_reach1_[n_free_] = pawn_landing(target, p, 1, false) | promoted_reach(target, p, 1);
                free_reach_[n_free_++] = pawn_landing(target, p, allow, false) | promoted_reach(target, p, allow);
                continue;
            }
            m.stay = bit(fwd);
            pins = pin_sq[p][0] | pin_sq[p][2];
            m.land_take = (o_reach >> p & 1) != 0;
            m.land_block = (o_reach >> fwd & 1) != 0;
            m.land = m.land_take || m.land_block;
            m.kind = W_PAWN;
            m.reach = pawn_landing(target, p, allow, false) | promoted_reach(target, p, allow);
            m.reach1 = pawn_landing(target, p, 1, false) | promoted_reach(target, p, 1);
        } else {
            uint64_t r = 0;
            for (int q = 0; q < 64; ++q)
                if (q != p && fig_dist(fig, p, q) <= allow) r |= bit(q);
            m.stay = cage(fig, p) & ~own_;
            // A piece that can only take (the count of the other side's
            // serves knows none of it) is left out.
            if (!(m.stay & ~occ)) {
                free_reach1_[n_free_] = attacks(fig, target, p);
                free_reach_[n_free_++] = r;
                continue;
            }
            pins = fig == KNIGHT   ? pin_sq[p][0] | pin_sq[p][1] | pin_sq[p][2]
                   : fig == BISHOP ? pin_sq[p][0] | pin_sq[p][1]
                   : fig == ROOK   ? pin_sq[p][2]
                                   : 0;
            m.land = (o_reach >> p & 1) != 0;
            m.kind = W_PIECE;
            m.reach = r;
            m.reach1 = attacks(fig, target, p);
        }
        // Where it goes: a pawn may end a pawn or promoted to a knight.
        m.go_o = fig == PAWN || fig == KNIGHT || fig == BISHOP;
        m.go_d = fig == PAWN || fig == KNIGHT || fig == ROOK;
        pins_[n_] = pins;
        men_[n_++] = m;
    }

    // The last squares of the men that move and stand walled in there.
    for (int i = 0; i < n_ && !gave_up_; ++i) {
        WallMan& m = men_[i];
        m.go0 = static_cast<uint16_t>(n_goes_);
        if (m.kind == W_PIECE && !add_goes(m.fig, m.p, m.p, 0)) gave_up_ = true;
        if (m.kind == W_PAWN) {
            if (!add_pawn_goes(m.p)) gave_up_ = true;
            const int last = target == WHITE ? 56 : 0;
            for (int f = file_of(m.p) - 1; f <= file_of(m.p) + 1; ++f) {
                if (f < 0 || f > 7) continue;
                const int d = pawn_prom_dist(target, m.p, last + f);
                if (d > allow) continue;
                for (int fig = KNIGHT; fig <= QUEEN; ++fig)
                    if (!add_goes(fig, m.p, last + f, d)) gave_up_ = true;
            }
        }
        m.go1 = static_cast<uint16_t>(n_goes_);
    }
}

// The piece of figure fig on q after d0 moves (p its square now) and
// wherever it may go on from there.
bool Walls::add_goes(int fig, int p, int q, int d0) {
    const uint64_t kept = own_ & ~bit(p);
    const int more = allow_ - d0;
    const uint64_t near = more <= 0 ? bit(q) : more == 1 ? bit(q) | attacks(fig, target_, q) : ALL;
    for (uint64_t x = near & ~bit(p); x; x &= x - 1) {
        const int s = __builtin_ctzll(x);
        const int d = d0 + (s == q ? 0 : fig_dist(fig, q, s));
        if (d > allow_ || d < 1) continue;
        const uint64_t walls = cage(fig, s) & ~kept;
        if (popcount(walls | bit(s)) + d - 1 > allow_) continue;
        if (n_goes_ == WALL_GOES) return false;
        goes_[n_goes_++] = {walls, static_cast<uint8_t>(s), static_cast<uint8_t>(d - 1), 0};
    }
    return true;
}

// A pawn that ends a pawn on s, with a man ahead of it: its own, or one of
// the other side's (a landing of that side), or one there now.
bool Walls::add_pawn_goes(int p) {
    const uint64_t kept = occ_ & ~bit(p);
    for (uint64_t x = pawn_ball[target_][p][cap7(allow_)]; x; x &= x - 1) {
        const int s = __builtin_ctzll(x);
        const int d = pawn_dist(target_, p, s);
        if (s == p || d > allow_) continue;
        const int ahead = target_ == WHITE ? s + 8 : s - 8;
        const uint64_t walls = bit(ahead) & ~kept;
        if (n_goes_ + 2 > WALL_GOES) return false;
        // A man of its own ahead costs a move of the target's more; one of
        // the other side's does not.
        if (popcount(walls | bit(s)) + d - 1 <= allow_)
            goes_[n_goes_++] = {walls, static_cast<uint8_t>(s), static_cast<uint8_t>(d - 1), 0};
        if (walls) goes_[n_goes_++] = {0, static_cast<uint8_t>(s), static_cast<uint8_t>(d - 1), 1};
    }
    return true;
}

bool Walls::fits(int k, int kd, uint64_t forced, int o_stay_cap) const {
    if (gave_up_ || work_ <= 0) return true;
    // The pins from k: a line piece off the lines through k comes first.
    int cost[17];
    int n_lines = 0, o_orth = 0, o_diag = 0;
    for (int i = 0; i < n_lines_; ++i) {
        const Line& l = lines_[i];
        const int c = l.fig == PAWN ? l.cost : (attacks(l.fig, target_ ^ 1, l.p) >> k & 1) ? 0 : 1;
        if (c > w_) continue;
        o_orth += l.fig != BISHOP;
        o_diag += l.fig != ROOK;
        int j = n_lines++;
        for (; j > 0 && cost[j - 1] > c; --j) cost[j] = cost[j - 1];
        cost[j] = c;
    }
    // sums[j]: the moves of the j cheapest pins together.
    int sums[18];
    sums[0] = 0;
    for (int j = 0; j < n_lines; ++j) sums[j + 1] = sums[j] + cost[j];

    // Men the other side cannot serve come first: the search of the rest
    // then starts from their walls.
    WallMan men[16];
    int n = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n_; ++i) {
            WallMan m = men_[i];
            const uint64_t pins = pins_[i] & bit(k);
            m.pin_o = o_orth > 0 && (pins & (pin_sq[m.p][0] | pin_sq[m.p][1])) != 0;
            m.pin_d = o_diag > 0 && (pins & pin_sq[m.p][2]) != 0;
            m.go_o = m.go_o && o_orth > 0;
            m.go_d = m.go_d && o_diag > 0;
            if ((pass == 0) == (m.land || m.pin_o || m.pin_d)) continue;
            men[n++] = m;
        }
    if (n == 0 && !forced) return true;
    uint64_t free_reach[17], free_reach1[17];
    std::memcpy(free_reach, free_reach_, sizeof free_reach);
    std::memcpy(free_reach1, free_reach1_, sizeof free_reach1);
    // The king fills no wall: it ends on k.
    free_reach[0] = free_reach1[0] = 0;
    WallSearch ws{men,     n,          allow_, o_stay_cap, o_land_cap_, sums, n_lines, o_orth, o_diag, w_,
                  own_,    target_,    free_reach, free_reach1, n_free_, goes_, work_,
                  o_stand_, n_o_,     o_known_ ? o_cost_ : nullptr, o_by_, o_from_, o_fig_, o_sq_, o_reach_, o_line_, k, K_};
    int extra = 0;
    if (kd >= 1) {
        // The king's last move ends on k, which may be a square next to a
        // man that must be filled (its steps before are counted).
        ws.single1[ws.n_single] = ws.single[ws.n_single] = bit(k);
        ++ws.n_single;
        extra = kd - 1;
    }
    const bool ok = ws.go(0, forced, 0, extra, {0, 0, 0, 0, 0, 0, 0, 0});
    work_ = ws.work;
    return ok;
}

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

    uint64_t own = 0;
    for (int i = target * 16; i < target * 16 + 16; ++i)
        if (b->piece[i] >= 0) own |= bit(b->b_f[b->piece[i]].pos64);

    // The target's men with a move to an empty square, pawns first: a
    // pawn's square is the one ahead.
    Mobile men[16];
    int n = 0;
    uint64_t to_sq = 0, at_sq = 0, pawn_to = 0;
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
            if (fig == PAWN) pawn_to |= bit(m.to);
            at_sq |= bit(p);
            men[n++] = m;
        }
    if (n == 0) return true;

    // The other side's men and where they land; its line pieces, as they
    // are or promoted in time, each pin one man at most. A landing is
    // useful where it takes a man or fills a square counted here.
    const uint64_t useful = at_sq | pawn_to;
    Lander ld[16];
    int nl = 0;
    int n_orth = 0, n_diag = 0;
    const int horizon = w < FAR ? w : FAR;
    uint64_t o_any = 0;  // where its men may stand in time
    // What its men may guard at the end; castling moves a rook as well.
    uint64_t o_guard = o_castles ? ALL : 0;
    for (int i = mc * 16; i < mc * 16 + 16; ++i) {
        const int sq = b->piece[i];
        if (sq < 0) continue;
        const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
        Lander& l = ld[nl++];
        l.fig = fig;
        l.sq = p;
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
            for (uint64_t x = l.layer[horizon] | bit(p); x; x &= x - 1) o_guard |= pawn_att[mc][__builtin_ctzll(x)];
            o_guard |= step_set(QUEEN, l.pinning[horizon]) | step_set(KNIGHT, l.pinning[horizon]);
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
            // A man may make fewer moves than the horizon (a knight is not
            // after two moves where it is after one).
            uint64_t stand = 0;
            for (int j = 0; j <= horizon; ++j) stand |= l.at[j][0];
            o_any |= stand;
            o_guard |= step_set(fig, stand);
        }
        n_orth += l.orth;
        n_diag += l.diag;
    }
    // Where each man of the other side may stand at the end, and the least
    // moves that bring one to each square: known where the horizon is the
    // whole play. Castling would be taken as free for its king and rook
    // (each starting from where it stands now or where castling takes it),
    // but with castling rights the walks cost more than they cut (h14 of
    // the set: a fifth fewer nodes, a tenth more time): not asked there.
    // The walks are switched off for now: they cut a stalemate that is
    // reached (the made position of a pin that the king's own move makes,
    // 1...d5 2.exd5 Kh8 3.Qxg6), and until that is understood the bound
    // counts the other side's moves as it did before them.
    constexpr bool WALKS = false;
    const bool o_known = WALKS && w <= FAR && !o_castles;
    uint64_t o_from[16];
    uint64_t o_stand[16];
    int8_t o_cost[64];
    uint64_t o_by[16][FAR + 1];
    uint8_t o_fig[16], o_sqs[16], o_lines[16];
    if (o_known) {
        std::memset(o_cost, INF, sizeof o_cost);
        for (int i = 0; i < nl; ++i) {
            const Lander& l = ld[i];
            uint64_t from = bit(l.sq);
            if (o_castles) {
                const int home = mc == WHITE ? 0 : 56;
                const int rights = b->castle[mc];
                if (l.fig == KING) from |= (rights & 1 ? bit(home + 6) : 0) | (rights & 2 ? bit(home + 2) : 0);
                if (l.fig == ROOK && l.sq == home + 7 && (rights & 1)) from |= bit(home + 5);
                if (l.fig == ROOK && l.sq == home && (rights & 2)) from |= bit(home + 3);
            }
            o_from[i] = from;
            uint64_t stand = 0, walk = from;
            for (int j = 0; j <= w; ++j) {
                uint64_t now = l.fig == PAWN ? bit(l.sq) | l.layer[j] : l.at[j][0];
                if (from != bit(l.sq)) {
                    now |= walk;
                    walk |= step_set(l.fig, walk);
                }
                for (uint64_t x = now & ~stand; x; x &= x - 1) {
                    int8_t& c = o_cost[__builtin_ctzll(x)];
                    if (c > j) c = static_cast<int8_t>(j);
                }
                stand |= now;
                o_by[i][j] = stand;
            }
            for (int j = w + 1; j <= FAR; ++j) o_by[i][j] = stand;
            o_stand[i] = stand;
            o_fig[i] = static_cast<uint8_t>(l.fig);
            o_sqs[i] = static_cast<uint8_t>(l.sq);
            o_lines[i] = static_cast<uint8_t>((l.orth ? 1 : 0) | (l.diag ? 2 : 0));
        }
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
        // A piece next to a man of the other side may take it: only its own
        // men wall it in (a pawn, men of either side).
        uint64_t own_come = (occ & ~bit(m.sq)) | to_sq | king_to;
        for (int j = 0; j < n; ++j)
            if (men[j].sq != m.sq) own_come |= men[j].reach;
        const bool last = rank_of(q) == (target == WHITE ? 7 : 0);
        if (m.fig == PAWN && !last) {
            if ((own_come | o_any) >> (target == WHITE ? q + 8 : q - 8) & 1) return true;
        } else {
            for (int g = KNIGHT; g <= QUEEN; ++g) {
                if (m.fig != PAWN && g != m.fig) continue;
                if (!(cage(g, q) & ~own_come)) return true;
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
    alignas(Walls) unsigned char walls_room[sizeof(Walls)];
    Walls* walls = nullptr;
    // Where the target's men but its king may stand after d moves of theirs
    // (at least one), gathered at the first flight count that asks.
    uint64_t fill_in[8] = {};
    bool fill_known = false;
    for (squares &= kings; squares; squares &= squares - 1) {
        const int k = __builtin_ctzll(squares);
        int kd = cheb(K, k);
        for (int d : dest)
            if (d >= 0 && 1 + cheb(d, k) < kd) kd = 1 + cheb(d, k);
        if (kd > t) continue;
        // Each flight of the king that the other side cannot guard from
        // where its men may stand (its pieces' lines on an empty board, its
        // pawns promoted) ends holding a man of the king's side; a man not
        // there now comes with a move of its own.
        const uint64_t forced = king_att[k] & ~(k == K ? own : own & ~bit(K)) & ~o_guard;
        if (kd + popcount(forced) > t + (t_castles ? 1 : 0)) continue;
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
        if (need > o_serves + own_serves(t - kd) + t_bonus) continue;
        // The flights guarded, with what the target's men cannot fill.
        uint64_t open[GUARD_OPEN];
        int n_open = 0;
        if (!t_castles && !o_castles && w <= FAR) {
            const uint64_t flights = king_att[k] & ~(k == K ? own : own & ~bit(K));
            const int left = t - kd;
            if (!fill_known) {
                fill_known = true;
                for (int i = target * 16 + 1; i < target * 16 + 16; ++i) {
                    const int sq = b->piece[i];
                    if (sq < 0) continue;
                    const int p = b->b_f[sq].pos64, fig = b->b_f[sq].f_f;
                    if (fig == PAWN) {
                        for (int d = 1; d <= 7; ++d) fill_in[d] |= pawn_landing(target, p, d, false);
                        continue;
                    }
                    for (int q = 0; q < 64; ++q) {
                        const int d = fig_dist(fig, p, q);
                        if (q != p && d <= 7) fill_in[d] |= bit(q);
                    }
                }
                for (int d = 1; d <= 7; ++d) fill_in[d] |= fill_in[d - 1];
            }
            const uint64_t fill = left >= 8 ? ALL : fill_in[left];
            if (!guards_serve(ld, nl, mc, w, flights, flights & ~fill, left, ray_orth, ray_diag,
                              need - own_serves(left), open, &n_open))
                continue;
        }
        // The walls of the men, with the flights left open filled.
        if (!walls) walls = new (walls_room) Walls(b, target, w, t, t_castles, o_castles, o_any, o_stand, nl, o_known ? o_cost : nullptr, o_by, o_from, o_fig, o_sqs, o_lines);
        if (n_open == 0 && walls->fits(k, kd, forced, o_serves)) return true;
        for (int o = 0; o < n_open; ++o)
            if (walls->fits(k, kd, forced | open[o], o_serves)) return true;
    }
    return false;
}
