// The stop of a search that has run out of its time (option -X): one small
// record per job that the search polls, and the recovery after the stop.
//
// The search is stopped by an exception: stop_poll throws SearchStopped from
// the depth of the recursion, and the frames in between are left without
// finishing them. Nothing they would have concluded is recorded, because the
// memory only ever receives values of completed analyses; what they held
// (pinned memory entries, the mate-in-two registration) they release as they
// are left, and the moves on the board are taken back by stop_recover where
// the job catches the stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

struct Worker;

// The time limit of one job: set up by the thread that runs the job, read by
// every thread that searches for it (through the job record), hit by the
// first that finds the deadline passed.
struct SearchStop {
    int64_t deadline_ns = 0;       // on the steady clock
    std::atomic<bool> hit{false};  // the deadline was reached
};

// Thrown by stop_poll once the deadline has passed. On several threads a
// member that catches it takes its board back and ends its part as if it
// were called off; the thread of the job throws it again once the pool has
// finished (search/parallel.cpp).
struct SearchStopped {};

// Polls between two clock readings: a few thousand executed moves, well
// below a millisecond, so that a stop comes in time at a negligible cost.
inline constexpr uint32_t STOP_POLL_INTERVAL = 4096;

// The poll count of the main thread's worker; each other worker has its own.
extern uint32_t main_polls;

// Sets the deadline of st seconds from now.
void stop_arm(SearchStop* st, double seconds);
// Reads the clock and restarts the worker's count; throws SearchStopped
// when the deadline of st has passed. Without a limit (st null) it only
// restarts the count.
void stop_check_clock(uint32_t* polls, SearchStop* st);

// Called by the search once per examined move, for the job being searched.
inline void stop_poll(uint32_t* polls, SearchStop* st) {
    if (__builtin_expect(--*polls == 0, 0)) stop_check_clock(polls, st);
}

// What the recovery restores: the undo-log top and the trace state at the
// start of the stopped work.
struct StopMark {
    int16_t dd_sp;
    int trace_depth;
    int trace_level;
};
StopMark stop_mark(const Board* b);
// After a caught SearchStopped: takes the board back to the mark, restores
// the trace state and ends the progress line's search phase. The frames
// left by the stop have released their memory entries and mate-in-two
// registration on the way.
void stop_recover(Worker& w, Board* b, const StopMark& mark);
