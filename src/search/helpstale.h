// Lower bounds of a helpstalemate on the target side's men: at the
// stalemate every one of them but the king is without a move, and making a
// man immobile takes moves of its own.
//
// A man that could move to an empty square now (a pawn whose square ahead is
// empty, a piece with an empty square next to it on one of its lines or a
// knight's jump away) keeps that move unless one of these happens: it moves,
// it is taken where it stands, some man ends the play on that square, or it
// ends pinned against its king. A set of such men of which no single move
// can do this for two of them needs as many moves as it has men, on top of
// the king's walk to its last square; the pins are reckoned with by leaving
// out, for each last square of the king, the men on its lines.
#pragma once

#include "board/board.h"

// False only when the target side cannot be stalemated with at most w moves
// of the other side and at most t of its own.
bool help_stale_count_ok(const Board* b, int target, int w, int t);

// With the other side to move: false only when none of its castling moves
// can stalemate the target, the target king's flights left aside.
bool help_stale_castling_possible(const Board* b, int target);

// With the target to move: false only when no move of it followed by one of
// the other side can stalemate it, the king's flights left aside.
bool help_stale2_possible(const Board* b, int target);
// The same with the other side to move: false only when no move of it, one
// of the target and a last one of the other side can stalemate the target.
bool help_stale3_possible(const Board* b, int target);
