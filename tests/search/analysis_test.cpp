/*
 * Runs the search entry points on fixed positions and checks the returned value together with what
 * the call leaves behind: key lists, replies, refutation entries and the board. An odd value 2n+1
 * means solved in n moves, so 5 is two moves and 1 means the goal already stands on the board; an
 * even value means no solution, and 126 that the material can never do it. Tests first load a
 * position with its job type, since the search depends on both, and then pass the fixture's board
 * to main_worker.
 */
#include <memory>

#include "moves/move.h"
#include "moves/movegen.h"
#include "search/dispatch.h"
#include "search/onemove.h"
#include "search/refutab.h"
#include "search/worker.h"
#include "search_fixture.h"

namespace {

constexpr int FAILS = -1;  // any even value not below twice the depth

struct Case {
    const char* fen;
    int jobtype;
    int depth;
    int expected;
};

// Several positions appear twice: one depth too shallow and one that suffices, or a larger depth
// that must still report the shorter solution. The two selfmate rows at depth 0 only judge the
// board as it stands: with the queen on g2 guarded White is mated, value 1, and unguarded the king
// can take it, value 0.
const Case cases[] = {
    // mate
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", JT_MATE, 1, 3},
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", JT_MATE, 3, 3},
    {"2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE, 1, FAILS},
    {"2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE, 2, 5},
    {"7k/5n1P/8/7Q/4K3/8/2n5/8 w - -", JT_MATE, 2, 5},
    {"2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE, 2, FAILS},
    {"2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE, 3, 7},
    {"k7/p7/8/8/8/8/8/K7 w - -", JT_MATE, 3, 126},
    // stalemate
    {"k7/3Q4/1K6/8/8/8/8/8 w - -", JT_STALEMATE, 1, 3},
    {"k7/3Q4/1K6/8/8/8/8/8 w - -", JT_STALEMATE, 2, 3},
    {"8/k7/8/8/1Q6/P7/2K5/8 w - -", JT_STALEMATE, 1, FAILS},
    {"8/k7/8/8/1Q6/P7/2K5/8 w - -", JT_STALEMATE, 2, 5},
    {"8/6K1/8/7k/8/8/8/3r1q2 b - -", JT_STALEMATE, 2, 5},
    {"k7/8/1K6/8/8/8/8/8 w - -", JT_STALEMATE, 2, 126},
    // selfmate
    {"8/8/K7/2R5/kq6/4R3/8/7q w - -", JT_SELFMATE, 1, 3},
    {"8/8/K7/2R5/kq6/4R3/8/7q w - -", JT_SELFMATE, 2, 3},
    {"1K6/5q2/1k2r3/3Q2Q1/8/8/8/8 w - -", JT_SELFMATE, 1, 3},
    {"3q2Q1/8/8/6q1/8/1q6/8/5K1k b - -", JT_SELFMATE, 1, FAILS},
    {"3q2Q1/8/8/6q1/8/1q6/8/5K1k b - -", JT_SELFMATE, 2, 5},
    {"2Q5/5k2/1q6/6K1/3r3Q/6Q1/8/8 b - -", JT_SELFMATE, 2, 5},
    {"8/r1R1q3/Q7/7q/5K2/8/8/4k3 b - -", JT_SELFMATE, 2, 5},
    {"k7/8/8/8/8/8/8/KQ6 w - -", JT_SELFMATE, 2, 126},
    {"8/8/8/8/8/6k1/6q1/7K w - -", JT_SELFMATE, 0, 1},
    {"8/8/8/8/8/6k1/6q1/7K w - -", JT_SELFMATE, 2, 1},
    {"k7/8/8/8/8/8/6q1/7K w - -", JT_SELFMATE, 0, 0},
    // selfstalemate
    {"8/8/k7/5r2/5q2/1Q3b1K/8/8 w - -", JT_SELFSTALEMATE, 1, 3},
    {"8/8/k7/5r2/5q2/1Q3b1K/8/8 w - -", JT_SELFSTALEMATE, 2, 3},
    {"6k1/8/8/7Q/8/4n1q1/6p1/6K1 w - -", JT_SELFSTALEMATE, 1, FAILS},
    {"6k1/8/8/7Q/8/4n1q1/6p1/6K1 w - -", JT_SELFSTALEMATE, 2, 5},
    {"K4k2/2Q5/1q6/4R3/8/8/8/8 w - -", JT_SELFSTALEMATE, 2, 5},
    {"7k/4Q3/6R1/7q/4R3/8/8/1Q3K2 b - -", JT_SELFSTALEMATE, 2, 5},
    // helpmate
    {"k7/1p6/1K6/8/8/8/8/7R b - -", JT_HELPMATE, 1, 3},
    {"8/3B1qk1/3P4/8/5K2/8/4n3/8 w - -", JT_HELPMATE, 1, FAILS},
    {"8/3B1qk1/3P4/8/5K2/8/4n3/8 w - -", JT_HELPMATE, 2, 5},
    {"2k3q1/8/3B2K1/3r4/8/8/8/8 w - -", JT_HELPMATE, 2, 5},
    {"8/8/8/8/8/6k1/6q1/7K w - -", JT_HELPMATE, 1, 1},
    // helpstalemate
    {"1kr5/5K2/8/8/8/8/5r2/8 w - -", JT_HELPSTALEMATE, 1, FAILS},
    {"1kr5/5K2/8/8/8/8/5r2/8 w - -", JT_HELPSTALEMATE, 2, 5},
    {"8/8/1K6/6r1/8/2k3n1/4Q3/1q5b w - -", JT_HELPSTALEMATE, 2, 5},
};

TEST_F(SearchTest, ValuesOfEveryJobTypeAndBoardRestored) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fen << " type " << c.jobtype << " depth " << c.depth);
        load(c.fen, c.jobtype);
        const Board before = snapshot(b);
        // The second pass asks for keys and a refutation table as well; collecting them must not
        // change the value.
        for (int with_keys = 0; with_keys < 2; ++with_keys) {
            Movelist keys;
            auto tab = std::make_unique<RefuTab>();
            refu_reset(tab.get());
            const unsigned v = with_keys ? ana_moves(main_worker, &b, c.depth, &keys, nullptr, tab.get())
                                         : ana_moves(main_worker, &b, c.depth, nullptr, nullptr, nullptr);
            // A failure is checked by parity and lower limit only: at depth 2 the values 4 and 126
            // both pass, but 3 or 2 does not.
            if (c.expected == FAILS) {
                EXPECT_EQ(v & 1, 0u) << v;
                EXPECT_GE(v, 2u * c.depth);
            } else {
                EXPECT_EQ(v, static_cast<unsigned>(c.expected));
            }
            // Value 1 is left out because the goal is reached before any move, so there is no key
            // to list.
            if (with_keys && (v & 1) && v > 1) {
                EXPECT_GE(walk_count(&keys), 1);
            }
            if (with_keys && !(v & 1)) {
                EXPECT_EQ(walk_count(&keys), 0);
            }
            EXPECT_TRUE(same_position(before, b));
            EXPECT_EQ(m2_main.reg.m2_sets, nullptr);
        }
    }
}

TEST_F(SearchTest, KeysCollectEverySolvingMoveReplyStopsAtFirst) {
    load("6k1/5ppp/8/8/8/8/1R6/R5K1 w - -", JT_MATE);  // Ra8# and Rb8#
    // At depths 2 and 3 the value stays 3 and the list stays at two moves, so moves that mate only
    // later must not be added as keys.
    for (int depth : {1, 2, 3}) {
        Movelist keys;
        EXPECT_EQ(ana_moves(main_worker, &b, depth, &keys, nullptr, nullptr), 3u);
        ASSERT_EQ(walk_count(&keys), 2) << depth;
        for (const Move* m = keys.ml_first; m; m = m->link) EXPECT_EQ(sq_rank(m->m_to), 7);
        Move reply{};
        // A negative m_from marks a move that is not set.
        reply.m_from = -1;
        EXPECT_EQ(ana_moves(main_worker, &b, depth, nullptr, &reply, nullptr), 3u);
        EXPECT_EQ(sq_rank(reply.m_to), 7);
    }
}

TEST_F(SearchTest, DualSuppressionKeepsOneKey) {
    load("6k1/5ppp/8/8/8/8/1R6/R5K1 w - -", JT_MATE);
    Movelist keys;
    EXPECT_EQ(ana_moves_u(main_worker, &b, 2, &keys), 3u);
    EXPECT_EQ(walk_count(&keys), 2);  // no suppression at level 0
    settings.dual_level = 1;
    // The list still holds two keys from the call before; a count of one shows that a call
    // replaces the contents and does not append.
    EXPECT_EQ(ana_moves_u(main_worker, &b, 2, &keys), 3u);  // full search, list cut after
    EXPECT_EQ(walk_count(&keys), 1);
    EXPECT_EQ(ana_moves_u(main_worker, &b, 1, &keys), 3u);  // single-reply search
    EXPECT_EQ(walk_count(&keys), 1);

    load("8/3B1qk1/3P4/8/5K2/8/4n3/8 w - -", JT_HELPMATE);
    settings.dual_level = 2;
    // The depth here counts half-moves: 4 stands for the helpmate in 2 that the table above solves
    // at depth 2.
    EXPECT_EQ(ana_half_u(main_worker, &b, 4, &keys) & 1, 1u);
    EXPECT_EQ(walk_count(&keys), 1);
}

TEST_F(SearchTest, KeyListOperations) {
    Movelist keys;
    Move m{};
    m.m_from = SQ_A1;
    m.m_to = SQ_A8;
    m.m_fig = ROOK;
    keys_set(&m, 1, &keys);
    ASSERT_EQ(walk_count(&keys), 1);
    EXPECT_EQ(keys.ml_first->m_to, SQ_A8);
    // The list is filled at this point, so this shows that a zero flag empties it. The two calls
    // after it start from an empty list and show that an unset move or a null pointer adds
    // nothing.
    keys_set(&m, 0, &keys);
    EXPECT_EQ(walk_count(&keys), 0);
    m.m_from = -1;
    keys_set(&m, 1, &keys);
    EXPECT_EQ(walk_count(&keys), 0);
    keys_set(nullptr, 1, &keys);
    EXPECT_EQ(walk_count(&keys), 0);
}

TEST_F(SearchTest, HelpPlayHalfMoveEdges) {
    // The attacker's opponent has only its king: do_ana says never, which the
    // half-move form caps at 124.
    load("k7/p7/8/8/8/8/8/K7 b - -", JT_HELPMATE);
    EXPECT_EQ(do_ana(main_worker, &b, 2, nullptr), 126u);
    EXPECT_EQ(do_ana_half(main_worker, &b, 4, nullptr), 124u);
    // King and bishop cannot mate a lone king; king and pawn are searched.
    load("k7/8/8/8/8/8/8/KB6 w - -", JT_HELPMATE);
    EXPECT_EQ(help_odd(main_worker, &b, 3, nullptr), 126u);
    load("k7/8/8/8/8/8/P7/K7 w - -", JT_HELPMATE);
    // One half-move is too short for a mate, but the pawn keeps the material sufficient, hence the
    // plain failure 2 and not 126.
    EXPECT_EQ(help_odd(main_worker, &b, 1, nullptr), 2u);
    // Half-move value of a helpmate in 1 (two half-moves).
    load("k7/1p6/1K6/8/8/8/8/7R b - -", JT_HELPMATE);
    // Half-move values use the same 2n+1 form: two half-moves give 5, where the table above has 3
    // for this position counted in full moves.
    EXPECT_EQ(ana_half(main_worker, &b, 2, nullptr, nullptr), 5u);
    EXPECT_EQ(ana_half(main_worker, &b, 1, nullptr, nullptr) & 1, 0u);
}

TEST_F(SearchTest, OneMoveAnalysesMaterialVerdicts) {
    load("k7/p7/8/8/8/8/8/K7 w - -", JT_MATE);
    EXPECT_EQ(ana_mate1(main_worker, &b, nullptr), 126u);
    load("k7/8/1K6/8/8/8/8/8 w - -", JT_STALEMATE);
    EXPECT_EQ(do1stale(main_worker, &b, nullptr), 126u);
    load("k7/8/8/8/8/8/8/KQ6 w - -", JT_SELFMATE);
    EXPECT_EQ(ana_smate1(main_worker, &b, nullptr, nullptr, nullptr, nullptr), 126u);
    // The attacker stalemated already.
    load("k7/8/8/8/8/8/5q2/7K w - -", JT_SELFSTALEMATE);
    EXPECT_EQ(ana_sstale1(main_worker, &b, nullptr, nullptr, nullptr, nullptr), 1u);
    load("k7/8/8/8/8/8/5q2/7K w - -", JT_STALEMATE);
    // The same board as before, but now White should give the stalemate and has no legal move.
    // That is the ordinary failure 2, although a lone king that can move gets 126 above.
    EXPECT_EQ(do1stale(main_worker, &b, nullptr), 2u);
}

TEST_F(SearchTest, SelfPlayHandsItsListToTheDriver) {
    load("3q2Q1/8/8/6q1/8/1q6/8/5K1k b - -", JT_SELFMATE);
    Movelist ml;
    // Starts at a value other than the expected one, so the check below fails if the call never
    // writes it.
    int list_depth = -1;
    AcmNode* entry = nullptr;
    EXPECT_EQ(ana_smate1(main_worker, &b, nullptr, &ml, &list_depth, &entry), 2u);
    EXPECT_EQ(list_depth, 9999);
    Movelist all;
    move_gen(&b, &all);
    EXPECT_EQ(ml_count(&ml), ml_count(&all));
}

} // namespace

namespace {

// Follows the links from ml_first, as keys are chained; a generated list is instead read as an
// array from ml_moves to ml_end.
bool in_list(const Movelist* ml, const Move* m) {
    for (const Move* k = ml->ml_first; k; k = k->link)
        if (refu_same(k, m)) return true;
    return false;
}

// Splits the root moves into keys and failing tries: a key must have one solved pair for each
// legal reply, a try must have a move entry with an even value.
TEST_F(SearchTest, RefutationTableOfATopLevelAnalysis) {
    load("2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE);
    Movelist keys, all;
    auto tab = std::make_unique<RefuTab>();
    refu_reset(tab.get());
    ASSERT_EQ(ana_moves(main_worker, &b, 2, &keys, nullptr, tab.get()), 5u);
    move_gen(&b, &all);
    int tries = 0;
    for (const Move* m = all.ml_moves; m < all.ml_end; ++m) {
        const RefuEntry* e = nullptr;
        for (int i = 0; i < tab->rt_nmoves; ++i)
            if (refu_same(&tab->rt_moves[i].re_att, m)) e = &tab->rt_moves[i];
        if (in_list(&keys, m)) {
            // Every reply to a key is answered, and recorded as a pair.
            move_exec(&b, m);
            // The replies have to be generated while the key is on the board; undoing it at once
            // lets the outer loop go on from the root position.
            Movelist replies;
            move_gen(&b, &replies);
            move_undo(&b);
            int pairs = 0;
            for (int i = 0; i < tab->rt_npairs; ++i) {
                const RefuEntry& p = tab->rt_pairs[i];
                if (!refu_same(&p.re_att, m)) continue;
                ++pairs;
                EXPECT_EQ(p.re_reason, RR_SOLUTION);
                // The whole solution is 5, two moves, so after the key and a reply a mate in one
                // remains: 3.
                EXPECT_EQ(p.re_value, 3);
            }
            EXPECT_EQ(pairs, ml_count(&replies));
            continue;
        }
        ++tries;
        ASSERT_NE(e, nullptr) << "no entry for a failing move";
        EXPECT_EQ(e->re_value & 1, 0);
        EXPECT_EQ(e->re_flag, 0);
        // The defending move is checked only for this reason; entries that failed for another
        // reason need not carry one.
        if (e->re_reason == RR_REFUTED) {
            EXPECT_GE(e->re_def.m_from, 0);
        }
    }
    // Without a single try the checks above would pass without testing anything.
    EXPECT_GT(tries, 0);
    EXPECT_GE(tab->rt_nmoves, tries);

    // Help play never records, whatever table is given.
    load("8/3B1qk1/3P4/8/5K2/8/4n3/8 w - -", JT_HELPMATE);
    // The table still holds the entries of the mate search, which would make the sum below
    // nonzero.
    refu_reset(tab.get());
    ana_moves(main_worker, &b, 2, &keys, nullptr, tab.get());
    EXPECT_EQ(tab->rt_nmoves + tab->rt_npairs, 0);
}

} // namespace
