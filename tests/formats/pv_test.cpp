/*
 * The line of play that pv_text writes is checked by reading it back: its text is split into
 * words, each word is matched with a generated move, and the moves are played while the analysis
 * confirms the distance to the goal. A test first loads a position with its job type, then obtains
 * a first move from the analysis or by its short text, and only then asks for the line. All this
 * works on the one board b, so whatever is played must be undone before the next step.
 */
#include <cstring>
#include <string>
#include <vector>

#include "formats/notation.h"
#include "formats/pv.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/search_fixture.h"
#include "search/worker.h"

namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> w;
    size_t p = 0;
    // Runs of blanks count as one separator, and the blank that starts each written line yields no
    // empty word. After the last word p is npos, from which the search finds nothing, and the loop
    // ends.
    while ((p = text.find_first_not_of(' ', p)) != std::string::npos) {
        const size_t e = text.find(' ', p);
        w.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e;
    }
    return w;
}

} // namespace

class PvTest : public SearchTest {
protected:
    // The move of the side to move whose short text is t.
    Move find(const std::string& t) {
        Movelist ml;
        move_gen(&b, &ml);
        for (Move* m = ml.ml_first; m; m = m->link) {
            // move_short gets a copy, so the move handed back is exactly as the generator made it.
            Move copy = *m;
            // MS_PV is the form in which the lines are written, so t must carry its marks too:
            // Rg8# is found, Rg8 is not.
            if (t == move_short(&b, &copy, MS_PV)) return *m;
        }
        ADD_FAILURE() << "no move " << t;
        Move none{};
        // The failure does not stop the test; the origin -1 lets the caller notice that there is
        // no move.
        none.m_from = -1;
        return none;
    }

    // The first key of a solution in depth moves.
    Move key(int depth) {
        Movelist keys;
        keys_reset(&keys);
        // The value 2 * depth + 1 stands for a solution in exactly depth moves, for example 7 for
        // three. A shorter solution would give a smaller value and fail here.
        EXPECT_EQ(ana_moves(main_worker, &b, depth, &keys, nullptr, nullptr), static_cast<unsigned>(2 * depth + 1));
        return keys.ml_first ? *keys.ml_first : Move{};
    }

    std::string pv(int depth, int def_first, Move m, int size = 1024) {
        // The buffer has one byte more than pv_text is told about. It is filled with @, and if the
        // last one has changed, the text ran over its size.
        std::vector<char> buf(static_cast<size_t>(size) + 1, '@');
        const Board before = snapshot(b);
        pv_text(main_worker, &b, depth, def_first, &m, buf.data(), size);
        EXPECT_TRUE(same_position(before, b));
        EXPECT_EQ(buf[static_cast<size_t>(size)], '@');
        return buf.data();
    }
};

TEST_F(PvTest, NoMoveGivesEmptyText) {
    load("4k3/8/4K3/8/8/8/8/6R1 w - -", JT_MATE);
    // Filled beforehand, so that an empty result proves that the terminator was written.
    char buf[16] = "junk";
    pv_text(main_worker, &b, 1, 0, nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    Move none{};
    none.m_from = -1;
    EXPECT_EQ(pv(1, 0, none), "");
    EXPECT_EQ(pv(0, 0, find("Rg8#")), "");
    EXPECT_EQ(pv(1, 0, find("Rg8#")), " Rg8#");
}

// Along the written line every defence is a longest one: after the defender's
// k-th move the attacker needs exactly the moves that are left.
TEST_F(PvTest, DirectMatesFollowLongestDefences) {
    struct Case {
        const char* fen;
        int depth;
    };
    const Case cases[] = {
        {"3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - -", 2},
        {"r5r1/1R4b1/1Q6/4nk1p/2p1R3/2P3PK/2BB4/q7 w - -", 2},
        {"2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", 3},
        {"1N3B2/5p2/2R2p2/1p1kpp2/1P2rp2/2P1pB2/2P1P1K1/8 w - -", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        load(c.fen, JT_MATE);
        const std::string text = pv(c.depth, 0, key(c.depth));
        const auto w = words(text);
        // The attacker makes depth moves and the defender one fewer: 5 words for a mate in three.
        ASSERT_EQ(static_cast<int>(w.size()), 2 * c.depth - 1) << text;
        EXPECT_EQ(w.back().back(), '#') << text;
        int played = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            Move m = find(w[i]);
            ASSERT_GE(m.m_from, 0) << w[i];
            move_exec(&b, &m);
            ++played;
            if (i % 2 == 1) {
                // Odd positions are the defender's moves. With depth 3, i = 1 leaves 2 moves and i
                // = 3 leaves 1, so the analysis must return 5 and then 3.
                const int left = c.depth - static_cast<int>(i + 1) / 2;
                EXPECT_EQ(ana_moves(main_worker, &b, left, nullptr, nullptr, nullptr), static_cast<unsigned>(2 * left + 1))
                    << "after " << w[i];
            }
        }
        // No legal move together with check is mate, tested on the board and not by the # alone.
        EXPECT_EQ(move_gen(&b, nullptr), 0);
        EXPECT_TRUE(board_in_check(&b, b.tomove));
        while (played-- > 0) move_undo(&b);
    }
}

TEST_F(PvTest, ShortBufferEndsBeforeAMove) {
    load("2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE);
    const Move k = key(3);
    const std::string full = pv(3, 0, k);
    ASSERT_EQ(words(full).size(), 5u);
    // The size includes the terminator: 1 has room for the empty text only, and the full length
    // plus one is the first size that holds the whole line.
    for (int size = 1; size <= static_cast<int>(full.size()) + 1; ++size) {
        SCOPED_TRACE(size);
        const std::string part = pv(3, 0, k, size);
        EXPECT_LT(static_cast<int>(part.size()), size);
        EXPECT_EQ(full.compare(0, part.size(), part), 0);
        // A shortened text must stop where the full one has a blank, so no move is cut in two.
        EXPECT_TRUE(part.size() == full.size() || full[part.size()] == ' ') << part;
    }
    EXPECT_EQ(pv(3, 0, k, static_cast<int>(full.size()) + 1), full);
    EXPECT_NE(pv(3, 0, k, static_cast<int>(full.size())), full);
}

TEST_F(PvTest, DefenderFirstWritesOnlyALongestDefence) {
    load("6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - -", JT_MATE);
    EXPECT_EQ(pv(1, 1, find("Kxg8")), " Kxg8 e8=Q#");

    // Black is mated in 2 at most; moves that lose faster are no longest defence.
    load("1r4Rk/4NP1b/7K/8/8/8/8/8 b - -", JT_MATE);
    Movelist ml;
    ASSERT_TRUE(move_gen(&b, &ml));
    int longest = 0, shorter = 0;
    for (Move* m = ml.ml_first; m; m = m->link) {
        move_exec(&b, m);
        const unsigned v1 = ana_moves(main_worker, &b, 1, nullptr, nullptr, nullptr);
        const unsigned v2 = ana_moves(main_worker, &b, 2, nullptr, nullptr, nullptr);
        // The move is taken back before pv is called, as pv_text expects the board on which the
        // defender's move is still to be played.
        move_undo(&b);
        const std::string text = pv(2, 1, *m);
        // A value of 3 means mate in one after this reply. It is faster than the two moves Black
        // can hold out, so no line may be written for it.
        if (v1 == 3) {
            ++shorter;
            EXPECT_EQ(text, "");
        } else if (v2 == 5) {
            ++longest;
            EXPECT_EQ(words(text).size(), 4u) << text;
            EXPECT_EQ(text.back(), '#') << text;
        }
    }
    // Both kinds of reply must have occurred, or the checks in the loop would have passed without
    // testing anything.
    EXPECT_GT(longest, 0);
    EXPECT_GT(shorter, 0);
}

TEST_F(PvTest, SelfAndHelpPlayRunToTheGoal) {
    load("8/8/8/R7/8/6pk/8/6BK w - -", JT_SELFMATE);
    // In a selfmate the last word belongs to Black: White forces g2#, so one move gives two words.
    EXPECT_EQ(pv(1, 0, key(1)), " Ra4 g2#");

    load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", JT_HELPMATE);
    const std::string text = pv(2, 0, key(2));
    // Help play of two moves has four half-moves, White beginning here and Black giving mate with
    // the fourth.
    EXPECT_EQ(words(text).size(), 4u) << text;
    EXPECT_EQ(text.substr(text.size() - 5), " Qh4#") << text;
}

TEST_F(PvTest, TraceIsOffMeanwhile) {
    load("2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE);
    const Move k = key(3);
    // Raised only after the key is found, so that only the search inside pv_text could print. The
    // level must be back at 9 afterwards.
    settings.trace_level = 9;
    ::testing::internal::CaptureStdout();
    const std::string text = pv(3, 0, k);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(settings.trace_level, 9);
    EXPECT_EQ(words(text).size(), 5u);
}

TEST_F(PvTest, SolutionTreeStartsWithTheVariationUnderE) {
    load("2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE);
    Movelist keys;
    keys_reset(&keys);
    ASSERT_EQ(ana_moves(main_worker, &b, 3, &keys, nullptr, nullptr), 7u);
    const std::string text = pv(3, 0, *keys.ml_first);
    settings.print_depth = 1;
    auto tree = [&] {
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(print_tree(&b, 3, false, &keys));
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(tree().find("PV="), std::string::npos);
    settings.special_e = 1;
    // The 6 extra characters are the newline and PV= in front, 4 together, and the semicolon and
    // newline behind.
    EXPECT_EQ(tree().substr(0, text.size() + 6), "\nPV=" + text + ";\n");
}
