#include <gtest/gtest.h>

#include "base/panic.h"
#include "moves/board_util.h"
#include "moves/movegen.h"

using tu::find;
using tu::load;
using tu::sq;

namespace {

struct Gen {
    Board b;
    Movelist ml;
    int res = -1;
    int exists = -1;
    explicit Gen(const char* fen) {
        EXPECT_TRUE(load(&b, fen)) << fen;
        exists = move_gen(&b, nullptr);
        res = move_gen(&b, &ml);
    }
    int count() const { return ml_count(&ml); }
};

TEST(MoveGen, ListIsLinkedInArrayOrder) {
    Gen g("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_EQ(g.res, 1);
    ASSERT_EQ(g.count(), 20);
    const Move* m = g.ml.ml_first;
    for (int i = 0; i < g.count(); ++i, m = m->link) {
        ASSERT_EQ(m, &g.ml.ml_moves[i]);
        EXPECT_EQ(m->m_ck, 0);
        EXPECT_EQ(m->val, 0);
        EXPECT_EQ(g.b.b_f[m->m_from].f_idx, m->m_idx);
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(g.ml.ml_flags, 0u);
    EXPECT_EQ(g.ml.ml_ckidx, 0u);
}

TEST(MoveGen, NoMovesMateAndStalemate) {
    struct Case {
        const char* fen;
        bool in_check;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false}, // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true},  // mate
        {"R6k/8/7K/8/8/8/8/8 b - - 0 1", true},    // back-rank mate
    };
    for (const Case& c : cases) {
        Gen g(c.fen);
        EXPECT_EQ(g.exists, 0) << c.fen;
        EXPECT_EQ(g.res, 0) << c.fen;
        EXPECT_EQ(g.ml.ml_end, g.ml.ml_moves) << c.fen;
        EXPECT_EQ(g.ml.ml_first, nullptr) << c.fen;
        EXPECT_EQ(board_in_check(&g.b, g.b.tomove), c.in_check) << c.fen;
    }
}

TEST(MoveGen, PinnedPiecesKeepOnlyThePinLine) {
    // Rook pinned on the e-file: up the file to the pinner, capture included.
    Gen r("4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1");
    int rook_moves = 0;
    for (const Move* m = r.ml.ml_first; m; m = m->link)
        if (m->m_idx != 0) {
            ++rook_moves;
            EXPECT_EQ(sq_file(m->m_to), 4);
        }
    EXPECT_EQ(rook_moves, 6);
    EXPECT_NE(find(r.ml, "e2", "e8"), nullptr);

    // A pinned knight has no moves; a bishop pinned on a file neither.
    for (const char* fen : {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1"}) {
        Gen g(fen);
        for (const Move* m = g.ml.ml_first; m; m = m->link) EXPECT_EQ(m->m_idx, 0) << fen;
    }
    // A diagonally pinned pawn may only capture its pinner.
    Gen p("7k/8/8/8/8/2b5/3P4/4K3 w - - 0 1");
    int pawn_moves = 0;
    for (const Move* m = p.ml.ml_first; m; m = m->link)
        if (m->m_idx != 0) ++pawn_moves;
    EXPECT_EQ(pawn_moves, 1);
    EXPECT_NE(find(p.ml, "d2", "c3"), nullptr);
    // Next to the king on a diagonal: a queen that x-rays the king along the
    // rank and attacks the bishop from the side does not pin it ...
    Gen side("7k/8/8/4B3/3KPq2/8/8/8 w - - 0 1");
    EXPECT_NE(find(side.ml, "e5", "d6"), nullptr);
    EXPECT_NE(find(side.ml, "e5", "f4"), nullptr);
    // ... while one on the diagonal behind it does.
    Gen diag("7k/6q1/8/4B3/3K4/8/8/8 w - - 0 1");
    EXPECT_EQ(find(diag.ml, "e5", "d6"), nullptr);
    EXPECT_NE(find(diag.ml, "e5", "f6"), nullptr);
    EXPECT_NE(find(diag.ml, "e5", "g7"), nullptr);
}

TEST(MoveGen, CastlingNeedsFreeAndUnattackedKingPath) {
    struct Case {
        const char* fen;
        const char* to;
        bool expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "g1", true},
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "g1", false},  // f1 attacked
        {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "g1", false}, // g1 attacked
        {"4k2r/8/8/8/8/8/8/4K2R w K - 0 1", "g1", true},   // only h1 attacked
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "g1", false},  // f1 occupied
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "c1", true},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "c1", true},  // b1 attacked does not matter
        {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "c1", false}, // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "c1", false},  // d1 attacked
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "c1", false},  // b1 occupied
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "g1", false},   // no right
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "g1", false}, // in check
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "c8", true},
        {"r3k3/8/8/8/8/8/8/2R1K3 b q - 0 1", "c8", false},
    };
    for (const Case& c : cases) {
        Gen g(c.fen);
        const char* from = g.b.tomove ? "e8" : "e1";
        EXPECT_EQ(find(g.ml, from, c.to) != nullptr, c.expected) << c.fen;
    }
}

TEST(MoveGen, KingMovesInDirectionOrderThenCastling) {
    Gen g("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    const char* want[] = {"f1", "d1", "e2", "f2", "d2", "g1"};
    ASSERT_GE(g.count(), 6);
    const Move* m = &g.ml.ml_moves[g.count() - 6];
    for (const char* to : want) {
        EXPECT_EQ(m->m_from, sq("e1"));
        EXPECT_EQ(m->m_to, sq(to)) << to;
        EXPECT_EQ(m->m_fig, KING);
        ++m;
    }
}

TEST(MoveGen, EnPassantHorizontalPin) {
    // White Ke5, Pd5, black pawn just played c7-c5; a rook on a5 pins both pawns.
    Gen pinned("8/8/8/r1pPK3/8/8/8/7k w - c6 0 1");
    EXPECT_EQ(find(pinned.ml, "d5", "c6"), nullptr);
    EXPECT_EQ(ep_ok(&pinned.b, sq("d5"), sq("c6"), sq("e5")), 0);
    Gen free("8/8/r7/2pPK3/8/8/8/7k w - c6 0 1");
    EXPECT_NE(find(free.ml, "d5", "c6", PAWN), nullptr);
    EXPECT_EQ(ep_ok(&free.b, sq("d5"), sq("c6"), sq("e5")), 1);
    // A third piece between the pawns and the rook breaks the pin.
    Gen blocked("8/8/8/rnpPK3/8/8/8/7k w - c6 0 1");
    EXPECT_NE(find(blocked.ml, "d5", "c6"), nullptr);
    // A king on another rank is never exposed along the rank; a wrong target is refused.
    Gen other("8/8/8/r1pP4/8/4K3/8/7k w - c6 0 1");
    EXPECT_EQ(ep_ok(&other.b, sq("d5"), sq("c6"), sq("e3")), 1);
    EXPECT_EQ(ep_ok(&other.b, sq("d5"), sq("e6"), sq("e3")), 0);
}

TEST(MoveGen, EnPassantCapturesTheCheckingPawn) {
    // d2-d4 checks the black king on e5; c4xd3 and e4xd3 both take it.
    Gen g("8/8/8/4k3/2pPp3/8/8/7K b - d3 0 1");
    ASSERT_TRUE(board_in_check(&g.b, BLACK));
    const Move* a = find(g.ml, "c4", "d3");
    const Move* b = find(g.ml, "e4", "d3");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_fig, PAWN);
    // Second capture table first: for black the pawn standing at d3 - (-15), c4.
    EXPECT_LT(a, b);
}

TEST(MoveGen, KingCannotStepBackAlongCheckingLine) {
    Gen g("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(find(g.ml, "e4", "e3"), nullptr);
    EXPECT_EQ(find(g.ml, "e4", "e5"), nullptr);
    EXPECT_EQ(g.count(), 6);
    // The same along a diagonal.
    Gen d("7k/8/8/8/8/8/1K6/b7 w - - 0 1");
    EXPECT_EQ(find(d.ml, "b2", "c3"), nullptr);
    EXPECT_NE(find(d.ml, "b2", "a1"), nullptr);
}

TEST(MoveGen, SingleCheckBlocksAndCaptures) {
    // Rook check on the e-file: knight and bishop block, nothing else but king steps.
    Gen g("4r2k/8/8/8/8/2N5/3P4/1B2K3 w - - 0 1");
    int others = 0;
    for (const Move* m = g.ml.ml_first; m; m = m->link)
        if (m->m_idx != 0) {
            ++others;
            EXPECT_EQ(sq_file(m->m_to), 4) << tu::sq_name(m->m_to);
        }
    EXPECT_EQ(others, 3);
    EXPECT_NE(find(g.ml, "c3", "e2"), nullptr);
    EXPECT_NE(find(g.ml, "c3", "e4"), nullptr);
    EXPECT_NE(find(g.ml, "b1", "e4"), nullptr);
    EXPECT_EQ(find(g.ml, "d2", "e3"), nullptr); // a pawn attacks an empty square but cannot go there

    // Bishop check along a5-e1: the single step to c3 and the double step to b4 block.
    Gen p("7k/8/8/b7/8/8/1PP5/4K3 w - - 0 1");
    EXPECT_NE(find(p.ml, "c2", "c3"), nullptr);
    EXPECT_NE(find(p.ml, "b2", "b4"), nullptr);
    EXPECT_EQ(find(p.ml, "b2", "b3"), nullptr);
    EXPECT_EQ(find(p.ml, "c2", "c4"), nullptr);
    // The double step needs the square in between free.
    Gen q("7k/8/8/b7/8/1N6/1P6/4K3 w - - 0 1");
    EXPECT_EQ(find(q.ml, "b2", "b4"), nullptr);
    // A pinned piece may not capture the checker, even along its pin line.
    Gen r("7k/8/8/8/1b6/8/3R4/3rK3 w - - 0 1");
    EXPECT_EQ(find(r.ml, "d2", "d1"), nullptr);
    // Check by a knight: only its capture or king steps.
    Gen n("7k/8/8/8/8/5n2/8/R3K3 w Q - 0 1");
    for (const Move* m = n.ml.ml_first; m; m = m->link) EXPECT_TRUE(m->m_idx == 0) << tu::sq_name(m->m_to);
    EXPECT_EQ(find(n.ml, "e1", "c1"), nullptr);
    // In check, no castling.
    Gen c("3kr3/8/8/8/8/8/3P4/4K2R w K - 0 1");
    EXPECT_EQ(find(c.ml, "e1", "g1"), nullptr);
}

TEST(MoveGen, DoubleCheckOnlyKingMoves) {
    Gen g("4r2k/8/8/8/8/3n4/5R2/1Q2K3 w - - 0 1");
    ASSERT_GT(g.count(), 0);
    for (const Move* m = g.ml.ml_first; m; m = m->link) EXPECT_EQ(m->m_idx, 0);
}

TEST(MoveGen, PromotionOrderGivesTwelveMoves) {
    Gen g("n1n4k/1P6/8/8/8/8/8/K7 w - - 0 1");
    ASSERT_GE(g.count(), 12);
    const char* to[] = {"b8", "a8", "c8"};
    const int figs[] = {QUEEN, KNIGHT, ROOK, BISHOP};
    for (int i = 0; i < 12; ++i) {
        const Move& m = g.ml.ml_moves[i];
        EXPECT_EQ(m.m_from, sq("b7"));
        EXPECT_EQ(m.m_to, sq(to[i / 4])) << i;
        EXPECT_EQ(m.m_fig, figs[i % 4]) << i;
    }
    EXPECT_EQ(g.ml.ml_moves[12].m_idx, 0);
    // Black promotes downwards, by push and by capture.
    Gen c("7k/8/8/8/8/8/6p1/K4R2 b - - 0 1");
    int n = 0;
    for (const Move* m = c.ml.ml_first; m; m = m->link)
        if (m->m_from == sq("g2")) ++n;
    EXPECT_EQ(n, 8); // g1 and xf1, four each
}

TEST(MoveGen, StatisticsByColourAndCheckState) {
    mg_stats_reset();
    Gen a("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
    Gen d("4r2k/8/8/8/8/3n4/5R2/1Q2K3 w - - 0 1");
    Gen n("7k/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(move_stats.mg_calls[WHITE][1], 2u);
    EXPECT_EQ(move_stats.mg_calls[WHITE][2], 2u);
    EXPECT_EQ(move_stats.mg_calls[BLACK][0], 2u);
}

TEST(MoveGenDeath, BadFigurePanics) {
    Board b;
    ASSERT_TRUE(load(&b, "7k/8/8/8/8/8/8/R3K3 w - - 0 1"));
    b.b_f[sq("a1")].f_f = 6;
    Movelist ml;
    EXPECT_DEATH(move_gen(&b, &ml), "Panic: move_gen: figure 6");
}

} // namespace
