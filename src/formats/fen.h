// Forsyth and FEN readers.
#pragma once

#include "board/board.h"

int read_forsyth(const char* text, Board* b);
int read_fen_colour(const char* text, Board* b);
int read_fen_castle(const char* text, Board* b);
int read_fen_ep(const char* text, Board* b);
int read_fen(const char* text, Board* b);
