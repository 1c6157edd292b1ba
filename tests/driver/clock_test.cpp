/*
 * Feeds hand-made samples to a RunClock, so the choice between tick counter and calendar time can
 * be tested without waiting. clock_start takes the first sample, and each clock_advance adds the
 * time since the previous one and returns the total, while used collects the sources that counted.
 * The printing test sets used in the global run_clock, because print_time takes the source name
 * from there.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"

namespace {

ClockSample sample(int64_t wall, uint32_t ticks, int ok) { return ClockSample{wall, ticks, ok}; }

TEST(RunClock, CountsTicksAndFallsBackToWallClock) {
    RunClock c;
    ClockSample s = sample(1000, 500, CLK_WALL | CLK_TICKS);
    clock_start(&c, &s);
    s = sample(1001, 2750, CLK_WALL | CLK_TICKS);
    // Ticks are thousandths of a second: 2750 - 500 gives 2.25, although the calendar moved by
    // only 1.
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 2.25);
    EXPECT_EQ(c.used, CLK_TICKS);
    // The tick counter went backwards (wrapped): the calendar seconds count.
    s = sample(1004, 100, CLK_WALL | CLK_TICKS);
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 5.25);
    EXPECT_EQ(c.used, CLK_WALL | CLK_TICKS);
    // Ticks run forward again from the new sample.
    s = sample(1004, 1100, CLK_WALL | CLK_TICKS);
    // 1100 - 100 ticks add 1.0 while the calendar stands still, so the fallback step must have
    // stored its tick value too.
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 6.25);
}

TEST(RunClock, MissingSources) {
    RunClock c;
    ClockSample s = sample(10, 0, CLK_WALL);
    clock_start(&c, &s);
    s = sample(13, 0, CLK_WALL);
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 3.0);
    EXPECT_EQ(c.used, CLK_WALL);
    s = sample(0, 0, 0);
    // With no source the call returns 0 but keeps the total of 3.0, which the next call returns
    // again.
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 0.0);
    // Only ticks, and they went backwards: nothing to count, total kept.
    s = sample(0, 0, CLK_TICKS);
    c.last_ticks = 50;
    EXPECT_DOUBLE_EQ(clock_advance(&c, &s), 3.0);
}

TEST(RunClock, ElapsedTimeOnlyGrows) {
    const double a = elapsed_time();
    volatile double x = 0;
    for (int i = 0; i < 2000000; ++i) x = x + i;
    // The volatile loop burns time that the compiler can't remove; equal readings still pass, as
    // the clock may be coarse.
    const double b = elapsed_time();
    EXPECT_GE(b, a);
}

TEST(PrintTime, NamesAndDecimals) {
    struct Case { int used; const char* label; double seconds; const char* line; };
    const Case cases[] = {
        {CLK_TICKS, "Time", 75.5, "Time (virt) = 75.500 sec (ca. 1.3 min)\n"},
        {CLK_TICKS, "Time", 0.25, "Time (virt) = 0.250 sec\n"},
        {CLK_WALL, "Time", 3.0, "Time (real) = 3 sec\n"},
        {CLK_WALL | CLK_TICKS, "Total Time", 7200.4, "Total Time (mixed) = 7200 sec (ca. 120.0 min) (ca. 2.0 hrs)\n"},
        {0, "Time", 0.0, "Time (none) = 0 sec\n"},
        {CLK_TICKS, nullptr, 1.5, " 1.500 sec\n"},
    };
    const RunClock saved = run_clock;
    for (const Case& c : cases) {
        run_clock.used = c.used;
        ::testing::internal::CaptureStdout();
        print_time(c.label, c.seconds);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
    run_clock = saved;
}

} // namespace
