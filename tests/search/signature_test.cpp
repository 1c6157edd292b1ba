// The signature of a fixed problem set: values, keys and work units (the
// figure the solve benchmark prints) and the text of the refutation tables.
// A change of the search that keeps every value but changes the order of the
// work or the refutations named shows here. When such a change is meant,
// record the new figures printed by the failing test (docs/architecture.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "board/board.h"
#include "driver/analyse.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "moves/movelist.h"
#include "output/refuprint.h"
#include "search/dispatch.h"
#include "search/quicktests.h"
#include "search/refutab.h"
#include "search/solve_set.h"
#include "search/worker.h"

namespace {

constexpr uint64_t RECORDED_SIGNATURE = 0x4c55c79e889f20f9ull;
constexpr double RECORDED_WORK = 1846371;
constexpr uint64_t RECORDED_REFUTATIONS = 0x14f98d6aaff0e608ull;

uint64_t text_hash(uint64_t h, const std::string& s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

TEST(Signature, FixedProblemSetDoesTheRecordedWork) {
    // As at the start of a run: an empty memory and fresh quick-test state.
    acm_discard();
    quick_stats_reset();
    set_in_lang(2);
    set_out_lang(2);
    static Board board;
    static RefuTab refu;
    uint64_t signature = solve_set::FNV_START, refutations = solve_set::FNV_START;
    double total_work = 0;
    for (const solve_set::Problem& p : solve_set::problems) {
        SCOPED_TRACE(p.fen);
        board_clear(&board);
        ASSERT_TRUE(read_fen(p.fen, &board));
        Movelist keys;
        const double work0 = work_done;
        const unsigned v = solve_set::solve(p, &board, &refu, &keys);
        const double work = work_done - work0;
        signature = solve_set::fold(signature, &keys, v, work);
        total_work += work;
        const bool help = p.jobtype == JT_HELPMATE || p.jobtype == JT_HELPSTALEMATE;
        if (!help) {
            ::testing::internal::CaptureStdout();
            print_refu_tab(&board, &refu);
            refutations = text_hash(refutations, ::testing::internal::GetCapturedStdout());
        }
    }
    set_jobtype(&job, JT_MATE);
    acm_discard();
    char figures[160];
    std::snprintf(figures, sizeof figures, "signature 0x%016llx, work %.0f, refutations 0x%016llx",
                  static_cast<unsigned long long>(signature), total_work,
                  static_cast<unsigned long long>(refutations));
    EXPECT_EQ(signature, RECORDED_SIGNATURE) << figures;
    EXPECT_EQ(total_work, RECORDED_WORK) << figures;
    EXPECT_EQ(refutations, RECORDED_REFUTATIONS) << figures;
}

} // namespace
