// Coverage tables of a king's area: which of the nine squares around (and
// including) a king square a piece covers from a given square difference, and,
// per required set of area squares, from where each figure covers all of it.
// Both are derived at compile time from the board geometry.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

// Area set: bit i (0..7) for K + dir_off[i], bit 8 for K itself.
inline constexpr unsigned AREA_K = 1u << 8;
inline constexpr unsigned AREA_ALL = 0x1FF;
inline constexpr int MP_LIST_MAX = 8;

// One entry of mate_pat: the figures able to cover the required set, and per
// figure the count (-1 too many to list, 0 none) and the ascending differences.
struct MatePat {
    uint8_t mp_figs;
    int8_t mp_cnt[6];
    int8_t mp_list[6][MP_LIST_MAX];
};

namespace m1g_detail {

using AreaTab = std::array<std::array<uint16_t, 239>, 6>;

constexpr bool playable(int sq) {
    return sq >= 0 && sq < BOARD_SIZE && (sq >> 4) >= 8 && (sq >> 4) <= 15 && (sq & 15) >= 4 &&
           (sq & 15) <= 11;
}

// Whether a piece on `from` attacks `to` on an empty board (both playable).
// For the pawn, `colour` selects the capture direction.
constexpr bool empty_board_attack(int fig, int colour, int from, int to) {
    int diff = to - from;
    if (diff == 0) return false;
    int dd = board_detail::dir_of_diff_tab[diff + 119];
    switch (fig) {
    case PAWN:
        return colour == WHITE ? (diff == 15 || diff == 17) : (diff == -15 || diff == -17);
    case KNIGHT:
        return dd >= 8;
    case BISHOP:
        return dd >= 4 && dd <= 7;
    case ROOK:
        return dd >= 0 && dd <= 3;
    case QUEEN:
        return dd >= 0 && dd <= 7;
    case KING:
        return dd >= 0 && dd <= 7 && diff == dir_off[dd];
    }
    return false;
}

// Area coverage per figure; `pawn_colour` 0/1 gives the single-colour pawn
// table, 2 both colours together.
constexpr uint16_t area_cover(int fig, int pawn_colour, int x) {
    if (x == 0) return 0;
    if (fig == KING) {
        for (int i = 0; i < 8; ++i)
            if (x == dir_off[i]) return 0;
    }
    unsigned m = 0;
    for (int p = 0; p < 64; ++p) {
        int k = (8 + p / 8) * 16 + 4 + p % 8;
        int from = k + x;
        if (!playable(from)) continue;
        for (int i = 0; i < 9; ++i) {
            int s = i < 8 ? k + dir_off[i] : k;
            if (!playable(s)) continue;
            bool hit;
            if (fig == PAWN && pawn_colour == 2)
                hit = empty_board_attack(PAWN, WHITE, from, s) || empty_board_attack(PAWN, BLACK, from, s);
            else
                hit = empty_board_attack(fig, pawn_colour, from, s);
            if (hit) m |= 1u << i;
        }
    }
    return static_cast<uint16_t>(m);
}

constexpr AreaTab make_area_tab() {
    AreaTab t{};
    for (int f = 0; f < 6; ++f)
        for (int x = -119; x <= 119; ++x) t[f][x + 119] = area_cover(f, 2, x);
    return t;
}

inline constexpr AreaTab area_tab = make_area_tab();

} // namespace m1g_detail

// area_mask[figure][x], x a square difference -119..119 from the king square.
inline constexpr const uint16_t* area_mask[6] = {
    m1g_detail::area_tab[0].data() + 119, m1g_detail::area_tab[1].data() + 119,
    m1g_detail::area_tab[2].data() + 119, m1g_detail::area_tab[3].data() + 119,
    m1g_detail::area_tab[4].data() + 119, m1g_detail::area_tab[5].data() + 119,
};

// Built once before main from area_mask (too large for compile-time evaluation).
extern const MatePat* const mate_pat;

static_assert(m1g_detail::area_tab[ROOK][119 - 16] == ((1u << 8) | (1u << 5) | (1u << 6) | (1u << 2)));
static_assert(m1g_detail::area_tab[ROOK][119 - 112] == ((1u << 8) | (1u << 3)));
static_assert(m1g_detail::area_tab[KING][119 + 1] == 0 && m1g_detail::area_tab[QUEEN][119] == 0);
