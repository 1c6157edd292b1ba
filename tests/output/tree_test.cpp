// The end line of a solution tree and the continuation marks.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "driver/job.h"
#include "moves/board_util.h"
#include "output/tree.h"

namespace {

// The figure after the dots is the argument less one, so 3 gives +2. At 101 a dot gives way to the
// third digit, which keeps "...+99" and "..+100" both six characters long. With -1 only the dots
// remain.
TEST(MovesLeftText, DotsAndCount) {
    EXPECT_STREQ(moves_left_text(3), "...+2");
    EXPECT_STREQ(moves_left_text(1), "...+0");
    EXPECT_STREQ(moves_left_text(100), "...+99");
    EXPECT_STREQ(moves_left_text(101), "..+100");
    EXPECT_STREQ(moves_left_text(-1), "...");
}

struct EndCase {
    int print_depth, dual_level, n;
    const char* want;
};

// In these rows the wording depends on dual_level against n: with n = 3, level 2 already reaches n
// - 1 and leaves duals only at the top, while level 1 names the depth it applies to.
TEST(PrintTree, EndLineByDualLevel) {
    // An empty first-move list isolates the end line from the search.
    const EndCase cases[] = {
        {0, 0, 3, ""},
        {1, 0, 3, "\n\nend of solution tree\n"},
        {1, 2, 3, "\n\nend of solution tree (no duals except at top)\n"},
        {63, 5, 3, "\n\nend of solution tree (no duals except at top)\n"},
        {1, 1, 3, "\n\nend of solution tree (no duals in subtrees with depth <= 1)\n"},
        {2, 1, 0, "\n\nend of solution tree (no duals except at top)\n"},
    };
    static Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/4K3/8/8/8/8/R7 w - -"));
    set_jobtype(&job, JT_MATE);
    for (const EndCase& c : cases) {
        settings = Settings{};
        settings.print_depth = c.print_depth;
        settings.dual_level = c.dual_level;
        Movelist none;
        ml_init(&none);
        ::testing::internal::CaptureStdout();
        const bool printed = print_tree(&b, c.n, false, &none);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.want) << c.print_depth << "/" << c.dual_level;
        // Print depth 0 must both print nothing and return false.
        EXPECT_EQ(printed, c.print_depth > 0);
    }
    settings = Settings{};
}

} // namespace
