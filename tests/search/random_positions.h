// Seeded random positions for the search tests: distinct squares drawn on an
// empty board, and the random legal position the reference cross-checks use.
// Squares are numbered 0..63 from a1 (sq_of_pos64 maps them onto the board).
#pragma once

#include <cstdlib>
#include <random>

#include "board/board.h"

namespace rp {

// Draws distinct squares; a pawn's square is never on the first or last rank.
class SquarePicker {
public:
    explicit SquarePicker(std::mt19937& rng) : rng_(rng) {}

    int take(bool pawn) {
        for (;;) {
            const int p = static_cast<int>(rng_() % 64);
            if (used_[p] || (pawn && (p < 8 || p >= 56))) continue;
            used_[p] = true;
            return p;
        }
    }
    // A square drawn elsewhere, no longer free.
    void mark(int p) { used_[p] = true; }

private:
    std::mt19937& rng_;
    bool used_[64] = {};
};

// Whether two kings on these squares (0..63) would touch.
inline bool kings_touch(int wk, int bk) { return std::abs(bk / 8 - wk / 8) <= 1 && std::abs(bk % 8 - wk % 8) <= 1; }

// Kings apart, no pawn on the first or last rank, the side not to move not in
// check; the side to move gets about two thirds of the other material.
inline bool random_position(std::mt19937& rng, Board* b, int pieces) {
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    board_clear(b);
    SquarePicker squares(rng);
    const int wk = squares.take(false);
    int bk;
    do {
        bk = static_cast<int>(rng() % 64);
    } while (bk == wk || kings_touch(wk, bk));
    squares.mark(bk);
    board_place(b, WHITE, KING, sq_of_pos64[wk]);
    board_place(b, BLACK, KING, sq_of_pos64[bk]);
    const int mover = static_cast<int>(rng() % 2);
    for (int i = 2; i < pieces; ++i) {
        const int fig = figs[rng() % 10];
        const int colour = (rng() % 3 != 0) ? mover : mover ^ 1;
        board_place(b, colour, fig, sq_of_pos64[squares.take(fig == PAWN)]);
    }
    b->tomove = static_cast<int8_t>(mover);
    return !board_in_check(b, mover ^ 1);
}

} // namespace rp
