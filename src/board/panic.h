// The fatal error routine and the raw board dump.
#pragma once

#include "board/board.h"

[[noreturn]] void panic(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void board_dump(const Board* b);
