/*
 * Checks the direction tables and the square numbering against values worked out from the offsets,
 * rank and file, so a change to one table that misses another shows up.
 */
#include <gtest/gtest.h>

#include "board/board.h"

// The direction tables are what every generator walks by; a wrong entry
// silently drops or invents moves.
TEST(BoardTables, DirOfDiffMatchesLinesAndJumps) {
    for (int t = -119; t <= 119; ++t) {
        // -1 stays for a difference that no line or jump covers, 0 included; lines give 0 to 7,
        // knight jumps 8 to 15.
        int expect = -1;
        for (int i = 0; i < 8 && expect < 0; ++i)
            for (int k = 1; k <= 7; ++k)
                if (t == k * dir_off[i]) expect = i;
        for (int j = 0; j < 8; ++j)
            if (t == knight_off[j]) expect = 8 + j;
        EXPECT_EQ(dir_of_diff[t], expect) << "difference " << t;
    }
}

TEST(BoardTables, OppositeDirectionsArePaired) {
    for (int i = 0; i < 8; i += 2) EXPECT_EQ(dir_off[i], -dir_off[i + 1]);
}

TEST(BoardTables, SquareGeometry) {
    EXPECT_EQ(sq_index(0, 0), SQ_A1);
    EXPECT_EQ(sq_index(7, 7), SQ_H8);
    EXPECT_EQ(sq_index(0, 4), SQ_E1);
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(sq_rank(sq_of_pos64[p]), p / 8);
        EXPECT_EQ(sq_file(sq_of_pos64[p]), p % 8);
    }
}
