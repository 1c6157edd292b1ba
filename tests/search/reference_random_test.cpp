// Cross-check of the analysis against the naive reference solver on seeded
// random positions of every job type.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "formats/notation.h"
#include "moves/board_util.h"
#include "search/reference_engine.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE_DIV = 4;
#else
constexpr int SCALE_DIV = 1;
#endif

struct Config {
    int jobtype;
    int depth;
    int positions;
    int min_pieces, max_pieces;
};

// Random legal position: kings apart, no pawn on the first or last rank,
// the side not to move not in check.
bool random_position(std::mt19937& rng, Board* b, int pieces) {
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    board_clear(b);
    bool used[64] = {};
    auto free_square = [&](bool pawn) {
        for (;;) {
            const int p = static_cast<int>(rng() % 64);
            if (used[p] || (pawn && (p < 8 || p >= 56))) continue;
            used[p] = true;
            return p;
        }
    };
    const int wk = free_square(false);
    int bk;
    do {
        bk = static_cast<int>(rng() % 64);
    } while (bk == wk || (std::abs(bk / 8 - wk / 8) <= 1 && std::abs(bk % 8 - wk % 8) <= 1));
    used[bk] = true;
    board_place(b, WHITE, KING, sq_of_pos64[wk]);
    board_place(b, BLACK, KING, sq_of_pos64[bk]);
    const int mover = static_cast<int>(rng() % 2);
    for (int i = 2; i < pieces; ++i) {
        const int fig = figs[rng() % 10];
        // The side to move gets about two thirds of the material.
        const int colour = (rng() % 3 != 0) ? mover : mover ^ 1;
        board_place(b, colour, fig, sq_of_pos64[free_square(fig == PAWN)]);
    }
    b->tomove = static_cast<int8_t>(mover);
    return !board_in_check(b, mover ^ 1);
}

std::string fen_of(const Board* b) {
    char text[128];
    char* p = fen_board_text(b, text);
    *p++ = ' ';
    p = fen_colour_text(b, p);
    *p++ = ' ';
    p = fen_castle_text(b, p);
    *p++ = ' ';
    fen_ep_text(b, p);
    return text;
}

class ReferenceRandom : public ::testing::TestWithParam<Config> {
protected:
    void SetUp() override { settings = Settings{}; }
};

TEST_P(ReferenceRandom, AgreesOnValueLengthAndKeys) {
    const Config cfg = GetParam();
    std::mt19937 rng(20261222u + 977u * static_cast<unsigned>(cfg.jobtype * 8 + cfg.depth));
    const int wanted = cfg.positions / SCALE_DIV;
    int checked = 0, solved = 0, skipped = 0, bounds = 0;
    static Board board;
    Board* b = &board;
    for (int tries = 0; checked < wanted && tries < wanted * 20; ++tries) {
        const int span = cfg.max_pieces - cfg.min_pieces + 1;
        const int pieces = cfg.min_pieces + static_cast<int>(rng() % span);
        if (!random_position(rng, b, pieces)) continue;
        const std::string fen = fen_of(b);

        ref::Solver reference(cfg.jobtype, 400000);
        const ref::Result want = reference.solve(b, cfg.depth);
        if (want.aborted) {
            ++skipped;
            continue;
        }
        Board before = *b;
        before.dd_top = before.dd_log + (b->dd_top - b->dd_log);
        const ref::EngineResult got = ref::engine_solve(b, cfg.jobtype, cfg.depth);
        ASSERT_EQ(tu::diff(before, *b), "") << "board not restored: " << fen;

        ++checked;
        SCOPED_TRACE(fen + " " + jobtype_name(cfg.jobtype) + " in " + std::to_string(cfg.depth));
        ASSERT_LT(got.value, 128u);
        ASSERT_EQ(got.value & 1, want.solved ? 1u : 0u) << "value " << got.value;
        if (want.solved) {
            ++solved;
            EXPECT_EQ(got.value, 2u * want.moves + 1);
            EXPECT_EQ(got.keys, want.keys) << "keys:" << ref::keys_text(got.keys) << " want"
                                           << ref::keys_text(want.keys);
        } else {
            EXPECT_GE(got.value / 2, static_cast<unsigned>(cfg.depth));
            // A failure may claim more than was asked; check one move more.
            if (got.value / 2 > static_cast<unsigned>(cfg.depth)) {
                ref::Solver deeper(cfg.jobtype, 400000);
                const bool holds = deeper.holds(b, cfg.depth + 1);
                if (!deeper.aborted()) {
                    ++bounds;
                    EXPECT_FALSE(holds) << "value " << got.value << " but solvable in " << cfg.depth + 1;
                }
            }
        }
    }
    std::printf("[ reference ] %s in %d: %d positions, %d solved, %d bounds checked, %d skipped\n",
                jobtype_name(cfg.jobtype), cfg.depth, checked, solved, bounds, skipped);
    EXPECT_GE(checked, wanted * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(
    AllJobTypes, ReferenceRandom,
    ::testing::Values(Config{JT_MATE, 1, 300, 3, 8}, Config{JT_MATE, 2, 200, 3, 8}, Config{JT_MATE, 3, 40, 3, 6},
                      Config{JT_MATE, 4, 12, 3, 4}, Config{JT_STALEMATE, 1, 200, 3, 8},
                      Config{JT_STALEMATE, 2, 120, 3, 7}, Config{JT_STALEMATE, 3, 25, 3, 5},
                      Config{JT_SELFMATE, 1, 200, 3, 8}, Config{JT_SELFMATE, 2, 120, 3, 7},
                      Config{JT_SELFMATE, 3, 25, 3, 5}, Config{JT_SELFSTALEMATE, 1, 200, 3, 8},
                      Config{JT_SELFSTALEMATE, 2, 120, 3, 7}, Config{JT_SELFSTALEMATE, 3, 25, 3, 5},
                      Config{JT_HELPMATE, 1, 200, 3, 8}, Config{JT_HELPMATE, 2, 120, 3, 7},
                      Config{JT_HELPMATE, 3, 30, 3, 5}, Config{JT_HELPSTALEMATE, 1, 200, 3, 8},
                      Config{JT_HELPSTALEMATE, 2, 120, 3, 7}, Config{JT_HELPSTALEMATE, 3, 30, 3, 5}),
    [](const ::testing::TestParamInfo<Config>& info) {
        return std::string(jobtype_name(info.param.jobtype)) + "_in_" + std::to_string(info.param.depth);
    });

} // namespace
