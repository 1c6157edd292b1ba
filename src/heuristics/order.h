// Ordering of the defender's replies, best defences first.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

// n: moves the attacker still has. Relinks the list; returns work units.
unsigned reply_order(int n, Board* b, Movelist* ml);
