// The input check of a newly read position and the full consistency check.
#pragma once

#include "board/board.h"

// 1 when the position is an acceptable problem, 0 after printing its errors.
int board_input_check(const Board* b);
// Returns only when the board is consistent; otherwise prints what is wrong,
// the piece lists and the dump, and panics (stop_by_panic) or exits with status 1.
// source and line name the caller in the message "from '%s' line %d". Most
// callers pass __LINE__; a few pass fixed site numbers instead, named where
// they are passed, which stay the same when the code around them moves.
void board_check(const Board* b, const char* source, int line, bool stop_by_panic);
// Reports one error in the current check mode.
void board_err(const char* msg);
// The errors of the last board_input_check joined by "; ", empty when it passed.
const char* board_input_errors();
