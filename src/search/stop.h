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

#include <cstdint>

#include "board/board.h"

struct SearchStop {
    bool armed = false;       // a deadline is set for the running job
    bool hit = false;         // the deadline was reached; stays set until the next arm
    int64_t deadline_ns = 0;  // on the steady clock
    uint32_t countdown = 0;   // polls left until the clock is read
};

// The one stop state of the program. Everything that decides about stopping
// reads it here, so that a threaded search can make `hit` a shared flag.
extern SearchStop search_stop;

// Thrown by stop_poll once the deadline has passed.
struct SearchStopped {};

// Polls between two clock readings: a few thousand executed moves, well
// below a millisecond, so that a stop comes in time at a negligible cost.
inline constexpr uint32_t STOP_POLL_INTERVAL = 4096;

// Sets the deadline seconds from now; 0 or less disarms.
void stop_arm(double seconds);
void stop_disarm();
// Reads the clock (or only restarts the countdown when unarmed); throws
// SearchStopped when the deadline has passed.
void stop_check_clock();

// Called by the search once per examined move.
inline void stop_poll() {
    if (__builtin_expect(--search_stop.countdown == 0, 0)) stop_check_clock();
}

// What the recovery restores: the undo-log top and the trace state at the
// start of the stopped work.
struct StopMark {
    const int16_t* dd_top;
    int trace_depth;
    int trace_level;
};
StopMark stop_mark(const Board* b);
// After a caught SearchStopped: takes the board back to the mark, restores
// the trace state, unpins every memory entry and drops the mate-in-two
// registration of the abandoned frames.
void stop_recover(Board* b, const StopMark& mark);
