// Candidate generator for a mate in one, and the generator for a side with
// its king and one other piece.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/move1gen_tables.h"
#include "moves/movelist.h"

// Stores a small superset of the mating moves of the side to move, linked in
// array order; 1 when at least one candidate was stored.
int move1gen(const Board* b, Movelist* ml);
int ala_move_gen(const Board* b, Movelist* ml);

// Clears the move1gen counters of move_stats (moves/movestats.h).
void m1g_stats_reset();
