// The squares a single piece attacks, walked on the current occupancy.
#pragma once

#include "board/board.h"

// Calls mark(target, direct) for every square the piece of the given colour
// and figure standing on sq attacks: direct = true for its own attacks,
// false for the x-ray run behind the first piece on a line. Border squares
// are never passed. A figure outside 0..5 attacks nothing.
template <class Mark>
inline void board_walk_attacks(const Square* f, int sq, int colour, int fig, Mark&& mark) {
    auto lines = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int d = dir_off[i];
            int t = sq + d;
            for (; f[t].f_c != FC_BORDER; t += d) {
                mark(t, true);
                if (f[t].f_c != FC_EMPTY) break;
            }
            if (f[t].f_c == FC_BORDER) continue;
            for (t += d; f[t].f_c != FC_BORDER; t += d) {
                mark(t, false);
                if (f[t].f_c != FC_EMPTY) break;
            }
        }
    };
    switch (fig) {
    case PAWN: {
        const int a = colour == WHITE ? 15 : -17;
        const int c = colour == WHITE ? 17 : -15;
        if (f[sq + a].f_c != FC_BORDER) mark(sq + a, true);
        if (f[sq + c].f_c != FC_BORDER) mark(sq + c, true);
        break;
    }
    case KNIGHT:
        for (int d : knight_off)
            if (f[sq + d].f_c != FC_BORDER) mark(sq + d, true);
        break;
    case KING:
        for (int d : dir_off)
            if (f[sq + d].f_c != FC_BORDER) mark(sq + d, true);
        break;
    case BISHOP: lines(4, 8); break;
    case ROOK: lines(0, 4); break;
    case QUEEN: lines(0, 8); break;
    default: break;
    }
}
