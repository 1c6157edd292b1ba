// Move execution and undo with the undo log.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"
#include "moves/movestats.h"

void move_exec(Board* b, const Move* m);
void move_undo(Board* b);
// The side to move passes: the other side is to move, no en passant capture
// is left open, nothing else changes. Taken back by move_undo like a move.
// For the threat of a problem (what the attacker would do if the defender
// could pass); the side that passes must not be in check.
void move_exec_null(Board* b);

// The traces of this layer and the search name moves in the notation of the
// layer above, which installs its printer here at start-up; without one a
// move prints as its two squares.
using MoveTextFn = void (*)(const Board* b, const Move* m);
extern MoveTextFn move_text_hook;
void print_move_text(const Board* b, const Move* m);

// Undo log command codes.
inline constexpr int DD_EP_CLEAR = 2;   // b_ep = -1
inline constexpr int DD_EP_OLD = 3;     // b_ep = operand
inline constexpr int DD_CASTLE = 4;     // castle[mover] = operand
inline constexpr int DD_CASTLE_OPP = 5; // castle[mover^1] = operand
inline constexpr int DD_TAKE_OFF = 6;   // take the piece off the operand square
inline constexpr int DD_PUT_BACK = 7;   // put piece (square, index, colour, figure) back
inline constexpr int DD_UNCAPTURE = 8;  // the captured piece (same operands) replaces its capturer
inline constexpr int DD_MAX_FRAME = 19; // words a single move may push

// Clears the executed-move counters by piece and figure of move_stats.
void mvx_stats_reset();

// The move trace: the current depth of executed moves and the move number
// reached at each of the first 64 depths.
inline constexpr int TRACE_DEPTHS = 64;
extern int trace_depth;
extern int trace_moveno[TRACE_DEPTHS];
// work_done at the previous trace line, shared by every trace that prints the growth.
extern double trace_last_work;
