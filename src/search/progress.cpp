/*
 * Keeps one status line on standard error current by rewriting it in place. All state sits in the
 * shared progress record: setup fills it, the job start sets the clock and the earliest drawing
 * time, and a search phase opens the gate that polling tests. A poll that is due draws the line
 * and moves the next time on. The drawn length is kept so that a shorter text or an erasure blanks
 * what was left.
 */
#include "search/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

ProgressLine progress;

namespace {

// Redrawing more often than this shows nothing new and costs terminal output.
constexpr int64_t REDRAW_US = 250000;

int64_t now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void draw(int64_t now) {
    char text[96];
    const double seconds = static_cast<double>(now - progress.job_start) / 1e6;
    int n;
    if (progress.moves > 0)
        n = std::snprintf(text, sizeof text, "depth %d: move %d of %d, %.1f s", progress.depth, progress.move,
                          progress.moves, seconds);
    else
        n = std::snprintf(text, sizeof text, "depth %d, %.1f s", progress.depth, seconds);
    if (n < 0) return;
    // snprintf returns the length it wanted, so a cut line counts as the 95 characters that text
    // holds.
    if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
    // Blanks over what is left of a longer previous line.
    const int pad = progress.shown_len > n ? progress.shown_len - n : 0;
    std::fprintf(stderr, "\r%s%*s", text, pad, "");
    // The blanks left the cursor beyond the text; writing it again puts the cursor at its end.
    if (pad > 0) std::fprintf(stderr, "\r%s", text);
    std::fflush(stderr);
    progress.shown_len = n;
}

} // namespace

void progress_setup(bool forced, bool allowed) {
    progress = ProgressLine{};
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.enabled = forced || (allowed && progress.terminal);
    if (const char* after = std::getenv("TOLVO_PROGRESS_AFTER")) {
        char* end = nullptr;
        const double s = std::strtod(after, &end);
        // NaN fails the comparisons, and the upper bound keeps the cast in range; "1.5" gives
        // 1500000.
        if (end != after && s >= 0 && s < 1e6) progress.delay = static_cast<int64_t>(s * 1e6);
    }
}

void progress_job_start() {
    if (!progress.enabled) return;
    progress.job_start = now_us();
    progress.next_check = progress.job_start + progress.delay;
}

void progress_search_begin() {
    if (!progress.enabled) return;
    // Whatever the job printed so far must be out before the line is drawn.
    std::fflush(stdout);
    progress.searching = true;
    progress.claimed = false;
    progress.depth = progress.move = progress.moves = 0;
}

void progress_hide() {
    if (progress.shown_len == 0) return;
    std::fprintf(stderr, "\r%*s\r", progress.shown_len, "");
    std::fflush(stderr);
    progress.shown_len = 0;
}

void progress_search_end() {
    progress.searching = false;
    progress.claimed = false;
    if (progress.shown_len == 0) return;
    if (progress.terminal) {
        progress_hide();
    } else {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        progress.shown_len = 0;
    }
}

void progress_poll_clock() {
    if (!progress.searching) return;
    ++progress.polls;
    const int64_t now = now_us();
    if (now < progress.next_check) return;
    // Counted from now, not from the missed time, so a late poll causes one drawing and not a
    // burst.
    progress.next_check = now + REDRAW_US;
    draw(now);
}
