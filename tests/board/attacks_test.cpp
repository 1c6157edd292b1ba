/*
 * Exercises the attack sets the board keeps up to date while pieces are placed, moved, removed and
 * captured. Each square holds two masks, datt for direct attackers and iatt for line pieces
 * looking through one blocker, and bit k stands for the piece with index k. reference_attacks
 * rebuilds both from the piece list, and attacks_agree compares that result with the kept sets and
 * with board_compute_attacks. Small fixed positions pin exact squares and bookkeeping; a long
 * random run then calls attacks_agree after every edit.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_check.h"
#include "board_fixture.h"

using namespace boardtest;
using Names = std::vector<std::string>;

namespace {

// Attack sets by rank and file coordinates, written independently of the
// board's direction tables, so that a fault shared by the incremental code
// and the recomputation still shows.
void reference_attacks(const Board& b, uint32_t* datt, uint32_t* iatt) {
    // Border squares are zeroed too, because attacks_agree compares the whole array and not just
    // the 64 playable squares.
    for (int s = 0; s < BOARD_SIZE; ++s) datt[s] = iatt[s] = 0;
    auto on = [](int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; };
    // WHITE is 0, BLACK is 1 and an empty square holds 2, so one comparison finds a piece of
    // either side. The coordinates are not range-checked here, so on() has to come first.
    auto occupied = [&](int r, int f) { return b.b_f[sq_index(r, f)].f_c <= BLACK; };
    for (int k = 0; k < 32; ++k) {
        // A negative entry is an index not handed out yet, or one whose piece is gone.
        if (b.piece[k] < 0) continue;
        const int s = b.piece[k], r = sq_rank(s), f = sq_file(s), fig = b.b_f[s].f_f;
        const uint32_t bit = 1u << k;
        auto jumps = [&](const int (*d)[2], int n) {
            for (int i = 0; i < n; ++i)
                if (on(r + d[i][0], f + d[i][1])) datt[sq_index(r + d[i][0], f + d[i][1])] |= bit;
        };
        auto rays = [&](const int (*d)[2], int n) {
            for (int i = 0; i < n; ++i) {
                int blockers = 0;
                // The square is marked before its occupant is counted, so a blocker itself still
                // gets the bit. With a rook on a1 and pieces on a3 and a5, a2 and a3 go to datt,
                // a4 and a5 go to iatt, and the count of 2 ends the walk before a6.
                for (int rr = r + d[i][0], ff = f + d[i][1]; on(rr, ff) && blockers < 2;
                     rr += d[i][0], ff += d[i][1]) {
                    (blockers == 0 ? datt : iatt)[sq_index(rr, ff)] |= bit;
                    if (occupied(rr, ff)) ++blockers;
                }
            }
        };
        static const int knight[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
        // The order matters: rooks take the first four steps and bishops start at entry 4, so
        // straight steps must stay ahead of diagonal ones.
        static const int all[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
        // Indices 0 to 15 belong to White and 16 to 31 to Black, so k >> 4 is the colour.
        const int fwd = (k >> 4) == WHITE ? 1 : -1;
        const int pawn[2][2] = {{fwd, -1}, {fwd, 1}};
        switch (fig) {
        case PAWN: jumps(pawn, 2); break;
        case KNIGHT: jumps(knight, 8); break;
        case KING: jumps(all, 8); break;
        case BISHOP: rays(all + 4, 4); break;
        case ROOK: rays(all, 4); break;
        case QUEEN: rays(all, 8); break;
        }
    }
}

::testing::AssertionResult attacks_agree(const Board& b) {
    uint32_t cd[BOARD_SIZE], ci[BOARD_SIZE], rd[BOARD_SIZE], ri[BOARD_SIZE];
    board_compute_attacks(&b, cd, ci);
    reference_attacks(b, rd, ri);
    for (int s = 0; s < BOARD_SIZE; ++s) {
        // When kept and recomputed sets agree but the reference differs, look at what those two
        // share; when the kept set alone differs, look at the incremental update.
        if (b.b_f[s].datt != cd[s] || b.b_f[s].iatt != ci[s] || cd[s] != rd[s] || ci[s] != ri[s])
            return ::testing::AssertionFailure()
                   << "square " << s << std::hex << ": kept datt " << b.b_f[s].datt << " iatt "
                   << b.b_f[s].iatt << ", recomputed " << cd[s] << " " << ci[s] << ", reference "
                   << rd[s] << " " << ri[s];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BoardClear, EmptyPositionAndGeometry) {
    Board b;
    board_clear(&b);
    for (int s = 0; s < BOARD_SIZE; ++s) {
        const bool playable = sq_rank(s) >= 0 && sq_rank(s) < 8 && sq_file(s) >= 0 && sq_file(s) < 8;
        EXPECT_EQ(b.b_f[s].f_c, playable ? FC_EMPTY : FC_BORDER) << s;
        EXPECT_EQ(b.b_f[s].f_f, FIG_NONE) << s;
        EXPECT_EQ(b.b_f[s].datt | b.b_f[s].iatt, 0u) << s;
    }
    EXPECT_EQ(b.b_f[SQ_A1].pos64, 0);
    EXPECT_EQ(b.b_f[SQ_H8].pos64, 63);
    EXPECT_EQ(b.b_ep, -1);
    EXPECT_EQ(b.dd_sp, DD_LOG_SIZE);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(b.piece[k], -1);
}

TEST(BoardPlace, IndicesFollowPlacementPerColour) {
    Board b;
    board_clear(&b);
    board_place(&b, BLACK, KING, sq("e8"));
    board_place(&b, BLACK, QUEEN, sq("d8"));
    board_place(&b, WHITE, KING, sq("e1"));
    board_place(&b, WHITE, PAWN, sq("c2"));
    // An index is colour * 16 plus the number of earlier placements of that colour, so the black
    // queen, placed second, gets 17.
    EXPECT_EQ(b.b_f[sq("e8")].f_idx, 16);
    EXPECT_EQ(b.b_f[sq("d8")].f_idx, 17);
    EXPECT_EQ(b.max_piece[BLACK], 2);
    EXPECT_EQ(b.piece[17], sq("d8"));
    EXPECT_EQ(b.b_f[sq("c2")].f_idx, 1);
    // Entry 1 is the second rank and bit 2 the c file. A pawn shows up both in this map and in the
    // pawn map of its colour.
    EXPECT_EQ(b.b_fig[1], 1 << 2);
    EXPECT_EQ(b.b_bau[WHITE][1], 1 << 2);
    EXPECT_EQ(b.fig_cnt[BLACK][QUEEN], 1);
    // d8 = pos64 59 (high nibble of byte 29), e8 = 60 (low nibble of byte 30).
    EXPECT_EQ(b.b_packed[29], packed_code(BLACK, QUEEN) << 4);
    EXPECT_EQ(b.b_packed[30], packed_code(BLACK, KING));
}

TEST(BoardAttacks, LinePieceStopsAfterTheSecondPiece) {
    Board b;
    board_clear(&b);
    board_place(&b, WHITE, ROOK, sq("a1"));
    board_place(&b, BLACK, PAWN, sq("a3"));
    board_place(&b, WHITE, KNIGHT, sq("a5"));
    // The expected names run rank by rank from a1 upwards, since comparing vectors is sensitive to
    // order.
    EXPECT_EQ(attacked_by(b, 0, true), (Names{"b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "a3"}));
    EXPECT_EQ(attacked_by(b, 0, false), (Names{"a4", "a5"}));
}

TEST(BoardAttacks, JumpersNeverMarkTheBorder) {
    struct Case { int colour, fig; const char* at; Names direct; };
    const Case cases[] = {
        {WHITE, PAWN, "a2", {"b3"}},
        {WHITE, PAWN, "h2", {"g3"}},
        {BLACK, PAWN, "a7", {"b6"}},
        {BLACK, PAWN, "e7", {"d6", "f6"}},
        {WHITE, KNIGHT, "a1", {"c2", "b3"}},
        {BLACK, KING, "h8", {"g7", "h7", "g8"}},
    };
    for (const Case& c : cases) {
        Board b;
        board_clear(&b);
        board_place(&b, c.colour, c.fig, sq(c.at));
        // The lone piece is the first of its colour, so its index is 0 or 16.
        EXPECT_EQ(attacked_by(b, c.colour * 16, true), c.direct) << c.at;
        EXPECT_TRUE(attacked_by(b, c.colour * 16, false).empty()) << c.at;
        EXPECT_TRUE(attacks_agree(b));
    }
}

TEST(BoardAttacks, BlockerBetweenRookAndXrayTargetAndBack) {
    Board b;
    board_clear(&b);
    board_place(&b, WHITE, ROOK, sq("a1"));
    board_place(&b, BLACK, PAWN, sq("a5"));
    board_place(&b, WHITE, BISHOP, sq("a7"));
    const Board before = b;
    board_place(&b, BLACK, KNIGHT, sq("a3"));
    // The knight is now the first blocker, which turns a5 from a direct target into the x-ray one
    // and drops a6 and a7 from the rook's sets.
    EXPECT_EQ(attacked_by(b, 0, false), (Names{"a4", "a5"}));
    EXPECT_TRUE(attacks_agree(b));
    remove_piece(b, sq("a3"));
    for (int s = 0; s < BOARD_SIZE; ++s) {
        EXPECT_EQ(b.b_f[s].datt, before.b_f[s].datt) << s;
        EXPECT_EQ(b.b_f[s].iatt, before.b_f[s].iatt) << s;
    }
}

TEST(BoardAttacks, CaptureKeepsListsAndCounts) {
    Board b;
    board_clear(&b);
    board_place(&b, WHITE, KING, sq("e1"));
    board_place(&b, WHITE, ROOK, sq("a1"));
    board_place(&b, BLACK, KING, sq("e8"));
    board_place(&b, BLACK, KNIGHT, sq("a6"));
    capture_piece(b, sq("a1"), sq("a6"));
    EXPECT_EQ(b.piece[17], -1);
    // max_piece counts indices handed out and does not fall with a capture, whereas piece_cnt
    // does; index 17 stays behind as a hole.
    EXPECT_EQ(b.max_piece[BLACK], 2);
    EXPECT_EQ(b.piece_cnt[BLACK], 1);
    EXPECT_EQ(b.fig_cnt[BLACK][KNIGHT], 0);
    EXPECT_TRUE(attacks_agree(b));
}

// Thousands of placements, removals, moves and captures in random order; the
// kept sets must equal the recomputed ones after every single step.
TEST(BoardAttacks, RandomEditsKeepSetsExact) {
    // A fixed seed and a plain modulo give the same sequence on every run, so a reported round and
    // step can be reproduced.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int steps = 0;
    for (int round = 0; round < 300; ++round) {
        Board b;
        board_clear(&b);
        auto random_empty = [&] {
            for (;;) {
                // At most 32 pieces stand on 64 squares, so an empty one always turns up.
                int s = sq_of_pos64[pick(64)];
                if (b.b_f[s].f_c == FC_EMPTY) return s;
            }
        };
        // The kings go first so that they take indices 0 and 16, which the victim filter below
        // relies on to keep them on the board.
        board_place(&b, WHITE, KING, random_empty());
        board_place(&b, BLACK, KING, random_empty());
        for (int op = 0; op < 60; ++op, ++steps) {
            std::vector<int> movers, victims;
            for (int k = 0; k < 32; ++k)
                if (b.piece[k] >= 0) {
                    movers.push_back(b.piece[k]);
                    if (k != 0 && k != 16) victims.push_back(b.piece[k]);
                }
            // Placements outweigh removals so that boards fill up and lines
            // with one and two blockers are common.
            const int c = pick(2);
            const int r = pick(20);
            // Out of 20 draws, 8 place, 3 remove, 6 move and 3 capture.
            switch (r < 8 ? 0 : r < 11 ? 1 : r < 17 ? 2 : 3) {
            case 0:
                if (b.max_piece[c] < 16) {
                    // Figure codes 0 to 4 run from pawn to queen; the king is 5 and so is not
                    // drawn again.
                    board_place(&b, c, pick(5), random_empty());
                    break;
                }
                [[fallthrough]];
            case 1:
                if (!victims.empty()) {
                    remove_piece(b, victims[pick(static_cast<int>(victims.size()))]);
                    break;
                }
                [[fallthrough]];
            case 2:
                // This fallback cannot fail, because both kings are among the movers. Chess rules
                // are ignored: any piece may jump to any empty square.
                move_piece(b, movers[pick(static_cast<int>(movers.size()))], random_empty());
                break;
            case 3: {
                if (victims.empty()) break;
                const int to = victims[pick(static_cast<int>(victims.size()))];
                int from;
                // The kings guarantee a second mover, so the loop ends. The capturing piece may
                // have the victim's own colour.
                do from = movers[pick(static_cast<int>(movers.size()))];
                while (from == to);
                capture_piece(b, from, to);
                break;
            }
            }
            ASSERT_TRUE(attacks_agree(b)) << "round " << round << " step " << op;
        }
        // The full check must accept every board the edits produce, given a
        // side to move that cannot take the king.
        const bool w_hit = board_in_check(&b, WHITE), b_hit = board_in_check(&b, BLACK);
        // With both kings attacked, for instance when they stand side by side, either side to move
        // could take a king.
        if (w_hit && b_hit) continue;
        b.tomove = b_hit ? BLACK : WHITE;
        board_check(&b, "attacks_test", __LINE__, true);
    }
    // 300 rounds of 60 edits make 18000 steps, counted even where the full check is skipped.
    EXPECT_GT(steps, 10000);
}
