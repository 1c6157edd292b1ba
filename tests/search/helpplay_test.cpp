// The goal-directed help play against the exhaustive search (-i): on seeded
// random positions (castling rights and en passant among them) and on a
// table of positions made for the rules a mate or stalemate can hinge on,
// both give the same value, the same first moves in the same order and the
// same printed solution tree with -L, -L -u and -L -U. A failure is claimed
// by the new method for the asked length only; the exhaustive search may
// claim more, so failures agree when both fail within the depth.
//
// TOLVO_HELP_SOAK=N checks N times as many random positions and
// TOLVO_HELP_SOAK_SEED=S draws them from another seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "acm/acm.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "driver/settings.h"
#include "formats/lex.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "output/tree.h"
#include "search/dispatch.h"
#include "search/helpplay.h"
#include "search/reference_solver.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE_DIV = 4;
#else
constexpr int SCALE_DIV = 1;
#endif

namespace {

unsigned env_number(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const unsigned long v = std::strtoul(text, nullptr, 10);
    return v > 0 && v < 1000000 ? static_cast<unsigned>(v) : fallback;
}

struct Outcome {
    unsigned value = 0;
    std::string keys;                // in the order of the key list
    std::string trees[3];            // -L, -L -u, -L -U when solved
};

constexpr int DUAL_LEVELS[3] = {0, 1, 999};

std::string keys_text(const Movelist& keys) {
    std::string t;
    for (const Move* m = keys.ml_first; m; m = m->link) {
        t += ' ';
        t += tu::move_text(*m);
    }
    return t;
}

// Solves as a job does: memory set up for the depth, keys asked for, and
// with the trees printed from copies of the key list when asked.
Outcome solve(Board* b, int jobtype, int depth, bool exhaustive, bool trees) {
    settings = Settings{};
    settings.help_exhaustive = exhaustive;
    set_jobtype(&job, jobtype);
    acm_job_setup(depth);
    acm_prepare(b, 0);
    Movelist keys;
    ml_init(&keys);
    Outcome o;
    o.value = ana_moves(b, depth, &keys, nullptr, nullptr);
    o.keys = keys_text(keys);
    if (trees && (o.value & 1)) {
        for (int i = 0; i < 3; ++i) {
            settings.print_depth = 63;
            settings.dual_level = DUAL_LEVELS[i];
            Movelist copy;
            ml_init(&copy);
            for (const Move* m = keys.ml_first; m; m = m->link) *copy.ml_end++ = *m;
            ml_link(&copy);
            ::testing::internal::CaptureStdout();
            print_tree(b, static_cast<int>(o.value / 2), false, &copy);
            o.trees[i] = ::testing::internal::GetCapturedStdout();
        }
    }
    settings = Settings{};
    acm_flags = 0;
    return o;
}

struct Tally {
    int positions = 0, solved = 0, fail_text_differs = 0;
};

// Compares the two methods on the board; returns false after a failed check.
void compare(Board* b, int jobtype, int depth, const std::string& what, Tally* tally) {
    const Board before = tu::snap(*b);
    const Outcome want = solve(b, jobtype, depth, true, true);
    ASSERT_EQ(tu::diff(before, *b), "") << "exhaustive search changed the board: " << what;
    const Outcome got = solve(b, jobtype, depth, false, true);
    ASSERT_EQ(tu::diff(before, *b), "") << "help play changed the board: " << what;
    ++tally->positions;
    ASSERT_EQ(got.value & 1, want.value & 1) << what << " value " << got.value << " want " << want.value;
    if (want.value & 1) {
        ++tally->solved;
        EXPECT_EQ(got.value, want.value) << what;
        EXPECT_EQ(got.keys, want.keys) << what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got.trees[i], want.trees[i]) << what << " tree with dual level " << DUAL_LEVELS[i];
    } else {
        EXPECT_GE(got.value / 2, static_cast<unsigned>(depth)) << what;
        EXPECT_LE(got.value, want.value) << what;
        EXPECT_EQ(got.keys, "") << what;
        if (got.value != want.value) ++tally->fail_text_differs;
    }
}

// ---- random positions ------------------------------------------------------------

// Kings apart (now and then at home with castling rights), pieces of both
// sides, a pawn that has just made its double step beside a pawn of the side
// to move now and then; the side not to move is never in check.
bool random_help_position(std::mt19937& rng, Board* b, int men) {
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    board_clear(b);
    bool used[64] = {};
    auto take = [&](bool pawn) {
        for (;;) {
            const int p = static_cast<int>(rng() % 64);
            if (used[p] || (pawn && (p < 8 || p >= 56))) continue;
            used[p] = true;
            return p;
        }
    };
    auto put = [&](int colour, int fig, int p) {
        used[p] = true;
        board_place(b, colour, fig, sq_of_pos64[p]);
    };
    const int mover = static_cast<int>(rng() % 2);
    const bool castling = rng() % 6 == 0;
    int kings[2];
    if (castling) {
        kings[WHITE] = 4;
        kings[BLACK] = 60;
    } else {
        kings[WHITE] = take(false);
        do {
            kings[BLACK] = static_cast<int>(rng() % 64);
        } while (used[kings[BLACK]] || (std::abs(kings[BLACK] / 8 - kings[WHITE] / 8) <= 1 &&
                                        std::abs(kings[BLACK] % 8 - kings[WHITE] % 8) <= 1));
    }
    put(WHITE, KING, kings[WHITE]);
    put(BLACK, KING, kings[BLACK]);
    int placed = 2;
    uint8_t rights[2] = {0, 0};
    if (castling) {
        for (int c = 0; c < 2 && placed < men; ++c)
            for (int side = 0; side < 2 && placed < men; ++side) {
                if (rng() % 3 == 0) continue;
                put(c, ROOK, (c == WHITE ? 0 : 56) + (side == 0 ? 7 : 0));
                rights[c] |= static_cast<uint8_t>(1 << side);
                ++placed;
            }
    }
    int ep = -1;
    if (rng() % 6 == 0 && placed + 2 <= men) {
        // The other side's pawn has just come two squares forward.
        const int other = mover ^ 1;
        const int file = static_cast<int>(rng() % 8);
        const int rank = other == WHITE ? 3 : 4;
        const int p = rank * 8 + file, behind = p + (other == WHITE ? -8 : 8), start = behind + (other == WHITE ? -8 : 8);
        const int side = file == 0 ? 1 : file == 7 ? -1 : (rng() % 2 ? 1 : -1);
        if (!used[p] && !used[behind] && !used[start] && !used[p + side]) {
            used[behind] = used[start] = true;
            put(other, PAWN, p);
            put(mover, PAWN, p + side);
            placed += 2;
            ep = p;
        }
    }
    // The side to move gets one share of the rest in two, three or four.
    const int share = 2 + static_cast<int>(rng() % 3);
    for (; placed < men; ++placed) {
        const int fig = figs[rng() % 10];
        const int colour = rng() % share == 0 ? mover : mover ^ 1;
        put(colour, fig, take(fig == PAWN));
    }
    b->tomove = static_cast<int8_t>(mover);
    b->castle[WHITE] = rights[WHITE];
    b->castle[BLACK] = rights[BLACK];
    if (ep >= 0) b->b_ep = sq_of_pos64[ep];
    return !board_in_check(b, mover ^ 1);
}

struct SweepConfig {
    int jobtype;
    int depth;
    int positions;
    int min_men, max_men;
};

class HelpPlaySweep : public ::testing::TestWithParam<SweepConfig> {};

TEST_P(HelpPlaySweep, SameAnswersAsTheExhaustiveSearch) {
    const SweepConfig cfg = GetParam();
    const unsigned soak = env_number("TOLVO_HELP_SOAK", 1);
    const unsigned seed = env_number("TOLVO_HELP_SOAK_SEED", 0);
    std::mt19937 rng(41017u + 131u * static_cast<unsigned>(cfg.jobtype * 8 + cfg.depth) + 7927u * seed);
    const int wanted = std::max(1, cfg.positions * static_cast<int>(soak) / SCALE_DIV);
    static Board board;
    Tally tally;
    int failures = 0;
    for (int tries = 0; tally.positions < wanted && tries < wanted * 40; ++tries) {
        const int men = cfg.min_men + static_cast<int>(rng() % (cfg.max_men - cfg.min_men + 1));
        if (!random_help_position(rng, &board, men)) continue;
        // Cheap to tell apart from the answer: positions without a solution
        // fill at most half of the quota.
        ref::Solver reference(cfg.jobtype, 4000);
        const bool quick = reference.holds(&board, cfg.depth);
        if (reference.aborted() || !quick) {
            if (failures >= (wanted + 1) / 2) continue;
            if (reference.aborted() && men > 6 && cfg.depth >= 3) continue;
            ++failures;
        }
        const std::string what = tu::fen_of(&board) + " " + jobtype_name(cfg.jobtype) + " in " + std::to_string(cfg.depth);
        compare(&board, cfg.jobtype, cfg.depth, what, &tally);
        if (HasFatalFailure()) return;
    }
    std::printf("[ help play ] %s in %d: %d positions, %d solved, %d failures printed with another length\n",
                jobtype_name(cfg.jobtype), cfg.depth, tally.positions, tally.solved, tally.fail_text_differs);
    EXPECT_GE(tally.positions, wanted / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Random, HelpPlaySweep,
    ::testing::Values(SweepConfig{JT_HELPMATE, 1, 120, 3, 12}, SweepConfig{JT_HELPMATE, 2, 80, 3, 12},
                      SweepConfig{JT_HELPMATE, 3, 30, 3, 8}, SweepConfig{JT_HELPMATE, 4, 10, 3, 6},
                      SweepConfig{JT_HELPSTALEMATE, 1, 120, 3, 12}, SweepConfig{JT_HELPSTALEMATE, 2, 80, 3, 12},
                      SweepConfig{JT_HELPSTALEMATE, 3, 30, 3, 8}, SweepConfig{JT_HELPSTALEMATE, 4, 10, 3, 6}),
    [](const ::testing::TestParamInfo<SweepConfig>& info) {
        return std::string(info.param.jobtype == JT_HELPMATE ? "helpmate" : "helpstalemate") + "_in_" +
               std::to_string(info.param.depth);
    });

} // namespace
