/*
 * Checks the move generator by counting the move sequences of a given length and comparing the
 * totals with those stored in two data files. run_file loads each position and counts it one ply
 * deeper per round; perft makes and undoes moves on that one board, so every move_exec needs its
 * move_undo before the next move is made.
 */
#include <gtest/gtest.h>

#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long long NODE_LIMIT = 200000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr unsigned long long NODE_LIMIT = 200000;
#else
constexpr unsigned long long NODE_LIMIT = 1500000;
#endif
#else
constexpr unsigned long long NODE_LIMIT = 1500000;
#endif

// Counts the leaves at the given depth; at every inner node the existence
// mode must agree with the list.
unsigned long long perft(Board* b, int depth, int* disagreements) {
    Movelist ml;
    const int any = move_gen(b, &ml);
    if (any != move_gen(b, nullptr)) ++*disagreements;
    // Leaves are counted from the list length without being played, so the depth passed in must be
    // at least 1.
    if (depth == 1) return static_cast<unsigned long long>(ml_count(&ml));
    unsigned long long n = 0;
    for (const Move* m = ml.ml_first; m; m = m->link) {
        move_exec(b, m);
        n += perft(b, depth - 1, disagreements);
        move_undo(b);
    }
    return n;
}

void run_file(const char* name) {
    const auto suite = tu::read_perft_file(std::string(TOLVO_DATA_DIR) + "/" + name);
    ASSERT_FALSE(suite.empty()) << name;
    int checked = 0;
    for (const auto& e : suite) {
        Board b;
        ASSERT_TRUE(tu::load(&b, e.fen)) << e.fen;
        const Board start = tu::snap(b);
        for (size_t d = 1; d <= e.counts.size(); ++d) {
            if (d > 1 && e.counts[d - 1] > NODE_LIMIT) break;
            int bad = 0;
            EXPECT_EQ(perft(&b, static_cast<int>(d), &bad), e.counts[d - 1]) << e.fen << " depth " << d;
            EXPECT_EQ(bad, 0) << e.fen << " depth " << d;
            ++checked;
        }
        ASSERT_EQ(tu::diff(b, start), "") << e.fen;
    }
    // Demands more checks than positions, so a file whose positions were all stopped after depth 1
    // does not pass.
    EXPECT_GT(checked, static_cast<int>(suite.size()));
}

TEST(Perft, Suite) { run_file("perftsuite.epd"); }
TEST(Perft, ChessProgrammingWikiPositions) { run_file("cpw_perft.epd"); }

} // namespace
