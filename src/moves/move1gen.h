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

// move1gen counters by colour of the side to move, read and reset by the
// statistics report.
extern uint32_t m1g_calls[2];
extern uint32_t m1g_empty[2];        // early stops: no figure can cover the free area
extern uint32_t m1g_expl_pieces[2];  // pieces that used a listed target set
extern uint32_t m1g_expl_moves[2];   // candidates they added
extern uint32_t m1g_impl_pieces[2];  // pieces that walked their lines instead
extern uint32_t m1g_impl_moves[2];   // candidates they added
void m1g_stats_reset();
