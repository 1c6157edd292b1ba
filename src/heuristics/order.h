// Ordering of the defender's replies, best defences first.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

inline constexpr int piece_value[6] = {1, 3, 3, 5, 9, 0};

// n: moves the attacker still has. Relinks the list; returns work units.
unsigned reply_order(int n, Board* b, Movelist* ml);

// Cheap scoring for an attacker with 2 moves left.
unsigned order_d2(Board* b, Movelist* ml);
// Scoring by how much each reply restricts the attacker, from 3 moves on.
unsigned order_deep(int n, Board* b, Movelist* ml);

// Relinks the list in descending val order; equal values keep their order.
void ml_sort_rdx(Movelist* ml);

// Mobility of the side not to move, added per piece index into counts[32].
int ana_att_moves(const Board* b, int* counts);

// Whether a piece of set can move along code (a dir_of_diff value).
bool moves_like(const Board* b, uint32_t set, int code);
