// The raw dump of a board record: every field in hexadecimal.
#pragma once

#include "board/board.h"

void board_dump(const Board* b);
