// Result lines of the normal solve and of the lost-always proof.
#include <gtest/gtest.h>

#include "search/worker.h"

#include <string>

#include "base/settings.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/lex.h"
#include "moves/board_util.h"
#include "output/solution.h"
#include "search/refutab.h"

namespace {

class SolutionOutput : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        saved_in_ = in_lang;
        saved_out_ = out_lang;
        in_lang = 2;
        out_lang = 2;
        ml_init(&keys);
    }
    void TearDown() override {
        in_lang = saved_in_;
        out_lang = saved_out_;
        settings = Settings{};
    }
    Analysis request(int depth) {
        Analysis a{};
        a.a_worker = &main_worker;
        a.a_depth = depth;
        a.a_keys = &keys;
        a.a_refu = &refu;
        return a;
    }
    template <class F> std::string capture(F f) {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }
    static int count_lines(const std::string& s, const std::string& prefix) {
        int n = 0;
        for (size_t at = 0; (at = s.find("\n" + prefix, at)) != std::string::npos; ++at) ++n;
        return n;
    }
    Board board;
    Movelist keys;
    RefuTab refu;
    int saved_in_ = 0, saved_out_ = 1;
};

TEST_F(SolutionOutput, ResultLinesWithPrefixAndWithoutTable) {
    ASSERT_TRUE(tu::load(&board, "8/8/8/7B/8/8/7R/1k2K2R w K -"));
    set_jobtype(&job, JT_MATE);
    Analysis a = request(3);
    settings.refu_off = true;
    EXPECT_EQ(capture([&] { solve_print(&board, &a, "", false, false); }), "Solution (in 1 moves):\n\t  O - O  \n");
    EXPECT_EQ(a.a_result, 3u);

    // A pawn more than king and rook: no lower bound shortens the failure.
    ASSERT_TRUE(tu::load(&board, "8/8/8/3k4/8/8/3P4/R3K3 w - -"));
    a = request(2);
    const std::string out = capture([&] { solve_print(&board, &a, "\t", false, false); });
    EXPECT_EQ(out, "\tNo solution in 2 moves.\n");
}

TEST_F(SolutionOutput, LostAlwaysNamesTheLongestLossAndRecordsEveryMove) {
    // Black to move is mated in one after each of its four moves.
    ASSERT_TRUE(tu::load(&board, "8/8/8/8/4Q3/8/5Rb1/R3K2k b Q -"));
    set_jobtype(&job, JT_MATE);
    Analysis a = request(1);
    const std::string out = capture([&] { solve_lost_always(&board, &a); });
    EXPECT_EQ(out.rfind("Lost always (in at most 1 moves).\n", 0), 0u) << out;
    EXPECT_EQ(count_lines(out, "lost "), 4) << out;
    EXPECT_EQ(out.find("Refu tab:"), std::string::npos) << "no pairs, no summary";
    EXPECT_EQ(a.a_result, 3u);
    EXPECT_EQ(ml_count(&keys), 4) << "the tree starts with every defender move";
    ASSERT_EQ(refu.rt_nmoves, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(refu.rt_moves[i].re_flag, 1);
        EXPECT_GE(refu.rt_moves[i].re_def.m_from, 0) << "the winning reply is recorded";
    }
}

TEST_F(SolutionOutput, LostAlwaysWithoutLegalMoves) {
    struct Case {
        const char* fen;
        int jobtype;
        const char* want;
    } cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - -", JT_MATE, "Lost always (in at most 0 moves).\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", JT_STALEMATE, "Lost always (in at most 0 moves).\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", JT_MATE, "Not lost in 63 moves after: \n"},
        {"7k/6Q1/6K1/8/8/8/8/8 b - -", JT_SELFMATE, "Not lost in 63 moves after: \n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tu::load(&board, c.fen));
        set_jobtype(&job, c.jobtype);
        Analysis a = request(2);
        EXPECT_EQ(capture([&] { solve_lost_always(&board, &a); }), c.want) << c.fen << " " << c.jobtype;
    }
}

// In self play the move of the losing side can reach the goal at once (here
// f1=N stalemates White): that win has no reply, and the table must say "--"
// instead of showing a reply never set (once a border square, found by a fuzzer).
TEST_F(SolutionOutput, LostAlwaysWithoutAReplyRecordsNone) {
    ASSERT_TRUE(tu::load(&board, "8/6p1/6r1/8/8/8/5p2/k6K b - -"));
    set_jobtype(&job, JT_SELFSTALEMATE);
    Analysis a = request(1);
    const std::string out = capture([&] { solve_lost_always(&board, &a); });
    EXPECT_NE(out.find("\nlost  1: f1=N    --      [  0+]"), std::string::npos) << out;
    ASSERT_GT(refu.rt_nmoves, 0);
    for (int i = 0; i < refu.rt_nmoves; ++i) {
        const Move& r = refu.rt_moves[i].re_def;
        const bool none = r.m_from == -1 && r.m_to == -1 && r.m_fig == -1;
        const bool on_board = r.m_from >= 0 && sq_rank(r.m_from) >= 0 && sq_rank(r.m_from) < 8 &&
                              sq_file(r.m_from) >= 0 && sq_file(r.m_from) < 8;
        EXPECT_TRUE(none || on_board) << i << ": " << r.m_from;
    }
}

TEST_F(SolutionOutput, LostAlwaysListsTheSafeMoves) {
    // Rook and king cannot mate in one whatever the black king does.
    ASSERT_TRUE(tu::load(&board, "8/8/8/3k4/8/8/8/R3K3 b - -"));
    set_jobtype(&job, JT_MATE);
    Analysis a = request(1);
    const std::string out = capture([&] { solve_lost_always(&board, &a); });
    EXPECT_EQ(out.rfind("Not lost in 1 moves after: \tK", 0), 0u) << out;
    EXPECT_EQ(count_lines(out, "\tK"), 7) << out; // eight king moves, the first on the result line
    EXPECT_EQ(count_lines(out, "safe"), 8) << out;
    EXPECT_EQ(ml_count(&keys), 0);
}

} // namespace
