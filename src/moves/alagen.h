// Statistics of the generator for a side with its king and one other piece
// (ala_move_gen, declared in move1gen.h), read and reset by the statistics
// report. Same layout as the move_gen counters.
#pragma once

// Check state index: 0 none, 1 one checker, 2 double (or more).
extern unsigned long ala_calls[2][3];     // calls by colour and check state
extern unsigned long ala_moves[2][3][6];  // listed moves by colour, check state, moving figure
extern unsigned long ala_pieces[2][3][6]; // pieces present at those calls (stat level >= 2)
void ala_stats_reset();
