// A lower bound of a helpstalemate on the target side's own moves: at the
// stalemate each of its men but the king is taken or stands without a move,
// and getting there costs a man moves of its own, which no other man's move
// can make for it.
//
// A man that has a move now ends the play in one of these ways: taken by a
// man of the other side that can come to a square it may stand on; a pawn
// with a man on the square ahead of its last square; a piece (perhaps
// promoted) whose steps to the squares next to it all end on its own men; or
// pinned against its king. Each way costs the man the moves to its last
// square (a pawn's steps, the promotion, the piece's moves on an empty
// board); the cheapest way open to each man, summed over the men that are
// not taken, and the king's walk to its last square must fit the target's
// moves, and the men taken the other side's. A man barred only by men of
// its own that must go counts as one with a move. Where the other side has
// only its king and pawns, the squares next to the king's last square that
// they cannot guard from where they end are filled by the target's own men
// as well, and that king stands in front of a pawn at the end only where
// it can come after the men only it can take. Where moreover its pawns
// neither promote nor castle in time, the men that king takes lie on its
// way to a square from which it guards what is left open (the men's moves
// to them made before it comes), it fills a square only where it ends, and
// where nothing can be pinned every man that fills a square stands there
// without a move (a piece walled in by men of its own that are neither
// taken nor kept on squares of their own; a square walls it in only while
// its man stays there). A pawn of the target rammed by a pawn of the other
// side stays where it is unless a man of the target takes that pawn and
// goes on, or is taken by it, in time.
#pragma once

#include "board/board.h"

// False only when the target side cannot be stalemated with at most w moves
// of the other side and at most t of its own.
bool help_stale_steps_ok(const Board* b, int target, int w, int t);

// The last position itself, where the other side has its king and pawns
// alone and none of its pawns promotes in time: each man of the target is
// taken or stands on a square it reaches in time (on an empty board) with
// no move there, and the other king ends on a square from which it guards
// the flights that neither a man of the target holds nor a pawn may guard,
// after taking the men taken on its way. False only when no such last
// position exists.
bool help_stale_last_ok(const Board* b, int target, int w, int t);
