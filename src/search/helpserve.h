// A lower bound of a helpstalemate on the moves that serve the target
// side's men, where the other side's moves are counted by where they land.
//
// Each man of the target that could move to an empty square now ends the
// play moved, taken where it stands, with a man on that square, or pinned
// against its king. A move of the target serves two such men at most (the
// first move of one to the square of the other); a move of the other side
// serves one by where it lands (on the man, or on its square), and a man of
// that side lands on such a square only as often as its walks on an empty
// board allow, with one pin more where it ends on a line beyond a man: the
// men far from the target's serve none in time, and a pin costs its piece
// the walk there.
#pragma once

#include <cstdint>

#include "board/board.h"

// False only when the target side cannot be stalemated with at most w moves
// of the other side and at most t of its own, its king ending on one of the
// squares of `kings`.
bool help_stale_serve_ok(const Board* b, int target, int w, int t, uint64_t kings = ~uint64_t{0});
