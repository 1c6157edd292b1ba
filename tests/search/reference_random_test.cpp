// Cross-check of the analysis against the naive reference solver on seeded
// random positions of every job type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "search/random_positions.h"
#include "search/reference_engine.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Divides the work in an AddressSanitizer build: a row of 300 random positions becomes 75, and the
// corpus test runs one row in four.
constexpr int SCALE_DIV = 4;
#else
constexpr int SCALE_DIV = 1;
#endif

// A soak run by hand: TOLVO_SOAK=N checks N times as many positions, and
// TOLVO_SOAK_SEED=S draws them from another seed. Both default to the
// suite's fixed run.
using rp::env_number;

// Piece counts include both kings and the range is inclusive, so 3 to 8 means one to six men
// besides the kings.
struct Config {
    int jobtype;
    int depth;
    int positions;
    int min_pieces, max_pieces;
};

// Unlike the corpus test this leaves in_lang alone: positions are placed straight on the board,
// and their FEN text serves only the failure messages.
class ReferenceRandom : public ::testing::TestWithParam<Config> {
protected:
    void SetUp() override { settings = Settings{}; }
};

// Each position goes to the reference first and then to the analysis. Solved positions must agree
// on length and on the whole key list; for unsolved ones the claimed bound is checked, with a
// deeper reference run where the analysis claims more than was asked.
TEST_P(ReferenceRandom, AgreesOnValueLengthAndKeys) {
    const Config cfg = GetParam();
    const unsigned soak = env_number("TOLVO_SOAK", 1);
    const unsigned seed = env_number("TOLVO_SOAK_SEED", 0);
    // Each row gets its own repeatable sequence: jobtype * 8 + depth differs between rows as long
    // as depth stays below 8, so type 1 in 2 moves adds 977 * 10. The same generator supplies the
    // piece count and the position, so an added or removed draw changes all positions after it.
    std::mt19937 rng(20261222u + 977u * static_cast<unsigned>(cfg.jobtype * 8 + cfg.depth) + 7919u * seed);
    // Multiplying before dividing keeps the rounding loss small: 10 positions with a soak of 3 and
    // a divisor of 4 give 7, where dividing first would give 6.
    const int wanted = cfg.positions * static_cast<int>(soak) / SCALE_DIV;
    int checked = 0, solved = 0, skipped = 0, bounds = 0;
    static Board board;
    Board* b = &board;
    // Rejected positions and aborted reference runs use up tries without counting as checked. The
    // cap of 20 tries per wanted position ends the loop even if hardly any draw is usable; 300
    // wanted positions allow 6000 tries.
    for (int tries = 0; checked < wanted && tries < wanted * 20; ++tries) {
        const int span = cfg.max_pieces - cfg.min_pieces + 1;
        // The + 1 in span makes max_pieces reachable: for 3 to 8 the span is 6, the remainder 0 to
        // 5, and the sum 3 to 8.
        const int pieces = cfg.min_pieces + static_cast<int>(rng() % span);
        // False means the side not to move stands in check. The half-built try is simply dropped,
        // as the next call clears the board first.
        if (!rp::random_position(rng, b, pieces)) continue;
        const std::string fen = tu::fen_of(b);

        ref::Solver reference(cfg.jobtype, 150000);
        const ref::Result want = reference.solve(b, cfg.depth);
        // Without a verdict from the reference there is nothing to compare, so the analysis is not
        // run and another position is drawn in its place.
        if (want.aborted) {
            ++skipped;
            continue;
        }
        // Taken after the reference has run, so a difference found below comes from the analysis
        // alone.
        const Board before = tu::snap(*b);
        const ref::EngineResult got = ref::engine_solve(b, cfg.jobtype, cfg.depth);
        // This has to stop the test, as the deeper reference run below searches the same board and
        // would otherwise judge a different position.
        ASSERT_EQ(tu::diff(before, *b), "") << "board not restored: " << fen;

        ++checked;
        SCOPED_TRACE(fen + " " + jobtype_name(cfg.jobtype) + " in " + std::to_string(cfg.depth));
        ASSERT_LT(got.value, 128u);
        // Fatal because the branches below read the rest of value according to this bit: as a
        // solution length when solved, as a bound when not.
        ASSERT_EQ(got.value & 1, want.solved ? 1u : 0u) << "value " << got.value;
        if (want.solved) {
            ++solved;
            EXPECT_EQ(got.value, 2u * want.moves + 1);
            // The vectors are compared element by element, so this relies on both sides being
            // sorted the same way. A missing key and a surplus key both fail.
            EXPECT_EQ(got.keys, want.keys) << "keys:" << ref::keys_text(got.keys) << " want"
                                           << ref::keys_text(want.keys);
        } else {
            // An unsolved job in 3 must report at least 6, that is, no solution within 3 moves.
            EXPECT_GE(got.value / 2, static_cast<unsigned>(cfg.depth));
            // A failure may claim more than was asked; check one move more.
            if (got.value / 2 > static_cast<unsigned>(cfg.depth)) {
                // With depth 2 and a value of 6 the analysis claims there is none in 3 either, so
                // the reference must not find one at depth 3. A value of 8 is still tested at 3
                // only. The new solver starts with its own budget, and if it aborts the bound is
                // left uncounted without failing.
                ref::Solver deeper(cfg.jobtype, 150000);
                const bool holds = deeper.holds(b, cfg.depth + 1);
                if (!deeper.aborted()) {
                    ++bounds;
                    EXPECT_FALSE(holds) << "value " << got.value << " but solvable in " << cfg.depth + 1;
                }
            }
        }
    }
    // The skipped figure counts aborted reference runs; draws rejected for an illegal check are
    // not included.
    std::printf("[ reference ] %s in %d: %d positions, %d solved, %d bounds checked, %d skipped\n",
                jobtype_name(cfg.jobtype), cfg.depth, checked, solved, bounds, skipped);
    // Allows for a row that runs out of tries but catches one that tested too little: 300 wanted
    // positions need 225 checked, 10 need 7.
    EXPECT_GE(checked, wanted * 3 / 4);
}

// The reference has the same limit in all rows, so deeper jobs go with fewer pieces and fewer
// positions. Raising the depth or the piece count of a row makes more reference runs abort, which
// can push it below the three-quarter floor.
INSTANTIATE_TEST_SUITE_P(
    AllJobTypes, ReferenceRandom,
    ::testing::Values(Config{JT_MATE, 1, 300, 3, 8}, Config{JT_MATE, 2, 200, 3, 8}, Config{JT_MATE, 3, 40, 3, 6},
                      Config{JT_MATE, 4, 12, 3, 4}, Config{JT_STALEMATE, 1, 200, 3, 8},
                      Config{JT_STALEMATE, 2, 120, 3, 7}, Config{JT_STALEMATE, 3, 25, 3, 5},
                      Config{JT_SELFMATE, 1, 200, 3, 8}, Config{JT_SELFMATE, 2, 120, 3, 7},
                      Config{JT_SELFMATE, 3, 25, 3, 5}, Config{JT_SELFSTALEMATE, 1, 200, 3, 8},
                      Config{JT_SELFSTALEMATE, 2, 120, 3, 7}, Config{JT_SELFSTALEMATE, 3, 25, 3, 5},
                      Config{JT_HELPMATE, 1, 200, 3, 8}, Config{JT_HELPMATE, 2, 50, 3, 6},
                      Config{JT_HELPMATE, 3, 10, 3, 4}, Config{JT_HELPSTALEMATE, 1, 200, 3, 8},
                      Config{JT_HELPSTALEMATE, 2, 50, 3, 6}, Config{JT_HELPSTALEMATE, 3, 10, 3, 4}),
    [](const ::testing::TestParamInfo<Config>& info) {
        // The name consists of job type and depth alone, so two rows sharing both would clash even
        // if their piece ranges differ.
        return std::string(jobtype_name(info.param.jobtype)) + "_in_" + std::to_string(info.param.depth);
    });

// Solved positions found by a seeded random search (3 to 9 pieces) with the
// reference solver, so that every job type and depth has positive cases:
// plain random positions rarely have solutions in self play.
struct SolvedCase {
    // The job type is a plain number from 0 to 5, which also serves as index into the per-type
    // counters of the corpus test.
    int jobtype;
    int depth;
    const char* fen;
};

// Row order matters when SCALE_DIV is 4, since rows 0, 4, 8 and so on are then the ones run. A new
// row must be solvable within its depth, though a shorter solution is fine.
const SolvedCase solved_corpus[] = {
    {0, 1, "8/2N5/8/k7/1N6/b2Q1B2/2p2K2/8 w - -"},
    {0, 1, "8/8/8/7b/8/2k3p1/4q3/K7 b - -"},
    {0, 1, "6R1/8/4R1R1/8/3N4/7k/8/4K3 w - -"},
    {0, 1, "5q2/8/2q1p3/4q2P/8/nK6/8/k7 b - -"},
    {0, 1, "8/8/3Q4/8/8/1K3N2/7p/7k w - -"},
    {0, 1, "8/1q5p/8/1q3n1p/7k/5q2/2K5/8 b - -"},
    {0, 1, "R7/5Q2/2p3Q1/8/8/8/1K6/7k w - -"},
    {0, 1, "k7/4R1Q1/8/P6R/8/3K4/Q7/Q7 w - -"},
    {0, 1, "8/3Q1n2/2QP4/8/5k2/7Q/4K3/8 w - -"},
    {0, 1, "n7/8/4rk2/8/K7/p2q4/8/1r6 b - -"},
    {0, 2, "3r3q/8/8/5K2/8/8/k7/7q b - -"},
    {0, 2, "8/5K2/1p1k4/8/2R3RB/4P3/8/4R3 w - -"},
    {0, 2, "8/1P4P1/8/4r2p/8/8/k2K4/5rq1 b - -"},
    {0, 2, "8/1b6/7k/R6b/4P3/7K/r3r3/8 b - -"},
    {0, 2, "8/7p/1R5P/2K4P/7k/1n6/8/6R1 w - -"},
    {0, 2, "8/8/1k4P1/4B3/Q7/K1R5/1b6/3Q4 w - -"},
    {0, 2, "k7/Nr6/R7/8/3R4/8/K4p2/1N6 w - -"},
    {0, 2, "8/8/5B2/5R1B/3N4/8/7k/3R1KR1 w - -"},
    {0, 2, "8/1Q6/K7/5Q2/8/6p1/k7/3b3R w - -"},
    {0, 2, "8/8/6n1/N7/6K1/1P6/1Q6/6k1 w - -"},
    {0, 3, "2q5/3k4/8/4p3/4r3/8/3K4/8 b - -"},
    {0, 3, "k5q1/1q6/6p1/4n3/8/4K3/8/8 b - -"},
    {0, 3, "4K3/8/8/8/1k6/6q1/4Q1q1/8 b - -"},
    {0, 3, "8/8/3r4/5p2/8/1k5K/2p5/8 b - -"},
    {0, 3, "8/4k3/2R3K1/8/8/2R5/8/8 w - -"},
    {0, 3, "6KQ/8/6k1/8/8/p7/5B2/8 w - -"},
    {0, 3, "8/5K2/8/8/q7/2q5/1kn5/8 b - -"},
    {0, 3, "8/8/N3q3/5N2/6K1/1r6/6b1/k7 b - -"},
    {0, 4, "8/7Q/1P6/7P/8/P4k2/8/5K2 w - -"},
    {1, 1, "4B3/k1K1P3/8/8/8/8/6Q1/8 w - -"},
    {1, 1, "6K1/1r5r/3p4/8/5k2/6p1/4r3/8 b - -"},
    {1, 1, "8/8/2K5/8/2Q5/k7/5n2/5Q2 w - -"},
    {1, 1, "8/8/1Q6/K7/8/k5N1/8/8 w - -"},
    {1, 1, "6K1/8/8/8/8/7q/2b5/1k3q2 b - -"},
    {1, 1, "7q/8/8/8/5K2/3k4/6r1/8 b - -"},
    {1, 1, "8/2n4k/5r2/8/1K1b4/2r5/8/8 b - -"},
    {1, 1, "1K6/3k3q/q7/8/8/8/8/6r1 b - -"},
    {1, 1, "5k2/2Q5/2P5/8/4R3/K7/8/8 w - -"},
    {1, 1, "8/8/1RR5/2R5/8/8/8/k5K1 w - -"},
    {1, 2, "8/1r6/3P1n1k/5p2/5q2/K7/8/8 b - -"},
    {1, 2, "8/6q1/5r2/2K5/5p2/8/8/q4k2 b - -"},
    {1, 2, "1n5r/8/3k4/3r4/1K3p2/8/8/8 b - -"},
    {1, 2, "2r5/p7/4q3/8/8/1N4k1/1b6/6K1 b - -"},
    {1, 2, "8/3q4/8/8/3p1r2/1k4K1/8/8 b - -"},
    {1, 2, "8/1Q1B4/2p5/1R6/5K2/k7/8/8 w - -"},
    {1, 2, "Q7/8/8/1N1Q4/3K3k/2P5/8/8 w - -"},
    {1, 2, "8/k4P2/r7/1Q6/4P1K1/8/4Q3/8 w - -"},
    {1, 2, "4K3/1Q6/8/8/8/4R3/5k2/8 w - -"},
    {1, 2, "8/6kp/8/6K1/8/5Q2/8/8 w - -"},
    {1, 3, "1k6/8/2r5/5K2/8/1q6/n7/8 b - -"},
    {1, 3, "8/8/N7/4B3/7K/k7/8/2R5 w - -"},
    {1, 3, "1k6/8/2P5/3N1B2/8/8/7K/8 w - -"},
    {1, 3, "2K2k2/1B6/8/8/5r2/8/3Q4/6B1 w - -"},
    {1, 3, "8/8/2K5/k7/8/8/8/1Q6 w - -"},
    {1, 3, "2K5/5P2/k7/8/8/2R5/8/8 w - -"},
    {2, 1, "8/K1k1B3/6b1/8/5n2/3b1Q2/8/1q6 w - -"},
    {2, 1, "6Q1/1q6/8/4k3/2K4Q/b3q3/8/8 b - -"},
    {2, 1, "1b6/8/p3q3/8/3P4/5K2/N6Q/3k4 b - -"},
    {2, 1, "8/2b5/8/qb6/6Q1/4k3/1Q6/3K4 w - -"},
    {2, 1, "K3N3/8/k2bp3/8/8/8/1Q6/q7 w - -"},
    {2, 1, "6K1/3n2P1/5q1k/1Q2Q3/8/8/6Q1/8 b - -"},
    {2, 1, "8/5pQ1/4R3/Q7/B7/K7/4q3/k7 b - -"},
    {2, 1, "8/2Q1r1B1/2q5/5Q2/8/8/3K4/1k3B2 b - -"},
    {2, 1, "8/8/8/6n1/8/3QK2p/2q5/4kb2 w - -"},
    {2, 1, "8/6Q1/2k2N2/7q/K3N3/8/8/2b2Q2 b - -"},
    {2, 2, "5QK1/8/6k1/4Q3/6q1/3n4/7N/8 w - -"},
    {2, 2, "2K5/5Q2/2k5/5Q2/8/2q4r/8/8 w - -"},
    {2, 2, "8/7R/5P2/5Q2/8/6kP/2q5/6K1 b - -"},
    {3, 1, "rr6/3q4/p4Q2/7k/8/8/4r3/2K5 w - -"},
    {3, 1, "8/8/2N5/8/k7/3Q3Q/1q6/4K3 b - -"},
    {3, 1, "3k4/8/K7/4RQP1/8/5N2/8/1q2N3 b - -"},
    {3, 1, "7k/1q4R1/3BQ3/4B3/8/8/5P2/K7 b - -"},
    {3, 1, "1R6/8/8/8/2Qq4/k7/8/2K5 b - -"},
    {3, 1, "8/8/8/2q1pp2/K7/8/5Q2/1k6 w - -"},
    {3, 1, "8/8/8/3R4/3N3k/8/5q2/3Q3K b - -"},
    {3, 1, "8/4r3/8/1p6/8/1Q6/2r5/k2K4 w - -"},
    {3, 1, "8/3b3n/8/8/Q1n5/5q2/3r4/2k1K3 w - -"},
    {3, 1, "8/8/6Q1/7K/3q4/1P6/7k/5RR1 b - -"},
    {3, 2, "1q5k/5Q2/2N2K2/8/8/8/8/8 b - -"},
    {3, 2, "k7/B6R/8/1q6/7K/5P2/8/2N5 b - -"},
    {3, 2, "8/2Qq4/6K1/6R1/8/5P2/3R4/7k b - -"},
    {3, 2, "8/8/3Q4/8/6Qn/1kq5/6r1/1K6 w - -"},
    {3, 2, "3Q4/4K3/8/5k2/2qB3R/8/8/8 b - -"},
    {3, 2, "8/8/8/2Q5/k7/4q3/K7/8 b - -"},
    {3, 3, "3k4/8/1N6/3PQ3/8/3q4/5K2/8 b - -"},
    {3, 3, "8/8/1b2p3/8/4KQ2/6q1/k7/8 w - -"},
    {3, 3, "8/8/8/2Q5/3p4/7k/5q2/7K w - -"},
    {4, 1, "3R4/8/8/8/1N6/1K1n4/8/1k4b1 b - -"},
    {4, 1, "7n/8/4Q3/4bQK1/4B3/8/1k1P4/8 b - -"},
    {4, 1, "7k/4R3/8/1K6/1p6/Q7/8/8 b - -"},
    {4, 1, "8/8/2K4k/2Q5/8/6N1/b7/q5n1 b - -"},
    {4, 1, "7K/8/7B/7q/3R2R1/2k5/3p4/8 w - -"},
    {4, 1, "8/8/7b/8/8/5k2/p1q5/6K1 w - -"},
    {4, 1, "8/3rK3/1b6/8/3r4/q2R2P1/1k6/8 w - -"},
    {4, 1, "8/8/2p5/5q2/8/k5p1/3b2Q1/K7 b - -"},
    {4, 1, "8/6r1/5N2/4qR2/K6k/5R2/8/2q5 w - -"},
    {4, 1, "5R2/7R/1P1Q4/4K1k1/8/8/2p5/8 b - -"},
    {4, 2, "4q3/4k3/8/8/8/1N1K4/1p1r1P2/8 w - -"},
    {4, 2, "8/5q1K/8/6RP/8/8/5k2/8 w - -"},
    {4, 2, "8/7r/4R1r1/1Q6/8/5P2/5K2/3k4 w - -"},
    {4, 2, "8/2P5/8/r7/3k4/8/8/3K4 w - -"},
    {4, 2, "4N3/4r3/1Pk5/8/K7/8/8/1n6 w - -"},
    {4, 2, "8/8/2k5/8/b3P3/3P4/5q2/7K w - -"},
    {4, 2, "8/3R4/8/n4p2/8/K3P3/2p5/6k1 w - -"},
    {4, 3, "K3B3/2R5/8/r7/8/p7/7k/8 w - -"},
    {4, 3, "3K4/8/3n3n/8/k7/4p3/8/8 w - -"},
    {5, 1, "8/k7/2q5/2r2n2/8/5K2/8/8 w - -"},
    {5, 1, "8/1q6/8/4K3/1k6/3P4/5p2/n3q3 w - -"},
    {5, 1, "8/8/2K2k2/8/7B/7R/8/Q7 b - -"},
    {5, 1, "N7/8/8/4K1Q1/8/5Q1P/5k1P/8 b - -"},
    {5, 1, "8/1k1Q4/8/8/7Q/1K6/5B2/8 b - -"},
    {5, 1, "8/8/8/7k/2Q4b/3q4/8/3nK3 w - -"},
    {5, 1, "5K2/2p1b3/3q4/5r2/8/7k/8/8 w - -"},
    {5, 1, "4K1k1/2Q1Q3/3R4/8/8/8/2r5/8 b - -"},
    {5, 1, "8/k7/n5K1/6q1/8/b7/8/8 w - -"},
    {5, 1, "K2k4/4q3/8/5b2/q7/8/8/1R6 w - -"},
    {5, 2, "2n4K/3p3P/8/7r/8/8/8/7k w - -"},
    {5, 2, "2K5/5q2/8/8/5B2/2k5/8/8 w - -"},
    {5, 2, "1r6/3Q4/8/8/1k6/2pQ4/6K1/8 b - -"},
    {5, 2, "8/8/4n1K1/8/R5n1/7k/8/b7 w - -"},
    {5, 2, "3k4/5Pb1/2p5/5K2/8/8/8/8 w - -"},
    {5, 2, "8/b7/1Bk1P3/4K3/2N5/8/8/1Q6 b - -"},
    {5, 2, "8/8/2P5/8/4Q3/2k2K2/8/8 b - -"},
    {5, 3, "8/2p5/8/2K5/8/1r6/6p1/3k4 w - -"},
    {5, 3, "8/8/8/8/8/1K6/3k2p1/8 w - -"},
    {5, 3, "5r2/8/8/8/8/7P/4p2k/4K3 w - -"},
    {2, 2, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -"},
    {2, 2, "5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -"},
};

// Here the reference must finish and must find a solution, so a bad row fails instead of being
// skipped as in the random test. The analysis then has to match its length and keys.
TEST(ReferenceCorpus, SolvedRandomPositionsAgree) {
    settings = Settings{};
    const int saved_lang = in_lang;
    // There is no fixture to do this, so the language is saved, set before the first FEN is loaded
    // and put back at the end by hand.
    in_lang = 2;
    static Board board;
    int count[6] = {};
    int index = 0;
    for (const SolvedCase& c : solved_corpus) {
        // The index advances for skipped rows too, which spreads the sample over the whole table;
        // with a divisor of 1 no row is skipped.
        if (index++ % SCALE_DIV != 0) continue; // a sample under the sanitizers
        SCOPED_TRACE(std::string(c.fen) + " " + jobtype_name(c.jobtype) + " in " + std::to_string(c.depth));
        ASSERT_TRUE(tu::load(&board, c.fen));
        ref::Solver reference(c.jobtype, 50000000);
        const ref::Result want = reference.solve(&board, c.depth);
        ASSERT_FALSE(want.aborted);
        ASSERT_TRUE(want.solved);
        const ref::EngineResult got = ref::engine_solve(&board, c.jobtype, c.depth);
        EXPECT_EQ(got.value, 2u * want.moves + 1);
        EXPECT_EQ(got.keys, want.keys) << "keys:" << ref::keys_text(got.keys) << " want" << ref::keys_text(want.keys);
        ++count[c.jobtype];
    }
    // Guards the coverage of the table: each job type needs 8 rows that ran in a full build, or 8
    // / 4 = 2 in the sampled one.
    for (int t = 0; t < 6; ++t) EXPECT_GE(count[t], 8 / SCALE_DIV) << jobtype_name(t);
    in_lang = saved_lang;
}

} // namespace
