// Candidate generator for a mate in one, and the generator for a side with
// its king and one other piece.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

int move1gen(const Board* b, Movelist* ml);
int ala_move_gen(const Board* b, Movelist* ml);
