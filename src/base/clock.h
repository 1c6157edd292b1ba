// The run clock and the time line.
#pragma once

#include <cstdint>

// Bits of RunClock::used and ClockSample::ok.
inline constexpr int CLK_WALL = 1;  // calendar time, whole seconds
inline constexpr int CLK_TICKS = 2; // processor time, 1000 ticks per second
inline constexpr int CLK_STEADY = 4; // wall-clock time, 1000 ticks per second (several threads)

struct ClockSample {
    int64_t wall;
    uint32_t ticks;
    int ok; // CLK_WALL and CLK_TICKS when available
};

struct RunClock {
    bool started = false;
    double total = 0;
    int used = 0; // sources that contributed to total
    int64_t last_wall = 0;
    uint32_t last_ticks = 0;
};

extern RunClock run_clock;

// Seconds counted since the start of the run; any thread may ask.
double elapsed_time();
// From now on the clock counts wall-clock milliseconds instead of processor
// time, which grows with every thread that searches.
void clock_count_wall();
// elapsed_time() when the calling thread's job started its analysis (each
// thread of a collection run solves a job of its own).
double job_start_time();
void set_job_start_time(double t);
// Seconds on the steady wall clock, from an arbitrary start: for spans of
// real time (the time limit, the time of a JSON report), which the run clock
// does not measure once several threads work.
double wall_seconds();
// "%s (%s) =" when label is given, then " %.*f sec" and the minutes and hours.
void print_time(const char* label, double seconds);

// Starts the clock at s with nothing counted.
void clock_start(RunClock* c, const ClockSample* s);
// Adds the time from the last sample to s to the clock and returns the total.
double clock_advance(RunClock* c, const ClockSample* s);
// "none", "real", "virt" or "mixed" for the used bits.
const char* clock_name(int used);
