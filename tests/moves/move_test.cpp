/*
 * Plays moves on positions loaded from FEN and checks that move_exec changes the board fields as
 * expected and that move_undo restores them exactly. The usual cycle is to load, take a snapshot,
 * play a generated move, inspect the fields and the attack sets, then undo and compare with the
 * snapshot. Each execution pushes a frame onto a log inside the board and undo pops the top one,
 * so moves must come back newest first. The settings, statistics, work and trace counters are
 * globals shared by the tests, which is why the tests that change settings put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/settings.h"
#include "base/work.h"
#include "board/board_check.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"

using tu::find;
using tu::load;
using tu::sq;

namespace {

// Plays from..to (with figure fig, or the first match).
void play(Board* b, const char* from, const char* to, int fig = -1) {
    // The list dies with this call, so a later move_undo has only the board and its log to work
    // from.
    Movelist ml;
    move_gen(b, &ml);
    const Move* m = find(ml, from, to, fig);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on
    // with the move not played.
    ASSERT_NE(m, nullptr) << from << to;
    move_exec(b, m);
}

// Takes back exactly one move, so before must be the snapshot taken just ahead of the newest move
// still on the board. Nested moves need one call each, in reverse order.
void expect_restored(Board* b, const Board& before) {
    move_undo(b);
    EXPECT_EQ(tu::diff(*b, before), "");
}

// b_ep holds the square of the pawn that double-stepped, not the square it skipped, and -1 when no
// capture is possible. With a black pawn on f4, h2h4 leaves -1 because h4 is not next to f4, while
// e2e4 sets e4.
TEST(MoveExec, DoubleStepSetsEpOnlyBesideAnEnemyPawn) {
    Board b;
    ASSERT_TRUE(load(&b, "4k3/8/8/8/5p2/8/4P2P/4K3 w - - 0 1"));
    const Board start = tu::snap(b);
    play(&b, "h2", "h4");
    EXPECT_EQ(b.b_ep, -1);
    EXPECT_EQ(tu::attack_diff(b), "");
    expect_restored(&b, start);
    play(&b, "e2", "e4");
    EXPECT_EQ(b.b_ep, sq("e4"));
    EXPECT_EQ(b.tomove, BLACK);
    // The next move clears it again, and undo brings it back.
    const Board mid = tu::snap(b);
    play(&b, "e8", "d8");
    EXPECT_EQ(b.b_ep, -1);
    expect_restored(&b, mid);
    expect_restored(&b, start);
}

TEST(MoveExec, CastlingRightsChanges) {
    // In the expected values bit 0 is O-O and bit 1 is O-O-O. From full rights, 3, h1h2 leaves
    // White 2, a1b1 leaves 1, and any king move leaves 0. A right also goes when the rook is
    // captured on its home square, so one move can change both colours.
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int white, black;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "f1", 0, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h2", 2, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "b1", 1, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h8", 2, 2}, // Rxh8 clears both sides' O-O
        {"4k3/8/8/8/8/8/1b6/R3K2R b KQ - 0 1", "b2", "a1", 1, 0},   // Bxa1 clears white O-O-O only
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "c8", 3, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "g1", 0, 3},
    };
    for (const Case& c : cases) {
        Board b;
        ASSERT_TRUE(load(&b, c.fen));
        const Board start = tu::snap(b);
        play(&b, c.from, c.to);
        EXPECT_EQ(b.castle[WHITE], c.white) << c.fen << " " << c.from << c.to;
        EXPECT_EQ(b.castle[BLACK], c.black) << c.fen << " " << c.from << c.to;
        EXPECT_EQ(tu::attack_diff(b), "");
        expect_restored(&b, start);
    }
}

TEST(MoveExec, CastlingMovesTheRookAndKeepsCounts) {
    struct Case {
        const char* fen;
        const char* kfrom;
        const char* kto;
        const char* rfrom;
        const char* rto;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "g1", "h1", "f1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "c1", "a1", "d1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "g8", "h8", "f8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "c8", "a8", "d8"},
    };
    for (const Case& c : cases) {
        Board b;
        ASSERT_TRUE(load(&b, c.fen));
        const Board start = tu::snap(b);
        const int c0 = b.tomove;
        // The rook keeps its piece index through castling: f_idx on the new square and piece[ridx]
        // must still point at each other, or later lookups by index would find the wrong square.
        const int ridx = b.b_f[sq(c.rfrom)].f_idx;
        play(&b, c.kfrom, c.kto);
        EXPECT_EQ(b.b_f[sq(c.kto)].f_f, KING);
        EXPECT_EQ(b.b_f[sq(c.rto)].f_f, ROOK);
        EXPECT_EQ(b.b_f[sq(c.rto)].f_idx, ridx);
        EXPECT_EQ(b.piece[ridx], sq(c.rto));
        EXPECT_EQ(b.b_f[sq(c.rfrom)].f_c, FC_EMPTY);
        EXPECT_EQ(b.piece_cnt[c0], start.piece_cnt[c0]);
        EXPECT_EQ(b.fig_cnt[c0][ROOK], start.fig_cnt[c0][ROOK]);
        EXPECT_EQ(b.castle[c0], 0);
        EXPECT_EQ(tu::attack_diff(b), "");
        expect_restored(&b, start);
    }
}

TEST(MoveExec, EnPassantCaptureAndUndo) {
    Board b;
    ASSERT_TRUE(load(&b, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    const Board start = tu::snap(b);
    // Remembered because undo has to give the captured pawn its old index again, not just any free
    // one.
    const int idx = b.b_f[sq("d5")].f_idx;
    play(&b, "e5", "d6");
    EXPECT_EQ(b.b_f[sq("d5")].f_c, FC_EMPTY);
    EXPECT_EQ(b.b_f[sq("d6")].f_c, WHITE);
    EXPECT_EQ(b.b_f[sq("d6")].f_f, PAWN);
    // A captured piece's slot becomes -1, and piece_cnt includes the king, so Black is left with
    // 1.
    EXPECT_EQ(b.piece[idx], -1);
    EXPECT_EQ(b.piece_cnt[BLACK], 1);
    EXPECT_EQ(b.fig_cnt[BLACK][PAWN], 0);
    // b_bau has one file mask per colour and zero-based rank. The black pawn on d5 leaves rank
    // index 4 empty, and the white pawn arrives on d6, which is index 5 with bit 3 for the d file.
    EXPECT_EQ(b.b_bau[BLACK][4], 0);
    EXPECT_EQ(b.b_bau[WHITE][5], 1 << 3);
    EXPECT_EQ(tu::attack_diff(b), "");
    move_undo(&b);
    EXPECT_EQ(b.b_f[sq("d5")].f_idx, idx);
    EXPECT_EQ(b.piece[idx], sq("d5"));
    EXPECT_EQ(tu::diff(b, start), "");
}

TEST(MoveExec, PromotionWithCaptureAdjustsThreeCounts) {
    Board b;
    ASSERT_TRUE(load(&b, "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
    const Board start = tu::snap(b);
    play(&b, "a7", "b8", KNIGHT);
    EXPECT_EQ(b.fig_cnt[WHITE][KNIGHT], 1);
    EXPECT_EQ(b.fig_cnt[WHITE][PAWN], 0);
    EXPECT_EQ(b.fig_cnt[BLACK][ROOK], 0);
    EXPECT_EQ(b.piece_cnt[BLACK], 1);
    // The promoted piece takes the pawn's place, so White still has two pieces; only the counts
    // per figure shift.
    EXPECT_EQ(b.piece_cnt[WHITE], 2);
    EXPECT_EQ(b.b_f[sq("b8")].f_f, KNIGHT);
    EXPECT_EQ(b.b_bau[WHITE][6], 0);
    // The packed board uses four bytes per rank with two squares in each. a8 and b8 share the
    // first byte, b8 in the high half; a8 is empty, so the low half stays 0.
    EXPECT_EQ(b.b_packed[sq_rank(sq("b8")) * 4], (packed_code(WHITE, KNIGHT) << 4));
    EXPECT_EQ(tu::attack_diff(b), "");
    expect_restored(&b, start);
}

TEST(MoveExec, LogFramesAndCounters) {
    Board b;
    ASSERT_TRUE(load(&b, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    const uint64_t before = move_stats.moves_executed;
    // The reset clears the mvx counters but not moves_executed, which is therefore compared with
    // the value read before it.
    mvx_stats_reset();
    play(&b, "e1", "g1");
    // 7 king, 4 rights, 6 king, 7 rook, 6 rook, length
    const int16_t* t = b.dd_log + b.dd_sp;
    // The log grows down from DD_LOG_SIZE, so dd_sp points at the newest frame. Its first word is
    // the frame length including itself, here 17. The commands follow in undo order, last change
    // first: the rook comes off f1 before it goes back on h1.
    EXPECT_EQ(t[0], 1 + 2 + 5 + 2 + 5 + 2);
    EXPECT_EQ(t[1], DD_TAKE_OFF);
    EXPECT_EQ(t[2], sq("f1"));
    EXPECT_EQ(t[3], DD_PUT_BACK);
    EXPECT_EQ(t[4], sq("h1"));
    EXPECT_EQ(b.dd_sp + t[0], DD_LOG_SIZE);
    EXPECT_EQ(move_stats.moves_executed, before + 1);
    EXPECT_EQ(move_stats.mvx_idx[0], 1u);
    EXPECT_EQ(move_stats.mvx_fig[WHITE][KING], 1u);
    move_undo(&b);
    EXPECT_EQ(b.dd_sp, DD_LOG_SIZE);
}

// A pass switches the side to move and closes an open e.p. capture, nothing
// else; it nests with real moves and undo takes it back like one.
TEST(MoveExec, NullMoveSwitchesSideAndClearsEp) {
    struct Case {
        const char* fen;
        const char* from; // a move of the side to move after the pass
        const char* to;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e8", "d7"}, // e.p. open before the pass
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e1", "g1"}, // rights stay; White castles after Black passes
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e8", "e7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Board b;
        ASSERT_TRUE(load(&b, c.fen));
        const Board start = tu::snap(b);
        const uint64_t executed = move_stats.moves_executed;
        move_exec_null(&b);
        EXPECT_EQ(b.tomove, start.tomove ^ 1);
        EXPECT_EQ(b.b_ep, -1);
        EXPECT_EQ(b.castle[WHITE], start.castle[WHITE]);
        EXPECT_EQ(b.castle[BLACK], start.castle[BLACK]);
        EXPECT_EQ(std::memcmp(b.b_packed, start.b_packed, sizeof b.b_packed), 0);
        EXPECT_EQ(tu::attack_diff(b), "");
        // A pass is not counted as an executed move, although it is undone through the same
        // move_undo.
        EXPECT_EQ(move_stats.moves_executed, executed);
        const Board passed = tu::snap(b);
        play(&b, c.from, c.to);
        const Board moved = tu::snap(b);
        // This second pass lies on top of a real move, so three undos must pass through moved,
        // passed and start in that order.
        move_exec_null(&b);
        EXPECT_EQ(tu::attack_diff(b), "");
        expect_restored(&b, moved);
        expect_restored(&b, passed);
        expect_restored(&b, start);
    }
}

// Long random sequences of executions and undos must always come back to
// the exact starting board, with the attack sets right at every step.
TEST(MoveExec, RandomWalksRestoreTheBoard) {
    const auto suite = tu::read_perft_file(std::string(TOLVO_DATA_DIR) + "/perftsuite.epd");
    ASSERT_GT(suite.size(), 100u);
    std::mt19937 rng(12345);
    // One list per depth. The depth < 30 limit below means that lists 0 to 29 are the ones used.
    Movelist ml[32];
    long steps = 0;
    for (const auto& e : suite) {
        Board b;
        ASSERT_TRUE(load(&b, e.fen));
        const Board start = tu::snap(b);
        for (int walk = 0; walk < 6; ++walk) {
            int depth = 0;
            for (int i = 0; i < 120; ++i) {
                // At depth 0 there is nothing to undo, so the walk must go down. Elsewhere it goes
                // down two times in three, which lets it get deep while still mixing in undos.
                const bool down = depth == 0 || (depth < 30 && rng() % 3 != 0);
                if (down) {
                    // Mate or stalemate: step back and try another way, or give up the walk if the
                    // starting position itself has no move.
                    if (!move_gen(&b, &ml[depth])) {
                        if (depth == 0) break;
                        move_undo(&b);
                        --depth;
                        continue;
                    }
                    const int n = ml_count(&ml[depth]);
                    move_exec(&b, &ml[depth].ml_moves[rng() % n]);
                    ++depth;
                } else {
                    move_undo(&b);
                    --depth;
                }
                ++steps;
                if (i % 7 == 0) {
                    ASSERT_EQ(tu::attack_diff(b), "") << e.fen << " step " << i;
                }
            }
            while (depth > 0) {
                move_undo(&b);
                --depth;
            }
            ASSERT_EQ(tu::diff(b, start), "") << e.fen;
        }
        board_check(&b, "move_test", __LINE__, true);
    }
    // Guards against a run that passes because the walks hardly moved.
    EXPECT_GT(steps, 50000);
}

// With the debug level on, every execution and undo runs the full board
// check; a clean walk must pass it.
TEST(MoveExec, DebugLevelChecksEveryMove) {
    Board b;
    ASSERT_TRUE(load(&b, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    const Board start = tu::snap(b);
    settings.debug_level = 1;
    Movelist ml;
    move_gen(&b, &ml);
    // The list is generated once, so each undo must restore the position fully for the next move
    // in it to be playable.
    for (const Move* m = ml.ml_first; m; m = m->link) {
        move_exec(&b, m);
        move_undo(&b);
    }
    settings.debug_level = 0;
    EXPECT_EQ(tu::diff(b, start), "");
}

// The trace numbers the moves per depth and prints those above the level only.
TEST(MoveExec, TraceLinesNumberTheMovesPerDepth) {
    Board b;
    ASSERT_TRUE(load(&b, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    const Board start = tu::snap(b);
    Movelist ml, reply;
    move_gen(&b, &ml);
    const Settings saved = settings;
    settings.trace_level = 1;
    trace_depth = 0;
    trace_moveno[0] = 0;
    const double w0 = work_done;
    // Each line shows the work done since the previous line. Starting from w0 and adding 5 makes
    // the first line show 5; nothing is added before the second, which shows 0.
    trace_last_work = w0;
    testing::internal::CaptureStdout();
    work_done = w0 + 5;
    move_exec(&b, ml.ml_first);
    move_gen(&b, &reply);
    move_exec(&b, reply.ml_first); // below the level: no line
    move_undo(&b);
    move_undo(&b);
    // Played at depth 0 again, so it gets number 2; the reply one level deeper did not use up a
    // number.
    move_exec(&b, ml.ml_first->link);
    move_undo(&b);
    const std::string out = testing::internal::GetCapturedStdout();
    settings = saved;
    work_done = w0;
    EXPECT_EQ(trace_depth, 0);
    EXPECT_EQ(tu::diff(b, start), "");
    const size_t nl = out.find('\n');
    ASSERT_NE(nl, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, 17), "+         5    1 ") << out;
    EXPECT_EQ(out.substr(nl + 1, 17), "+         0    2 ") << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST(MoveUndoDeath, CorruptLogPanics) {
    Board b;
    ASSERT_TRUE(load(&b, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    play(&b, "e2", "e3");
    // The damage is done to copies, so b keeps a valid frame for the second case.
    Board bad = tu::snap(b);
    // The word after the frame length is the first command, and 9 is not one that move_undo
    // accepts.
    bad.dd_log[bad.dd_sp + 1] = 9;
    EXPECT_DEATH(move_undo(&bad), "Panic: move_undo: DDcmd 9");
    Board bad2 = tu::snap(b);
    bad2.dd_log[bad2.dd_sp] = static_cast<int16_t>(bad2.dd_log[bad2.dd_sp] - 1); // frame ends inside the last command
    EXPECT_DEATH(move_undo(&bad2), "Panic: move_undo: size error");
    Board empty;
    ASSERT_TRUE(load(&empty, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    // With no move played the log holds no frame, and undo must panic instead of taking one.
    EXPECT_DEATH(move_undo(&empty), "Panic: move_undo: size error");
}

} // namespace
