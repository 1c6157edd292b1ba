// Running the analysis of a job in its three modes and printing the result.
#pragma once

#include "board/board.h"

struct Analysis;

// The normal solve: result line, key moves, refutation table, optional tree.
// prefix starts the result line ("" or "\t" after a defender move).
void solve_print(Board* b, Analysis* a, const char* prefix, bool with_tree, bool with_time);
// Proves that every move of the side to move loses in a_depth moves.
void solve_lost_always(Board* b, Analysis* a);
// Solves the position after each move of the side to move.
void solve_defender_first(Board* b, Analysis* a);

// "+%10.0f" line of the work done since the previous such line, under -t.
void work_trace();
