// The run clock: processor ticks while they run forward, calendar seconds
// otherwise; wall-clock milliseconds when several threads search.
#include "base/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

// The one clock of the process; elapsed_time and clock_count_wall change it under clock_mu.
RunClock run_clock;

namespace {

std::mutex clock_mu;
thread_local double job_start = 0;
bool count_wall = false;

// Reads count_wall, so the caller holds clock_mu. If neither source can be read, ok stays 0 and
// clock_advance adds nothing.
ClockSample take_sample() {
    if (count_wall) {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return ClockSample{0, static_cast<uint32_t>(ms), CLK_STEADY};
    }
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

// Adds the span since the last sample, so total grows piece by piece and may mix sources. Steady
// time is taken first, then processor ticks, then calendar seconds.
double clock_advance(RunClock* c, const ClockSample* s) {
    if (s->ok == 0) return 0;
    if (s->ok & CLK_STEADY) {
        // Unsigned subtraction gives the right span across a wrap: from 4294967290 to 4 is 10 ms.
        c->total += static_cast<uint32_t>(s->ticks - c->last_ticks) / 1000.0;
        c->used |= CLK_STEADY;
        c->last_ticks = s->ticks;
        return c->total;
    }
    if ((s->ok & CLK_TICKS) && s->ticks >= c->last_ticks) {
        c->total += (s->ticks - c->last_ticks) / 1000.0;
        c->used |= CLK_TICKS;
    } else if (s->ok & CLK_WALL) {
        c->total += static_cast<double>(s->wall - c->last_wall);
        c->used |= CLK_WALL;
    } else {
        // The last samples are left alone here, so the next usable one still covers this gap.
        return c->total;
    }
    c->last_wall = s->wall;
    c->last_ticks = s->ticks;
    return c->total;
}

double elapsed_time() {
    std::lock_guard<std::mutex> lock(clock_mu);
    if (!run_clock.started) {
        // The first call starts the clock, so time before it is not counted.
        const ClockSample first = take_sample();
        clock_start(&run_clock, &first);
    }
    const ClockSample now = take_sample();
    return clock_advance(&run_clock, &now);
}

double job_start_time() { return job_start; }
void set_job_start_time(double t) { job_start = t; }

void clock_count_wall() {
    std::lock_guard<std::mutex> lock(clock_mu);
    if (count_wall) return;
    // Must be set before the sample below, which would otherwise come from the old source. A
    // repeated call returns above, because moving last_ticks again would lose time.
    count_wall = true;
    // The next advance counts from this sample of the new source.
    run_clock.last_ticks = take_sample().ticks;
}

const char* clock_name(int used) {
    // Steady time is called real, like calendar time. Otherwise the two low bits choose the name,
    // and 3, both sources, gives "mixed".
    if (used == CLK_STEADY) return "real";
    static const char* const names[4] = {"none", "real", "virt", "mixed"};
    return names[used & 3];
}

void print_time(const char* label, double seconds) {
    if (label != nullptr) std::printf("%s (%s) =", label, clock_name(run_clock.used));
    // Decimals appear only when a single millisecond source made up the whole total.
    std::printf(" %.*f sec", run_clock.used == CLK_TICKS || run_clock.used == CLK_STEADY ? 3 : 0, seconds);
    // Hours come in addition to minutes: 5400 seconds print as 90.0 min and 1.5 hrs.
    if (seconds >= 60) {
        std::printf(" (ca. %.1f min)", seconds / 60);
        if (seconds >= 3600) std::printf(" (ca. %.1f hrs)", seconds / 3600);
    }
    std::printf("\n");
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
