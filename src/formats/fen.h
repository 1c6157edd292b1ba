// Forsyth and FEN readers.
#pragma once

#include "board/board.h"

// One square of a board diagram, grid[rank][file]: colour FC_EMPTY when empty.
struct GridSquare {
    int8_t colour;
    int8_t fig;
};
// Places the pieces of a diagram on b in a fixed order; 0 after an input error.
int place_grid(const GridSquare grid[8][8], Board* b);

int read_forsyth(const char* text, Board* b);
int read_fen_colour(const char* text, Board* b);
int read_fen_castle(const char* text, Board* b);
int read_fen_ep(const char* text, Board* b);
int read_fen(const char* text, Board* b);
