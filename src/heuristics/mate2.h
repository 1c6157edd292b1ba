// The mate-in-two filter on the attacker's first moves of a mate in two.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

// The registration made by m2_enter: the entering frame's sets (A-set, B-set)
// and attacker list, and whether m2_prepare has run in this iteration.
struct M2Registration {
    uint32_t* m2_sets;
    Movelist* m2_list;
    int m2_prepared;
};
extern M2Registration m2_reg;

// Attacker move of a piece in the A-set and not in the B-set, board before the
// move. False: the move cannot mate in two. May enlarge the B-set.
bool m2_cand(const Board* b, const Move* m, uint32_t* sets);
void m2_prepare(const Board* b);
