// The statistics report: number formats, the layout of each block from known
// counters, the level thresholds, and the reset of every block.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "board/board.h"
#include "formats/lex.h"
#include "heuristics/mate2.h"
#include "moves/alagen.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/analysis.h"
#include "search/bounds.h"
#include "search/quicktests.h"
#include "search/search_stats.h"
#include "stats/stats.h"

namespace {

// Runs f while gtest redirects stdout and returns what was printed. gtest allows a single stdout
// capture at a time, so f must not call capture itself.
template <class F>
std::string capture(F f) {
    ::testing::internal::CaptureStdout();
    f();
    // Pushes text still held in the stdio buffer into the capture before it is read back.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Keeps the globals the report reads and leaves every counter cleared.
class StatsTest : public ::testing::Test {
protected:
    // Saves first and changes afterwards, so TearDown can put back the values found here. The
    // counter blocks themselves are not saved: a test starts and ends with them cleared.
    void SetUp() override {
        saved_settings_ = settings;
        saved_lang_ = out_lang;
        saved_flags_ = job.acm_flags;
        saved_table_ = acm_table;
        saved_size_ = acm_size;
        saved_work_ = work_done;
        saved_saved_ = acm_saved;
        saved_lookups_ = acm_lookups;
        out_lang = 2;
        job.acm_flags = 0;
        work_done = acm_saved = acm_lookups = 0;
        stats_reset_all();
    }
    // Clears before restoring, so the reset works on the test's values and the saved ones are
    // written last. Restoring acm_table and acm_size together matters because tests point them at
    // nothing or at a small local array.
    void TearDown() override {
        stats_reset_all();
        settings = saved_settings_;
        out_lang = saved_lang_;
        job.acm_flags = saved_flags_;
        acm_table = saved_table_;
        acm_size = saved_size_;
        work_done = saved_work_;
        acm_saved = saved_saved_;
        acm_lookups = saved_lookups_;
    }
    // SetUp does not choose a level, so a test runs at the level already in settings until it
    // calls this. TearDown undoes the change by restoring the whole settings object.
    void level(int n) { settings.stat_level = n; }

    Settings saved_settings_;
    int saved_lang_ = 2;
    int saved_flags_ = 0;
    AcmNode* saved_table_ = nullptr;
    uint32_t saved_size_ = 0;
    double saved_work_ = 0, saved_saved_ = 0, saved_lookups_ = 0;
};

// One call of stat_num and its exact output: pad blanks, then the value right-aligned in at least
// width characters, then the suffix, which may be null.
struct NumCase {
    int pad, width;
    unsigned long value;
    const char* suffix;
    const char* want;
};

TEST(StatFormat, NumPrintsZeroAsDigitAndHonoursPadWidthSuffix) {
    // The width is a minimum and never cuts digits: pad 3, width 2 and value 123 give three blanks
    // and all of "123" before the "x". A negative pad adds no blanks, so -1 with width 3 prints 5
    // as "  5".
    const NumCase cases[] = {
        {0, 5, 0, nullptr, "    0"},   {1, 5, 42, ",", "    42,"}, {0, 0, 7, nullptr, "7"},
        {0, 0, 0, nullptr, "0"},       {3, 2, 123, "x", "   123x"}, {-1, 3, 5, nullptr, "  5"},
        {1, 9, 4294967295UL, " mvx", " 4294967295 mvx"},
    };
    for (const NumCase& c : cases) {
        const std::string got = capture([&] { stat_num(c.pad, c.width, c.value, c.suffix); });
        EXPECT_EQ(got, c.want) << c.pad << "," << c.width << "," << c.value;
    }
}

// The arguments are pad, width, fill character and value. The fill takes the place of the last
// digit, so columns stay aligned: pad 2, width 3 gives two blanks and then "  *". Even with width
// 0 a zero still prints one character.
TEST(StatFormat, CellPrintsZeroAsFill) {
    EXPECT_EQ(capture([] { stat_cell(0, 7, '-', 0); }), "      -");
    EXPECT_EQ(capture([] { stat_cell(1, 4, '-', 12); }), "   12");
    EXPECT_EQ(capture([] { stat_cell(2, 3, '*', 0); }), "    *");
    EXPECT_EQ(capture([] { stat_cell(0, 0, '-', 0); }), "-");
}

TEST(StatFormat, DigitsAndRatio) {
    const struct {
        unsigned long n;
        // Zero counts as one digit, and the pairs 9/10 and 99/100 sit on either side of a step.
        // The 20 digits of ULONG_MAX hold where unsigned long has 64 bits.
        int digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {99999, 5}, {100000, 6}, {4294967295UL, 10}, {ULONG_MAX, 20}};
    for (const auto& c : cases) EXPECT_EQ(stat_digits(c.n), c.digits) << c.n;
    EXPECT_DOUBLE_EQ(stat_ratio(3, 4), 0.75);
    // A zero divisor yields 0 instead of infinity or NaN, whatever the numerator is.
    EXPECT_EQ(stat_ratio(5, 0), 0);
    EXPECT_EQ(stat_ratio(0, 0), 0);
}

// Without work there is nothing to divide by, so the speed is 1 even though saved and lookup costs
// are set. The other expected values here and in the memory block fit 1 + (saved - 0.4 * lookups)
// / done: 1 + (50 - 10) / 100 = 1.4.
TEST_F(StatsTest, SpeedIsOneWithoutWork) {
    acm_saved = 50;
    acm_lookups = 25;
    EXPECT_EQ(stat_speed(), 1);
    work_done = 100;
    EXPECT_DOUBLE_EQ(stat_speed(), 1.4);
}

// The columns are depth, seconds, speed, and created-replaced. The line only reads the counters:
// the silent first call leaves them in place, and the second still prints 3 and 1.
TEST_F(StatsTest, JobLineOnlyFromLevelOne) {
    astat.created = 3;
    astat.replaced = 1;
    EXPECT_EQ(capture([] { stat_job_line(2, 1.5); }), "");
    level(1);
    EXPECT_EQ(capture([] { stat_job_line(2, 1.5); }), "#  2     1.50  1.00          3-        1\n");
}

// The ratio base is the defender count of the previous row, and 1 after a
// row without defender moves or a depth without a row.
TEST_F(StatsTest, ExecutionTableRatiosSkipsAndHeader) {
    // Attacker moves are divided by the base and defender moves by the attacker moves of the same
    // row. Depth 5 starts with base 1: 4/1 and 8/4. Depth 4 uses the 8 above it: 16/8 = 2. It has
    // no defender moves, so depth 3 falls back to base 1: 5/1 and 1/5.
    level(1);
    sstat.mvx_att[5] = 4, sstat.mvx_def[5] = 8;
    sstat.mvx_att[4] = 16, sstat.mvskip[4] = 3;
    // With only lvskip set, the mvskip column prints a dash to keep the position. In the opposite
    // case, at depth 4, the row simply ends after mvskip.
    sstat.mvx_att[3] = 5, sstat.mvx_def[3] = 1, sstat.lvskip[3] = 2;
    sstat.mvx_att[1] = 3;
    sstat.mvx_att[31] = 99;  // beyond the deepest row
    EXPECT_EQ(capture([] { stat_search_block(true); }),
              "mvx  5:         4         8  [ 4.000  2.000] mvskip  lvskip\n"
              "mvx  4:        16         0  [ 2.000       ]      3\n"
              "mvx  3:         5         1  [ 5.000  0.200]      -       2\n"
              "mvx  1:         3         0  [ 3.000       ]\n");
    // The block clears its counters after printing, so the next captures contain just what is set
    // below.
    EXPECT_EQ(sstat.mvx_att[5], 0u);

    // The header goes with the first row only, and never on the row of depth 1.
    sstat.mvx_att[1] = 2;
    EXPECT_EQ(capture([] { stat_search_block(true); }), "mvx  1:         2         0  [ 2.000       ]\n");
    // A first row at depth 2 shows its skip count but no column titles either.
    sstat.mvx_att[2] = 2, sstat.mvskip[2] = 1;
    EXPECT_EQ(capture([] { stat_search_block(true); }), "mvx  2:         2         0  [ 2.000       ]      1\n");
}

// Rows run from the deepest depth down and need a nonzero list count. The total covers all depths:
// steps are 7 + 11 = 18, although the 11 belong to a depth without a row.
TEST_F(StatsTest, ProbeTableSumsIntoTotalRow) {
    level(1);
    sstat.pr_lists[2] = 3, sstat.pr_lsum_ref[2] = 9;
    sstat.pr_lists[1] = 4, sstat.pr_steps[1] = 7;
    sstat.pr_steps[5] = 11;  // no lists at depth 5: no row, but in the total
    EXPECT_EQ(capture([] { stat_search_block(true); }),
              "subdep     lists      steps       lsum    lists+     steps+      lsum+\n"
              "     2         3          0          0         0          0          9\n"
              "     1         4          7          0         0          0          0\n"
              "   tot         7         18          0         0          0          9\n");
}

TEST_F(StatsTest, SearchLinesInOrder) {
    level(1);
    // The bracketed values are candidates per level, 10/2 = 5.0, and executions per candidate,
    // 4/10 = 40%.
    sstat.m2_levels = 2, sstat.m2_cands = 10, sstat.m2_execs = 4;
    sstat.anti_tests = 8;
    // Index 0 counts failures and index 1 successes, so the m1 line shows 3 + 1 = 4 tests with 1/4
    // = 25% success.
    sstat.res_m1[0] = 3, sstat.res_m1[1] = 1;
    sstat.res_sp1[1] = 2;
    sstat.sm1_tests = 4, sstat.sm1_succ = 1;
    sstat.pieces_att[16] = 5, sstat.pieces_def[0] = 2;
    EXPECT_EQ(capture([] { stat_search_block(true); }),
              "mate2:        2,       10 cand [ 5.0],        4 mvx [40.0%]\n"
              "anti: 8\n"
              "m1:          4,          1 succ [ 25.0%]\n"
              "sp1:          2,          2 succ [100.0%]\n"
              "sm1tst:         4,         0 esc,         1 succ (25.0%)\n"
              " 0 pieces:          -           2\n"
              "16 pieces:          5           -\n");
    // With lists, moves and successes present the anti line gets its longer form. Each percentage
    // is taken from the 8 tests: 2/8, 4/8 and 1/8.
    sstat.anti_tests = 8, sstat.anti_lists = 2, sstat.anti_moves = 4, sstat.anti_succ = 1;
    EXPECT_EQ(capture([] { stat_search_block(true); }),
              "anti: 8, lists 2 [25.00%], moves 4 [50.00%], succ 1 [12.50%]\n");
}

TEST_F(StatsTest, ListLengthsFromLevelTwo) {
    sstat.attl_cand[0] = 2;
    sstat.attl_full[3] = 1;
    sstat.attl_full[5] = 3, sstat.attl_cand[5] = 2;
    // The call at level 1 prints nothing but still clears the counters, so the copy is needed to
    // show the same data again at level 2.
    const SearchStats kept = sstat;
    level(1);
    EXPECT_EQ(capture([] { stat_search_block(true); }), "");
    sstat = kept;
    level(2);
    // Each column has its own total of 4. The averages weight the length by its count: (3*1 + 5*3)
    // / 4 = 4.50 and (0*2 + 5*2) / 4 = 2.50.
    EXPECT_EQ(capture([] { stat_search_block(true); }),
              "attl  0:          -                   2 [ 50.0]\n"
              "attl  3:          1 [ 25.0]           -\n"
              "attl  5:          3 [ 75.0]           2 [ 50.0]\n"
              "attlavg:       4.50                2.50\n");
}

TEST_F(StatsTest, MateInTwoBlock) {
    level(1);
    m2_main.fail_castle = 2;
    // Four buckets form one printed group, and bucket i enters the average as i/4: (3*0.25 +
    // 1*9.5) / 4 = 2.5625, shown as 2.56. Bucket 38 is therefore the third one of group 9.
    m2_main.e_hist[1] = 3;
    m2_main.e_hist[38] = 1;  // the last group has only three buckets
    // The counts add up to 10, which makes the 3 successes 30.0%.
    m2_main.c_cnt[M2C_DUNNO] = 1, m2_main.c_cnt[M2C_ILLT] = 1, m2_main.c_cnt[M2C_FRST] = 5, m2_main.c_cnt[M2C_SUCC] = 3;
    m2_main.ll_t[0] = 1, m2_main.ll_m[64] = 3;
    EXPECT_EQ(capture([] { stat_mate2_block(true); }),
              "m2 fail:       0 prom,       2 castle,       0 noesc\n"
              "m2e: avg 2.56, cnt = 4\n"
              " 0+        3  75.0%:        -       3       -       -  =   -  75.0   -    - \n"
              " 9+        1  25.0%:        -       -       1       -  =   -    -  25.0   - \n"
              "m2c:       1 dunno,       0 ep,          0 illf,         1 illt [10.0%]\n"
              "m2c:       0 from,        0 beat,        0 move,         5 frst\n"
              "m2c:       0 othr,        0 thru,        0 rest,         3 succ [30.0%]\n"
              "m2ll  0 t/m:         1         - [ 25.0%   0.0%]\n"
              "m2ll 64 t/m:         -         3 [  0.0%  75.0%]\n");
    EXPECT_EQ(m2_main.fail_castle, 0u);
    EXPECT_EQ(m2_main.e_hist[38], 0u);
}

TEST_F(StatsTest, BoundBlock) {
    level(1);
    bstat.mdb_in[0] = 2;  // nothing without calls
    EXPECT_EQ(capture([] { stat_bound_block(true); }), "");
    // mdb_in[0] is set again because the block clears its counters even when it prints nothing.
    // The percentage in a row is its out count over the calls, 1/4 for row 63; the in count does
    // not enter it.
    bstat.mdb_calls = 4, bstat.mdb_done = 1, bstat.mdb_in[0] = 2, bstat.mdb_out[63] = 1;
    EXPECT_EQ(capture([] { stat_bound_block(true); }),
              "mdb:         4 calls,         1 done [ 25.0%]\n"
              "mdb in/out  0:         2          - [  0.00%]\n"
              "mdb in/out 63:         -          1 [ 25.00%]\n");
}

// A column widens past 99999 and the odd "upgr" column goes when it is empty.
TEST_F(StatsTest, MemoryBlockTables) {
    level(1);
    acm_size = 100;
    // Below level 4 no slot is listed, so the block works from the counters and the size alone.
    // Alive is created minus replaced, 5 - 1 = 4, and free is 100 - 4 = 96.
    acm_table = nullptr;
    astat.searched = 10, astat.found = 4, astat.compared = 4;
    astat.created = 5, astat.replaced = 1;
    // Two neighbouring indices share a row: the even one fills the "-" columns and the odd one the
    // "+" columns. Indices 2 and 3 both land in row 1.
    astat.made[2] = 1, astat.used[3] = 123456;
    astat.cnt[3] = 2, astat.cost[3] = 5;
    EXPECT_EQ(capture([] { stat_acm_block(true, 0); }),
              "acm statistics:\n"
              "      10/       0 searched\n"
              "       4/       0 found (40.0/ 0.0),        4 compared [1.000/found]\n"
              "       5/       1 in/out        4 alive,      96 free\n"
              "info    made-  used- upgr- forg-    made+  used+ forg+\n"
              "   1        1      0     0     0        0 123456     0\n"
              "info       cnt-       cost-         avg-       cnt+       cost+         avg+\n"
              "   1          0           0          0.0          2           5          2.5\n"
              "end of acm statistics.\n");
    EXPECT_EQ(astat.used[3], 0u);

    // Saved is shown relative to done, 50/200 = 0.250, and the rate is 200 / 0.5 s = 400. The
    // tables have disappeared because the first capture cleared their counters.
    work_done = 200, acm_saved = 50, acm_lookups = 100;
    EXPECT_EQ(capture([] { stat_acm_block(true, 0.5); }),
              "acm statistics:\n"
              "       0/       0 in/out        0 alive,     100 free\n"
              "apx costs: done 200, saved 50 (0.250), ovhd 100, speed 1.05\n"
              "cost done per sec =    400.0\n"
              "end of acm statistics.\n");
}

TEST_F(StatsTest, SlotUsageAtLevelFour) {
    static AcmNode slots[250];
    // The array is static and keeps its contents between runs of the test, so every slot is
    // emptied first.
    for (AcmNode& s : slots) s = AcmNode{};
    slots[0].hash = slots[3].hash = slots[241].hash = slots[248].hash = slots[249].hash = 7;
    acm_table = slots;
    acm_size = 250;
    level(3);
    EXPECT_EQ(capture([] { stat_acm_block(true, 0); }).find("slot"), std::string::npos);
    level(4);
    const std::string got = capture([] { stat_acm_block(true, 0); });
    // Each hex digit stands for four slots, the lowest slot being the highest bit. Slots 0 and 3
    // give 8 + 1 = 9, slot 241 gives 4, and 248 with 249 give 8 + 4 = c. A full row covers 240
    // slots and ends with its number of used slots, here 2; the partial last row has no such
    // count.
    const std::string want = "acm slot usage:\n"
                             "     0\t9" + std::string(59, '0') + "  2\n"
                             "   240\t40c\n"
                             "end of acm statistics.\n";
    // Only the tail is compared. The size check must be fatal, since the unsigned subtraction
    // below would wrap around for a shorter text.
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.substr(got.size() - want.size()), want);
}

TEST_F(StatsTest, GeneratorBlockPerFigureFromLevelTwo) {
    // The second index is the number of checks, so these calls fall under "one" in the first line
    // and under "1W" in the detailed rows.
    move_stats.mg_calls[WHITE][1] = 2;
    move_stats.mg_moves[WHITE][1][KING] = 6;
    move_stats.mg_pieces[WHITE][1][KING] = 2;
    move_stats.mg_pieces[WHITE][1][ROOK] = 1;
    const std::string calls = "mg         2 W; inchk:         0 none         2 one         0 double\n";
    level(1);
    EXPECT_EQ(capture([] { stat_mg_block("mg"); }), calls);
    EXPECT_EQ(move_stats.mg_calls[WHITE][1], 0u);

    // Filled again because the level 1 capture cleared the counters.
    move_stats.mg_calls[WHITE][1] = 2;
    move_stats.mg_moves[WHITE][1][KING] = 6;
    move_stats.mg_pieces[WHITE][1][KING] = 2;
    move_stats.mg_pieces[WHITE][1][ROOK] = 1;
    level(2);
    // The "p" row holds pieces and the "m" rows moves per piece: the king has 6/2 = 3.00. The rook
    // was looked at but had no moves, giving 0.00, while a figure without pieces shows a dash.
    EXPECT_EQ(capture([] { stat_mg_block("mg"); }),
              calls +
                  "mg   :         0 P         0 N         0 B         0 R         0 Q         6 K\n"
                  "mg 1W:         0 P         0 N         0 B         0 R         0 Q         6 K\n"
                  "mg 1W p         0 P         0 N         0 B         1 R         0 Q         2 K\n"
                  "mg 1W m         - P         - N         - B      0.00 R         - Q      3.00 K\n"
                  "mg  W m         - P         - N         - B      0.00 R         - Q      3.00 K\n");

    // No label: reset only.
    move_stats.ala_calls[BLACK][0] = 1;
    EXPECT_EQ(capture([] { stat_ala_block(nullptr); }), "");
    EXPECT_EQ(move_stats.ala_calls[BLACK][0], 0u);
}

// Language 1 uses German letters, so "S" is both the side Black (Schwarz) in "2S" and the knight
// (Springer) in the figure columns.
TEST_F(StatsTest, GeneratorLettersFollowOutputLanguage) {
    level(2);
    out_lang = 1;
    move_stats.ala_calls[BLACK][2] = 1;
    move_stats.ala_moves[BLACK][2][KING] = 1;
    const std::string got = capture([] { stat_ala_block("mG"); });
    EXPECT_NE(got.find("mG         1 S; inchk:"), std::string::npos) << got;
    EXPECT_NE(got.find("mG 2S:         0 B         0 S         0 L         0 T         0 D         1 K\n"),
              std::string::npos)
        << got;
}

TEST_F(StatsTest, MoveOneGenExecutionAndQuickBlocks) {
    level(1);
    // Only White has calls, so no line for Black is expected.
    move_stats.m1g_calls[WHITE] = 3, move_stats.m1g_expl_pieces[WHITE] = 1, move_stats.m1g_expl_moves[WHITE] = 2;
    move_stats.mvx_idx[17] = 5;
    quick_main.stats.fackm_calls = 4, quick_main.stats.fackm_inchk = 1, quick_main.stats.fackm_scans = 2, quick_main.stats.fackm_dirs = 3, quick_main.stats.fackm_used = 2;
    quick_main.stats.smtfac_calls = 2, quick_main.stats.smtfac_succ = 1;
    EXPECT_EQ(capture([] { stat_m1g_block(true); }), "m1gW        3, empty 0, expl 1/2, impl 0/0\n");
    EXPECT_EQ(capture([] { stat_mvx_block(true); }), "");  // level 2 only
    EXPECT_EQ(capture([] { stat_quick_block(true); }),
              "fackm:         4 calls, 1 inchk, 2 scans, 3 dirs\n"
              "               2 used [0.50]\n"
              "smtfac:        2 calls, 1 success (50.0%)\n");

    level(2);
    // Set again because the silent call at level 1 has already cleared it. One nonzero index
    // brings out its whole group of four, 16 to 19, and groups with nothing in them are left out.
    move_stats.mvx_idx[17] = 5;
    const std::string zeros = "         0 P         0 N         0 B         0 R         0 Q         0 K\n";
    EXPECT_EQ(capture([] { stat_mvx_block(true); }),
              "mvx idx:         0/16         5/17         0/18         0/19\n"
              "mvx W:" + zeros + "mvx B:" + zeros);
}

TEST_F(StatsTest, ReportOrderAndMemoryOnlyWhenInUse) {
    level(1);
    // Sets one counter in each of four blocks. It runs before both reports because the first one
    // clears everything.
    auto fill = [] {
        sstat.mvx_att[1] = 1;
        astat.created = 3;
        move_stats.mg_calls[BLACK][0] = 1;
        quick_main.stats.naked_calls = 1;
    };
    fill();
    // The job line still shows the 3 created entries, so it has to be printed before the memory
    // counters are cleared.
    EXPECT_EQ(capture([] { stat_report(true, 2, 1.5); }),
              "#  2     1.50  1.00          3-        0\n"
              "mvx  1:         1         0  [ 1.000       ]\n"
              "mg         1 B; inchk:         1 none         0 one         0 double\n"
              "naked:         1 calls, 0 indir, 0 success (0.0%)\n");
    // The memory counters are gone even though their block did not print.
    EXPECT_EQ(astat.created, 0u);

    fill();
    // With these flags set the memory block appears, and its place is between the search block and
    // the generator block.
    job.acm_flags = ACM_LOOKUP | ACM_USE;
    const std::string got = capture([] { stat_report(true, 2, 1.5); });
    const size_t mvx = got.find("mvx  1:"), acm = got.find("acm statistics:\n"), mg = got.find("mg ");
    ASSERT_NE(acm, std::string::npos) << got;
    EXPECT_LT(mvx, acm);
    EXPECT_LT(acm, mg);
}

// Level 0 prints nothing and still clears every block, the fac state included.
TEST_F(StatsTest, ReportAtLevelZeroResetsEverything) {
    // One counter from each block is set, so a block left out of the reset makes its own
    // expectation below fail.
    level(0);
    job.acm_flags = ACM_LOOKUP;
    sstat.mvx_def[3] = 1;
    m2_main.c_cnt[M2C_SUCC] = 1;
    bstat.mdb_calls = 1;
    astat.searched = 1;
    move_stats.mg_moves[BLACK][2][QUEEN] = 1;
    move_stats.ala_pieces[WHITE][0][ROOK] = 1;
    move_stats.m1g_impl_moves[BLACK] = 1;
    move_stats.mvx_fig[BLACK][PAWN] = 1;
    quick_main.stats.fac_calls = 1;
    quick_main.fac_move.m_from = 132;
    EXPECT_EQ(capture([] { stat_report(true, 3, 2.0); }), "");
    EXPECT_EQ(sstat.mvx_def[3], 0u);
    EXPECT_EQ(m2_main.c_cnt[M2C_SUCC], 0u);
    EXPECT_EQ(bstat.mdb_calls, 0u);
    EXPECT_EQ(astat.searched, 0u);
    EXPECT_EQ(move_stats.mg_moves[BLACK][2][QUEEN], 0u);
    EXPECT_EQ(move_stats.ala_pieces[WHITE][0][ROOK], 0u);
    EXPECT_EQ(move_stats.m1g_impl_moves[BLACK], 0u);
    EXPECT_EQ(move_stats.mvx_fig[BLACK][PAWN], 0u);
    EXPECT_EQ(quick_main.stats.fac_calls, 0u);
    // The remembered move is reset to -1 and not to zero like the counters.
    EXPECT_EQ(quick_main.fac_move.m_from, -1);
}

// The highest level used here and the lookup flag would let the blocks print, so the silence comes
// from the false argument alone.
TEST_F(StatsTest, ResetWithoutPrintIsSilentAtAnyLevel) {
    level(4);
    sstat.mvx_att[2] = 1;
    astat.created = 1;
    job.acm_flags = ACM_LOOKUP;
    EXPECT_EQ(capture([] { stat_report(false, 2, 1.0); }), "");
    EXPECT_EQ(sstat.mvx_att[2], 0u);
    EXPECT_EQ(astat.created, 0u);
}

} // namespace
