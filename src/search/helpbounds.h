// Lower bounds on the moves a help play still needs: for the final position
// of a helpmate or helpstalemate, where the target king can stand, which
// pieces of the other side can check it and guard its flight squares, and
// which of its own pieces can block them, counted in moves on an empty
// board. Everything is a relaxation of the real play, so a position is only
// ever called hopeless when no play can reach the goal in time.
//
// Squares here are numbered 0..63 from a1 (the board's pos64); bitboards
// have bit p for square p.
#pragma once

#include <array>
#include <cstdint>

#include "base/bits.h"
#include "board/board.h"
#include "moves/movelist.h"
#include "search/cutrate.h"

namespace hb {

inline constexpr int INF = 99;

constexpr int rank_of(int p) { return p >> 3; }
constexpr int file_of(int p) { return p & 7; }
constexpr int absdiff(int a, int b) { return a > b ? a - b : b - a; }
constexpr int cheb(int a, int b) {
    const int r = absdiff(rank_of(a), rank_of(b)), f = absdiff(file_of(a), file_of(b));
    return r > f ? r : f;
}
constexpr uint64_t bit(int p) { return uint64_t{1} << p; }
// The members of a set.
constexpr int popcount(uint64_t x) { return popcount64(x); }
static_assert(popcount(0) == 0 && popcount(~uint64_t{0}) == 64 && popcount(0x8000000000000101ull) == 3);
// Whether the set has at most k members.
constexpr bool at_most(uint64_t x, int k) {
    for (; x && k > 0; --k) x &= x - 1;
    return x == 0;
}

namespace detail {

constexpr bool on(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

constexpr std::array<uint64_t, 64> leaper(const int (&d)[8][2]) {
    std::array<uint64_t, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (const auto& v : d)
            if (on(rank_of(p) + v[0], file_of(p) + v[1])) t[p] |= bit((rank_of(p) + v[0]) * 8 + file_of(p) + v[1]);
    return t;
}
inline constexpr int king_d[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
inline constexpr int knight_d[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};

constexpr std::array<uint64_t, 64> rays(bool diagonal) {
    std::array<uint64_t, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (int a = 0; a < 64; ++a) {
            if (a == p) continue;
            const int dr = absdiff(rank_of(a), rank_of(p)), df = absdiff(file_of(a), file_of(p));
            if (diagonal ? dr == df : (dr == 0 || df == 0)) t[p] |= bit(a);
        }
    return t;
}

// Squares attacked by a pawn of colour c standing on p (a pawn never stands
// on its first or last rank, but the entries are harmless).
constexpr std::array<std::array<uint64_t, 64>, 2> pawn_attacks() {
    std::array<std::array<uint64_t, 64>, 2> t{};
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 64; ++p) {
            const int r = rank_of(p) + (c == WHITE ? 1 : -1);
            for (int df : {-1, 1})
                if (on(r, file_of(p) + df)) t[c][p] |= bit(r * 8 + file_of(p) + df);
        }
    return t;
}

constexpr std::array<std::array<uint8_t, 64>, 64> knight_distances() {
    std::array<std::array<uint8_t, 64>, 64> t{};
    for (int s = 0; s < 64; ++s) {
        for (auto& v : t[s]) v = 255;
        int queue[64] = {};
        int head = 0, tail = 0;
        t[s][s] = 0;
        queue[tail++] = s;
        while (head < tail) {
            const int p = queue[head++];
            for (const auto& v : knight_d) {
                const int r = rank_of(p) + v[0], f = file_of(p) + v[1];
                if (!on(r, f)) continue;
                const int q = r * 8 + f;
                if (t[s][q] != 255) continue;
                t[s][q] = static_cast<uint8_t>(t[s][p] + 1);
                queue[tail++] = q;
            }
        }
    }
    return t;
}

// Squares within king distance d (0..7) of each square.
constexpr std::array<std::array<uint64_t, 8>, 64> balls() {
    std::array<std::array<uint64_t, 8>, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (int q = 0; q < 64; ++q)
            for (int d = cheb(p, q); d < 8; ++d) t[p][d] |= bit(q);
    return t;
}

// Squares strictly between two squares on a common line, else none.
constexpr std::array<std::array<uint64_t, 64>, 64> betweens() {
    std::array<std::array<uint64_t, 64>, 64> t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int dr = rank_of(b) - rank_of(a), df = file_of(b) - file_of(a);
            if (a == b || !(dr == 0 || df == 0 || dr == df || dr == -df)) continue;
            const int sr = dr > 0 ? 1 : dr < 0 ? -1 : 0, sf = df > 0 ? 1 : df < 0 ? -1 : 0;
            for (int r = rank_of(a) + sr, f = file_of(a) + sf; r != rank_of(b) || f != file_of(b); r += sr, f += sf)
                t[a][b] |= bit(r * 8 + f);
        }
    return t;
}

constexpr std::array<std::array<uint64_t, 8>, 64> knight_balls() {
    const auto dist = knight_distances();
    std::array<std::array<uint64_t, 8>, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (int q = 0; q < 64; ++q)
            for (int d = dist[p][q]; d < 8; ++d) t[p][d] |= bit(q);
    return t;
}

} // namespace detail

inline constexpr std::array<std::array<uint64_t, 8>, 64> knight_ball = detail::knight_balls();
inline constexpr std::array<uint64_t, 64> king_att = detail::leaper(detail::king_d);
inline constexpr std::array<std::array<uint64_t, 8>, 64> ball = detail::balls();
inline constexpr std::array<std::array<uint64_t, 64>, 64> between = detail::betweens();
static_assert(ball[0][1] == 0x303 && between[0][63] == 0x0040201008040200ull && between[0][9] == 0);
inline constexpr std::array<uint64_t, 64> knight_att = detail::leaper(detail::knight_d);
inline constexpr std::array<uint64_t, 64> diag_att = detail::rays(true);
inline constexpr std::array<uint64_t, 64> orth_att = detail::rays(false);
inline constexpr std::array<std::array<uint64_t, 64>, 2> pawn_att = detail::pawn_attacks();
inline constexpr std::array<std::array<uint8_t, 64>, 64> knight_dist = detail::knight_distances();

static_assert(knight_ball[0][1] == (bit(10) | bit(17) | bit(0)));
static_assert(king_att.size() == 64 && knight_dist.size() == 64 && pawn_att[0].size() == 64);
static_assert(knight_dist[0][63] == 6 && knight_dist[0][9] == 4 && knight_dist[0][17] == 1);
static_assert(__builtin_popcountll(king_att[0]) == 3 && __builtin_popcountll(knight_att[27]) == 8);
static_assert(__builtin_popcountll(orth_att[0]) == 14 && __builtin_popcountll(diag_att[0]) == 7);

// Squares from which a king would see a man on p with a square beyond it
// for the pinning piece, by line kind: 0 along the rank, 1 along the file,
// 2 along the diagonals.
namespace detail {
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
} // namespace detail
inline constexpr auto pin_sq = detail::pin_squares();
static_assert(pin_sq[0][0] == 0 && pin_sq[7][0] == 0 && pin_sq[1][0] == 0xFD && pin_sq[9][2] == diag_att[9]);
static_assert(pin_sq[0][2] == 0 && pin_sq[8][1] == 0x0101010101010001ull);

// Empty-board attacks of a figure of colour c on p.
constexpr uint64_t attacks(int fig, int c, int p) {
    switch (fig) {
    case PAWN: return pawn_att[c][p];
    case KNIGHT: return knight_att[p];
    case BISHOP: return diag_att[p];
    case ROOK: return orth_att[p];
    case QUEEN: return diag_att[p] | orth_att[p];
    case KING: return king_att[p];
    }
    return 0;
}

// The squares next to a piece (not a pawn) on p that its steps go to: with
// its own men on all of them it has no move.
constexpr uint64_t cage(int fig, int p) { return fig == KNIGHT ? knight_att[p] : king_att[p] & attacks(fig, WHITE, p); }
static_assert(cage(BISHOP, 0) == bit(9) && cage(ROOK, 0) == (bit(1) | bit(8)));

// Moves a figure other than the pawn needs from a to b on an empty board.
constexpr int fig_dist(int fig, int a, int b) {
    if (a == b) return 0;
    const int dr = absdiff(rank_of(a), rank_of(b)), df = absdiff(file_of(a), file_of(b));
    switch (fig) {
    case KING: return dr > df ? dr : df;
    case KNIGHT: return knight_dist[a][b];
    case BISHOP:
        if (dr == df) return 1;
        return ((dr + df) & 1) ? INF : 2;
    case ROOK: return (dr == 0 || df == 0) ? 1 : 2;
    case QUEEN: return (dr == 0 || df == 0 || dr == df) ? 1 : 2;
    }
    return INF;
}

// Moves a pawn of colour c needs from a to b, b not on its last rank (a
// pawn there has promoted), captures allowed on every step.
constexpr int pawn_dist(int c, int a, int b) {
    const int ra = rank_of(a), rb = rank_of(b);
    const int dr = c == WHITE ? rb - ra : ra - rb;
    const int df = absdiff(file_of(a), file_of(b));
    if (dr < df || rb == (c == WHITE ? 7 : 0)) return INF;
    const bool start = ra == (c == WHITE ? 1 : 6);
    return (start && dr - df >= 2) ? dr - 1 : dr;
}
// Moves a pawn of colour c needs from a to promote on the last-rank square q.
constexpr int pawn_prom_dist(int c, int a, int q) {
    const int ra = rank_of(a);
    const int dr = c == WHITE ? 7 - ra : ra;
    const int df = absdiff(file_of(a), file_of(q));
    if (dr < df || rank_of(q) != (c == WHITE ? 7 : 0)) return INF;
    const bool start = ra == (c == WHITE ? 1 : 6);
    return (start && dr - df >= 2) ? dr - 1 : dr;
}

namespace detail {
constexpr std::array<std::array<std::array<uint64_t, 8>, 64>, 2> pawn_balls() {
    std::array<std::array<std::array<uint64_t, 8>, 64>, 2> t{};
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 64; ++p)
            for (int q = 0; q < 64; ++q) {
                const int d = pawn_dist(c, p, q);
                for (int e = d; e < 8; ++e) t[c][p][e] |= bit(q);
            }
    return t;
}
} // namespace detail
// Squares a pawn of colour c on p can stand on as a pawn within d (0..7) moves.
inline constexpr std::array<std::array<std::array<uint64_t, 8>, 64>, 2> pawn_ball = detail::pawn_balls();

static_assert(pawn_dist(WHITE, 8, 24) == 1 && pawn_dist(WHITE, 8, 17) == 1 && pawn_dist(WHITE, 8, 26) == 2);
static_assert(pawn_dist(BLACK, 52, 36) == 1 && pawn_dist(WHITE, 8, 0) == INF && pawn_dist(WHITE, 48, 56) == INF);
static_assert(pawn_prom_dist(WHITE, 48, 56) == 1 && pawn_prom_dist(BLACK, 8, 0) == 1 && pawn_prom_dist(WHITE, 8, 56) == 5);
static_assert(fig_dist(BISHOP, 0, 1) == INF && fig_dist(BISHOP, 0, 2) == 2 && fig_dist(KNIGHT, 0, 63) == 6);

// Squares a pawn of colour c on p may stand on promoted after at most n
// moves on an empty board, taking on every step: the promotion square in
// the move it promotes, a piece's step from there one move later, anywhere
// from two moves later.
inline uint64_t promoted_reach(int c, int p, int n) {
    uint64_t r = 0;
    const int last = c == WHITE ? 56 : 0;
    for (int f = file_of(p) - 1; f <= file_of(p) + 1; ++f) {
        if (f < 0 || f > 7) continue;
        const int q = last + f, d = pawn_prom_dist(c, p, q);
        if (d > n) continue;
        r |= n - d >= 2 ? ~uint64_t{0} : n - d == 1 ? bit(q) | attacks(QUEEN, c, q) | knight_att[q] : bit(q);
    }
    return r;
}

// The 3x3 block of a square: bit 4 the square itself, bits 0..8 row by row
// from the lower left; compress() maps a bitboard inside the block to it.
namespace detail {
constexpr std::array<uint64_t, 64> blocks() {
    std::array<uint64_t, 64> t{};
    for (int p = 0; p < 64; ++p) t[p] = king_att[p] | bit(p);
    return t;
}
} // namespace detail
inline constexpr std::array<uint64_t, 64> block = detail::blocks();

// Squares from which a figure (pawns by colour: 0 white, 6 black) attacks
// some square of the block of s on an empty board.
namespace detail {
constexpr std::array<std::array<uint64_t, 64>, 7> block_attackers() {
    std::array<std::array<uint64_t, 64>, 7> t{};
    for (int f = 0; f < 7; ++f)
        for (int s = 0; s < 64; ++s)
            for (int q = 0; q < 64; ++q) {
                if (!(block[s] & bit(q))) continue;
                if (f == 0) t[f][s] |= pawn_att[BLACK][q];
                else if (f == 6) t[f][s] |= pawn_att[WHITE][q];
                else t[f][s] |= attacks(f, WHITE, q);
            }
    return t;
}
} // namespace detail
inline constexpr std::array<std::array<uint64_t, 64>, 7> block_att = detail::block_attackers();
constexpr uint32_t compress(uint64_t m, int s) {
    const uint64_t y = s >= 9 ? m >> (s - 9) : m << (9 - s);
    return static_cast<uint32_t>((y & 7) | ((y >> 5) & 0x38) | ((y >> 10) & 0x1C0));
}
// The most flights of one square that one piece of a figure guards from
// another square on an empty board (a king from two squares away).
namespace detail {
constexpr std::array<int, 6> most_flights() {
    std::array<int, 6> m{};
    for (int f = PAWN; f <= KING; ++f)
        for (int s = 0; s < 64; ++s)
            for (int t = 0; t < 64; ++t) {
                if (t == s || (f == KING && cheb(t, s) <= 1)) continue;
                const int n = __builtin_popcountll(attacks(f, WHITE, t) & king_att[s]);
                if (n > m[f]) m[f] = n;
            }
    return m;
}
} // namespace detail
inline constexpr std::array<int, 6> most_flights = detail::most_flights();
static_assert(most_flights[PAWN] == 2 && most_flights[KNIGHT] == 2 && most_flights[BISHOP] == 2);
static_assert(most_flights[ROOK] == 4 && most_flights[QUEEN] == 5 && most_flights[KING] == 3);

constexpr int fig_slot(int fig, int colour) { return fig == PAWN && colour == BLACK ? 6 : fig; }
constexpr uint64_t block_attackers(int fig, int colour, int s) { return block_att[fig_slot(fig, colour)][s]; }

// What a figure on t attacks of the block of s on an empty board, as a
// block mask; indexed [fig_slot][t][s].
namespace detail {
constexpr std::array<std::array<std::array<uint16_t, 64>, 64>, 7> block_masks() {
    std::array<std::array<std::array<uint16_t, 64>, 64>, 7> m{};
    for (int f = 0; f < 7; ++f)
        for (int t = 0; t < 64; ++t) {
            const uint64_t a = f == 0 ? pawn_att[WHITE][t] : f == 6 ? pawn_att[BLACK][t] : attacks(f, WHITE, t);
            for (int s = 0; s < 64; ++s) m[f][t][s] = static_cast<uint16_t>(compress(a & block[s], s));
        }
    return m;
}
} // namespace detail
inline constexpr std::array<std::array<std::array<uint16_t, 64>, 64>, 7> block_mask = detail::block_masks();
static_assert(block_mask[ROOK][0][9] == 0x4E && block_mask[KNIGHT][0][9] == 0xA0 && block_mask[0][0][9] == 0x10);

inline constexpr uint32_t CHECK_BIT = 1u << 4;
// The states of the covering count are keyed by a block mask (bits 0..8)
// and, above it, the block square of a checker standing next to the target
// king plus one (0: none), a flight that another piece has to guard.
inline constexpr uint32_t BLOCK_BITS = 0x1FF;
inline constexpr int KEYS = 10 << 9;

// Whether side c may still castle: a right kept and its king at home.
inline bool may_castle(const Board* b, int c) { return b->castle[c] && b->piece[king_idx(c)] == king_home[c]; }

} // namespace hb

// Scratch of the bound, owned by the search context: the piece tables of
// the position examined and the states of the covering count.
struct BoundScratch {
    // One end state of a piece: a figure counted from a square after some
    // moves already spent (a pawn's promotion, castling).
    struct Unit {
        int8_t fig;
        int8_t from;
        int8_t base;
        int8_t pawn;     // it stays a pawn
        int8_t origin;   // where the piece stands now
        int8_t king;     // the mating side's king
        int8_t born_pawn;  // a pawn now, perhaps promoted on the way
        int8_t straight;   // a pawn: most own moves of a path past the other side's pawn ahead
        int8_t free_ahead; // a pawn: the squares before that pawn
        uint64_t reach;  // squares it can stand on within the budget
        uint64_t hits;   // squares it can attack within the budget (mating side)
        uint64_t layer[16];  // squares it can stand on within c moves (c < 16)
    };
    // A man has at most 33 units: a pawn as it is, and promoted on each of
    // the eight files to each of four figures; a king at most three.
    static constexpr int UNITS_PER_MAN = 1 + 8 * 4;
    static constexpr int MAX_UNITS = 16 * UNITS_PER_MAN;
    Unit wu[MAX_UNITS];  // the mating side's units, grouped by piece
    int16_t wfirst[17];
    int nwp;
    Unit bu[MAX_UNITS];  // the target side's units but the king
    int16_t bfirst[17];
    int nbp;
    Unit ku[3];   // the target king: where it stands, and after castling
    int nku;
    // Least moves per state key (hb::KEYS); 0xFF (unused) between uses.
    uint8_t best[hb::KEYS];
    uint8_t best2[hb::KEYS];
    uint8_t btag[hb::KEYS];
    uint8_t btag2[hb::KEYS];
    uint8_t otag[hb::KEYS];
    uint8_t wtag[hb::KEYS];
    uint16_t touched[hb::KEYS];
    uint16_t omask[hb::KEYS];  // options of one piece
    uint8_t ocost[hb::KEYS];
    uint16_t wmask[hb::KEYS];  // states of the mating side
    uint8_t wcost[hb::KEYS];
    uint8_t bflight[16][9];   // moves of a target-side piece to each flight
    int8_t bsq[16];           // where that piece stands
    uint32_t blockable[512];  // stamp << 1 | answer, per flight set
    uint32_t stamp = 0;
    // The options of each piece of the mating side on the square judged
    // (stamp), kept for the checks judged after: few pieces have more.
    static constexpr int KEPT_OPTIONS = 32;
    struct PieceOptions {
        uint32_t stamp = 0;
        int16_t n = 0;
        bool king = false;
        uint16_t mask[KEPT_OPTIONS];
        uint8_t cost[KEPT_OPTIONS];
        uint8_t tag[KEPT_OPTIONS];
    };
    PieceOptions kept[16];
    // How often the parried checks were judged lately and how often they
    // cut, by the target's moves to spare: they are judged (bar a sample)
    // only while they pay.
    static constexpr int PARRY_SLACKS = 4;
    CutRate parry[PARRY_SLACKS];
    CutRate loose;  // the men that may be taken before they parry
    CutRate takes;  // the checks judged by the men each takes on its way

    BoundScratch() {
        for (auto& v : best) v = 0xFF;
        for (auto& v : best2) v = 0xFF;
        for (auto& v : blockable) v = 0;
    }
};

// False only when the goal (mate, or stalemate when stale is set) of the
// target side cannot be reached with at most w moves of the other side and
// at most t of the target's own, the target king ending on a square of
// allowed. Each square is judged on its own: with passing given, it gets
// every square of allowed the bound cannot rule out (not only the first),
// and a play from here can only end on one of them.
bool help_bound_ok(const Board* b, int target, bool stale, int w, int t, BoundScratch* s,
                   uint64_t allowed = ~uint64_t{0}, uint64_t* passing = nullptr);

// False only when no move of the side to move, the target's opponent, can
// mate the target at once, castling left aside: a quick test of the
// coverage of the king's area from the attack sets of the board.
bool help_mate1_possible(const Board* b, int target);
// The same with the target to move first: false only when no move of the
// target followed by one of the other side can mate the target.
bool help_mate2_possible(const Board* b, int target);
// The moves of one side that the quick tests let pass: pieces by index,
// and the king's destinations (pos64); everything by default.
struct HelpMoveFilter {
    uint32_t pieces = ~uint32_t{0};
    uint64_t king_to = ~uint64_t{0};
    // Whether the move m of the side to move on b passes.
    bool allows(const Board* b, const Move& m) const {
        return m.m_from == b->piece[king_idx(b->tomove)] ? (king_to >> b->b_f[m.m_to].pos64 & 1) != 0
                                                         : (pieces >> m.m_idx & 1) != 0;
    }
};
// help_mate2_possible, which also tells the target's moves after which a
// mate may still follow (none when it is false).
bool help_mate2_moves(const Board* b, int target, HelpMoveFilter* f);
// The answers of that test by position (the pieces after a move of the
// other side, the target), so that a position reached again is not tested
// again; owned by the search context.
struct HelpMateCache {
    struct Slot {
        uint64_t pos[4];  // as b_packed
        uint8_t target;   // target plus one; 0 unused
        bool ok;
    };
    static constexpr int SIZE = 1 << 16;
    Slot slot[SIZE];
};
// The other side to move three half-moves before a mate: leaves out of ml
// (its moves on b, order kept) those after which no move of the target
// and mate can follow, as help_mate2_possible sees it; the moves left. The
// cache may be null.
int help_mate3_prune(const Board* b, int target, Movelist* ml, HelpMateCache* cache);
// The target to move four half-moves before a mate: leaves out of ml (its
// moves on b, order kept) moves of men that stand and stay away from the
// king after which no move of the other side passes the count of flights
// of help_mate3_prune; the moves left. *work gets the counts it made.
int help_mate4_prune(const Board* b, int target, Movelist* ml, int* work);
// Whether seven or eight squares next to the target king hold none of its
// own men: three half-moves before a mate such a king is worth the move
// bound, which seldom lets it pass, before the mating side's moves are
// sifted.
bool help_king_open(const Board* b, int target);
// False only when no move of the side to move, the target's opponent, can
// stalemate the target at once, castling left aside: every movable piece of
// the target must be taken, blocked or pinned by that move and every free
// flight attacked.
bool help_stale1_possible(const Board* b, int target);
// Whether colour c could castle on the board as it is, attacks aside: the
// last-move tests leave those moves to be tried.
bool help_castling_open(const Board* b, int c);
