// The plain solution tree of options -l/-L and its end line.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

// The full solution tree of a solution in n moves starting with the moves of
// first (the defender's after the lost-always proof). Returns false, printing
// nothing, when no print depth is set.
bool print_tree(Board* b, int n, bool from_defender, Movelist* first);

// Text of a leaf that stands for an unprinted continuation of a moves,
// in a static buffer overwritten by the next call.
const char* moves_left_text(int a);

// Move texts of the tree columns (at most 6 characters) and of the
// refutation table (at most 7), in static buffers like move_short.
const char* tree_text(Board* b, const Move* m);
const char* table_text(Board* b, const Move* m);
