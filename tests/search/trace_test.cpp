// The diagnostic output of the analysis driver: the iteration announcements of
// the move trace, the progress line of a top-level analysis, and the special
// trace lines of the king-step skips, the mate-in-two skips and the pawn bound.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "moves/move.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/quicktests.h"
#include "search/refutab.h"
#include "search/worker.h"
#include "search_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> starting_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(text))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// A move in long notation is nine characters wide.
void expect_move_after(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines) {
        EXPECT_EQ(l.size(), prefix.size() + 9) << l;
        EXPECT_EQ(l.compare(0, prefix.size(), prefix), 0) << l;
    }
}

// Mate in 4 whose second iterations skip king steps and filter mate-in-two moves.
const char* const kMate4 = "8/5N2/6r1/7k/1P5N/5P2/1P3Q2/K7 w - -";

TEST_F(SearchTest, DepthTraceAnnouncesIterationsOnlyNearTheRoot) {
    struct Row {
        int level, depth;
        bool printed, reset;
    };
    const Row rows[] = {
        {0, 0, false, false},  // no trace at all: the move numbers stay
        {1, 0, true, true},
        {1, 1, true, true},
        {63, 2, false, true},  // deeper frames only restart their numbering
        {63, 63, false, true},
        {63, 64, false, false},  // beyond the table of move numbers
    };
    for (const Row& r : rows) {
        settings.trace_level = r.level;
        trace_depth = r.depth;
        if (r.depth < TRACE_DEPTHS) trace_moveno[r.depth] = 7;
        CaptureStdout();
        depth_trace(3);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(out, r.printed ? "+++ depth 3 ...\n" : "") << r.level << "/" << r.depth;
        if (r.depth < TRACE_DEPTHS) {
            EXPECT_EQ(trace_moveno[r.depth], r.reset ? 0 : 7) << r.level << "/" << r.depth;
        }
    }
    trace_depth = 0;
}

TEST_F(SearchTest, MoveTraceOfAnAnalysisAnnouncesEveryIteration) {
    load("2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE);
    settings.trace_level = 1;
    CaptureStdout();
    EXPECT_EQ(do_ana(main_worker, &b, 2, nullptr), 5u);
    const std::string out = GetCapturedStdout();
    const auto depths = starting_with(out, "+++ ");
    ASSERT_EQ(depths.size(), 2u) << out;
    EXPECT_EQ(depths[0], "+++ depth 1 ...");
    EXPECT_EQ(depths[1], "+++ depth 2 ...");
    // The moves of the second iteration are numbered from 1 again.
    const size_t second = out.find("+++ depth 2 ...\n");
    ASSERT_NE(second, std::string::npos);
    const auto moves = starting_with(out.substr(second), "+");
    ASSERT_GE(moves.size(), 2u) << out;
    EXPECT_EQ(moves[1].substr(12, 5), "   1 ") << moves[1];
    EXPECT_EQ(trace_depth, 0);
}

TEST_F(SearchTest, ProgressLineAfterEveryTopLevelIteration) {
    struct Row {
        int stat_level;
        bool with_table;
        int lines;
    };
    const Row rows[] = {{1, true, 2}, {2, true, 2}, {0, true, 0}, {1, false, 0}};
    for (const Row& r : rows) {
        load("2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE);
        settings.stat_level = r.stat_level;
        auto tab = std::make_unique<RefuTab>();
        refu_reset(tab.get());
        Movelist keys;
        CaptureStdout();
        EXPECT_EQ(ana_moves(main_worker, &b, 2, &keys, nullptr, r.with_table ? tab.get() : nullptr), 5u);
        const std::string out = GetCapturedStdout();
        const auto lines = starting_with(out, "#");
        ASSERT_EQ(static_cast<int>(lines.size()), r.lines) << out;
        for (int i = 0; i < r.lines; ++i) EXPECT_EQ(lines[i].rfind("#  " + std::to_string(i + 1) + " ", 0), 0u) << out;
    }
}

TEST_F(SearchTest, KingStepSkipsAreTracedWithTheirDirectionSet) {
    unsigned used[2] = {0, 0};
    std::string out[2];
    for (int traced = 0; traced < 2; ++traced) {
        load(kMate4, JT_MATE);
        settings.special_e = traced ? 2 : 0;
        quick_stats_reset();
        CaptureStdout();
        EXPECT_EQ(do_ana(main_worker, &b, 4, nullptr) & 1, 1u);
        out[traced] = GetCapturedStdout();
        used[traced] = quick_main.stats.fackm_used;
    }
    EXPECT_EQ(out[0], "");
    EXPECT_GT(used[1], 0u);
    EXPECT_EQ(used[0], used[1]);
    // Every skip is one line: the set in two hex digits, a tab and the king move.
    const auto lines = lines_of(out[1]);
    EXPECT_EQ(lines.size(), used[1]);
    for (const std::string& l : lines) {
        ASSERT_GE(l.size(), 15u) << l;
        EXPECT_EQ(l.substr(0, 6), "fackm ");
        EXPECT_NE(std::string("0123456789abcdef").find(l[6]), std::string::npos) << l;
        EXPECT_NE(std::string("0123456789abcdef").find(l[7]), std::string::npos) << l;
        EXPECT_EQ(l.substr(8, 7), " skips\t") << l;
        EXPECT_EQ(l.size(), 15u + 9u) << l;
        EXPECT_EQ(l[15], 'K') << l;
    }
    quick_stats_reset();
}

TEST_F(SearchTest, MateInTwoSkipsAreTracedOnlyWithTheirBit) {
    struct Row {
        int special_e;
        bool heur_m2;
        bool lines;
    };
    const Row rows[] = {{32, true, true}, {0, true, false}, {2, true, false}, {32, false, false}};
    for (const Row& r : rows) {
        load(kMate4, JT_MATE);
        settings.special_e = r.special_e;
        settings.heur_m2 = r.heur_m2;
        CaptureStdout();
        EXPECT_EQ(do_ana(main_worker, &b, 4, nullptr) & 1, 1u);
        const std::string out = GetCapturedStdout();
        const auto skips = starting_with(out, "m2 skips\t");
        EXPECT_EQ(!skips.empty(), r.lines) << r.special_e << " " << r.heur_m2;
        expect_move_after(skips, "m2 skips\t");
    }
    quick_stats_reset();
}

// The pawn bound is traced at its first use and then at every 888th use; one
// analysis of depth 2 uses it exactly once.
TEST_F(SearchTest, PawnBoundTraceCountsItsUsesOverTheRun) {
    settings.special_e = 4;
    const std::vector<std::string> board = {
        "a2b\t- - - - - - - k ", "a2b\t- - - - - - - - ", "a2b\t- - - - - K - - ", "a2b\t- - - - - - P - ",
        "a2b\t- - - - - - - - ", "a2b\t- - - - - - - - ", "a2b\t- - - - - - - - ", "a2b\t- - - - - - - - ",
    };
    std::vector<int> traced;
    std::string first;
    for (int use = 0; use < 2 * 888; ++use) {
        load("7k/8/5K2/6P1/8/8/8/8 w - -", JT_MATE);
        CaptureStdout();
        const unsigned v = do_ana(main_worker, &b, 2, nullptr);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(v & 1, 0u);
        if (out.empty()) continue;
        traced.push_back(use);
        if (first.empty()) first = out;
    }
    // The countdown persists from earlier analyses of the run, so the first
    // traced use may come anywhere in the first 888.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_LT(traced[0], 888);
    EXPECT_EQ(traced[1] - traced[0], 888);
    const auto lines = lines_of(first);
    ASSERT_GE(lines.size(), 9u) << first;
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i], board[i]);
    EXPECT_EQ(lines[8].rfind("2,1 ", 0), 0u) << first;
    EXPECT_EQ(first.back(), '\n');

    // Without the bit the bound is computed quietly.
    settings.special_e = 0;
    load("7k/8/5K2/6P1/8/8/8/8 w - -", JT_MATE);
    CaptureStdout();
    do_ana(main_worker, &b, 2, nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
}

} // namespace
