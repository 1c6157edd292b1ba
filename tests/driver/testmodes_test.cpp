/*
 * Captures what the tree counter and the move generator test print for known positions and
 * compares it with fixed text. position() sets up the board, and width_output() runs tree_width
 * under temporary settings and returns its output, from which table() cuts the part that doesn't
 * vary from run to run. Some tests also look at the board afterwards, to see that counting left it
 * as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/settings.h"
#include "driver/testmodes.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "moves/movegen.h"

namespace {

// There is one static board for all callers: the pointer stays valid, but the next call overwrites
// the position behind it.
Board* position(const char* fen) {
    static Board b;
    set_in_lang(2);
    board_clear(&b);
    EXPECT_TRUE(read_fen(fen, &b)) << fen;
    return &b;
}

// The settings are put back before returning, so a test can call this repeatedly with other depths
// and levels.
std::string width_output(Board* b, int plies, int bulk = 0) {
    const Settings saved = settings;
    settings.width_plies = plies;
    settings.bulk_level = bulk;
    testing::internal::CaptureStdout();
    tree_width(b);
    std::fflush(stdout);
    settings = saved;
    return testing::internal::GetCapturedStdout();
}

// Everything from the column header on (the time line before it varies).
std::string table(const std::string& out) {
    const size_t p = out.find("dep ");
    return p == std::string::npos ? "" : out.substr(p);
}

TEST(TreeWidth, InitialPositionThreePlies) {
    const std::string out = width_output(position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 3);
    EXPECT_NE(out.find("Counting width of legal tree, 3 plies deep...\n"), std::string::npos);
    // quot is the row's count divided by that of the row above, 8902 / 400 = 22.255, and the last
    // column adds up all rows so far: 1 + 20 + 400 + 8902 = 9323.
    EXPECT_EQ(table(out),
              "dep          #nodes     quot        sum nodes\n"
              "  0               1 [  0.000]               1\n"
              "  1              20 [ 20.000]              21\n"
              "  2             400 [ 20.000]             421\n"
              "  3            8902 [ 22.255]            9323\n");
}

TEST(TreeWidth, StalemateHasOnlyTheRootRow) {
    // Five plies are asked for, but the first has no legal move, so the table ends without rows of
    // zeros.
    EXPECT_EQ(table(width_output(position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), 5)),
              "dep          #nodes     quot        sum nodes\n"
              "  0               1 [  0.000]               1\n");
}

TEST(TreeWidth, OutOfRangeDepths) {
    Board* b = position("7k/8/6K1/8/8/8/8/Q7 w - - 0 1");
    // The message is the whole output: the depth is refused before any header or table is printed.
    EXPECT_EQ(width_output(b, 31), "depth 31 is out of range (max 30)\n");
    EXPECT_EQ(width_output(b, -1), "depth -1 is out of range (max 30)\n");
}

TEST(TreeWidth, BulkModeSkipsTheHeaderAndLeavesTheBoard) {
    Board* b = position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::string out = width_output(b, 2, 1);
    EXPECT_EQ(out.find("Counting width"), std::string::npos);
    EXPECT_NE(table(out).find("  2            2039 [ 42.479]            2088\n"), std::string::npos);
    // The log index must be back at this value and the generator must still find the 48 root moves
    // (2039 / 42.479), so the moves made while counting were all taken back.
    EXPECT_EQ(b->dd_sp, DD_LOG_SIZE);
    Movelist ml;
    EXPECT_EQ(move_gen(b, &ml), 1);
    EXPECT_EQ(ml_count(&ml), 48);
}

TEST(MovegenTest, PrintsBothGeneratorsAndListsTheMate) {
    Board* b = position("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    Movelist ml;
    const int lang = out_lang;
    // Language 2 has the English letters, so the rook move is printed as "Ra8" whatever was set
    // before.
    set_out_lang(2);
    testing::internal::CaptureStdout();
    movegen_test(b, &ml);
    const std::string out = testing::internal::GetCapturedStdout();
    set_out_lang(lang);
    // This text also occurs inside the mate heading, five characters in. Were the first heading
    // gone, gen would point there and the order check against shortn would fail.
    const size_t gen = out.find("move generator test:\n... returns 1\n");
    const size_t shortn = out.find("Short notation with check attributes...\n");
    const size_t mate = out.find("mate move generator test:\n... returns 1\n");
    const size_t end = out.find("end of move generator test.\n");
    ASSERT_NE(gen, std::string::npos) << out;
    ASSERT_NE(mate, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.find("tomove=0 ep=-1 castle=(0;0)\n"), 0u) << out;
    EXPECT_LT(gen, shortn);
    // A missing short notation heading fails here too, since npos is larger than any position.
    EXPECT_LT(shortn, mate);
    // The mating move is among the mate generator's candidates.
    EXPECT_NE(out.find("Ra8", mate), std::string::npos) << out.substr(mate);
    // The closing line must be the last thing printed.
    EXPECT_EQ(out.size(), end + std::string("end of move generator test.\n").size());
}

} // namespace
