// The progress line: while a long job searches, one line on standard error
// shows the iteration depth, the first move being examined ("move k of m")
// and the time since the job started. Nothing of it goes to standard output.
//
// The line is drawn only from inside the search, by the outermost analysis
// frame of a search phase, and only between progress_search_begin and
// progress_search_end: those phases print nothing on standard output, so the
// line never lands in the middle of a result.
#pragma once

#include <cstdint>

struct ProgressLine {
    bool enabled = false;   // a terminal on stderr, or forced
    bool terminal = false;  // stderr is a terminal: clear the line when done
    bool searching = false; // inside a search phase
    bool claimed = false;   // an analysis frame reports
    int shown_len = 0;      // characters of the line now on stderr, 0 none
    int64_t job_start = 0;  // steady clock, microseconds
    int64_t next_check = 0; // no drawing before this time
    int64_t delay = 2000000; // the job must run this long before the line shows
    int depth = 0, move = 0, moves = 0;
    uint64_t polls = 0;     // clock checks made, for the cost benchmark
};

// The one progress line of the run.
extern ProgressLine progress;

// Decides at start-up whether the line is used: forced, or stderr is a
// terminal and allowed (tracing prints on stdout during the search).
// TOLVO_PROGRESS_AFTER (seconds) replaces the delay of two seconds.
void progress_setup(bool forced, bool allowed);
// The job's clock starts now.
void progress_job_start();
void progress_search_begin();
// Clears the line on a terminal, ends it with a newline elsewhere.
void progress_search_end();
// Removes a shown line before the search prints on stdout; it comes back at the next update.
void progress_hide();

// The outermost frame of a search phase claims the line; true when it does.
inline bool progress_claim() {
    if (!progress.searching || progress.claimed) return false;
    progress.claimed = true;
    return true;
}
inline void progress_release(bool claimed) {
    if (claimed) progress.claimed = false;
}

// Slow path of the updates: reads the clock and draws when it is time.
void progress_poll_clock();

// The claiming frame starts examining first move `move` of `moves` at
// iteration depth `depth`; the cost is a clock read.
inline void progress_move(int depth, int move, int moves) {
    progress.depth = depth;
    progress.move = move;
    progress.moves = moves;
    progress_poll_clock();
}
