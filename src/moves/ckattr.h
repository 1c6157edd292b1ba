// Check attributes of the moves of a list, checking moves relinked first.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

void ml_ck_attr(const Board* b, Movelist* ml);
