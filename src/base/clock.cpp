// The run clock: processor ticks while they run forward, calendar seconds otherwise.
#include "base/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

RunClock run_clock;
thread_local double job_start_time = 0;

namespace {

ClockSample take_sample() {
    ClockSample s{0, 0, 0};
    const std::time_t t = std::time(nullptr);
    if (t != static_cast<std::time_t>(-1)) {
        s.wall = static_cast<int64_t>(t);
        s.ok |= CLK_WALL;
    }
    const std::clock_t c = std::clock();
    if (c != static_cast<std::clock_t>(-1)) {
        // Milliseconds kept in 32 bits; a wrap shows as ticks going backwards.
        s.ticks = static_cast<uint32_t>(static_cast<uint64_t>(c) * 1000 / CLOCKS_PER_SEC);
        s.ok |= CLK_TICKS;
    }
    return s;
}

} // namespace

void clock_start(RunClock* c, const ClockSample* s) {
    c->started = true;
    c->total = 0;
    c->used = 0;
    c->last_wall = s->wall;
    c->last_ticks = s->ticks;
}

double clock_advance(RunClock* c, const ClockSample* s) {
    if (s->ok == 0) return 0;
    if ((s->ok & CLK_TICKS) && s->ticks >= c->last_ticks) {
        c->total += (s->ticks - c->last_ticks) / 1000.0;
        c->used |= CLK_TICKS;
    } else if (s->ok & CLK_WALL) {
        c->total += static_cast<double>(s->wall - c->last_wall);
        c->used |= CLK_WALL;
    } else {
        return c->total;
    }
    c->last_wall = s->wall;
    c->last_ticks = s->ticks;
    return c->total;
}

double elapsed_time() {
    if (!run_clock.started) {
        const ClockSample first = take_sample();
        clock_start(&run_clock, &first);
    }
    const ClockSample now = take_sample();
    return clock_advance(&run_clock, &now);
}

const char* clock_name(int used) {
    static const char* const names[4] = {"none", "real", "virt", "mixed"};
    return names[used & 3];
}

void print_time(const char* label, double seconds) {
    if (label != nullptr) std::printf("%s (%s) =", label, clock_name(run_clock.used));
    std::printf(" %.*f sec", run_clock.used == CLK_TICKS ? 3 : 0, seconds);
    if (seconds >= 60) {
        std::printf(" (ca. %.1f min)", seconds / 60);
        if (seconds >= 3600) std::printf(" (ca. %.1f hrs)", seconds / 3600);
    }
    std::printf("\n");
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
