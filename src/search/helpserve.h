// A lower bound of a helpstalemate on the moves that serve the target
// side's men, where the other side's moves are counted by where they land.
//
// Each man of the target that could move to an empty square now ends the
// play moved, taken where it stands, with a man on that square, or pinned
// against its king. A move of the other side serves one such man by where it
// lands (on the man, or on its square), and a piece of that side lands on a
// useful square only after the moves it needs to get there: the pieces far
// from the target's men serve none in time. A pin costs its piece the walk
// to the line beyond the man, save where the piece stands there already or
// its last move there also takes a man or fills a square.
#pragma once

#include "board/board.h"

// False only when the target side cannot be stalemated with at most w moves
// of the other side and at most t of its own.
bool help_stale_serve_ok(const Board* b, int target, int w, int t);
