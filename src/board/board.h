// The one position the whole program works on: a padded square array with
// incrementally kept attack sets, piece list, maps, packed image and undo log.
#pragma once

#include <array>
#include <cstdint>

// ---- geometry -------------------------------------------------------------

inline constexpr int BOARD_SIZE = 384; // 24 rows of 16 columns
inline constexpr int SQ_A1 = 132;
inline constexpr int SQ_E1 = 136;
inline constexpr int SQ_H1 = 139;
inline constexpr int SQ_A8 = 244;
inline constexpr int SQ_E8 = 248;
inline constexpr int SQ_H8 = 251;
static_assert(SQ_A1 == (8 + 0) * 16 + 4 + 0 && SQ_H8 == (8 + 7) * 16 + 4 + 7);
static_assert(BOARD_SIZE == 24 * 16);

// Colours and content codes of a square (`f_c`).
inline constexpr int WHITE = 0;
inline constexpr int BLACK = 1;
inline constexpr int FC_EMPTY = 2;
inline constexpr int FC_BORDER = 3;

// Figure codes (`f_f`, `m_fig`).
inline constexpr int FIG_NONE = -1;
inline constexpr int PAWN = 0;
inline constexpr int KNIGHT = 1;
inline constexpr int BISHOP = 2;
inline constexpr int ROOK = 3;
inline constexpr int QUEEN = 4;
inline constexpr int KING = 5;

// The king of colour c always has index c*16.
inline constexpr int KING_IDX = 0;
inline constexpr int king_idx(int c) { return c * 16; }
inline constexpr uint32_t colour_mask(int c) { return 0xFFFFu << (c * 16); }

inline constexpr int sq_index(int rank, int file) { return (8 + rank) * 16 + 4 + file; }
inline constexpr int sq_rank(int sq) { return (sq >> 4) - 8; }
inline constexpr int sq_file(int sq) { return (sq & 15) - 4; }

inline constexpr int DD_LOG_SIZE = 1560;

// ---- records --------------------------------------------------------------

struct MoveStats;

struct Square {
    int8_t f_c;     // 0 white, 1 black, 2 empty, 3 border
    int8_t f_f;     // figure code, -1 without a piece
    int8_t pos64;   // rank*8+file on playable squares
    int8_t f_idx;   // piece index; stale on empty squares
    uint32_t datt;  // pieces attacking this square directly
    uint32_t iatt;  // pieces attacking it through exactly one piece
};

struct Board {
    Square b_f[BOARD_SIZE];
    int8_t tomove;
    int16_t b_ep;          // square of the pawn that just double-stepped, -1 none
    uint8_t castle[2];     // bit 0 O-O, bit 1 O-O-O
    int16_t piece[32];     // square of each piece index, -1 unused or captured
    int8_t max_piece[2];   // indices handed out per colour
    int8_t piece_cnt[2];   // pieces on the board per colour
    uint8_t b_fig[8];      // occupancy by rank, bit = file
    uint8_t b_bau[2][8];   // pawns by colour and rank
    uint8_t b_packed[32];  // 4 bits per square, pos64 order
    int8_t fig_cnt[2][6];  // pieces by colour and figure
    int16_t dd_sp;         // index of the newest word of the undo log (it grows downwards)
    MoveStats* stats;      // where moves on this board are counted; null: the main thread's record
    int16_t dd_log[DD_LOG_SIZE];
};

// ---- constant tables ------------------------------------------------------

inline constexpr int knight_off[8] = {14, -18, 31, -33, 33, -31, 18, -14};
inline constexpr int dir_off[8] = {1, -1, 16, -16, 17, -17, -15, 15};
inline constexpr int pawn_dir[2] = {16, -16};
// pawn_cap[side][colour]: first table 15/-17, second 17/-15.
inline constexpr int pawn_cap[2][2] = {{15, -17}, {17, -15}};
// rook_home[0][c]: O-O rook square, rook_home[1][c]: O-O-O rook square.
inline constexpr int rook_home[2][2] = {{SQ_H1, SQ_H8}, {SQ_A1, SQ_A8}};
inline constexpr int king_home[2] = {SQ_E1, SQ_E8};

namespace board_detail {
constexpr std::array<int16_t, 64> make_sq_of_pos64() {
    std::array<int16_t, 64> t{};
    for (int p = 0; p < 64; ++p) t[p] = static_cast<int16_t>((8 + p / 8) * 16 + 4 + p % 8);
    return t;
}
constexpr std::array<int8_t, 239> make_dir_of_diff() {
    std::array<int8_t, 239> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 8; ++i)
        for (int k = 1; k <= 7; ++k) t[k * dir_off[i] + 119] = static_cast<int8_t>(i);
    for (int j = 0; j < 8; ++j) t[knight_off[j] + 119] = static_cast<int8_t>(8 + j);
    return t;
}
inline constexpr std::array<int16_t, 64> sq_of_pos64_tab = make_sq_of_pos64();
inline constexpr std::array<int8_t, 239> dir_of_diff_tab = make_dir_of_diff();
} // namespace board_detail

inline constexpr const int16_t* sq_of_pos64 = board_detail::sq_of_pos64_tab.data();
// Indexed by a square difference -119..119.
inline constexpr const int8_t* dir_of_diff = board_detail::dir_of_diff_tab.data() + 119;

static_assert(board_detail::dir_of_diff_tab[119 + 1] == 0);
static_assert(board_detail::dir_of_diff_tab[119 + 112] == 2);
static_assert(board_detail::dir_of_diff_tab[119 + 17] == 4);
static_assert(board_detail::dir_of_diff_tab[119 + 14] == 8);
static_assert(board_detail::dir_of_diff_tab[119 - 33] == 11);
static_assert(board_detail::dir_of_diff_tab[119 + 0] == -1);
static_assert(board_detail::sq_of_pos64_tab[0] == SQ_A1 && board_detail::sq_of_pos64_tab[63] == SQ_H8);

// Classes of a dir_of_diff entry: a line direction 0..7 (0..3 orthogonal,
// 4..7 diagonal) or a knight jump 8..15; anything else relates no squares.
inline constexpr bool dir_is_line(int d) { return static_cast<unsigned>(d) < 8u; }
inline constexpr bool dir_is_jump(int d) { return d >= 8 && d < 16; }
// Whether a piece of the figure moves along line direction d: the bishop on
// diagonals, the rook on ranks and files, the queen on both, no other figure.
inline constexpr bool fig_moves_along(int fig, int d) {
    if (!dir_is_line(d)) return false;
    if (fig == BISHOP) return d >= 4;
    if (fig == ROOK) return d < 4;
    return fig == QUEEN;
}

// Packed 4-bit code of a piece: (figure+1)*2 + colour.
inline constexpr int packed_code(int colour, int fig) { return (fig + 1) * 2 + colour; }

// Lowest set bit of a non-empty piece set.
inline int lowest_bit(uint32_t set) { return __builtin_ctz(set); }

// ---- operations -----------------------------------------------------------

void board_clear(Board* b);
void board_place(Board* b, int colour, int fig, int sq);
void att_add(Board* b, int sq);
void att_del(Board* b, int sq);
void att_swap(Board* b, int sq, int new_idx, int new_colour, int new_fig);

// Recomputes the attack sets of the board from scratch into datt/iatt arrays
// of BOARD_SIZE entries (used by the full board check and by tests).
void board_compute_attacks(const Board* b, uint32_t* datt, uint32_t* iatt);

// The pieces of colour c that stand on the board.
inline uint32_t board_pieces(const Board* b, int c) {
    uint32_t s = 0;
    for (int i = c * 16; i < c * 16 + 16; ++i)
        if (b->piece[i] >= 0) s |= 1u << i;
    return s;
}

// Whether colour c is in check.
inline bool board_in_check(const Board* b, int c) {
    return (b->b_f[b->piece[king_idx(c)]].datt & colour_mask(c ^ 1)) != 0;
}
