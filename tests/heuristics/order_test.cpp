#include "heuristics/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "moves/board_util.h"
#include "moves/ckattr.h"
#include "moves/movegen.h"
#include "search/dispatch.h"
#include "search/search_fixture.h"
#include "search/worker.h"

namespace {

// ---- ml_sort_rdx --------------------------------------------------------------

// A list of moves with the given values; m_from numbers the array slots.
void fill(Movelist* ml, const std::vector<int>& vals) {
    ml_init(ml);
    for (size_t i = 0; i < vals.size(); ++i) {
        Move& m = ml->ml_moves[i];
        m = Move{};
        m.m_from = static_cast<int16_t>(i);
        m.val = static_cast<int16_t>(vals[i]);
        m.aux = static_cast<int16_t>(7 * i);
    }
    ml->ml_end = ml->ml_moves + vals.size();
    ml_link(ml);
}

// Links the array slots in the order given.
void relink(Movelist* ml, const std::vector<int>& order) {
    ml->ml_first = order.empty() ? nullptr : &ml->ml_moves[order[0]];
    for (size_t i = 0; i < order.size(); ++i)
        ml->ml_moves[order[i]].link = i + 1 < order.size() ? &ml->ml_moves[order[i + 1]] : nullptr;
}

std::vector<int> walk(const Movelist* ml) {
    std::vector<int> v;
    for (const Move* m = ml->ml_first; m && v.size() <= ML_MAX; m = m->link) v.push_back(m->m_from);
    return v;
}

std::vector<int> stable_desc(const Movelist* ml, std::vector<int> order) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ml->ml_moves[a].val > ml->ml_moves[b].val; });
    return order;
}

TEST(MlSortRdx, FixedCases) {
    const struct {
        std::vector<int> vals;
        std::vector<int> order;
    } cases[] = {
        {{}, {}},
        {{-4}, {0}},
        {{3, 0, 3, -2, 5, 0}, {4, 0, 2, 1, 5, 3}},
        // Seven or more: positives descending, zeros in their old order, negatives descending.
        {{0, -3, 5, 0, 20, -1, 5, 0}, {4, 2, 6, 0, 3, 7, 5, 1}},
        {{-32768, 32767, 0, -1, 1, 4096, -4096, 256}, {1, 5, 7, 4, 2, 3, 6, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{16, 32, 16, 4096, 0, 32, 0}, {3, 1, 5, 0, 2, 4, 6}},
    };
    for (const auto& c : cases) {
        Movelist ml;
        fill(&ml, c.vals);
        ml_sort_rdx(&ml);
        EXPECT_EQ(walk(&ml), c.order) << ::testing::PrintToString(c.vals);
    }
}

TEST(MlSortRdx, MatchesStableSortAndOnlyRelinks) {
    std::mt19937 rng(20240611);
    const auto full = [](std::mt19937& r) { return static_cast<int>(r() % 65536) - 32768; };
    const auto small = [](std::mt19937& r) { return static_cast<int>(r() % 7) - 3; };
    const auto digit = [](std::mt19937& r) { return static_cast<int>(r() % 16); };
    const auto sparse = [](std::mt19937& r) { return r() % 3 ? 0 : static_cast<int>(r() % 9) * 256 - 1024; };
    const auto negative = [](std::mt19937& r) { return -1 - static_cast<int>(r() % 40000 % 32768); };
    const auto mixed = [](std::mt19937& r) { return static_cast<int>(r() % 600) - 200; };
    int (*const dists[])(std::mt19937&) = {full, small, digit, sparse, negative, mixed};

    Movelist ml;
    for (int n = 0; n <= ML_MAX; ++n) {
        for (auto dist : dists) {
            std::vector<int> vals(n);
            for (int& v : vals) v = dist(rng);
            fill(&ml, vals);
            std::vector<int> order(n);
            for (int i = 0; i < n; ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), rng);
            relink(&ml, order);
            const std::vector<Move> before(ml.ml_moves, ml.ml_end);

            // Twice in a row: the second sort starts from the buckets the first left.
            for (int round = 0; round < 2; ++round) {
                const std::vector<int> want = stable_desc(&ml, walk(&ml));
                ml_sort_rdx(&ml);
                ASSERT_EQ(walk(&ml), want) << "n=" << n << " round " << round;
                relink(&ml, order);
            }
            ASSERT_EQ(ml.ml_end - ml.ml_moves, n);
            for (int i = 0; i < n; ++i) {
                const Move& a = ml.ml_moves[i];
                const Move& b = before[i];
                ASSERT_TRUE(a.m_from == b.m_from && a.val == b.val && a.aux == b.aux) << "slot " << i;
            }
        }
    }
}

// ---- ana_att_moves ------------------------------------------------------------

// Legal moves of the side not to move, by piece index, from the generator.
std::vector<int> brute_counts(const Board& b) {
    Board c = tu::snap(b);
    c.tomove = static_cast<int8_t>(b.tomove ^ 1);
    c.b_ep = -1;
    c.castle[0] = c.castle[1] = 0;
    Movelist ml;
    move_gen(&c, &ml);
    std::vector<int> n(32, 0);
    for (const Move* m = ml.ml_first; m; m = m->link) ++n[m->m_idx];
    return n;
}

// Whether some piece of the side not to move could be taken for pinned.
bool pin_candidates(const Board& b) {
    const int A = b.tomove ^ 1;
    const uint32_t x = b.b_f[b.piece[king_idx(A)]].iatt & colour_mask(b.tomove);
    for (int i = A * 16 + 1; i < A * 16 + b.max_piece[A]; ++i)
        if (b.piece[i] >= 0 && (b.b_f[b.piece[i]].datt & x)) return true;
    return false;
}

void expect_counts_match(const Board& b, const std::string& what) {
    std::vector<int> counts(32, 0);
    const int total = ana_att_moves(&b, counts.data());
    const std::vector<int> want = brute_counts(b);
    int sum = 0;
    for (int v : want) sum += v;
    EXPECT_EQ(total, sum) << what;
    EXPECT_EQ(counts, want) << what;
}

TEST(AnaAttMoves, PinsPromotionsAndBlocksAgreeWithLegalMoves) {
    // Side to move is the defender; the counted side is the other one.
    const char* fens[] = {
        "4k3/8/8/8/8/8/8/R3K2R b - -",          // plain rooks and king
        "4k3/1P5P/8/8/8/8/8/4K3 b - -",         // promotions count four each
        "r3k3/1P6/8/8/8/8/4P3/4K3 b - -",       // promotion capture, double step
        "4k3/8/8/8/4r3/8/4R3/4K3 b - -",        // rook pinned on the file, adjacent
        "4k3/8/8/4r3/8/4R3/8/4K3 b - -",        // rook pinned at a distance
        "4k3/8/8/8/7b/8/5B2/4K3 b - -",         // bishop pinned diagonally, adjacent
        "4k3/8/8/b7/8/2N5/8/4K3 b - -",         // knight pinned: no moves
        "4k3/8/8/4q3/8/4P3/8/4K3 b - -",        // pawn pinned on its file still pushes
        "4k3/8/8/8/8/8/4p3/4K3 b - -",          // king takes an undefended pawn
        "4k3/8/8/8/8/2b5/3P4/4K3 b - -",        // pawn pinned diagonally takes the pinner
        "4k3/8/8/8/8/2b5/3Q4/4K3 b - -",        // queen pinned: only along the diagonal
        "4k3/8/8/8/3n4/8/8/R3K2R b KQ -",       // castling rights are not counted
    };
    for (const char* fen : fens) {
        Board b;
        ASSERT_TRUE(tu::load(&b, fen)) << fen;
        expect_counts_match(b, fen);
    }
}

TEST(AnaAttMoves, RandomPositionsWithoutPinCandidates) {
    std::mt19937 rng(77);
    const int figs[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
    int checked = 0;
    for (int trial = 0; trial < 4000 && checked < 600; ++trial) {
        Board b;
        board_clear(&b);
        const int wk = static_cast<int>(rng() % 64), bk = static_cast<int>(rng() % 64);
        if (std::abs(wk / 8 - bk / 8) <= 1 && std::abs(wk % 8 - bk % 8) <= 1) continue;
        board_place(&b, WHITE, KING, sq_of_pos64[wk]);
        board_place(&b, BLACK, KING, sq_of_pos64[bk]);
        const int extra = 2 + static_cast<int>(rng() % 10);
        for (int j = 0; j < extra; ++j) {
            const int p = static_cast<int>(rng() % 64);
            const int fig = figs[rng() % 5];
            if (b.b_f[sq_of_pos64[p]].f_c != FC_EMPTY || (fig == PAWN && (p < 8 || p >= 56))) continue;
            board_place(&b, static_cast<int>(rng() % 2), fig, sq_of_pos64[p]);
        }
        b.tomove = static_cast<int8_t>(rng() % 2);
        if (board_in_check(&b, b.tomove ^ 1) || pin_candidates(b)) continue;
        ++checked;
        expect_counts_match(b, "random position " + std::to_string(trial));
        if (HasFailure()) return;
    }
    EXPECT_GE(checked, 300);
}

TEST(AnaAttMoves, AddsToTheCountsItIsGiven) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/8/8/8/8/8/R3K3 b - -"));
    int counts[32];
    std::fill(counts, counts + 32, 5);
    const int total = ana_att_moves(&b, counts);
    EXPECT_EQ(total, 10 + 5);    // rook a2-a8, b1-d1; king d1 d2 e2 f2 f1
    EXPECT_EQ(counts[1], 5 + 10);
    EXPECT_EQ(counts[0], 5 + 5);
    EXPECT_EQ(counts[16], 5);
}

TEST(AnaAttMovesDeath, CountedSideInCheckPanics) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/8/8/8/8/4r3/4K3 b - -"));  // white, not to move, is in check
    int counts[32] = {};
    EXPECT_DEATH(ana_att_moves(&b, counts), "Panic: ana_att_moves: check\\.");
}

TEST(MovesLike, FigureAndDirectionCode) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/8/8/8/8/8/RNBQK3 w - -"));  // K0 Q1 R2 B3 N4
    const uint32_t R = 1u << 2, B = 1u << 3, N = 1u << 4, Q = 1u << 1, K = 1u << 0;
    const struct {
        uint32_t set;
        int code;
        bool want;
    } cases[] = {
        {R, 0, true},  {R, 3, true},  {R, 4, false}, {B, 4, true},  {B, 7, true},   {B, 2, false},
        {N, 8, true},  {N, 15, true}, {N, 0, false}, {Q, 7, true},  {Q, 8, false},  {K, 0, false},
        {R | N, 9, true}, {0, 0, false}, {Q, -1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(moves_like(&b, c.set, c.code), c.want) << c.set << " " << c.code;
}

// ---- scorings -------------------------------------------------------------------

struct Scored {
    const char* from;
    const char* to;
    int val;
};

// Generates the defender's list, scores it with reply_order, and checks
// every val and that the new order is the old one stably sorted by val.
void expect_scores(const char* fen, int n, unsigned work, const std::vector<Scored>& want) {
    Board b;
    ASSERT_TRUE(tu::load(&b, fen)) << fen;
    Movelist ml;
    move_gen(&b, &ml);
    ml_ck_attr(&b, &ml);
    ASSERT_EQ(static_cast<size_t>(ml_count(&ml)), want.size()) << fen;
    std::vector<const Move*> old;
    for (const Move* m = ml.ml_first; m; m = m->link) old.push_back(m);
    const Board before = tu::snap(b);
    EXPECT_EQ(reply_order(n, &b, &ml), work);
    EXPECT_EQ(tu::diff(before, b), "");
    for (const Scored& s : want) {
        const Move* m = tu::find(ml, s.from, s.to);
        ASSERT_NE(m, nullptr) << s.from << s.to;
        EXPECT_EQ(m->val, s.val) << fen << " n=" << n << " " << s.from << "-" << s.to;
    }
    std::stable_sort(old.begin(), old.end(), [](const Move* a, const Move* c) { return a->val > c->val; });
    std::vector<const Move*> got;
    for (const Move* m = ml.ml_first; m; m = m->link) got.push_back(m);
    EXPECT_EQ(got, old) << fen;
}

TEST(OrderD2, DefenderInCheckPrefersRoomForTheKing) {
    // Re1 checks Ke8. Kf7 keeps five flights and leaves the edge, Kd7 four;
    // Be7 blocks next to the own king and Kd8/Kf8 stay on the edge.
    expect_scores("4k3/8/3b4/8/8/8/8/4R1K1 b - -", 2, 2,
                  {{"e8", "f7", 2}, {"e8", "d7", 1}, {"d6", "e5", 0}, {"d6", "e7", -1},
                   {"e8", "d8", -1}, {"e8", "f8", -1}});
}

TEST(OrderD2, ChecksAndCapturesFirst) {
    // Rxd1+ checks and wins a rook on a square the bishop covers (6 + 5 - 1),
    // Rg8+ checks on a covered square (6 - 1), Nxb4 wins a pawn; the rest is 0.
    std::vector<Scored> want = {{"d8", "d1", 10}, {"d8", "g8", 5}, {"c6", "b4", 1}};
    for (const char* q : {"d7", "d6", "d5", "d4", "d3", "d2", "e8", "f8", "h8", "c8", "b8"}) want.push_back({"d8", q, 0});
    for (const char* q : {"a7", "b7", "b8"}) want.push_back({"a8", q, 0});
    for (const char* q : {"a5", "a7", "b8", "d4", "e5", "e7"}) want.push_back({"c6", q, 0});
    expect_scores("k2r4/8/2n5/8/1P6/1B6/8/3R2K1 b - -", 2, 2, want);
}

TEST(OrderDeep, MobilityLeftToTheAttacker) {
    // White (to answer) has M = 20 moves: Rg1 14, Kc7 6. Ka7 takes away
    // b6 from the king's area and frees nothing: m 17, w 17, key 360 - 289.
    // The pawn moves leave everything: m 20, w 18, key 0. Only the pawn
    // that gets close to promotion gains from a long attacker: its weight
    // drops by 1, 3 and 5 when the attacker has 3, 4 and 5 or more moves more.
    const char* fen = "k7/2K4p/8/8/8/2p5/8/6R1 b - -";
    const struct {
        int n;
        int c2;
    } cases[] = {{3, 0}, {4, 20}, {5, 60}, {6, 100}, {9, 100}};
    for (const auto& c : cases)
        expect_scores(fen, c.n, 4, {{"a8", "a7", 71}, {"h7", "h6", 0}, {"h7", "h5", 0}, {"c3", "c2", c.c2}});
}

TEST(ReplyOrder, ShortListsAndShallowLevelsAreLeftAlone) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "k7/2K4p/8/8/8/2p5/8/6R1 b - -"));
    Movelist ml;
    move_gen(&b, &ml);
    relink(&ml, {3, 1, 0, 2});
    for (int n : {-1, 0, 1}) {
        EXPECT_EQ(reply_order(n, &b, &ml), 0u);
        EXPECT_EQ(walk(&ml).size(), 4u);
        EXPECT_EQ(ml.ml_first, &ml.ml_moves[3]);
        for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m) EXPECT_EQ(m->val, 0);
    }
    ASSERT_TRUE(tu::load(&b, "k7/1R6/8/2K5/8/8/8/8 b - -"));  // Kxb7 only
    move_gen(&b, &ml);
    ASSERT_EQ(ml_count(&ml), 1);
    for (int n : {2, 3, 7}) {
        EXPECT_EQ(reply_order(n, &b, &ml), 0u);
        EXPECT_EQ(ml.ml_first->val, 0);
    }
}

// ---- results do not depend on the ordering -------------------------------------

struct SolveCase {
    const char* fen;
    int jobtype;
    int depth;
};

using KeySet = std::set<std::tuple<int, int, int>>;

class OrderInvariance : public SearchTest {
protected:
    std::pair<unsigned, KeySet> solve(const SolveCase& j, bool heur) {
        settings.heur_answer = heur;
        load(j.fen, j.jobtype);
        const Board before = snapshot(b);
        Movelist keys;
        const unsigned v = ana_moves(main_worker, &b, j.depth, &keys, nullptr, nullptr);
        EXPECT_TRUE(same_position(before, b));
        KeySet k;
        if (v & 1)
            for (const Move* m = keys.ml_first; m; m = m->link) k.insert({m->m_from, m->m_to, m->m_fig});
        return {v, k};
    }
};

TEST_F(OrderInvariance, ValueAndKeysSameWithAndWithoutReplyOrdering) {
    const SolveCase jobs[] = {
        {"2k5/K7/8/8/8/4QR2/8/8 w - -", JT_MATE, 2},
        {"7k/5n1P/8/7Q/4K3/8/2n5/8 w - -", JT_MATE, 2},
        {"2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", JT_MATE, 3},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", JT_MATE, 3},
        {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", JT_MATE, 3},
        {"1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", JT_MATE, 3},
        {"1N3B2/5p2/2R2p2/1p1kpp2/1P2rp2/2P1pB2/2P1P1K1/8 w - -", JT_MATE, 3},
        {"1K3RQ1/ppn3p1/r3N1pq/2pN4/2b1kPB1/b5r1/8/2BR4 w - -", JT_MATE, 3},
        {"2b5/1p1p4/1P1Kp3/4P3/1BPkP1pN/P2B2p1/4P1N1/8 w - -", JT_MATE, 4},
        {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - -", JT_MATE, 4},
        {"1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -", JT_MATE, 4},
        {"6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", JT_SELFMATE, 2},
        {"5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -", JT_SELFMATE, 2},
        {"3q2Q1/8/8/6q1/8/1q6/8/5K1k b - -", JT_SELFMATE, 3},
        {"6k1/8/8/7Q/8/4n1q1/6p1/6K1 w - -", JT_SELFSTALEMATE, 3},
    };
    for (const SolveCase& j : jobs) {
        SCOPED_TRACE(testing::Message() << j.fen << " type " << j.jobtype << " in " << j.depth);
        const auto plain = solve(j, false);
        const auto ordered = solve(j, true);
        EXPECT_EQ(ordered.first, plain.first);
        EXPECT_EQ(ordered.second, plain.second);
    }
}

} // namespace
