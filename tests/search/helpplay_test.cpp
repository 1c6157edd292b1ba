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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "acm/acm.h"
#include "driver/analyse.h"
#include "base/job.h"
#include "base/settings.h"
#include "driver/job.h"
#include "formats/lex.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/tree.h"
#include "search/dispatch.h"
#include "search/helpbounds.h"
#include "search/helpfreeze.h"
#include "search/helppair.h"
#include "search/helpplay.h"
#include "search/helpserve.h"
#include "search/helpstale.h"
#include "search/worker.h"
#include "search/reference_engine.h"
#include "search/random_positions.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE_DIV = 4;
#else
constexpr int SCALE_DIV = 1;
#endif

namespace {

using rp::env_number;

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
    o.value = ana_moves(main_worker, b, depth, &keys, nullptr, nullptr);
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
    job.acm_flags = 0;
    return o;
}

// Every position on every solution line must pass each quick test and the
// move bound that the search asks there: they may only cut hopeless play.
// The final squares of the target king the bound leaves open, narrowed
// along the line, must hold the square where the line ends.
void expect_lines_pass(Board* b, int target, bool stale, int h, std::string* line, int* checked,
                       uint64_t kings = ~uint64_t{0}) {
    static BoundScratch scratch;
    const bool target_moves = b->tomove == target;
    ++*checked;
    if (!target_moves && h == 1) {
        // Castling is left to the search when the last-move test cuts.
        EXPECT_TRUE((stale ? help_stale1_possible(b, target) : help_mate1_possible(b, target)) ||
                    (stale ? help_stale_castling_possible(b, target) : help_castling_open(b, target ^ 1)))
            << "last-move test cuts" << *line;
    }
    HelpMoveFilter filter;
    Movelist kept;
    ml_init(&kept);
    if (!target_moves && h == 3 && !stale) {
        HelpPairMoves pairs;
        EXPECT_TRUE(help_pair_possible(b, target, &pairs)) << "test of the two last moves cuts" << *line;
        move_gen(b, &kept);
        help_pair_sift(b, pairs, &kept);
        help_mate3_prune(b, target, &kept, nullptr);
    }
    if (target_moves && h == 4 && !stale) {
        int work = 0;
        move_gen(b, &kept);
        help_mate4_prune(b, target, &kept, &work);
    }
    if (target_moves && h == 2 && !stale) {
        EXPECT_TRUE(help_mate2_possible(b, target)) << "two-half-move test cuts" << *line;
        EXPECT_TRUE(help_mate2_moves(b, target, &filter)) << "two-half-move test cuts" << *line;
    }
    if (target_moves && h == 2 && stale) {
        EXPECT_TRUE(help_stale2_possible(b, target)) << "two-half-move test cuts" << *line;
    }
    if (!target_moves && h == 3 && stale) {
        EXPECT_TRUE(help_stale3_possible(b, target)) << "three-half-move test cuts" << *line;
    }
    if (h >= 2) {
        const int w = target_moves ? h / 2 : (h + 1) / 2, t = target_moves ? h / 2 : (h - 1) / 2;
        EXPECT_TRUE(help_bound_ok(b, target, stale, w, t, &scratch)) << "bound cuts" << *line;
        uint64_t open = 0;
        EXPECT_TRUE(help_bound_ok(b, target, stale, w, t, &scratch, kings, &open)) << "bound cuts the king" << *line;
        kings = open;
        if (stale) {
            EXPECT_TRUE(help_stale_count_ok(b, target, w, t)) << "count of immobile men cuts" << *line;
            EXPECT_TRUE(help_stale_steps_ok(b, target, w, t)) << "count of the men's own moves cuts" << *line;
            EXPECT_TRUE(help_stale_last_ok(b, target, w, t)) << "search of the last positions cuts" << *line;
            // The serving bound is asked from three half-moves before the
            // goal on; two before, it cuts some positions that reach it.
            if (h >= 3) {
                EXPECT_TRUE(help_stale_serve_ok(b, target, w, t)) << "count of the landings that serve cuts" << *line;
                EXPECT_TRUE(help_stale_serve_ok(b, target, w, t, kings))
                    << "count of the landings that serve cuts the king" << *line;
            }
        }
    }
    if (h == 0) {
        EXPECT_TRUE(kings >> b->b_f[b->piece[king_idx(target)]].pos64 & 1) << "final king square ruled out" << *line;
    }
    // A tree of many lines is sampled by its first ones.
    if (h == 0 || *checked >= 20000 || ::testing::Test::HasFailure()) return;
    Movelist keys;
    ml_init(&keys);
    const unsigned v = ana_half(main_worker, b, h, &keys, nullptr);
    if (!(v & 1)) return;
    for (const Move* m = keys.ml_first; m; m = m->link) {
        const size_t at = line->size();
        *line += ' ';
        *line += tu::move_text(*m);
        EXPECT_TRUE(filter.allows(b, *m)) << "the quick tests leave out" << *line;
        if (!stale && ((!target_moves && h == 3) || (target_moves && h == 4))) {
            EXPECT_TRUE(std::any_of(kept.ml_moves, kept.ml_end, [&](const Move& k) {
                return k.m_from == m->m_from && k.m_to == m->m_to && k.m_fig == m->m_fig;
            })) << "the " << (h == 3 ? "three" : "four") << "-half-move test leaves out" << *line;
        }
        move_exec(b, m);
        expect_lines_pass(b, target, stale, static_cast<int>(v / 2) - 1, line, checked, kings);
        move_undo(b);
        line->resize(at);
    }
}

struct Tally {
    int positions = 0, solved = 0, fail_text_differs = 0, line_positions = 0;
};

// Compares the two methods on the board.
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
        settings = Settings{};
        settings.help_exhaustive = true;
        set_jobtype(&job, jobtype);
        acm_job_setup(depth);
        acm_prepare(b, 0);
        std::string line = " in " + what + " after";
        int checked = 0;
        expect_lines_pass(b, b->tomove, jobtype == JT_HELPSTALEMATE, static_cast<int>(2 * depth), &line, &checked);
        tally->line_positions += checked;
        settings = Settings{};
        job.acm_flags = 0;
    } else {
        EXPECT_GE(got.value / 2, static_cast<unsigned>(depth)) << what;
        EXPECT_LE(got.value, want.value) << what;
        EXPECT_EQ(got.keys, "") << what;
        if (got.value != want.value) ++tally->fail_text_differs;
    }
}

// ---- random positions ------------------------------------------------------------

// What the random positions are made of: the mix below, kings always at
// home with castling rights, pawns (now and then a queen) beside the kings,
// the mix with one or two men beside the king of the side not to move
// (a lone mating piece against many blockers), or the mix below (castling
// now and then) on fuller boards, where the last moves of a helpmate are
// sifted by their flights.
enum Mix { MIX_ANY, MIX_CASTLING, MIX_PAWNS, MIX_LONE, MIX_FULL };

// Kings apart (now and then at home with castling rights), pieces of both
// sides, a pawn that has just made its double step beside a pawn of the side
// to move now and then; the side not to move is never in check.
bool random_help_position(std::mt19937& rng, Board* b, int men, Mix mix = MIX_ANY) {
    static const int any_figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    static const int pawn_figs[] = {PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, PAWN, QUEEN};
    const int* figs = mix == MIX_PAWNS ? pawn_figs : any_figs;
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
    struct Placed {
        int colour, fig, p;
    };
    Placed placed_list[32];
    int nplaced = 0;
    auto put = [&](int colour, int fig, int p) {
        used[p] = true;
        board_place(b, colour, fig, sq_of_pos64[p]);
        placed_list[nplaced++] = {colour, fig, p};
    };
    const int mover = static_cast<int>(rng() % 2);
    const bool castling = mix == MIX_CASTLING || ((mix == MIX_ANY || mix == MIX_FULL) && rng() % 6 == 0);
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
    const int lone = mix == MIX_LONE ? placed + 1 + static_cast<int>(rng() % 2) : 0;
    for (; placed < men; ++placed) {
        const int fig = figs[rng() % 10];
        const int colour = mix == MIX_LONE ? (placed < lone ? mover ^ 1 : mover)
                                           : rng() % share == 0 ? mover : mover ^ 1;
        put(colour, fig, take(fig == PAWN));
    }
    b->tomove = static_cast<int8_t>(mover);
    b->castle[WHITE] = rights[WHITE];
    b->castle[BLACK] = rights[BLACK];
    if (board_in_check(b, mover ^ 1)) return false;
    if (ep < 0) return true;
    // The double step must have been legal: before it, with the pawn at
    // home, the side now to move was not in check.
    static Board before;
    board_clear(&before);
    const int home = ep + (mover == WHITE ? 16 : -16);
    for (int i = 0; i < nplaced; ++i)
        board_place(&before, placed_list[i].colour, placed_list[i].fig, sq_of_pos64[placed_list[i].p == ep ? home : placed_list[i].p]);
    if (board_in_check(&before, mover)) return false;
    b->b_ep = sq_of_pos64[ep];
    return true;
}

struct SweepConfig {
    int jobtype;
    int depth;
    int positions;
    int min_men, max_men;
    Mix mix = MIX_ANY;
};

const char* mix_suffix(Mix mix) {
    return mix == MIX_CASTLING ? "_castling"
           : mix == MIX_PAWNS  ? "_pawns"
           : mix == MIX_LONE   ? "_lone_piece"
           : mix == MIX_FULL   ? "_full"
                               : "";
}

class HelpPlaySweep : public ::testing::TestWithParam<SweepConfig> {};

TEST_P(HelpPlaySweep, SameAnswersAsTheExhaustiveSearch) {
    const SweepConfig cfg = GetParam();
    const unsigned soak = env_number("TOLVO_HELP_SOAK", 1);
    const unsigned seed = env_number("TOLVO_HELP_SOAK_SEED", 0);
    std::mt19937 rng(41017u + 131u * static_cast<unsigned>(cfg.jobtype * 8 + cfg.depth) + 7927u * seed +
                     100003u * static_cast<unsigned>(cfg.mix));
    const int wanted = std::max(1, cfg.positions * static_cast<int>(soak) / SCALE_DIV);
    static Board board;
    Tally tally;
    int failures = 0;
    for (int tries = 0; tally.positions < wanted && tries < wanted * 40; ++tries) {
        const int men = cfg.min_men + static_cast<int>(rng() % (cfg.max_men - cfg.min_men + 1));
        if (!random_help_position(rng, &board, men, cfg.mix)) continue;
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
    std::printf("[ help play ] %s in %d: %d positions, %d solved, %d failures printed with another length, "
                "%d positions on solution lines\n",
                jobtype_name(cfg.jobtype), cfg.depth, tally.positions, tally.solved, tally.fail_text_differs,
                tally.line_positions);
    EXPECT_GE(tally.positions, wanted / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Random, HelpPlaySweep,
    ::testing::Values(SweepConfig{JT_HELPMATE, 1, 120, 3, 12}, SweepConfig{JT_HELPMATE, 2, 80, 3, 12},
                      SweepConfig{JT_HELPMATE, 3, 30, 3, 8}, SweepConfig{JT_HELPMATE, 4, 10, 3, 6},
                      SweepConfig{JT_HELPMATE, 3, 20, 5, 10, MIX_LONE}, SweepConfig{JT_HELPMATE, 4, 4, 4, 6, MIX_LONE},
                      SweepConfig{JT_HELPMATE, 2, 30, 10, 16, MIX_FULL}, SweepConfig{JT_HELPMATE, 3, 8, 9, 13, MIX_FULL},
                      SweepConfig{JT_HELPSTALEMATE, 1, 120, 3, 12}, SweepConfig{JT_HELPSTALEMATE, 2, 80, 3, 12},
                      SweepConfig{JT_HELPSTALEMATE, 3, 30, 3, 8}, SweepConfig{JT_HELPSTALEMATE, 4, 10, 3, 6},
                      SweepConfig{JT_HELPSTALEMATE, 2, 40, 4, 10, MIX_CASTLING},
                      SweepConfig{JT_HELPSTALEMATE, 3, 8, 4, 6, MIX_CASTLING},
                      SweepConfig{JT_HELPSTALEMATE, 2, 60, 4, 10, MIX_PAWNS},
                      SweepConfig{JT_HELPSTALEMATE, 3, 30, 4, 9, MIX_PAWNS}),
    [](const ::testing::TestParamInfo<SweepConfig>& info) {
        return std::string(info.param.jobtype == JT_HELPMATE ? "helpmate" : "helpstalemate") + "_in_" +
               std::to_string(info.param.depth) + mix_suffix(info.param.mix);
    });

// ---- pawn endings -----------------------------------------------------------------

// Kings and pawns, now and then a knight, bishop or rook of either side: the
// stalemates of pawn races, where pawns promote, block each other and the
// promoted men stand walled in by their own or are taken. Pawns of the side
// to move (which is stalemated) stand mostly near their promotion.
bool random_pawn_ending(std::mt19937& rng, Board* b, int men) {
    board_clear(b);
    bool used[64] = {};
    const int mover = static_cast<int>(rng() % 2);
    int kings[2];
    kings[WHITE] = static_cast<int>(rng() % 64);
    do {
        kings[BLACK] = static_cast<int>(rng() % 64);
    } while (std::abs(kings[BLACK] / 8 - kings[WHITE] / 8) <= 1 && std::abs(kings[BLACK] % 8 - kings[WHITE] % 8) <= 1);
    for (int c = 0; c < 2; ++c) {
        used[kings[c]] = true;
        board_place(b, c, KING, sq_of_pos64[kings[c]]);
    }
    for (int placed = 2; placed < men; ++placed) {
        const int colour = rng() % 3 == 0 ? mover ^ 1 : mover;
        const int fig = rng() % 6 == 0 ? KNIGHT + static_cast<int>(rng() % 3) : PAWN;
        int p;
        do {
            if (fig != PAWN) {
                p = static_cast<int>(rng() % 64);
            } else {
                // Ranks 2 to 7 from the pawn's side; the mover's pawns far up.
                int rank = 1 + static_cast<int>(rng() % 6);
                if (colour == mover && rng() % 2) rank = 4 + static_cast<int>(rng() % 3);
                p = (colour == WHITE ? rank : 7 - rank) * 8 + static_cast<int>(rng() % 8);
            }
        } while (used[p]);
        used[p] = true;
        board_place(b, colour, fig, sq_of_pos64[p]);
    }
    b->tomove = static_cast<int8_t>(mover);
    b->castle[WHITE] = b->castle[BLACK] = 0;
    return !board_in_check(b, mover ^ 1);
}

// Every pawn of the other side has up to 33 units (as a pawn, and
// promoted on each file to each figure): with several pawns and many men to
// take, the bound must keep them all. These positions have a stalemate in
// five (1.d6 axb7 2.Kb6 bxc8=Q 3.Bg1 Qxg4 4.Kb7 Qxg1 5.Ka8 Qb6 in the
// first), so the bound must let them pass.
TEST(HelpPlayBound, KeepsEveryUnitOfManyPawns) {
    static Board b;
    static BoundScratch scratch;
    for (const char* fen : {"2q5/1pkp4/P7/3P4/6p1/3P4/2KP3b/8 b - -", "8/1pkp4/P7/3P4/6p1/3P4/2KP3b/8 b - -"}) {
        ASSERT_TRUE(tu::load(&b, fen));
        EXPECT_TRUE(help_bound_ok(&b, BLACK, true, 5, 5, &scratch)) << fen;
    }
}

TEST(HelpPlayPawnEndings, StalematesAsTheExhaustiveSearch) {
    const unsigned soak = env_number("TOLVO_HELP_SOAK", 1);
    const unsigned seed = env_number("TOLVO_HELP_SOAK_SEED", 0);
    static Board board;
    for (const auto& [depth, quota, most] : {std::tuple{2, 40, 9}, std::tuple{3, 24, 8}, std::tuple{4, 8, 7}}) {
        std::mt19937 rng(90001u + 17u * static_cast<unsigned>(depth) + 7927u * seed);
        const int wanted = std::max(1, quota * static_cast<int>(soak) / SCALE_DIV);
        Tally tally;
        int failures = 0;
        for (int tries = 0; tally.positions < wanted && tries < wanted * 200; ++tries) {
            const int men = 4 + static_cast<int>(rng() % (most - 3));
            if (!random_pawn_ending(rng, &board, men)) continue;
            ref::Solver reference(JT_HELPSTALEMATE, 4000);
            const bool quick = reference.holds(&board, depth);
            if (reference.aborted() || !quick) {
                if (failures >= (wanted + 1) / 2 || reference.aborted()) continue;
                ++failures;
            }
            const std::string what = tu::fen_of(&board) + " helpstalemate in " + std::to_string(depth);
            compare(&board, JT_HELPSTALEMATE, depth, what, &tally);
            if (HasFatalFailure()) return;
        }
        std::printf("[ help play ] pawn endings, helpstalemate in %d: %d positions, %d solved, %d positions on "
                    "solution lines\n",
                    depth, tally.positions, tally.solved, tally.line_positions);
        EXPECT_GE(tally.positions, wanted / 4);
    }
}

// ---- positions made for the rules --------------------------------------------------

struct Made {
    const char* name;
    int jobtype;
    int depth;
    const char* fen;
    int moves;         // solution length, -1 for none within the depth
    const char* keys;  // alphabetical, "=X" after a promotion
};

// Each position turns on one rule of the mate or stalemate it asks for; the
// answers are checked against the reference solver as well.
const Made made[] = {
    {"mate_by_promotion_to_queen_only", JT_HELPMATE, 1, "k7/2P5/4K3/2B4R/8/8/8/q7 b - -", 1,
     "a1a3 a1a4 a1a5 a1c1 a1c3 a1d1 a1d4 a1f1 a1g1 a1g7 a1h1"},
    {"mate_by_promotion_to_queen_or_rook", JT_HELPMATE, 1, "8/P7/8/3K1P2/4p3/1k6/1R4n1/8 b - -", 1, "b3a4"},
    {"mate_by_promotion_to_queen_or_bishop", JT_HELPMATE, 1, "8/P7/8/2B5/5K2/8/4Q2k/4r3 b - -", 1, "h2h1"},
    {"mate_by_promotion_to_knight_only", JT_HELPMATE, 1, "2k5/K2PQ3/8/2p3p1/8/5q1Q/8/8 b - -", 1, "c8c7"},
    {"mate_by_short_castling", JT_HELPMATE, 1, "8/8/8/8/3n4/8/1k5Q/R3K2R b KQ -", 1, "b2a1"},
    {"mate_by_long_castling", JT_HELPMATE, 1, "8/8/8/8/8/8/R6k/R3K2R b KQ -", 1, "h2h1"},
    {"mate_by_en_passant", JT_HELPMATE, 1, "1k2K3/4p3/Q7/5P2/7n/6Q1/8/8 b - -", 1, "e7e5"},
    {"mate_by_discovered_check_only", JT_HELPMATE, 1, "8/1n6/8/1K6/3k2rn/7r/8/8 w - -", 1, "b5a4"},
    {"mate_by_double_check_only", JT_HELPMATE, 1, "8/1n6/8/8/1K4br/6B1/k5B1/4R3 w - -", 1, "b4a4"},
    {"target_castles_before_the_mate", JT_HELPMATE, 2, "4k2r/5p2/7P/8/8/8/8/1Q4K1 b k -", 2,
     "e8e7 e8f8 e8g8 f7f5 f7f6 h8h7"},
    {"mating_piece_takes_on_its_way", JT_HELPMATE, 2, "8/4K3/k5rR/PR6/8/8/8/8 b - -", 2, "a6a7"},
    // The check of a promoted pawn that the target's men could parry, with
    // no target move to spare for the men it takes on its way (none here).
    {"promoted_check_none_to_spare_rook_blocks", JT_HELPMATE, 3, "8/k7/8/2P5/8/2p4K/p7/8 b - -", 3, "a2a1=R a7a8"},
    {"promoted_check_none_to_spare_bishop_leaves", JT_HELPMATE, 3, "3k4/5K2/3P4/1p6/8/8/3b4/8 b - -", 3,
     "b5b4 d2a5 d2b4 d2c1 d2c3 d2e1 d2e3 d2f4 d2h6 d8d7"},
    // Its pawn takes twice on its way, men that come to it (1.Rd6 exd6
    // 2.Nc7 dxc7+ 3.Ka8 c8=Q#), or once on the promotion square.
    {"promoted_check_pawn_takes_the_men_that_come", JT_HELPMATE, 3, "1k6/p7/4n3/4P3/4K3/8/8/3r4 b - -", 3,
     "d1d6 e6d8"},
    // It takes a rook that stands in its way and blocks nothing at the mate
    // (1.Kf7 h6 2.Re7 hxg7 3.Ke8 g8=Q#): no man has to come for it.
    {"promoted_check_pawn_takes_a_man_that_blocks_nothing", JT_HELPMATE, 3, "2K5/3r2r1/6k1/p6P/8/8/3pp3/8 b - -", 3,
     "g6f7"},
    {"king_walks_into_the_corner", JT_HELPMATE, 2, "7K/8/8/7b/2B1nb2/8/1k6/8 w - -", 2,
     "c4a2 c4b3 c4d5 c4e6 c4f7 c4g8"},
    {"mate_after_the_target_castles_its_parrying_rook_away", JT_HELPMATE, 1, "1r2k3/8/8/8/8/n7/3R4/R3K3 w Q -", 1,
     "e1c1"},
    // A man beside the king fills a flight and leaves its own square open,
    // which the other mover covers (1.g5 Rh7 2.Bb8 Nb6).
    {"blocker_beside_the_king_leaves_a_flight_covered", JT_HELPMATE, 2, "k7/b7/6p1/3N4/8/8/8/5K1R b - -", 2,
     "a7b8 g6g5"},
    {"mate_with_a_pinned_blocker", JT_HELPMATE, 2, "8/6K1/8/7k/4r3/5B1r/8/1R6 b - -", 2, "e4g4"},
    {"mated_side_in_check_at_the_start", JT_HELPMATE, 2, "8/1Q4R1/1Pk5/8/5K2/8/1b6/8 b - -", 2, "c6b5 c6c5 c6d6"},
    {"contact_mate_guarded_by_the_king", JT_HELPMATE, 2, "7k/8/5K2/8/8/8/8/Q7 b - -", 2, "h8g8 h8h7"},
    {"contact_check_without_a_guard", JT_HELPMATE, 2, "4k3/8/8/8/8/4rQ2/8/1K6 b - -", -1, ""},
    {"standing_knight_gives_no_new_check", JT_HELPMATE, 1, "6n1/3P4/4k1K1/5N2/8/8/8/8 b - -", -1, ""},
    {"pawns_without_men_to_take_keep_their_files", JT_HELPMATE, 3, "8/8/1P2kP2/8/1K6/8/8/8 b - -", -1, ""},
    {"blocking_pawn_may_not_take_the_one_mating_man", JT_HELPMATE, 2, "3K4/1b6/5R2/8/8/6p1/8/7k b - -", -1, ""},
    {"pawn_taking_on_its_way_needs_men_there", JT_HELPMATE, 3, "8/8/3k4/8/1Bp5/8/1KP5/8 b - -", -1, ""},
    // The pawn mates from c4 after taking on d3 and c4, men there now (the
    // bishop leaves and comes back: 1...Bb3 2.exd3 Bc4 3.dxc4). In the
    // second the pawn on e4 stands on the white pawn's own file, none it
    // takes on a way to c4: both men it takes have to come.
    {"pawn_takes_the_men_on_its_way_there_now", JT_HELPMATE, 2, "8/8/2ppp3/2pkp3/2b1p3/2Kn4/4P3/8 b - -", 2,
     "c4a2 c4a6 c4b3 c4b5"},
    {"pawn_takes_none_on_its_own_file", JT_HELPMATE, 3, "4n3/8/2pb1p2/2pkr3/4p3/4K3/4P3/8 b - -", -1, ""},
    // The knight stands on e1, where the king is to be mated: it leaves
    // before the king comes and gives the check with the last move, three
    // moves of its own.
    {"knight_on_the_last_square_needs_three_moves", JT_HELPMATE, 3, "8/8/8/8/4K3/8/6k1/3rNr2 b - -", -1, ""},
    // A rook on a last square of the king checks it from where it went by
    // a discovery or when it comes back: mates on e1 take it two moves.
    {"rook_on_the_last_square_checks_again_later", JT_HELPMATE, 3, "8/8/8/8/4K3/8/6k1/3rRr2 b - -", 3,
     "d1a1 d1b1 d1c1 d1d2 d1d5 d1d6 d1d7 d1d8 f1f3 f1f4 f1g1 f1h1 g2g3 g2h2 g2h3"},
    {"mate_none_with_rook_in_two", JT_HELPMATE, 2, "8/8/8/3k4/8/8/8/R3K3 b - -", -1, ""},
    {"mate_none_with_rook_in_three", JT_HELPMATE, 3, "8/8/8/3k4/8/8/8/R3K3 b - -", -1, ""},
    // Men far from the target king, whose moves the last-move tests decide
    // together: the target's man that opens the mating line by going, the
    // one the mating rook takes where it went, the rook that comes round by
    // a square from which it attacks nothing near the king.
    {"far_man_of_the_target_opens_the_mating_line", JT_HELPMATE, 2, "7k/7p/8/5K2/1b6/8/8/1R6 b - -", 2,
     "b4a3 b4a5 b4c5 b4d2 b4d6 b4e1 h7h5 h7h6 h8g8"},
    {"mating_rook_takes_the_far_man_where_it_went", JT_HELPMATE, 2, "7k/7p/2n5/5K2/8/8/8/1R6 b - -", 2,
     "c6a5 c6b4 c6b8 c6d4 c6e5 c6e7 h7h5 h7h6 h8g8"},
    {"mating_rook_comes_round_by_a_far_square", JT_HELPMATE, 2, "7k/6pp/8/3p4/3P4/8/3R4/n3K3 b - -", 2, "a1b3 h8g8"},
    // A rook or bishop that stays checks by discovery only: with a man of
    // its side in between (kept), or none that can come there (cut).
    {"standing_rook_mates_by_discovery", JT_HELPMATE, 2, "8/8/8/8/8/5K1p/7k/R2N4 b - -", 2, "h2g1 h2h1"},
    {"standing_bishop_without_a_discoverer", JT_HELPMATE, 2, "8/8/2B5/8/8/8/3K1k1n/8 b - -", -1, ""},
    // Pawns head to head: the mating pawn steps forward only after its
    // side has moved to clear the way.
    {"pawn_behind_a_pawn_waits", JT_HELPMATE, 3, "8/8/2pbkp2/2pnr3/8/4pK2/4P3/8 b - -", -1, ""},
    {"mate_none_in_a_crowd", JT_HELPMATE, 3, "2qk4/n5p1/8/K7/pp6/6p1/3P1P2/8 b - -", -1, ""},
    // A pawn of the target that would take the mating knight where it
    // checks: the white king could take the pawn first, but then it comes
    // too late for its own part in the mate.
    {"mate_none_parrying_pawn_not_taken_in_time", JT_HELPMATE, 3, "8/3pk3/2r2pK1/3N4/3n4/8/8/8 b - -", -1, ""},
    // A king in the open three half-moves before the mate, where the move
    // bound is asked before the mating side's moves are sifted.
    {"king_in_the_open_mated", JT_HELPMATE, 2, "8/8/8/4k3/8/8/8/R3K2Q b - -", 2, "e5d4 e5f4"},
    {"king_in_the_open_not_mated", JT_HELPMATE, 2, "8/8/3k4/8/8/2N5/1B6/K6R b - -", -1, ""},
    // The two last moves of the mating side: the king takes on the square
    // of its own man that the first move took; the first move promotes.
    {"king_takes_where_its_own_man_was_taken", JT_HELPMATE, 2, "5bk1/p3Bp2/5K2/7R/8/8/8/8 b - -", 2, "a7a5 a7a6"},
    {"first_of_the_two_last_moves_promotes", JT_HELPMATE, 2, "8/p3K2P/8/8/8/8/1r6/k2N4 b - -", 2,
     "a1a2 a1b1 a7a5 a7a6 b2a2 b2b1 b2b3 b2b4 b2b5 b2b6 b2b8 b2c2 b2d2 b2f2 b2g2 b2h2"},
    {"stalemate_by_promotion_to_bishop_only", JT_HELPSTALEMATE, 1, "8/8/8/2p5/k2qK3/8/5p2/4b3 w - -", 1, "e4f3"},
    {"stalemate_by_promotion_to_rook_only", JT_HELPSTALEMATE, 1, "k1R5/P7/8/4B3/8/8/2P5/2K3B1 b - -", 1, "a8b7"},
    {"stalemate_by_promotion_to_knight_only", JT_HELPSTALEMATE, 1, "8/8/1r6/8/8/8/p1K1k3/8 w - -", 1, "c2c1"},
    {"stalemate_by_minor_promotions", JT_HELPSTALEMATE, 1, "8/8/5k2/5r2/2K5/4q3/2n3p1/5R2 w - -", 1, "f1f3 f1h1"},
    {"stalemate_by_en_passant", JT_HELPSTALEMATE, 1, "k7/1pK5/8/2P5/8/8/8/8 b - -", 1, "b7b5 b7b6"},
    {"stalemate_with_a_pinned_knight", JT_HELPSTALEMATE, 1, "6nk/8/8/3Q4/7R/8/8/1K6 b - -", 1, "g8h6"},
    {"stalemated_side_in_check_at_the_start", JT_HELPSTALEMATE, 1, "8/8/8/8/k7/8/1K3q2/8 w - -", 1, "b2a1"},
    {"stalemate_none_with_rook", JT_HELPSTALEMATE, 2, "8/8/8/3k4/8/8/8/R3K3 b - -", -1, ""},
    // The other men of the stalemated side: castling as the last move, a
    // piece with two squares free that moves and is taken, one that is
    // taken where it stands, a piece that walks into a cage.
    {"stalemate_by_long_castling", JT_HELPSTALEMATE, 1, "8/1R6/8/8/2p5/1k6/P7/R3K2R b KQ -", 1, "b3c3"},
    {"stalemate_free_knight_moves_and_is_taken", JT_HELPSTALEMATE, 1, "5n1k/8/4B3/1Q6/8/8/4K3/8 b - -", 1, "f8d7"},
    {"stalemate_free_knight_taken_where_it_stands", JT_HELPSTALEMATE, 1, "8/6k1/5R1Q/8/8/8/8/Rn2K2R b KQ -", 1, "g7g8"},
    {"stalemate_free_knight_walks_into_a_cage", JT_HELPSTALEMATE, 1, "1K6/8/B7/2P2Q2/8/8/3B1k2/4n1R1 b - -", 1, "e1f3"},
    // Castling and en passant two and three half-moves before: the other
    // side castles on the way (with the target's own right kept, or black's
    // and white's), a capture en passant stalemates.
    {"stalemate_after_castling_of_the_other_side", JT_HELPSTALEMATE, 2, "4k3/4n3/6P1/8/8/3R4/8/R3K2R b KQ -", 2,
     "e7c6 e7c8 e7d5 e7f5 e7g6 e7g8 e8f8"},
    {"stalemate_after_castling_both_sides_may", JT_HELPSTALEMATE, 2, "4kB1r/8/8/8/3R4/8/8/4K2R b Kk -", 2,
     "h8h2 h8h3 h8h4 h8h5 h8h6 h8h7"},
    {"stalemate_after_black_castles", JT_HELPSTALEMATE, 2, "r3k2r/n7/8/1p1b4/8/1PB5/2q5/4K3 w kq -", 2,
     "b3b4 c3b4 c3e5 c3f6 c3g7 e1f1"},
    {"stalemate_by_en_passant_in_two", JT_HELPSTALEMATE, 2, "8/kp6/3K4/2P5/8/8/8/8 b - -", 2, "a7a8 b7b5 b7b6"},
    // A pawn blocks a check and stays pinned where it went (1.c4 Qh2+ 2.e5).
    {"stalemate_with_a_pawn_pinned_where_it_went", JT_HELPSTALEMATE, 2, "1K1k4/1b6/b7/8/1b2P3/1nP1p3/q7/8 w - -", 2,
     "c3b4 c3c4 e4e5"},
    // Two free queens taken by one pawn: promoting on the first it comes
    // near the second.
    {"stalemate_two_queens_taken_by_one_pawn", JT_HELPSTALEMATE, 2, "4K3/6qP/8/3q4/8/8/6kp/8 b - -", 2, "d5g8"},
    // The rook steps onto the square where the pawn takes it as it promotes
    // (the taking promotion two moves away).
    {"stalemate_rook_taken_by_a_promoting_pawn", JT_HELPSTALEMATE, 2, "K7/8/k7/P7/8/p7/8/2R5 w - -", 2,
     "c1a1 c1d1 c1e1 c1f1 c1g1 c1h1"},
    // A pin made by a move of its own while the other move takes the man that
    // moved: 1.Ka8 Nb8 2.g1=B Ra2 (the pin of Ba7) 3.Bgb6 Rxb6.
    {"stalemate_pin_by_a_move_and_a_take", JT_HELPSTALEMATE, 3, "1k6/b7/N7/6K1/8/1R6/2R3p1/8 b - -", 3, "b8a8"},
    // Pawn races against a lone king: a piece too far from the one man that
    // can take it and without own men to wall it in, pawns that need that
    // man in front of them as well.
    {"stalemate_none_queen_far_from_the_only_taker", JT_HELPSTALEMATE, 3, "8/8/3p4/8/8/P5qp/4p3/k1K5 b - -", -1, ""},
    {"stalemate_none_bishop_and_pawns_against_a_king", JT_HELPSTALEMATE, 3, "8/8/3p4/8/7b/P6p/3K2p1/k7 b - -", -1, ""},
    // A pawn under its own queen is free once the queen goes; two queens
    // taken by the lone king leave the flights of the stalemated king open.
    {"stalemate_none_pawn_freed_when_its_queen_goes", JT_HELPSTALEMATE, 2, "8/8/8/8/3K4/p7/P4p2/3n1q1k b - -", -1, ""},
    {"stalemate_none_flights_open_after_the_takings", JT_HELPSTALEMATE, 2, "8/8/5q2/8/8/p7/P2K4/6qk b - -", -1, ""},
    // The king walks to the square in front of its own pawn and blocks it
    // there, the other king guards its flights (1.Kb2 Kd1 2.Ka1 Kc2).
    {"stalemate_king_blocks_its_own_pawn", JT_HELPSTALEMATE, 2, "8/8/8/8/8/k1p5/p3K3/8 b - -", 2, "a3b2"},
    {"stalemate_king_blocks_the_pawn_freed_by_its_knight", JT_HELPSTALEMATE, 3, "8/8/8/8/8/p7/5K2/nk6 b - -", 3,
     "a1c2 a3a2"},
    // The men a rook serves on its walk: one a move once it stands on their
    // lines, taking, filling a square and pinning (a knight against its
    // king) where it ends; a move farther off it comes too late.
    {"stalemate_none_rook_a_move_too_far", JT_HELPSTALEMATE, 2, "8/8/8/8/4R3/8/p1K4p/k5n1 b - -", -1, ""},
    {"stalemate_rook_walks_in_time", JT_HELPSTALEMATE, 3, "8/8/8/8/4R3/8/p1K4p/k5n1 b - -", 3,
     "g1e2 g1f3 g1h3 h2h1=B h2h1=N h2h1=Q h2h1=R"},
    {"stalemate_rook_serves_along_its_rank", JT_HELPSTALEMATE, 2, "8/8/8/8/8/8/p1K1R2p/k5n1 b - -", 2, "g1f3 g1h3"},
    {"stalemate_rook_pins_the_knight_it_walls_in", JT_HELPSTALEMATE, 2, "8/8/8/8/8/8/p1KR3p/k4n2 b - -", 2,
     "f1g3 h2h1=Q h2h1=R"},
    // Pawn races where the lone king takes: it must end next to the
    // stalemated king's flights, so the men it takes come to its way there
    // in time (the queen cannot), and a man that fills a flight must stand
    // without a move (no cage for a piece on g1 or h2 in time).
    {"stalemate_none_queen_off_the_kings_way", JT_HELPSTALEMATE, 3, "8/8/8/5q2/8/p7/P4p2/2K4k b - -", -1, ""},
    {"stalemate_none_corner_pieces_not_walled_in", JT_HELPSTALEMATE, 3, "8/8/8/8/1K6/p7/P7/3r1nqk b - -", -1, ""},
    {"stalemate_none_king_takes_two_and_guards_late", JT_HELPSTALEMATE, 3, "8/8/8/8/8/p7/P1Kpb3/6qk b - -", -1, ""},
    // A wall that leaves does not wall in: the rook on g1 would need the
    // pawn on g2, which must promote (or be blocked by the rook itself).
    {"stalemate_none_rook_walled_by_a_pawn_that_leaves", JT_HELPSTALEMATE, 3, "6r1/8/8/8/8/p3K3/P5p1/7k b - -", -1, ""},
    // The pawn on a3, rammed by the one on a2, stays there once no man of
    // black can take on a2 and go on, or come to b3 to be taken there, in time.
    {"stalemate_none_rammed_pawn_stays", JT_HELPSTALEMATE, 3, "8/8/8/8/3K4/p7/P2p2r1/5r1k b - -", -1, ""},
    // The last position itself: the other king ends in front of a pawn of
    // the target and blocks it there (1.g1=B Ke2 2.f3+ Ke1 3.f2+ Kf1), or
    // takes on its way to where it guards the flights (1.g1=N Kd3 2.Ne2
    // Kxe2 3.f3+ Kf2); a queen with neither men of its own to wall it in
    // nor a way to the one man that can take it where that man ends next
    // to the flights it must guard.
    {"stalemate_other_king_blocks_the_last_pawn", JT_HELPSTALEMATE, 3, "8/8/8/8/5p2/8/3K2pp/7k b - -", 3,
     "f4f3 g2g1=B g2g1=N g2g1=Q g2g1=R"},
    {"stalemate_none_queen_neither_walled_nor_taken_in_time", JT_HELPSTALEMATE, 3, "8/8/8/8/8/p7/P2K1pk1/6q1 b - -",
     -1, ""},
    // Promoted bishops that walk to the squares where a marching pawn takes
    // them (1.a1=B gxh6 2.Bg7 hxg7 3.f1=B g8=R 4.Bg2+ Rxg2).
    {"stalemate_bishops_taken_on_the_pawns_way", JT_HELPSTALEMATE, 4, "8/8/7b/6P1/7p/7k/p4p2/7K b - -", 4, "a2a1=B"},
    // The walls of the men: a man taken where it went blocks its own pawn
    // with the same landing (1...Rh3 2.Kxh3, 1...Qg6 2.hxg6); a knight that
    // takes in one move of the two it has (1...Be6 2.g8=N Kd7 3.Nxe6); a
    // queen that no own men can wall in and that is taken too late, a bishop
    // and a pawn that one bishop cannot both serve.
    {"stalemate_man_taken_where_it_went_blocks_a_pawn", JT_HELPSTALEMATE, 1, "6R1/8/8/8/1P4Kp/3r4/7P/7k b - -", 1,
     "d3h3"},
    {"stalemate_queen_taken_where_it_blocks_a_pawn", JT_HELPSTALEMATE, 1, "1Q6/6p1/k1N5/P6P/8/8/4K3/6q1 b - -", 1,
     "g1g6"},
    {"stalemate_knight_takes_in_fewer_moves", JT_HELPSTALEMATE, 3, "3k4/K1N3P1/P5P1/8/2b5/8/N7/8 b - -", 3,
     "c4a2 c4a6 c4b3 c4b5 c4d3 c4d5 c4e2 c4e6 c4f1 c4f7 c4g8 d8c7 d8c8 d8d7 d8e7"},
    {"stalemate_none_queen_neither_walled_nor_taken", JT_HELPSTALEMATE, 2, "8/4R3/5K1P/8/8/8/1pp2p1p/k1q5 b - -", -1, ""},
    {"stalemate_none_queen_and_bishop_against_a_bishop", JT_HELPSTALEMATE, 2, "6bk/p7/6B1/8/8/5P2/7K/1q6 b - -", -1,
     ""},
    {"stalemate_none_pawn_unblocked", JT_HELPSTALEMATE, 2, "B5bk/8/8/p7/8/8/1p3P2/7K b - -", -1, ""},
    // The pawn goes to where the knight in front of it blocks it (1...e4 2.Kxc2).
    {"stalemate_pawn_blocked_by_a_man_there_now", JT_HELPSTALEMATE, 1, "8/8/8/4p3/8/1K2N3/p1r5/k7 b - -", 1, "e5e4"},
    // The other side's men guard the king's flights from where they end and
    // serve men on the way: the pawn promotes where it pins the bishop and
    // guards g7 while the bishop guards h7 and blocks the pawn on b2 (1.a2 f7
    // 2.a1=B f8=Q); a step slower, or a bishop of the other colour, and
    // nothing stalemates. The queen ends on the one square where it blocks a
    // pawn and pins the knight that fills a flight, while the rook guards
    // the other flights from where it stands (1.g1=B Qh3 2.b1=N Qf1).
    {"stalemate_promoted_queen_pins_and_guards", JT_HELPSTALEMATE, 2, "6bk/8/5P2/8/8/p7/1p6/1B5K b - -", 2, "a3a2"},
    {"stalemate_promoted_queen_pins_and_guards_in_three", JT_HELPSTALEMATE, 3, "6bk/8/8/5P2/p7/8/1p6/1B5K b - -", 3,
     "a4a3"},
    {"stalemate_none_pawn_a_step_too_slow_to_guard", JT_HELPSTALEMATE, 2, "6bk/8/8/5P2/8/p7/1p6/1B5K b - -", -1, ""},
    {"stalemate_none_bishop_of_the_other_colour", JT_HELPSTALEMATE, 2, "6bk/8/5P2/8/8/p7/1p6/2B4K b - -", -1, ""},
    // The king's own move makes the pin of the bishop by the rook that
    // stands on h2 (1...d5 2.exd5 Kh8 3.Qxg6): the rook serves without a move.
    {"stalemate_king_move_makes_a_standing_pin", JT_HELPSTALEMATE, 2, "K7/6k1/3p2p1/8/4P2b/N5Q1/3B3R/8 b - -", 2,
     "d6d5 g7g8 g7h7 g7h8"},
    {"stalemate_queen_blocks_and_pins_a_filling_knight", JT_HELPSTALEMATE, 2, "7Q/8/6K1/8/8/8/1p2Rppp/k6r b - -", 2,
     "g2g1=B"},
    // Each man of the other side walks for all it does: the bishop that must
    // end on b1 ahead of the pawn cannot also come to where the a-pawn goes
    // or guard g7; the queen blocks the pawn where it goes and guards every
    // flight from there (1.g4 d8=Q 2.Kg1 Qb8 3.Kh1 Qg3), though no man of the
    // pawn's own could come ahead of it in time.
    {"stalemate_none_one_bishop_to_block_and_to_take", JT_HELPSTALEMATE, 3, "7k/p6B/8/8/8/8/1p3P2/7K b - -", -1, ""},
    {"stalemate_pawn_blocked_where_it_goes_by_a_far_queen", JT_HELPSTALEMATE, 3, "8/3P2K1/8/6p1/8/8/8/7k b - -", 3,
     "g5g4 h1g1 h1g2 h1h2"},
};

std::string sorted_keys(const std::vector<ref::MoveKey>& keys, const Board* b) {
    std::vector<std::string> texts;
    for (const auto& [from, to, fig] : keys) {
        std::string t = ref::sq_text(from) + ref::sq_text(to);
        if (b->b_f[from].f_f == PAWN && fig != PAWN) t += std::string("=") + "PNBRQK"[fig];
        texts.push_back(t);
    }
    std::sort(texts.begin(), texts.end());
    std::string t;
    for (const std::string& k : texts) t += (t.empty() ? "" : " ") + k;
    return t;
}

class MadePositions : public ::testing::TestWithParam<Made> {};

TEST_P(MadePositions, KnownAnswerByBothMethods) {
    const Made& m = GetParam();
    static Board b;
    ASSERT_TRUE(tu::load(&b, m.fen));
    Tally tally;
    compare(&b, m.jobtype, m.depth, m.fen, &tally);
    settings = Settings{};
    set_jobtype(&job, m.jobtype);
    acm_job_setup(m.depth);
    acm_prepare(&b, 0);
    Movelist keys;
    ml_init(&keys);
    const unsigned v = ana_moves(main_worker, &b, m.depth, &keys, nullptr, nullptr);
    job.acm_flags = 0;
    std::vector<ref::MoveKey> got;
    for (const Move* k = keys.ml_first; k; k = k->link) got.push_back(ref::key_of(*k));
    if (m.moves < 0) {
        EXPECT_EQ(v & 1, 0u) << v;
    } else {
        EXPECT_EQ(v, 2u * m.moves + 1);
        EXPECT_EQ(sorted_keys(got, &b), m.keys);
    }
    ref::Solver reference(m.jobtype, 50000000);
    const ref::Result want = reference.solve(&b, m.depth);
    ASSERT_FALSE(want.aborted);
    EXPECT_EQ(want.solved ? want.moves : -1, m.moves) << "the table disagrees with the reference solver";
    if (want.solved) {
        EXPECT_EQ(sorted_keys(want.keys, &b), m.keys);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MadePositions, ::testing::ValuesIn(made),
                         [](const ::testing::TestParamInfo<Made>& info) { return std::string(info.param.name); });

} // namespace
