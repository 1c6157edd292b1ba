// The stop of a search that has run out of its time (option -X): one small
// record that the search polls, and the recovery after the stop.
//
// The search is stopped by an exception: stop_poll throws SearchStopped from
// the depth of the recursion, and the frames in between are left without
// finishing them. Nothing they would have concluded is recorded, because the
// memory only ever receives values of completed analyses; what they held
// (pinned memory entries, the mate-in-two registration, moves on the board)
// is put straight by stop_recover where the job catches the stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

struct Worker;

// Written between the parallel parts of a search (armed, deadline) or by
// the thread that finds the deadline passed (hit), read by all.
struct SearchStop {
    bool armed = false;            // a deadline is set for the running job
    std::atomic<bool> hit{false};  // the deadline was reached; stays set until the next arm
    int64_t deadline_ns = 0;       // on the steady clock
};

// The one stop state of the program, shared by every thread of a search:
// everything that decides about stopping reads it here. Each worker counts
// its own polls (Worker::polls).
extern SearchStop search_stop;
// The poll count of the main thread's worker.
extern uint32_t main_polls;

// Thrown by stop_poll once the deadline has passed. On several threads a
// member that catches it takes its board back and ends its part as if it
// were called off; the thread of the job throws it again once the pool has
// finished (search/parallel.cpp).
struct SearchStopped {};

// Polls between two clock readings: a few thousand executed moves, well
// below a millisecond, so that a stop comes in time at a negligible cost.
inline constexpr uint32_t STOP_POLL_INTERVAL = 4096;

// Sets the deadline seconds from now; 0 or less disarms.
void stop_arm(double seconds);
void stop_disarm();
// Reads the clock (unarmed only the flag, so that a worker notices the
// next arm in time) and restarts the worker's count; throws SearchStopped
// when the deadline has passed.
void stop_check_clock(uint32_t* polls);

// Called by the search once per examined move.
inline void stop_poll(uint32_t* polls) {
    if (__builtin_expect(--*polls == 0, 0)) stop_check_clock(polls);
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
// the trace state, unpins every memory entry and drops the worker's
// mate-in-two registration of the abandoned frames.
void stop_recover(Worker& w, Board* b, const StopMark& mark);
