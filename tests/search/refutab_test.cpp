/*
 * Checks how the refutation table merges, separates and drops records. Each test starts from a
 * table emptied by refu_reset, feeds it through the refu_ functions and reads its arrays and
 * counters directly. Single moves go to rt_moves and attack-defence pairs to rt_pairs, each with
 * its own count.
 */
#include <gtest/gtest.h>

#include <memory>

#include "search/refutab.h"

namespace {

Move mv(int from, int to, int fig = 1) {
    Move m{};
    m.m_from = static_cast<int16_t>(from);
    m.m_to = static_cast<int16_t>(to);
    m.m_fig = static_cast<int8_t>(fig);
    return m;
}

class RefuTabTest : public ::testing::Test {
protected:
    std::unique_ptr<RefuTab> t = std::make_unique<RefuTab>();
    void SetUp() override { refu_reset(t.get()); }
};

TEST_F(RefuTabTest, LaterRecordReplacesReasonWithRefutation) {
    const Move a = mv(132, 148), d = mv(250, 234);
    refu_reason(t.get(), &a, 10, 2);
    ASSERT_EQ(t->rt_nmoves, 1);
    EXPECT_EQ(t->rt_moves[0].re_reason, 10);
    EXPECT_EQ(t->rt_moves[0].re_value, 2);
    EXPECT_EQ(t->rt_moves[0].re_def.m_from, -1);
    refu_by(t.get(), &a, &d, 6);
    ASSERT_EQ(t->rt_nmoves, 1);
    EXPECT_EQ(t->rt_moves[0].re_reason, 0);
    EXPECT_EQ(t->rt_moves[0].re_value, 6);
    EXPECT_TRUE(refu_same(&t->rt_moves[0].re_def, &d));
    // A bare reason also clears the defence stored before. The value fits 2 * n - 2: 63 gives 124,
    // as 2 gave 2 above.
    refu_reason(t.get(), &a, 4, 63);
    EXPECT_EQ(t->rt_moves[0].re_value, 124);
    EXPECT_EQ(t->rt_moves[0].re_def.m_to, -1);
}

TEST_F(RefuTabTest, PromotionsAreDistinctMoves) {
    for (int fig = 1; fig <= 4; ++fig) {
        const Move a = mv(228, 244, fig);
        refu_reason(t.get(), &a, 6, 2);
    }
    // All four share their squares, so only the figure keeps them from merging.
    EXPECT_EQ(t->rt_nmoves, 4);
}

TEST_F(RefuTabTest, FullArraysDropRecords) {
    for (int i = 0; i < RT_MOVES_MAX + 1; ++i) {
        const Move a = mv(i, i + 1);
        refu_reason(t.get(), &a, 9, 2);
    }
    EXPECT_EQ(t->rt_nmoves, RT_MOVES_MAX);
    // The last slot keeps its move, so the extra record did not overwrite it.
    EXPECT_EQ(t->rt_moves[RT_MOVES_MAX - 1].re_att.m_from, RT_MOVES_MAX - 1);
    const Move a = mv(1, 2);
    // The defence differs on each pass, so no pair merges and the last one meets a full array.
    for (int i = 0; i < RT_PAIRS_MAX + 1; ++i) {
        const Move d = mv(i, i + 3);
        refu_pair(t.get(), &a, &d, 3, 0);
    }
    EXPECT_EQ(t->rt_npairs, RT_PAIRS_MAX);
}

TEST_F(RefuTabTest, PairsMatchByDefenceOrAnyWithout) {
    const Move a = mv(132, 148), d1 = mv(250, 234), d2 = mv(250, 235);
    refu_pair(t.get(), &a, &d1, 3, 0);
    refu_pair(t.get(), &a, &d2, 5, 0);
    refu_pair(t.get(), &a, &d1, 7, 0);
    ASSERT_EQ(t->rt_npairs, 2);
    EXPECT_EQ(t->rt_pairs[0].re_value, 7);
    EXPECT_EQ(t->rt_pairs[0].re_reason, 1);
    refu_pair(t.get(), &a, nullptr, 9, 1);  // matches the first pair of a
    ASSERT_EQ(t->rt_npairs, 2);
    EXPECT_EQ(t->rt_pairs[0].re_value, 9);
    EXPECT_EQ(t->rt_pairs[0].re_flag, 1);
    // The null defence only widens the match; the stored one stays.
    EXPECT_TRUE(refu_same(&t->rt_pairs[0].re_def, &d1));
    // A null table or null attack is tolerated, and pairs never count as moves.
    refu_pair(nullptr, &a, &d1, 3, 0);
    refu_move(t.get(), nullptr, &d1, 0, 3, 0);
    EXPECT_EQ(t->rt_nmoves, 0);
}

} // namespace
