/*
 * Tests ala_move_gen, the generator for a side that has its king and one other piece, by comparing
 * it with the full generator move_gen. Random boards come from random_position, and a dropped move
 * is justified by playing it and finding a legal reply that captures the piece. A table of fixed
 * positions then pins the exact moves and their order, and the last tests cover delegation to
 * move_gen, the call counters and the panics. The counters in move_stats are global, so a test
 * that reads them must reset or copy them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "moves/alagen.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"

namespace {

// True for squares one king step apart; a square is not adjacent to itself.
bool adjacent(int a, int b) {
    const int dr = sq_rank(a) - sq_rank(b), df = sq_file(a) - sq_file(b);
    return a != b && dr >= -1 && dr <= 1 && df >= -1 && df <= 1;
}

// Ignores m_ck, val and the links, but compares m_fig, so promotions to different figures on one
// square stay distinct.
bool same(const Move& a, const Move& b) { return a.m_from == b.m_from && a.m_to == b.m_to && a.m_fig == b.m_fig; }

// Walks the array up to ml_end rather than the links, so the result does not depend on the linked
// order.
bool contains(const Movelist& ml, const Move& m) {
    for (const Move* p = ml.ml_moves; p < ml.ml_end; ++p)
        if (same(*p, m)) return true;
    return false;
}

std::string text(const Move& m) {
    return tu::sq_name(m.m_from) + tu::sq_name(m.m_to) + "=" + std::to_string(m.m_fig);
}

// The moves in linked order, as "e2e4" words; also checks the list form.
std::string listed(const Movelist& ml) {
    std::string s;
    // expect advances through the array in step with the links. Each node must be the next slot,
    // and the final comparison with ml_end shows that no stored move was left unlinked. An empty
    // list gives an empty string.
    const Move* expect = ml.ml_moves;
    for (const Move* m = ml.ml_first; m; m = m->link, ++expect) {
        EXPECT_EQ(m, expect) << "not linked in array order";
        if (!s.empty()) s += ' ';
        s += tu::sq_name(m->m_from) + tu::sq_name(m->m_to);
    }
    EXPECT_EQ(expect, ml.ml_end);
    return s;
}

int p_index(const Board& b) {
    const int c = b.tomove;
    // Searches from the highest slot down and stops before the king's own slot. A negative entry
    // is a slot without a piece; -1 is returned when only the king is left.
    for (int i = king_idx(c) + b.max_piece[c] - 1; i > king_idx(c); --i)
        if (b.piece[i] >= 0) return i;
    return -1;
}

// King and one piece for the side to move against a king with up to
// `extra` other pieces; a pawn often stands beside an enemy pawn that has
// just made its double step, now and then checking our king. Positions in
// which the king could be taken are refused.
bool random_position(Board* b, std::mt19937& rng, int pfig, int extra) {
    // Uses the raw mt19937 output with a modulo, so a fixed seed gives the same positions with
    // every standard library, which the distribution classes do not promise.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    board_clear(b);
    const int c = pick(2);
    const int fig = pfig >= 0 ? pfig : pick(5);
    const bool castling = fig == ROOK && pick(4) == 0;
    int ep = -1, cap = -1;
    if (fig == PAWN && pick(2)) {
        const int file = pick(8);
        // ep is the square of the enemy pawn itself, not the one it jumped over: rank index 4 with
        // White to move, 3 with Black. cap is the neighbouring square for our pawn; on the edge
        // files only one neighbour exists.
        ep = sq_index(c == WHITE ? 4 : 3, file);
        cap = ep + (file == 0 ? 1 : file == 7 ? -1 : pick(2) ? 1 : -1);
    }
    // Besides ep and cap, the two squares behind the enemy pawn must stay empty, or it could not
    // have made its double step. With White to move and ep on d5, these are d6 and d7.
    auto usable = [&](int s) {
        return b->b_f[s].f_c == FC_EMPTY && s != ep && s != cap &&
               (ep < 0 || (s != ep + pawn_dir[c] && s != ep + 2 * pawn_dir[c]));
    };
    auto free_sq = [&](int lo, int hi) {
        for (;;) {
            const int s = sq_index(lo + pick(hi - lo + 1), pick(8));
            if (usable(s)) return s;
        }
    };
    int ks = castling ? king_home[c] : free_sq(0, 7);
    if (ep >= 0 && pick(3) == 0) {
        const int s = ep - pawn_dir[c] + (pick(2) ? 1 : -1); // attacked by the enemy pawn
        if (usable(s) && b->b_f[s].f_c == FC_EMPTY) ks = s;
    }
    board_place(b, c, KING, ks);
    // side selects both the rook's home square and the castling bit set below, so the right always
    // matches the rook that was placed.
    const int side = pick(2);
    board_place(b, c, fig,
                castling ? rook_home[side][c] : ep >= 0 ? cap : fig == PAWN ? free_sq(1, 6) : free_sq(0, 7));
    if (castling) b->castle[c] = static_cast<uint8_t>(1 << side);
    board_place(b, c ^ 1, KING, free_sq(0, 7));
    if (ep >= 0) board_place(b, c ^ 1, PAWN, ep);
    for (int n = pick(extra + 1); n > 0; --n) {
        const int f = pick(5);
        board_place(b, c ^ 1, f, f == PAWN ? free_sq(1, 6) : free_sq(0, 7));
    }
    b->tomove = static_cast<int8_t>(c);
    b->b_ep = static_cast<int16_t>(ep);
    // A check against the side that has just moved would let the king be taken, so the caller must
    // draw again.
    return !board_in_check(b, c ^ 1);
}

TEST(AlaMoveGen, LegalMovesKeptAndDroppedOnesLoseThePiece) {
    std::mt19937 rng(4242);
    int positions = 0, in_check = 0, dropped = 0, ep = 0, ep_in_check = 0;
    while (positions < 20000 && !::testing::Test::HasFailure()) {
        Board b;
        // positions grows only for accepted boards, so a refused draw is repeated with the same
        // setting. One board in three gets no extra enemy pieces.
        if (!random_position(&b, rng, -1, positions % 3 == 0 ? 0 : 4)) continue;
        ++positions;
        ep += b.b_ep >= 0;
        const Board start = tu::snap(b);
        const int c = b.tomove;
        const int pi = p_index(b);
        Movelist all, ala;
        move_gen(&b, &all);
        const int r = ala_move_gen(&b, &ala);
        const std::string where = "position " + std::to_string(positions);
        // Comparing with a bool demands exactly 1 for a non-empty list and 0 for an empty one.
        EXPECT_EQ(r, ml_count(&ala) > 0) << where;
        // Called only for the expectations inside it; the text is not needed.
        listed(ala);
        for (const Move* m = ala.ml_moves; m < ala.ml_end; ++m) {
            EXPECT_TRUE(contains(all, *m)) << where << " " << text(*m) << " is not legal";
            EXPECT_EQ(m->m_ck, 0);
            EXPECT_EQ(m->val, 0);
            EXPECT_EQ(m->m_idx, b.b_f[m->m_from].f_idx);
        }

        // The bits of datt are piece indices, so masking with the enemy colour leaves the pieces
        // that give check. csq is the square of the lowest one, which is enough because in double
        // check no piece move is accepted at all.
        const uint32_t checkers = b.b_f[b.piece[king_idx(c)]].datt & colour_mask(c ^ 1);
        const int csq = checkers ? b.piece[lowest_bit(checkers)] : -1;
        if (checkers) {
            ++in_check;
            // Clearing the lowest set bit leaves something only if there are two checkers.
            const bool dbl = (checkers & (checkers - 1)) != 0;
            for (const Move* m = ala.ml_moves; m < ala.ml_end; ++m) {
                if (m->m_idx == king_idx(c)) continue;
                const bool takes = m->m_to == csq;
                // En passant removes the checker without landing on it: a white pawn takes a
                // checker on d5 by moving to d6.
                const bool takes_ep = csq == b.b_ep && m->m_to == csq + pawn_dir[c];
                ep_in_check += takes_ep;
                EXPECT_TRUE(!dbl && (takes || takes_ep)) << where << " " << text(*m) << " in check";
            }
        }

        // Every move left out gives the piece away, except the interpositions
        // in check, which the generator drops without asking.
        for (const Move* m = all.ml_moves; m < all.ml_end; ++m) {
            if (contains(ala, *m)) continue;
            if (checkers && m->m_idx == pi && m->m_to != csq) continue;
            ++dropped;
            move_exec(&b, m);
            // Read after the move, so it is the new square if the piece moved and the old one if
            // the king did.
            const int target = b.piece[pi];
            Movelist reply;
            move_gen(&b, &reply);
            bool taken = false;
            // The replies are legal moves, so a king that cannot capture because the piece is
            // protected does not count as taking it.
            for (const Move* q = reply.ml_moves; q < reply.ml_end; ++q) taken |= q->m_to == target;
            EXPECT_TRUE(taken) << where << " dropped " << text(*m) << " keeps the piece";
            move_undo(&b);
        }
        EXPECT_EQ(tu::diff(b, start), "") << where;
    }
    // These floors make the test fail if the random boards stop reaching the rarer branches.
    EXPECT_GT(in_check, 1000);
    EXPECT_GT(dropped, 20000);
    EXPECT_GT(ep, 500);
    EXPECT_GT(ep_in_check, 10);
}

TEST(AlaMoveGen, KingAndRookAgainstKingKeepTheRook) {
    std::mt19937 rng(99);
    int positions = 0, rook_next_to_king = 0, rook_attacked = 0;
    while (positions < 5000 && !::testing::Test::HasFailure()) {
        Board b;
        if (!random_position(&b, rng, ROOK, 0)) continue;
        ++positions;
        const int c = b.tomove;
        const uint32_t them = 1u << king_idx(c ^ 1), us = 1u << king_idx(c);
        // random_position places the rook right after the king, so it holds the next index.
        const int rs = b.piece[king_idx(c) + 1];
        Movelist ml;
        ala_move_gen(&b, &ml);
        const bool attacked = b.b_f[rs].datt & them;
        rook_attacked += attacked;
        for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            // The attack set is that of the board before the move. With a lone enemy king as the
            // only attacker, its bit alone decides whether the target square is in danger.
            const uint32_t a = b.b_f[m->m_to].datt;
            if (m->m_fig == ROOK && (a & them)) {
                ++rook_next_to_king;
                EXPECT_TRUE(a & us) << text(*m) << " leaves the rook to the king";
            }
            if (m->m_fig == KING && attacked) {
                // A king that moves while the rook is attacked must end beside it, where it
                // protects it.
                EXPECT_TRUE(adjacent(m->m_to, rs)) << text(*m) << " walks away from the rook";
            }
        }
    }
    EXPECT_GT(rook_next_to_king, 100);
    EXPECT_GT(rook_attacked, 100);
}

// want lists the moves in linked order; an empty string means that no move may be generated.
struct Case {
    const char* what;
    const char* fen;
    const char* want;
};

// Lets the test framework print the description of a failing case instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

class AlaMoveGenCases : public ::testing::TestWithParam<Case> {};

TEST_P(AlaMoveGenCases, Moves) {
    const Case& tc = GetParam();
    Board b;
    ASSERT_TRUE(tu::load(&b, tc.fen)) << tc.fen;
    Movelist ml;
    const int r = ala_move_gen(&b, &ml);
    EXPECT_EQ(listed(ml), tc.want) << tc.what;
    EXPECT_EQ(r, *tc.want != '\0');
}

// The order in want matters: moves of the piece come before those of the king. In the first case
// c2 and d2 are missing because the king on c3 attacks them, while b3 and b4 stay because the king
// on a3 covers them. Of the king's moves a3a2 remains, as a4 would leave the rook on b2
// unprotected.
INSTANTIATE_TEST_SUITE_P(
    Positions, AlaMoveGenCases,
    ::testing::Values(
        Case{"rook beside the king only where its own king covers it; the king stays by the rook",
             "8/8/8/8/8/K1k5/1R6/8 w - - 0 1", "b2e2 b2f2 b2g2 b2h2 b2a2 b2b3 b2b4 b2b5 b2b6 b2b7 b2b8 b2b1 a3a2"},
        Case{"a rook attacked along its file does not run along it", "K7/8/8/8/4R3/8/8/4r2k w - - 0 1",
             "e4f4 e4g4 e4h4 e4d4 e4c4 e4b4 e4a4 e4e1"},
        Case{"two attackers of the rook: no king move", "K7/8/8/8/8/3n4/1R6/1r5k w - - 0 1",
             "b2c2 b2d2 b2e2 b2a2 b2b1"},
        Case{"one attacker next to the king: the king only takes it", "8/8/8/8/7k/1r6/K7/1R6 w - - 0 1",
             "b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a1 b1b3 a2b3"},
        Case{"pinned rook takes its unprotected pinner", "K7/8/8/8/8/8/R7/r6k w - - 0 1", "a2a1"},
        Case{"pinned rook with a protected pinner: nothing", "K7/8/8/8/8/8/R7/rk6 w - - 0 1", ""},
        Case{"pinned knight: nothing, not even the king", "K7/N7/8/8/8/8/8/r6k w - - 0 1", ""},
        Case{"bishop pinned on a file: nothing", "K7/B7/8/8/8/8/8/r6k w - - 0 1", ""},
        Case{"pinned pawn pushes along the pin; the king stays", "K7/8/8/8/8/8/P7/r6k w - - 0 1", "a2a3 a2a4"},
        Case{"knight avoids the enemy king", "8/8/8/3k4/8/8/4N3/K7 w - - 0 1",
             "e2c3 e2c1 e2f4 e2g3 e2g1 a1b1 a1a2 a1b2"},
        Case{"a pawn need not avoid the enemy king", "8/8/8/3k4/8/8/4P3/K7 w - - 0 1", "e2e3 e2e4 a1b1 a1a2 a1b2"},
        Case{"in check the rook takes the checker and stays without king moves", "K7/8/8/8/6k1/8/8/r6R w - - 0 1",
             "h1a1"},
        Case{"in check no interposition", "K7/8/8/8/6k1/1R6/8/r7 w - - 0 1", "a8b8 a8b7"},
        Case{"in check the rook takes its attacker, then the king does", "8/8/8/8/8/7k/Kr6/1R6 w - - 0 1",
             "b1b2 a2b2"},
        Case{"in check by a double step: en passant, then the king",
             "8/8/8/3pP3/4K3/8/8/7k w - d6 0 1", "e5d6 e4f4 e4d4 e4e3 e4f5 e4d3 e4f3 e4d5"},
        Case{"castling after the king steps", "k7/8/8/8/8/8/8/4K2R w K - 0 1",
             "h1g1 h1f1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 e1f1 e1d1 e1e2 e1f2 e1d2 e1g1"},
        Case{"black to move", "r6k/8/8/8/8/8/8/1K4R1 b - - 0 1",
             "a8b8 a8c8 a8d8 a8e8 a8f8 a8a7 a8a6 a8a5 a8a4 a8a3 h8h7"},
        Case{"black in check", "r6k/8/8/8/8/8/8/K6R b - - 0 1", "h8g8 h8g7"}));

TEST(AlaMoveGen, IsMoveGenWithoutAListOrWithOtherMaterial) {
    const char* fens[] = {
        "8/8/8/8/8/K1k5/1R6/8 w - - 0 1",         // two pieces, existence mode
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",         // lone king stalemated
        "k7/8/1K6/8/8/8/8/7R w - - 0 1",          // two pieces but asked for existence
        "8/8/8/8/8/K1k5/1R6/7B w - - 0 1",        // three pieces
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",   // castling both ways
    };
    for (const char* fen : fens) {
        Board b;
        ASSERT_TRUE(tu::load(&b, fen)) << fen;
        EXPECT_EQ(ala_move_gen(&b, nullptr), move_gen(&b, nullptr)) << fen;
        // With a list and exactly two pieces, king included, the results may differ from move_gen,
        // so only the call without a list is compared.
        if (b.piece_cnt[b.tomove] == 2) continue;
        Movelist want, got;
        const int rw = move_gen(&b, &want);
        unsigned long before[2][3];
        // Copies all six counters, two colours by three check states, to show that a delegated
        // call counts nothing.
        std::copy(&move_stats.ala_calls[0][0], &move_stats.ala_calls[0][0] + 6, &before[0][0]);
        EXPECT_EQ(ala_move_gen(&b, &got), rw) << fen;
        ASSERT_EQ(ml_count(&got), ml_count(&want)) << fen;
        for (int i = 0; i < ml_count(&want); ++i) EXPECT_TRUE(same(got.ml_moves[i], want.ml_moves[i])) << fen << i;
        EXPECT_TRUE(std::equal(&move_stats.ala_calls[0][0], &move_stats.ala_calls[0][0] + 6, &before[0][0])) << fen;
    }
}

TEST(AlaMoveGen, CountsItsCallsByColourAndCheckState) {
    // Earlier tests in the same process may already have raised the counters.
    ala_stats_reset();
    Board b;
    Movelist ml;
    ASSERT_TRUE(tu::load(&b, "8/8/8/8/8/K1k5/1R6/8 w - - 0 1"));
    ala_move_gen(&b, &ml);
    ASSERT_TRUE(tu::load(&b, "K7/8/8/8/6k1/1R6/8/r7 w - - 0 1"));
    ala_move_gen(&b, &ml);
    ala_move_gen(&b, &ml);
    ASSERT_TRUE(tu::load(&b, "r6k/8/8/8/8/8/8/1K4R1 b - - 0 1"));
    ala_move_gen(&b, &ml);
    EXPECT_EQ(move_stats.ala_calls[WHITE][0], 1u);
    EXPECT_EQ(move_stats.ala_calls[WHITE][1], 2u);
    EXPECT_EQ(move_stats.ala_calls[BLACK][0], 1u);
    // One sum covers the cells that must stay zero; none of these positions has Black in check or
    // a double check.
    EXPECT_EQ(move_stats.ala_calls[BLACK][1] + move_stats.ala_calls[BLACK][2] + move_stats.ala_calls[WHITE][2], 0u);
    ala_stats_reset();
    EXPECT_EQ(move_stats.ala_calls[WHITE][1], 0u);
}

TEST(AlaMoveGenDeath, MissingOrBrokenPiecePanics) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "8/8/8/8/8/K1k5/1R6/8 w - - 0 1"));
    Board lost = tu::snap(b);
    // piece_cnt is left at two, so the call still takes the path for two pieces and then searches
    // in vain for the second.
    lost.piece[1] = -1; // the count still claims two pieces
    Movelist ml;
    EXPECT_DEATH(ala_move_gen(&lost, &ml), "Panic: ala_mov_gen: can't find piece");
    Board odd = tu::snap(b);
    // Figures run from 0 to 5, so 7 matches no piece; the panic text must repeat the number.
    odd.b_f[odd.piece[1]].f_f = 7;
    EXPECT_DEATH(ala_move_gen(&odd, &ml), "Panic: ala_move_gen: figure 7");
}

} // namespace
