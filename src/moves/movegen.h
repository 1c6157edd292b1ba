// The legal move generator.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

// With a list: fills it in the fixed order, returns 1 when not empty.
// Without: 1 as soon as a legal move exists, else 0.
int move_gen(const Board* b, Movelist* ml);
// Whether the en passant capture from..to is allowed by the horizontal pin rule.
int ep_ok(const Board* b, int from, int to, int king_sq);

// Generator statistics, read and reset by the statistics report.
// Check state index: 0 none, 1 one checker, 2 double (or more).
extern unsigned long mg_calls[2][3];       // calls by colour and check state
extern unsigned long mg_moves[2][3][6];    // listed moves by colour, check state, moving figure
extern unsigned long mg_pieces[2][3][6];   // pieces present at those calls (stat level >= 2)
void mg_stats_reset();
