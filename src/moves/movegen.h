// The legal move generator.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

// With a list: fills it in the fixed order, returns 1 when not empty.
// Without: 1 as soon as a legal move exists, else 0.
int move_gen(const Board* b, Movelist* ml);
// Whether the en passant capture from..to is allowed by the horizontal pin rule.
int ep_ok(const Board* b, int from, int to, int king_sq);
