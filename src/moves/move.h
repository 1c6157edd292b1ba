// Move execution and undo with the undo log.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

void move_exec(Board* b, const Move* m);
void move_undo(Board* b);

// Executed moves of the whole run (the cost measure of the EPD output).
extern uint64_t moves_executed;
