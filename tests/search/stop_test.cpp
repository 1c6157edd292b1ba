// The stop of a search at its deadline: stopped at many different points,
// the recovery leaves the board, the memory pins, the mate-in-two
// registration and the trace as they were, and the memory holds nothing
// that a later search would take for a wrong result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "acm/acm.h"
#include "base/settings.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "heuristics/mate2.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "search/dispatch.h"
#include "search/refutab.h"
#include "search/stop.h"
#include "search/worker.h"

namespace {

using KeySet = std::vector<std::tuple<int, int, int>>;

struct Outcome {
    unsigned value;
    KeySet keys;
};

// The analysis of a job with its memory set-up, as the driver runs it.
Outcome solve(Board* b, int jobtype, int depth) {
    static RefuTab refu;
    set_jobtype(&job, jobtype);
    acm_job_setup(depth);
    acm_prepare(b, 0);
    Movelist keys;
    ml_init(&keys);
    refu_reset(&refu);
    const bool help = jobtype == JT_HELPMATE || jobtype == JT_HELPSTALEMATE;
    Outcome o{ana_moves(main_worker, b, depth, &keys, nullptr, help ? nullptr : &refu), {}};
    for (const Move* m = keys.ml_first; m; m = m->link) o.keys.emplace_back(m->m_from, m->m_to, m->m_fig);
    std::sort(o.keys.begin(), o.keys.end());
    return o;
}

int held_entries() {
    int n = 0;
    for (uint32_t i = 0; i < acm_size; ++i) n += acm_table[i].inuse != 0;
    return n;
}

class StopTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        settings.acm_mb = 2; // a fresh table per stop point: a small one
        acm_discard();
        acm_alloc = acm_alloc_zeroed;
        job.acm_flags = 0;
    }
    void TearDown() override {
        job.stop = nullptr;
        acm_discard();
        job.acm_flags = 0;
        set_jobtype(&job, JT_MATE);
    }
};

// The job's deadline is past; the stop comes at the polls-th poll of the
// main thread (at once on other threads, which read the clock at their first).
void arm_after(SearchStop* limit, uint32_t polls) {
    stop_arm(limit, 1e-9);
    job.stop = limit;
    main_polls = polls;
}

TEST_F(StopTest, StoppedAnywhereTheSearchLeavesNothingBehind) {
    const struct {
        int jobtype, depth;
        const char* fen;
    } jobs[] = {
        {JT_MATE, 4, "1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -"},       // the mate-in-two filter takes part
        {JT_SELFMATE, 4, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -"},
        {JT_HELPMATE, 3, "8/1r6/8/1n6/8/k7/5P2/6K1 w - -"},            // help play polls in its own loop
    };
    const uint32_t points[] = {1, 2, 5, 17, 60, 250, 1000, 4000, 20000};
    int stops = 0;
    // On one thread, and on four, where the stop ends the parallel parts.
    for (const int threads : {1, 4}) {
        for (const auto& j : jobs) {
            SCOPED_TRACE(j.fen + std::string(" threads ") + std::to_string(threads));
            settings.threads = threads;
            Board b;
            ASSERT_TRUE(tu::load(&b, j.fen));
            const Outcome want = solve(&b, j.jobtype, j.depth);
            ASSERT_EQ(want.value & 1, 1u);
            for (const uint32_t at : points) {
                SCOPED_TRACE(at);
                // A fresh memory each time, so that the stop comes inside the search.
                acm_discard();
                const Board before = tu::snap(b);
                const StopMark mark = stop_mark(&b);
                settings.trace_level = 0;
                bool stopped = false;
                SearchStop limit;
                arm_after(&limit, at);
                try {
                    solve(&b, j.jobtype, j.depth);
                } catch (const SearchStopped&) {
                    stopped = true;
                    EXPECT_TRUE(limit.hit);
                    stop_recover(main_worker, &b, mark);
                }
                job.stop = nullptr;
                if (!stopped) continue; // the job took fewer polls
                ++stops;
                // The frames left by the stop gave back what they held.
                EXPECT_EQ(tu::diff(before, b), "");
                EXPECT_EQ(held_entries(), 0);
                EXPECT_EQ(m2_main.reg.m2_sets, nullptr);
                EXPECT_EQ(trace_depth, mark.trace_depth);
                // What the stopped search stored is proven: the same job again,
                // with that memory, gives the full answer.
                const Outcome again = solve(&b, j.jobtype, j.depth);
                EXPECT_EQ(again.value, want.value);
                EXPECT_EQ(again.keys, want.keys);
                EXPECT_EQ(held_entries(), 0);
            }
        }
    }
    EXPECT_GE(stops, 30);
}

TEST_F(StopTest, PollsReadTheClockOnlyNowAndThen) {
    // Without a limit polls never stop.
    EXPECT_NO_THROW(for (int i = 0; i < 100000; ++i) stop_poll(&main_polls, nullptr));
    // With time to spare the clock is read and the search goes on.
    SearchStop limit;
    stop_arm(&limit, 3600);
    main_polls = 1;
    EXPECT_NO_THROW(stop_poll(&main_polls, &limit));
    EXPECT_EQ(main_polls, STOP_POLL_INTERVAL);
    // A worker of another thread reads the clock at its first poll.
    WorkerRecords records;
    const Worker other = worker_of(records, &job);
    EXPECT_NO_THROW(stop_poll(other.polls, &limit));
    EXPECT_EQ(records.polls, STOP_POLL_INTERVAL);
    // Once hit, every later poll for the job stops as well, on every worker;
    // another job's limit is not touched.
    SearchStop past, other_job;
    stop_arm(&other_job, 3600);
    arm_after(&past, 1);
    EXPECT_THROW(stop_poll(&main_polls, &past), SearchStopped);
    EXPECT_THROW(stop_poll(&main_polls, &past), SearchStopped);
    records.polls = 1;
    EXPECT_THROW(stop_poll(other.polls, &past), SearchStopped);
    records.polls = 1;
    EXPECT_NO_THROW(stop_poll(other.polls, &other_job));
    EXPECT_FALSE(other_job.hit);
}

} // namespace
