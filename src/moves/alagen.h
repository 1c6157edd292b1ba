// Statistics of the generator for a side with its king and one other piece
// (ala_move_gen, declared in move1gen.h); the counters are part of
// MoveStats (moves/movestats.h).
#pragma once

// Clears the ala_move_gen counters of move_stats.
void ala_stats_reset();
