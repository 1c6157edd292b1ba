/*
 * Prints the counters of the search, the memory and the move generators as fixed-width text and
 * clears them. Each block function prints its section only when asked to and when the statistics
 * level allows it, but resets its counters in either case. stat_report runs the blocks in turn,
 * and stats_reset_all uses it with printing off just for the resets. The figures come from global
 * records, so counts of other threads have to be merged into these before a report. The sections
 * share stat_num, stat_cell and stat_ratio, which keep the columns aligned and turn a division by
 * zero into 0.
 */
#include "stats/stats.h"

#include <cstdint>
#include <cstdio>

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
#include "search/helpplay.h"
#include "search/quicktests.h"
#include "search/search_stats.h"

namespace {

// The colour letter of the piece lists; the language falls back to German.
char colour_letter(int colour) { return out_lang == 2 ? "WB"[colour] : "WS"[colour]; }

char fig_char(int fig) { return fig_letter(out_lang, fig); }

// Levels are cumulative: with stat_level 4 the output of levels 1 and 2 appears as well.
bool level(int n) { return settings.stat_level >= n; }

// "%6.3f", or six blanks when there is nothing to show.
void ratio_or_blank(double v) {
    // An exact zero is blanked, while a small ratio such as 0.0004 still prints as 0.000.
    if (v == 0)
        std::printf("%6c", ' ');
    else
        std::printf("%6.3f", v);
}

// Lists depths 30 down to 1. The first figure in brackets is attacker executions per defender
// execution of the row above, kept in b; the second is defender per attacker executions of the
// same row. With 40 defender executions at depth 5 and 120 attacker executions at depth 4, row 4
// starts with 120 / 40 = 3.000.
void print_exec_table() {
    bool first = true;
    double b = 1;
    for (int n = 30; n >= 1; --n) {
        const uint32_t att = sstat.mvx_att[n], def = sstat.mvx_def[n];
        const uint32_t skip = sstat.mvskip[n], lv = sstat.lvskip[n];
        if (!att && !def && !skip && !lv) {
            // A depth without counts breaks the chain, so the next row is divided by 1 as if it
            // were the topmost.
            b = 1;
            continue;
        }
        std::printf("mvx %2d:", n);
        stat_num(1, 9, att);
        stat_num(1, 9, def);
        std::printf("  [");
        ratio_or_blank(stat_ratio(att, b));
        std::printf(" ");
        ratio_or_blank(stat_ratio(def, att));
        std::printf("]");
        if (skip || lv) {
            stat_cell(0, 7, '-', skip);
            if (lv) stat_cell(1, 7, '-', lv);
        } else if (first && n > 1) {
            // The titles take the place of the skip cells, so they appear only if the first
            // printed row has no skip counts of its own.
            std::printf("%7s %7s", "mvskip", "lvskip");
        }
        std::printf("\n");
        first = false;
        // Without defender executions the next row is divided by 1, so its first ratio is the
        // plain attacker count.
        b = def ? def : 1;
    }
}

void print_probe_table() {
    uint32_t* cols[6] = {sstat.pr_lists,     sstat.pr_steps,     sstat.pr_lsum,
                         sstat.pr_lists_ref, sstat.pr_steps_ref, sstat.pr_lsum_ref};
    for (uint32_t* c : cols) {
        // Entry 0 is rebuilt as the total of depths 1 to 62, so printing writes to sstat. Clearing
        // it first keeps a second call from adding the old total again.
        c[0] = 0;
        for (int d = 1; d <= 62; ++d) c[0] += c[d];
    }
    if (!sstat.pr_lists[0]) return;
    std::printf("%6s %9s %10s %10s %9s %10s %10s\n", "subdep", "lists", "steps", "lsum", "lists+", "steps+",
                "lsum+");
    static const int widths[6] = {9, 10, 10, 9, 10, 10};
    // Counting down to 0 puts the total in the last row.
    for (int d = 62; d >= 0; --d) {
        if (!sstat.pr_lists[d]) continue;
        if (d)
            std::printf("%6d", d);
        else
            std::printf("%6s", "tot");
        for (int k = 0; k < 6; ++k) stat_num(1, widths[k], cols[k][d]);
        std::printf("\n");
    }
}

// pair holds failures first, then successes: {30, 10} prints a total of 40, 10 succ and 25.0%.
void print_pair(const char* name, const uint32_t pair[2]) {
    if (!pair[0] && !pair[1]) return;
    const unsigned long total = static_cast<unsigned long>(pair[0]) + pair[1];
    std::printf("%s:", name);
    stat_num(1, 10, total, ",");
    stat_num(1, 10, pair[1], " succ");
    std::printf(" [%5.1f%%]\n", 100 * stat_ratio(pair[1], total));
}

// A histogram of list lengths with a closing average, the full and the candidate counts each
// measured against their own total. Two full lists of length 10 and one of 40 give n_full = 3,
// len_full = 60 and an average of 20.00.
void print_list_lengths() {
    double n_full = 0, n_cand = 0, len_full = 0, len_cand = 0;
    // The totals need a pass of their own, since the first row already shows its share of them.
    for (int l = 0; l <= ML_MAX; ++l) {
        n_full += sstat.attl_full[l];
        n_cand += sstat.attl_cand[l];
        len_full += static_cast<double>(l) * sstat.attl_full[l];
        len_cand += static_cast<double>(l) * sstat.attl_cand[l];
    }
    for (int l = 0; l <= ML_MAX; ++l) {
        const uint32_t f = sstat.attl_full[l], c = sstat.attl_cand[l];
        if (!f && !c) continue;
        std::printf("attl%3d:", l);
        // A zero count gets a dash here and eight blanks after it, the width of a share in
        // brackets, so the second column stays in place.
        stat_cell(0, 11, '-', f);
        if (f)
            std::printf(" [%5.1f]", 100 * stat_ratio(f, n_full));
        else
            std::printf("%8s", "");
        stat_cell(1, 11, '-', c);
        if (c)
            std::printf(" [%5.1f]\n", 100 * stat_ratio(c, n_cand));
        else
            std::printf("\n");
    }
    if (n_full || n_cand)
        std::printf("attlavg: %10.2f %19.2f\n", stat_ratio(len_full, n_full), stat_ratio(len_cand, n_cand));
}

void print_search() {
    print_exec_table();

    // The first bracket is candidates per level, the second the share of candidates executed: 10
    // levels, 50 candidates and 5 executions show 5.0 and 10.0%.
    if (sstat.m2_levels) {
        std::printf("mate2:");
        stat_num(1, 8, sstat.m2_levels, ",");
        stat_num(1, 8, sstat.m2_cands, " cand");
        std::printf(" [%4.1f],", stat_ratio(sstat.m2_cands, sstat.m2_levels));
        stat_num(1, 8, sstat.m2_execs, " mvx");
        std::printf(" [%4.1f%%]\n", 100 * stat_ratio(sstat.m2_execs, sstat.m2_cands));
    }

    if (sstat.anti_tests) {
        // All three percentages below are taken of the tests, not of the figure printed before
        // them.
        const double t = sstat.anti_tests;
        std::printf("anti: %lu", static_cast<unsigned long>(sstat.anti_tests));
        if (sstat.anti_lists) {
            std::printf(", lists %lu [%4.2f%%]", static_cast<unsigned long>(sstat.anti_lists),
                        100 * stat_ratio(sstat.anti_lists, t));
            std::printf(", moves %lu [%4.2f%%]", static_cast<unsigned long>(sstat.anti_moves),
                        100 * stat_ratio(sstat.anti_moves, t));
            std::printf(", succ %lu [%4.2f%%]", static_cast<unsigned long>(sstat.anti_succ),
                        100 * stat_ratio(sstat.anti_succ, t));
        }
        std::printf("\n");
    }

    print_probe_table();

    print_pair("m1", sstat.res_m1);
    print_pair("p1", sstat.res_p1);
    print_pair("sm1", sstat.res_sm1);
    print_pair("sp1", sstat.res_sp1);

    if (sstat.sm1_tests) {
        std::printf("sm1tst:");
        stat_num(1, 9, sstat.sm1_tests, ",");
        stat_num(1, 9, sstat.sm1_esc, " esc,");
        stat_num(1, 9, sstat.sm1_succ, " succ");
        std::printf(" (%.1f%%)\n", 100 * stat_ratio(sstat.sm1_succ, sstat.sm1_tests));
    }

    // Indices 0 to 16 cover both 17-entry arrays completely; a row appears as soon as either side
    // has a count.
    for (int n = 0; n <= 16; ++n) {
        if (!sstat.pieces_att[n] && !sstat.pieces_def[n]) continue;
        std::printf("%2d pieces:", n);
        stat_cell(0, 11, '-', sstat.pieces_att[n]);
        stat_cell(1, 11, '-', sstat.pieces_def[n]);
        std::printf("\n");
    }

    if (level(2)) print_list_lengths();
}

// Bucket i stands for the value i / 4. The average is therefore divided by 4, and each row gathers
// the four buckets of one whole number: bucket 13 = 4 * 3 + 1 is the second cell of row 3+.
void print_m2e() {
    unsigned long cnt = 0;
    double weighted = 0;
    for (int i = 0; i < M2E_BUCKETS; ++i) {
        cnt += m2_main.e_hist[i];
        weighted += static_cast<double>(i) * m2_main.e_hist[i];
    }
    if (!cnt) return;
    std::printf("m2e: avg %4.2f, cnt = %lu\n", stat_ratio(weighted, cnt) / 4, cnt);
    for (int g = 0; 4 * g < M2E_BUCKETS; ++g) {
        unsigned long bucket[4] = {0, 0, 0, 0};
        unsigned long sum = 0;
        for (int k = 0; k < 4; ++k) {
            const int i = 4 * g + k;
            // If M2E_BUCKETS is not a multiple of 4, the last row is incomplete; its surplus cells
            // stay 0 and print as dashes.
            if (i < M2E_BUCKETS) bucket[k] = m2_main.e_hist[i];
            sum += bucket[k];
        }
        if (!sum) continue;
        std::printf("%2d+ %8lu %5.1f%%:", g, sum, 100 * stat_ratio(sum, cnt));
        for (int k = 0; k < 4; ++k) stat_cell(1, k ? 7 : 8, '-', bucket[k]);
        std::printf("  =");
        // The same four cells again, as percentages of the overall count rather than of the row.
        for (int k = 0; k < 4; ++k) {
            if (bucket[k])
                std::printf("%5.1f", 100 * stat_ratio(bucket[k], cnt));
            else
                std::printf("%5s", "- ");
        }
        std::printf("\n");
    }
}

// Both percentages, after illt and after succ, are shares of the sum over the whole c_cnt array,
// not of the line they stand on.
void print_m2c() {
    unsigned long total = 0;
    for (uint32_t c : m2_main.c_cnt) total += c;
    if (!total) return;
    const uint32_t* c = m2_main.c_cnt;
    std::printf("m2c:");
    stat_num(1, 7, c[M2C_DUNNO], " dunno,");
    stat_num(1, 7, c[M2C_EP], " ep,   ");
    stat_num(0, 8, c[M2C_ILLF], " illf, ");
    stat_num(0, 9, c[M2C_ILLT], " illt");
    std::printf(" [%4.1f%%]\n", 100 * stat_ratio(c[M2C_ILLT], total));
    std::printf("m2c:");
    stat_num(1, 7, c[M2C_FROM], " from, ");
    stat_num(0, 8, c[M2C_BEAT], " beat, ");
    stat_num(0, 8, c[M2C_MOVE], " move, ");
    stat_num(0, 9, c[M2C_FRST], " frst\n");
    std::printf("m2c:");
    stat_num(1, 7, c[M2C_OTHR], " othr, ");
    stat_num(0, 8, c[M2C_THRU], " thru, ");
    stat_num(0, 8, c[M2C_REST], " rest, ");
    stat_num(0, 9, c[M2C_SUCC], " succ");
    std::printf(" [%4.1f%%]\n", 100 * stat_ratio(c[M2C_SUCC], total));
}

// Both columns share one total, so the percentages of the whole table add up to 100 apart from
// rounding. With ll_t = {3, 1} and ll_m = {4, 2} the total is 10, and row 0 shows 30.0% and 40.0%.
void print_m2ll() {
    double all = 0;
    for (int i = 0; i < M2LL_BUCKETS; ++i) all += static_cast<double>(m2_main.ll_t[i]) + m2_main.ll_m[i];
    for (int i = 0; i < M2LL_BUCKETS; ++i) {
        if (!m2_main.ll_t[i] && !m2_main.ll_m[i]) continue;
        std::printf("m2ll %2d t/m:", i);
        stat_cell(1, 9, '-', m2_main.ll_t[i]);
        stat_cell(1, 9, '-', m2_main.ll_m[i]);
        std::printf(" [%5.1f%% %5.1f%%]\n", 100 * stat_ratio(m2_main.ll_t[i], all), 100 * stat_ratio(m2_main.ll_m[i], all));
    }
}

// An index v into these arrays carries two things: v / 2 is the number in the info column, and the
// low bit picks the minus columns (even) or the plus columns (odd). Entry 7 thus appears in row 3
// under plus. The first table shows the counts of four events, the second counts, costs and their
// average.
void print_value_tables() {
    const char* names[4] = {"made", "used", "upgr", "forg"};
    const uint32_t* cols[4] = {astat.made, astat.used, astat.upgr, astat.forg};
    int width[4];
    // Stays -1 when all four arrays are empty, so the row loop does not run and the titles stand
    // alone.
    int kmax = -1;
    for (int c = 0; c < 4; ++c) {
        uint32_t top = 0;
        for (int v = 0; v < 256; ++v) {
            if (cols[c][v] > top) top = cols[c][v];
            if (cols[c][v] && v / 2 > kmax) kmax = v / 2;
        }
        // Five digits are the minimum; a top count of 1234567 widens its column to 7, so titles
        // and figures still line up.
        width[c] = top > 99999 ? stat_digits(top) : 5;
    }
    // The plus column of upgr is dropped when it has no counts. Title and cells both ask
    // odd_shown; if one of them did not, the columns would shift.
    bool upgr_odd = false;
    for (int v = 1; v < 256; v += 2) upgr_odd |= astat.upgr[v] != 0;
    auto odd_shown = [&](int c) { return c != 2 || upgr_odd; };

    std::printf("info   ");
    for (int c = 0; c < 4; ++c) std::printf("%*s-", width[c], names[c]);
    std::printf("   ");
    for (int c = 0; c < 4; ++c)
        if (odd_shown(c)) std::printf("%*s+", width[c], names[c]);
    std::printf("\n");
    for (int k = 0; k <= kmax; ++k) {
        bool any = false;
        for (int c = 0; c < 4; ++c) any |= cols[c][2 * k] || cols[c][2 * k + 1];
        if (!any) continue;
        std::printf("%4d   ", k);
        for (int c = 0; c < 4; ++c) stat_num(1, width[c], cols[c][2 * k]);
        std::printf("   ");
        for (int c = 0; c < 4; ++c)
            if (odd_shown(c)) stat_num(1, width[c], cols[c][2 * k + 1]);
        std::printf("\n");
    }

    std::printf("%4s %10s %11s %12s %10s %11s %12s\n", "info", "cnt-", "cost-", "avg-", "cnt+", "cost+", "avg+");
    // Rows are chosen by cnt alone and can differ from those of the table above. Each row prints
    // the even entry first, then the odd one, with cost / cnt as the average.
    for (int k = 0; k < 128; ++k) {
        if (!astat.cnt[2 * k] && !astat.cnt[2 * k + 1]) continue;
        std::printf("%4d", k);
        for (int v = 2 * k; v <= 2 * k + 1; ++v) {
            stat_num(1, 10, astat.cnt[v]);
            std::printf(" %11.0f", astat.cost[v]);
            std::printf(" %12.1f", stat_ratio(astat.cost[v], astat.cnt[v]));
        }
        std::printf("\n");
    }
}

// Draws the memory table as hex digits, one for each group of four slots with the first slot as
// the highest bit: slots 0 and 3 in use give 8 + 1 = 9. A hash of 0 counts as empty. A full line
// has 60 digits, that is 240 slots, between the number of its first slot and its count of used
// ones.
void print_slot_usage() {
    std::printf("acm slot usage:\n");
    // Rounded up: a size of 10 makes 3 groups. The slot < acm_size test below keeps the last group
    // from reading past the table.
    const uint32_t groups = (acm_size + 3) / 4;
    int digits = 0, used = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        if (digits == 0) std::printf("%6lu\t", static_cast<unsigned long>(4 * g));
        unsigned bits = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t slot = 4 * g + k;
            if (slot < acm_size && acm_table[slot].hash != 0) {
                bits |= 8u >> k;
                ++used;
            }
        }
        std::printf("%x", bits);
        if (++digits == 60) {
            std::printf(" %2d\n", used);
            // The count of used slots restarts as well, so the figure at the end of a line belongs
            // to that line alone.
            digits = used = 0;
        }
    }
    // A last line that is not full ends without its count of used slots.
    if (digits) std::printf("\n");
}

// Combines the counters in astat with the running totals work_done, acm_saved and acm_lookups. The
// lookup figures and the value tables are left out when nothing was looked up.
void print_acm(double seconds) {
    std::printf("acm statistics:\n");
    const unsigned long lookups = static_cast<unsigned long>(astat.searched) + astat.snooped;
    if (lookups) {
        stat_num(0, 8, astat.searched, "/");
        stat_num(0, 8, astat.snooped, " searched\n");
        stat_num(0, 8, astat.found, "/");
        stat_num(0, 8, astat.snoop_found, " found");
        // Each hit rate is measured against its own kind of lookup, found by searched and
        // snoop_found by snooped.
        std::printf(" (%4.1f/%4.1f), ", 100 * stat_ratio(astat.found, astat.searched),
                    100 * stat_ratio(astat.snoop_found, astat.snooped));
        stat_num(1, 7, astat.compared, " compared");
        // Comparisons are not split by kind, so they are set against the hits of both kinds
        // together.
        const unsigned long found = static_cast<unsigned long>(astat.found) + astat.snoop_found;
        if (found) std::printf(" [%5.3f/found]", stat_ratio(astat.compared, found));
        std::printf("\n");
    }
    stat_num(0, 8, astat.created, "/");
    stat_num(0, 8, astat.replaced, " in/out ");
    // Unsigned wrap-around as the counters are 32-bit; the table never holds
    // more entries than it has slots.
    stat_num(1, 7, static_cast<uint32_t>(astat.created - astat.replaced), " alive,");
    // With 1000 slots, 700 entries created and 50 replaced, 650 are alive and 1000 + 50 - 700 =
    // 350 slots are free.
    stat_num(1, 7, static_cast<uint32_t>(acm_size + astat.replaced - astat.created), " free");
    std::printf("\n");
    // The test also guards the division by work_done in the saved share.
    if (work_done != 0) {
        std::printf("apx costs: done %.0f", work_done);
        std::printf(", saved %.0f (%5.3f)", acm_saved, acm_saved / work_done);
        std::printf(", ovhd %.0f", acm_lookups);
        std::printf(", speed %.2f", stat_speed());
        std::printf("\n");
        if (seconds != 0) std::printf("cost done per sec =%9.1f\n", work_done / seconds);
    }
    if (lookups) print_value_tables();
    // The slot map grows with the table, one digit for every four slots, hence the high level; the
    // pointer test covers a run that has no table.
    if (level(4) && acm_table) print_slot_usage();
    std::printf("end of acm statistics.\n");
}

const char* const check_names[3] = {"none", "one", "double"};

// Shared by stat_mg_block and stat_ala_block. The arrays are indexed by colour, check state (0 to
// 2, as in check_names) and piece kind. Level 1 prints the calls alone; from level 2 on follow the
// moves in total, then moves, pieces and moves per piece by check state and colour, and last moves
// per piece by colour.
void print_gen(const char* label, const unsigned long calls[2][3], const unsigned long moves[2][3][6],
               const unsigned long pieces[2][3][6]) {
    for (int c = 0; c < 2; ++c) {
        const unsigned long total = calls[c][0] + calls[c][1] + calls[c][2];
        if (!total) continue;
        std::printf("%2s", label);
        stat_num(1, 9, total);
        std::printf(" %c; inchk:", colour_letter(c));
        for (int s = 0; s < 3; ++s) {
            stat_num(1, 9, calls[c][s]);
            std::printf(" %s", check_names[s]);
        }
        std::printf("\n");
    }
    if (!level(2)) return;

    // Tells whether a line has anything to show; the callers use it to leave out lines of zeros.
    auto counts = [&](const unsigned long v[6]) {
        bool any = false;
        for (int f = 0; f < 6; ++f) any |= v[f] != 0;
        return any;
    };
    auto print_counts = [&](const unsigned long v[6]) {
        for (int f = 0; f < 6; ++f) {
            stat_num(0, 10, v[f]);
            std::printf(" %c", fig_char(f));
        }
        std::printf("\n");
    };
    // Six moves by two pieces print as 3.00; a kind without pieces gets a dash, since there is
    // nothing to divide by.
    auto per_piece = [&](const unsigned long m[6], const unsigned long p[6]) {
        for (int f = 0; f < 6; ++f) {
            if (p[f])
                std::printf("%10.2f %c", static_cast<double>(m[f]) / p[f], fig_char(f));
            else
                std::printf("%10s %c", "-", fig_char(f));
        }
        std::printf("\n");
    };
    // A per-piece line shows a nonzero number only where a figure moved.
    auto any_per_piece = [&](const unsigned long m[6], const unsigned long p[6]) {
        bool any = false;
        for (int f = 0; f < 6; ++f) any |= p[f] != 0 && m[f] != 0;
        return any;
    };

    unsigned long all[6] = {0, 0, 0, 0, 0, 0};
    // Sums over the check states, so the closing lines weigh each state by its pieces: 4 moves by
    // 1 piece and 2 moves by 2 pieces give 6 / 3 = 2.00, not the mean of 4.00 and 1.00.
    unsigned long col_m[2][6] = {}, col_p[2][6] = {};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < 6; ++f) {
                all[f] += moves[c][s][f];
                col_m[c][f] += moves[c][s][f];
                col_p[c][f] += pieces[c][s][f];
            }
    if (counts(all)) {
        // The precision in %2.2s cuts a longer label to two characters, which keeps the lines
        // below each other aligned.
        std::printf("%2.2s   :", label);
        print_counts(all);
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            if (counts(moves[c][s])) {
                std::printf("%2.2s %d%c:", label, s, colour_letter(c));
                print_counts(moves[c][s]);
            }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            if (counts(pieces[c][s])) {
                std::printf("%2.2s %d%c p", label, s, colour_letter(c));
                print_counts(pieces[c][s]);
            }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            if (any_per_piece(moves[c][s], pieces[c][s])) {
                std::printf("%2.2s %d%c m", label, s, colour_letter(c));
                per_piece(moves[c][s], pieces[c][s]);
            }
    for (int c = 0; c < 2; ++c)
        if (any_per_piece(col_m[c], col_p[c])) {
            std::printf("%2.2s  %c m", label, colour_letter(c));
            per_piece(col_m[c], col_p[c]);
        }
}

} // namespace

// Prints pad blanks, then the value right-aligned in width columns, then the suffix if there is
// one. The width is a minimum: 0 prints the bare number, and a number that is too long pushes the
// rest of the line to the right instead of being cut.
void stat_num(int pad, int width, unsigned long value, const char* suffix) {
    if (pad > 0) std::printf("%*s", pad, "");
    if (value)
        std::printf("%*lu", width, value);
    else
        std::printf("%*c", width, '0');
    if (suffix) std::fputs(suffix, stdout);
}

// Works like stat_num without a suffix, but shows a zero as the fill character at the right edge:
// width 7 and '-' give six blanks and a dash.
void stat_cell(int pad, int width, char fill, unsigned long value) {
    if (pad > 0) std::printf("%*s", pad, "");
    if (value)
        std::printf("%*lu", width, value);
    else
        std::printf("%*c", width, fill);
}

// A zero divisor gives 0, so callers can print a rate without first testing that something was
// counted.
double stat_ratio(double a, double b) { return b == 0 ? 0 : a / b; }

// Counts decimal digits, at least one: 0 and 9 give 1, 10 gives 2.
int stat_digits(unsigned long n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Estimates what the memory gained: the work done plus the work saved, less 0.4 units per lookup,
// divided by the work done. With 100 done, 60 saved and 50 lookups this is (60 + 100 - 20) / 100 =
// 1.40. A value below 1 means that the lookups cost more than they saved; with no work done the
// result is a neutral 1.
double stat_speed() {
    if (work_done == 0) return 1;
    return (acm_saved + work_done - 0.4 * acm_lookups) / work_done;
}

// Reads the created and replaced counts in astat, so it has to run before stat_acm_block clears
// them. The flush brings the line out at once even where stdout is buffered.
void stat_job_line(int depth, double seconds) {
    if (!level(1)) return;
    std::printf("# %2d %8.2f", depth, seconds);
    std::printf(" %5.2f", stat_speed());
    std::printf(" %10lu-%9lu", static_cast<unsigned long>(astat.created),
                static_cast<unsigned long>(astat.replaced));
    std::printf("\n");
    std::fflush(stdout);
}

// Includes the mate-in-two and bound blocks, which is why stat_report does not call those two
// itself.
void stat_search_block(bool print) {
    if (print && level(1)) print_search();
    search_stats_reset();
    stat_mate2_block(print);
    stat_bound_block(print);
}

void stat_mate2_block(bool print) {
    if (print && level(1)) {
        if (m2_main.fail_prom || m2_main.fail_castle || m2_main.fail_noesc)
            std::printf("m2 fail: %7lu prom, %7lu castle, %7lu noesc\n", static_cast<unsigned long>(m2_main.fail_prom),
                        static_cast<unsigned long>(m2_main.fail_castle), static_cast<unsigned long>(m2_main.fail_noesc));
        print_m2e();
        print_m2c();
        print_m2ll();
    }
    // Stands outside the test, so the counts start afresh even when print or the level suppressed
    // the output.
    m2_stats_reset(m2_main);
}

void stat_bound_block(bool print) {
    if (print && level(1) && bstat.mdb_calls) {
        std::printf("mdb:");
        stat_num(1, 9, bstat.mdb_calls, " calls,");
        stat_num(1, 9, bstat.mdb_done, " done");
        std::printf(" [%5.1f%%]\n", 100 * stat_ratio(bstat.mdb_done, bstat.mdb_calls));
        for (int k = 0; k < 64; ++k) {
            if (!bstat.mdb_in[k] && !bstat.mdb_out[k]) continue;
            std::printf("mdb in/out %2d:", k);
            stat_cell(0, 10, '-', bstat.mdb_in[k]);
            stat_cell(1, 10, '-', bstat.mdb_out[k]);
            // The share is taken of all calls, not of the row's own mdb_in: 50 out with 200 calls
            // shows 25.00%.
            std::printf(" [%6.2f%%]\n", 100 * stat_ratio(bstat.mdb_out[k], bstat.mdb_calls));
        }
    }
    bound_stats_reset();
}

// Clears astat but leaves work_done, acm_saved and acm_lookups, which print_acm reads too, as they
// are.
void stat_acm_block(bool print, double seconds) {
    if (print && level(1)) print_acm(seconds);
    // Only the counters: the memory's own per-job set-up (trace level, -p
    // threshold) stays with the job driver.
    astat = AcmStats{};
}

// label serves as the switch too: null means reset without printing, otherwise it starts the lines
// of the section.
void stat_mg_block(const char* label) {
    if (label && level(1)) print_gen(label, move_stats.mg_calls, move_stats.mg_moves, move_stats.mg_pieces);
    mg_stats_reset();
}

// The same layout as stat_mg_block, fed from the ala counters. stat_report passes mG here and mg
// there, so only the case of the label tells the two sections apart.
void stat_ala_block(const char* label) {
    if (label && level(1)) print_gen(label, move_stats.ala_calls, move_stats.ala_moves, move_stats.ala_pieces);
    ala_stats_reset();
}

void stat_m1g_block(bool print) {
    if (print && level(1)) {
        for (int c = 0; c < 2; ++c) {
            if (!move_stats.m1g_calls[c]) continue;
            std::printf("m1g%c", colour_letter(c));
            stat_num(1, 8, move_stats.m1g_calls[c]);
            std::printf(", empty");
            stat_num(1, 0, move_stats.m1g_empty[c]);
            std::printf(", expl");
            // The expl and impl figures print as pieces/moves; width 0 sets them without padding,
            // so only the call count forms a column.
            stat_num(1, 0, move_stats.m1g_expl_pieces[c], "/");
            stat_num(0, 0, move_stats.m1g_expl_moves[c]);
            std::printf(", impl");
            stat_num(1, 0, move_stats.m1g_impl_pieces[c], "/");
            stat_num(0, 0, move_stats.m1g_impl_moves[c]);
            std::printf("\n");
        }
    }
    m1g_stats_reset();
}

// Needs level 2 for all its output. The 32 index counters are printed four to a row, each followed
// by its index, and rows without counts are left out: 12 hits of index 5 appear in the second row
// as 12/05.
void stat_mvx_block(bool print) {
    if (print && level(2)) {
        for (int g = 0; g < 32; g += 4) {
            if (!move_stats.mvx_idx[g] && !move_stats.mvx_idx[g + 1] && !move_stats.mvx_idx[g + 2] && !move_stats.mvx_idx[g + 3]) continue;
            std::printf("mvx idx:");
            for (int i = g; i < g + 4; ++i) {
                stat_num(1, 9, move_stats.mvx_idx[i]);
                std::printf("/%02d", i);
            }
            std::printf("\n");
        }
        // Unlike the rows above, these two lines appear even when their counts are all zero.
        for (int c = 0; c < 2; ++c) {
            std::printf("mvx %c:", colour_letter(c));
            for (int f = 0; f < 6; ++f) {
                stat_num(1, 9, move_stats.mvx_fig[c][f]);
                std::printf(" %c", fig_char(f));
            }
            std::printf("\n");
        }
    }
    mvx_stats_reset();
}

// Prints one section per quick test and leaves out a test that was not called. The success rates
// are per call.
void stat_quick_block(bool print) {
    if (print && level(1)) {
        const QuickStats& q = quick_main.stats;
        if (q.fac_calls) {
            std::printf("fac  :");
            stat_num(1, 9, q.fac_calls, " calls,");
            stat_num(1, 0, q.fac_scans, " scans,");
            stat_num(1, 0, q.fac_checks, " ck,");
            stat_num(1, 0, q.fac_succ, " success");
            std::printf(" (%.1f%%)\n", 100 * stat_ratio(q.fac_succ, q.fac_calls));
        }
        if (q.fact_calls) {
            std::printf("fact :");
            stat_num(1, 9, q.fact_calls, " calls,");
            stat_num(1, 0, q.fact_cands, " candidates,");
            stat_num(1, 0, q.fact_succ, " success");
            std::printf(" (%.1f%%)\n", 100 * stat_ratio(q.fact_succ, q.fact_calls));
        }
        if (q.fackm_calls) {
            std::printf("fackm:");
            stat_num(1, 9, q.fackm_calls, " calls,");
            stat_num(1, 0, q.fackm_inchk, " inchk,");
            stat_num(1, 0, q.fackm_scans, " scans,");
            // The suffix ends the line. The pad of 7 on the next one equals the six characters of
            // the label plus one blank, so the used figure stands below the calls.
            stat_num(1, 0, q.fackm_dirs, " dirs\n");
            stat_num(7, 9, q.fackm_used, " used");
            // An average per call rather than a percentage: 30 used in 20 calls shows 1.50.
            std::printf(" [%.2f]\n", stat_ratio(q.fackm_used, q.fackm_calls));
        }
        if (q.naked_calls) {
            std::printf("naked:");
            stat_num(1, 9, q.naked_calls, " calls,");
            stat_num(1, 0, q.naked_indir, " indir,");
            stat_num(1, 0, q.naked_succ, " success");
            std::printf(" (%.1f%%)\n", 100 * stat_ratio(q.naked_succ, q.naked_calls));
        }
        if (q.smtfac_calls) {
            std::printf("smtfac:");
            stat_num(0, 9, q.smtfac_calls, " calls,");
            stat_num(1, 0, q.smtfac_succ, " success");
            std::printf(" (%.1f%%)\n", 100 * stat_ratio(q.smtfac_succ, q.smtfac_calls));
        }
    }
    // As declared, this also clears the fac-again state of the main thread, which is kept between
    // calls within a job, so the block belongs between jobs.
    quick_stats_reset();
}

// Nothing is printed when no nodes were counted, but the counters are reset all the same.
void stat_help_block(bool print) {
    HelpPlay& hp = main_help_play;
    const HelpStats& h = hp.stats();
    if (print && level(1) && h.nodes) {
        std::printf("help :");
        stat_num(1, 9, h.nodes, " nodes,");
        stat_num(1, 0, h.leaves, " leaves,");
        stat_num(1, 0, h.verdicts, " verdicts\n");
        std::printf("hbnd :");
        stat_num(1, 9, h.bound_calls, " calls,");
        stat_num(1, 0, h.bound_cuts, " cuts");
        std::printf(" (%.1f%%)\n", 100 * stat_ratio(static_cast<double>(h.bound_cuts), static_cast<double>(h.bound_calls)));
        if (level(2)) {
            // Row 7 carries a plus sign as the open-ended last class; entry 0 is not listed.
            for (int r = 1; r < 8; ++r) {
                if (!h.calls_at[r]) continue;
                std::printf("hbnd %d%s:", r, r == 7 ? "+" : " ");
                stat_num(0, 9, h.calls_at[r], " calls,");
                stat_num(1, 0, h.cuts_at[r], " cuts");
                std::printf(" (%.1f%%)\n", 100 * stat_ratio(static_cast<double>(h.cuts_at[r]), static_cast<double>(h.calls_at[r])));
            }
        }
        std::printf("hmem :");
        stat_num(1, 9, h.mem_probes, " probes,");
        stat_num(1, 0, h.mem_hits, " hits,");
        stat_num(1, 0, h.mem_stores, " stores");
        std::printf(" (%.1f%%)\n", 100 * stat_ratio(static_cast<double>(h.mem_hits), static_cast<double>(h.mem_probes)));
    }
    hp.stats_reset();
}

// The job line comes first because it needs astat, which stat_acm_block clears further down. The
// memory section is printed only for a job with ACM_LOOKUP set, yet its counters are cleared
// regardless, so they do not leak into the next report.
void stat_report(bool print, int depth, double seconds) {
    if (print) stat_job_line(depth, seconds);
    stat_search_block(print);
    stat_acm_block(print && (job.acm_flags & ACM_LOOKUP), seconds);
    stat_mg_block(print ? "mg" : nullptr);
    stat_ala_block(print ? "mG" : nullptr);
    stat_m1g_block(print);
    stat_mvx_block(print);
    stat_quick_block(print);
    stat_help_block(print);
    if (print) std::fflush(stdout);
}

// With print false neither the depth nor the seconds are used, so zeros will do.
void stats_reset_all() { stat_report(false, 0, 0); }
