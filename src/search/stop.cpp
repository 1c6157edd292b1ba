#include "search/stop.h"

#include <chrono>

#include "base/settings.h"
#include "moves/move.h"
#include "search/progress.h"
#include "search/worker.h"

uint32_t main_polls = STOP_POLL_INTERVAL;

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void stop_arm(SearchStop* st, double seconds) {
    st->hit.store(false);
    st->deadline_ns = now_ns() + static_cast<int64_t>(seconds * 1e9);
    // The workers' counts need no reset: with or without a limit they read
    // it again within STOP_POLL_INTERVAL polls.
}

void stop_check_clock(uint32_t* polls, SearchStop* st) {
    *polls = STOP_POLL_INTERVAL;
    if (!st) return;
    if (!st->hit.load(std::memory_order_relaxed) && now_ns() < st->deadline_ns) return;
    st->hit.store(true, std::memory_order_relaxed);
    // Every later poll for the same job stops at once as well.
    *polls = 1;
    throw SearchStopped{};
}

StopMark stop_mark(const Board* b) { return {b->dd_sp, trace_depth, settings.trace_level}; }

void stop_recover(Worker& w, Board* b, const StopMark& mark) {
    // The moves are taken back without trace lines; the trace depth is set
    // from the mark afterwards.
    settings.trace_level = 0;
    while (b->dd_sp < mark.dd_sp) move_undo(b);
    settings.trace_level = mark.trace_level;
    trace_depth = mark.trace_depth;
    // The search phase the stop cut short ends here: the line goes, the claim too.
    if (&w == &main_worker && progress.searching) progress_search_end();
}
