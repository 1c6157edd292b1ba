// The two test modes that replace solving: -g and -G N.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

void movegen_test(Board* b, Movelist* ml);
void tree_width(Board* b);
void count_width(Board* b, int ply, int plies);
