// Layout of the refutation table: blocks per attacker move, orphan pairs,
// labels by origin, reason texts and the summary line.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "formats/lex.h"
#include "moves/board_util.h"
#include "output/refuprint.h"
#include "search/refutab.h"

namespace {

// Prints refutation tables that the tests fill by hand, without running a search. Moves come from
// the real generator on one small position, and the printed text is caught from standard output
// and compared as a whole.
class RefuPrint : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings and output language are global, so they are set anew before each test; the
        // expected texts hold for this language only.
        settings = Settings{};
        set_out_lang(2);
        ASSERT_TRUE(tu::load(&board, "7k/p7/8/8/8/8/3R4/1K4N1 w - -"));
        move_gen(&board, &white);
        refu_reset(&table);
    }
    // A move of the side to move, or of the reply side after `after`.
    Move move(const char* from, const char* to, const Move* after = nullptr) {
        Movelist ml;
        if (after) move_exec(&board, after);
        move_gen(&board, &ml);
        const Move* m = tu::find(ml, from, to);
        // The move is copied out because the list it stands in ends with this call. If it is not
        // found, the caller gets an empty Move and the test is marked as failed.
        Move copy = m ? *m : Move{};
        // Taken back before returning, so each call starts from the loaded position.
        if (after) move_undo(&board);
        EXPECT_TRUE(m) << from << to;
        return copy;
    }
    std::string print() {
        ::testing::internal::CaptureStdout();
        print_refu_tab(&board, &table);
        return ::testing::internal::GetCapturedStdout();
    }
    Board board;
    Movelist white;
    RefuTab table;
};

TEST_F(RefuPrint, BlocksPerAttackerMoveThenOrphanPairs) {
    const Move rd3 = move("d2", "d3"), nf3 = move("g1", "f3"), kc2 = move("b1", "c2"), rd7 = move("d2", "d7");
    const Move a6 = move("a7", "a6", &rd3), kg7 = move("h8", "g7", &rd3), a5 = move("a7", "a5", &nf3);
    // The same pawn step is fetched again after Rd7, so that each reply is generated in the
    // position where it is played.
    const Move a6b = move("a7", "a6", &rd7), kg8 = move("h8", "g8", &rd7);
    refu_by(&table, &rd3, &a6, 4);
    refu_reason(&table, &nf3, RR_M2_PIECE, 2);
    // 99 has no reason text and must come out as "?(99)"; the null reply prints as "--".
    refu_move(&table, &kc2, nullptr, 99, 0, 0);
    // The pairs are entered out of order on purpose of the layout: Kg7 is the third pair added and
    // keeps its number 3, although it prints first, under Rd3. Rd7 has no refutation entry, so its
    // two pairs form a block of their own at the end.
    refu_pair(&table, &nf3, &a5, 3, 0);
    refu_pair(&table, &rd7, &a6b, 5, 0);
    refu_pair(&table, &rd3, &kg7, 3, 0);
    refu_pair(&table, &rd7, &kg8, 5, 0);
    // The search marks answered replies with the same bit the printer uses.
    table.rt_pairs[1].re_def.m_ck |= CK_SEARCH_MARK;

    const std::string want = "refu  1: Rd3     a6      [  2-]\n"
                             "solu          3: Kg7     [  1+]\n"
                             "refu  2: Nf3     --      [  1-]   M2: piece\n"
                             "solu          1: a5      [  1+]\n"
                             "refu  3: Kc2     --      [  0-]   ?(99)\n"
                             "solu  2: Rd7     a6      [  2+]\n"
                             "solu          4: Kg8     [  2+]\n"
                             "Refu tab:   3 refu,   4 solu\n";
    // Printing may not change the position, which is compared with this copy afterwards.
    Board before = board;
    EXPECT_EQ(print(), want);
    EXPECT_EQ(tu::diff(before, board), "");
    EXPECT_EQ(print(), want) << "the printed marks must not survive a print";
}

TEST_F(RefuPrint, LostAlwaysLabelsAndNoSummaryForOnePart) {
    const Move rd3 = move("d2", "d3"), nf3 = move("g1", "f3");
    const Move a6 = move("a7", "a6", &rd3);
    // The last argument turns the labels from "refu" and "solu" into "lost" and "safe". With
    // entries in one table only, no summary line is expected.
    refu_move(&table, &rd3, &a6, RR_REFUTED, 7, 1);
    EXPECT_EQ(print(), "lost  1: Rd3     a6      [  3+]\n");

    refu_pair(&table, &nf3, nullptr, 6, 1);
    EXPECT_EQ(print(), "lost  1: Rd3     a6      [  3+]\n"
                       "safe  1: Nf3     --      [  3-]   SOLUTION\n"
                       "Refu tab:   1 lost,   1 safe\n");
}

TEST_F(RefuPrint, NothingForEmptyOrMissingTable) {
    EXPECT_EQ(print(), "");
    ::testing::internal::CaptureStdout();
    print_refu_tab(&board, nullptr);
    print_refu_tab(nullptr, &table);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(RefuTexts, ReasonsLabelsAndValues) {
    // The codes 15 and -1 lie just outside the known range and must print their number instead of
    // a text.
    const std::pair<int, const char*> reasons[] = {
        {0, ""},          {1, "SOLUTION"},        {2, "attacker naked"}, {3, "defender naked"},
        {4, "no legal move"}, {5, "not a check move"}, {6, "prom beaten"}, {7, "FAC (K)"},
        {8, "FAC (again)"}, {9, "FAC"},           {10, "M2: piece"},     {11, "M2: move"},
        {12, "FAC (again)"}, {13, "SM-1 test"},   {14, "is a check move"}, {15, "?(15)"},
        {-1, "?(-1)"},
    };
    for (const auto& [code, text] : reasons) EXPECT_STREQ(reason_text(code), text) << code;
    EXPECT_STREQ(refu_label(RT_TABLE_MOVES, 0), "refu");
    EXPECT_STREQ(refu_label(RT_TABLE_PAIRS, 0), "solu");
    EXPECT_STREQ(refu_label(RT_TABLE_MOVES, 1), "lost");
    EXPECT_STREQ(refu_label(RT_TABLE_PAIRS, 1), "safe");

    ::testing::internal::CaptureStdout();
    // A value prints as its half, with a plus when it is odd and a minus when it is even: 126
    // gives 63-, 7 gives 3+ and 0 gives 0-.
    value_text(126);
    value_text(7);
    value_text(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " [ 63-] [  3+] [  0-]");
}

} // namespace
