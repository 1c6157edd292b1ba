// Seeded random positions for the search tests: distinct squares drawn on an
// empty board, and the random legal position the reference cross-checks use.
// Squares are numbered 0..63 from a1 (sq_of_pos64 maps them onto the board).
#pragma once

#include <cstdlib>
#include <random>

#include "board/board.h"

namespace rp {

// A number from the environment for a soak run by hand (TOLVO_SOAK=N and the
// like), else fallback: unset, empty, zero or absurd values keep the suite's
// fixed run.
inline unsigned env_number(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const unsigned long v = std::strtoul(text, nullptr, 10);
    return v > 0 && v < 1000000 ? static_cast<unsigned>(v) : fallback;
}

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
