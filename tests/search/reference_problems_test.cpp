// Problems with known solutions for every job type, solved by the analysis
// and, as a check of the table itself, by the reference solver.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formats/lex.h"
#include "moves/board_util.h"
#include "search/reference_engine.h"

namespace {

struct Problem {
    const char* name;
    int jobtype;
    int depth;
    const char* fen;
    int moves;         // solution length, -1 for no solution
    const char* keys;  // "e1g1 g7g8=N", sorted as the reference sorts them
};

// Keys are from the peer solver's runs (bench-mates.tsv) for the direct
// mates taken from the shared data, otherwise checked by hand and by the
// reference solver.
const Problem problems[] = {
    {"castling_short_key", JT_MATE, 1, "8/8/8/7B/8/8/7R/1k2K2R w K -", 1, "e1g1"},
    {"castling_long_key", JT_MATE, 1, "8/8/8/8/1Q6/8/Q7/R3K2k w Q -", 1, "e1c1"},
    {"en_passant_key", JT_MATE, 1, "7n/BBP2P1P/8/P1PpK3/P5RR/5k2/Pn2NPN1/3Q2b1 w - d6", 1, "c5d6"},
    {"knight_promotion_mates", JT_MATE, 1, "8/2Q3P1/7k/2K2Q2/8/8/8/8 w - -", 1, "g7g8=N"},
    {"rook_promotion_key", JT_MATE, 2, "8/2P3R1/1k4K1/6Q1/8/8/8/8 w - -", 2, "c7c8=R"},
    {"mate3_peer_b2h8", JT_MATE, 3, "4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", 3, "b2h8"},
    {"mate3_peer_g4h6", JT_MATE, 3, "1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", 3, "g4h6"},
    {"mate4_peer_b8b1", JT_MATE, 4, "1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -", 4, "b8b1"},
    {"mate1_inside_mate3", JT_MATE, 3, "8/8/8/7B/8/8/7R/1k2K2R w K -", 1, "e1g1"},
    {"rook_ending_no_mate2", JT_MATE, 2, "8/8/8/3k4/8/8/8/R3K3 w - -", -1, ""},
    {"mated_side_cannot_mate", JT_MATE, 2, "7k/6Q1/6K1/8/8/8/8/8 b - -", -1, ""},
    {"stalemated_side_cannot_stalemate", JT_STALEMATE, 2, "7k/5Q2/6K1/8/8/8/8/8 b - -", -1, ""},
    {"stalemate1", JT_STALEMATE, 1, "5R2/6Q1/3K4/2Q5/8/3k4/1B6/8 w - -", 1, "g7g2"},
    {"stalemate2_black", JT_STALEMATE, 2, "7K/6p1/7Q/8/5q2/2b5/3k4/8 b - -", 2, "g7h6"},
    {"selfmate1", JT_SELFMATE, 1, "1K6/5Q2/k1q5/8/8/8/3Q4/6N1 w - -", 1, "f7b7"},
    {"selfmate1_inside_selfmate3", JT_SELFMATE, 3, "1K6/5Q2/k1q5/8/8/8/3Q4/6N1 w - -", 1, "f7b7"},
    {"selfmate2", JT_SELFMATE, 2, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", 2, "c6c1"},
    {"selfmate2_b", JT_SELFMATE, 2, "5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -", 2, "a7h7"},
    {"selfmate_already_mated", JT_SELFMATE, 2, "7k/6Q1/6K1/8/8/8/8/8 b - -", 0, ""},
    {"selfmate_stalemated_never", JT_SELFMATE, 2, "7k/5Q2/6K1/8/8/8/8/8 b - -", -1, ""},
    {"selfstalemate1", JT_SELFSTALEMATE, 1, "6r1/8/k7/8/8/3n4/8/1Q3Kn1 w - -", 1, "b1b6"},
    {"selfstalemate2", JT_SELFSTALEMATE, 2, "8/7Q/8/6k1/8/7r/q5b1/6K1 w - -", 2, "h7f5"},
    {"selfstalemate_already_stalemated", JT_SELFSTALEMATE, 1, "7k/5Q2/6K1/8/8/8/8/8 b - -", 0, ""},
    {"helpmate1", JT_HELPMATE, 1, "K1q5/2Q5/8/4N3/8/1q6/8/7k w - -", 1, "c7b8"},
    {"helpmate2", JT_HELPMATE, 2, "7K/1b3B2/8/7q/P7/8/8/2k5 w - -", 2, "h8g7 h8g8"},
    {"helpmate3", JT_HELPMATE, 3, "8/1r6/8/1n6/8/k7/5P2/6K1 w - -", 3, "g1f1 g1g2"},
    {"helpmate_already_mated", JT_HELPMATE, 2, "7k/6Q1/6K1/8/8/8/8/8 b - -", 0, ""},
    {"helpmate_lone_king_never", JT_HELPMATE, 2, "8/8/8/3k4/8/8/8/R3K3 b - -", -1, ""},
    {"helpstalemate1", JT_HELPSTALEMATE, 1, "8/2rr2K1/8/8/8/4k3/8/3B2q1 w - -", 1, "g7h8"},
    {"helpstalemate2", JT_HELPSTALEMATE, 2, "8/8/K4b2/1Pp1qk2/8/8/8/8 w - -", 2, "a6a7 a6b7"},
    {"helpstalemate_already_stalemated", JT_HELPSTALEMATE, 2, "7k/5Q2/6K1/8/8/8/8/8 b - -", 0, ""},
};

// The board must still hold the position before the move, because the figure on the from square
// decides whether a promotion suffix is due. A pawn on g7 whose key carries the knight gives
// g7g8=N; a piece move never gets a suffix.
std::string key_text(const ref::MoveKey& k, const Board* b) {
    const auto [from, to, fig] = k;
    std::string t = ref::sq_text(from) + ref::sq_text(to);
    if (b->b_f[from].f_f == PAWN && fig != PAWN) t += std::string("=") + "PNBRQK"[fig];
    return t;
}

// Keeps the order of the list and puts single spaces between keys, so the result can be compared
// directly with a table string. An empty list gives the empty string used by rows that are solved
// in 0 moves.
std::string keys_of(const std::vector<ref::MoveKey>& keys, const Board* b) {
    std::string t;
    for (const auto& k : keys) {
        if (!t.empty()) t += ' ';
        t += key_text(k, b);
    }
    return t;
}

class KnownProblems : public ::testing::TestWithParam<Problem> {
protected:
    void SetUp() override {
        settings = Settings{};
        // in_lang is a global that outlives the test, so the old value is kept here and put back
        // in TearDown. It has to be set before the test body loads its FEN.
        saved_lang_ = in_lang;
        in_lang = 2;
    }
    void TearDown() override { in_lang = saved_lang_; }
    int saved_lang_ = 0;
};

TEST_P(KnownProblems, SolvedWithTheKnownKeys) {
    const Problem& p = GetParam();
    static Board b;
    // The position is loaded once and then serves the analysis runs, the reference solver and the
    // key texts, so a search that left the board changed would spoil the later steps.
    ASSERT_TRUE(tu::load(&b, p.fen));
    // Help play by both methods: goal-directed (the default) and -i.
    const bool help = p.jobtype == JT_HELPMATE || p.jobtype == JT_HELPSTALEMATE;
    // Other job types leave the loop before a second pass; help jobs are solved twice and must
    // give the same answer both times.
    for (const bool exhaustive : {false, true}) {
        if (exhaustive && !help) break;
        settings.help_exhaustive = exhaustive;
        SCOPED_TRACE(exhaustive ? "-i" : "default");
        const ref::EngineResult got = ref::engine_solve(&b, p.jobtype, p.depth);
        // No solution means an even value whose count covers at least the depth asked: at depth 2
        // a value of 4 or 6 passes, 2 does not.
        if (p.moves < 0) {
            EXPECT_EQ(got.value & 1, 0u) << "value " << got.value;
            EXPECT_GE(got.value / 2, static_cast<unsigned>(p.depth));
        } else {
            // The length is that of the shortest solution, not the depth asked: mate1_inside_mate3
            // searches 3 moves but expects 2 * 1 + 1 = 3. A side already mated in a selfmate has
            // moves 0 and expects 1.
            EXPECT_EQ(got.value, 2u * p.moves + 1);
            EXPECT_EQ(keys_of(got.keys, &b), p.keys);
        }
    }
    // The second pass of a help job leaves this switched on, and settings is shared with other
    // tests in the program.
    settings.help_exhaustive = false;

    ref::Solver reference(p.jobtype, 20000000);
    const ref::Result want = reference.solve(&b, p.depth);
    // An aborted run gives no verdict, so it fails the row instead of letting it pass unchecked.
    ASSERT_FALSE(want.aborted);
    EXPECT_EQ(want.solved ? want.moves : -1, p.moves) << "the table disagrees with the reference solver";
    if (want.solved) {
        EXPECT_EQ(keys_of(want.keys, &b), p.keys);
    }
}

// GoogleTest builds the test names from the name column, so a new row needs a unique name of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, KnownProblems, ::testing::ValuesIn(problems),
                         [](const ::testing::TestParamInfo<Problem>& info) { return std::string(info.param.name); });

} // namespace
