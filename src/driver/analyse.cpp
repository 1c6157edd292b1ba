/*
 * Runs one job from header to final report, on the main thread or on a helper with its own worker
 * and job. acm_job_setup must come first, because it sets the flags that acm_prepare tests before
 * each analysis mode. analyse_job then runs the modes chosen by ana_mode, collects their outcome
 * in one Analysis record and reports it. A time limit ends the search by an exception, which leads
 * to a separate report in the same output format.
 */
#include "driver/analyse.h"

#include <cstdio>

#include "acm/acm.h"
#include "base/clock.h"
#include "base/settings.h"
#include "driver/job.h"
#include "driver/report.h"
#include "formats/epd.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "output/jobjson.h"
#include "output/readable.h"
#include "output/solmodel.h"
#include "output/solution.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/progress.h"
#include "search/refutab.h"
#include "search/stop.h"
#include "search/worker.h"
#include "stats/stats.h"

// Help jobs use the memory from depth 3, all others from depth 4.
bool acm_worthwhile(int depth, const Job& j) {
    if (j.jobtype == JT_HELPMATE || j.jobtype == JT_HELPSTALEMATE) return depth >= 3;
    return depth >= 4;
}

void acm_job_setup(int depth, Job& j) {
    j.acm_flags = (settings.acm_enabled && acm_worthwhile(depth, j)) ? (ACM_LOOKUP | ACM_USE) : 0;
    // Only the global job resets the counters; jobs of helper threads pass their own Job and leave
    // the shared counters alone.
    if ((j.acm_flags & ACM_LOOKUP) && &j == &job) acm_stats_reset();
}

// The XOR picks the side: 0 keeps tomove, 1 flips it. If opening fails, all flags are cleared and
// the job goes on without the memory, also in a later mode, since the first test then returns.
void acm_prepare(const Board* b, int other_side, Job& j) {
    if (!(j.acm_flags & ACM_LOOKUP)) return;
    if (!acm_open(b->tomove ^ other_side, j.jobtype)) j.acm_flags = 0;
}

bool jobtype_supported(const Job& j) {
    // The range test relies on the supported types being consecutive values from JT_MATE to
    // JT_HELPSTALEMATE.
    if (j.jobtype >= JT_MATE && j.jobtype <= JT_HELPSTALEMATE) return true;
    std::printf("Cannot yet do %s jobs.\n", jobtype_name(j.jobtype));
    return false;
}

void print_job_header(const Board* b, int depth) {
    if (settings.bulk_level > 0) return;
    print_piece_lists(b);
    print_fen(b);
    std::printf("analysing (%s in %d moves)", jobtype_name(job.jobtype), depth);
    if (settings.restriction_level < 63) std::printf(" [restriction level %d]", settings.restriction_level);
    std::printf(":\n");
    std::fflush(stdout);
}

namespace {

// The job ran out of its time: the text line, the record without a result,
// or the JSON object, each saying so.
void report_time_limit(Board* b, int depth, EpdRecord* rec, const Analysis& a, double start, double wall0,
                       bool result_out) {
    // The worker's counter runs on across jobs, so the value saved at the start is subtracted.
    const double moves = static_cast<double>(a.a_worker->mv->moves_executed - a.a_moves0);
    if (settings.json) {
        // A fresh model is reported, not the one the interrupted search may have left half filled.
        SolutionModel stopped;
        stopped.status = SOL_TIME_LIMIT;
        stopped.asked = depth;
        JobReport r = report_of(b, depth, rec);
        r.model = &stopped;
        r.time = wall_seconds() - wall0;
        r.work = moves;
        job_json_write(r);
        return;
    }
    if (settings.bulk_level > 0) {
        // With result_out set the analysis modes had already finished, so no second record is
        // written.
        if (result_out || !rec) return;
        // Old results are removed first, so that the record cannot show a mate or line beside the
        // time limit note; acn and acs then return with the effort spent up to the stop.
        for (const char* name : {"dm", "ce", "am", "bm", "pv", "pm", "acn", "acs"}) epd_delete(rec, name);
        epd_put_number(rec, "acn", moves);
        epd_put_number(rec, "acs", elapsed_time() - start);
        char text[80];
        std::snprintf(text, sizeof text, "\"time limit reached after %d s\"", settings.time_limit);
        epd_set_operand(rec, epd_put(rec, "c0"), text);
        epd_print(rec);
        std::fflush(stdout);
        return;
    }
    // A stop inside the solution tree leaves a proven result printed above.
    std::printf("%sTime limit reached after %d s: %s.\n", result_out ? "\n" : "", settings.time_limit,
                result_out ? "solution tree incomplete" : "no result");
    print_time("Time", elapsed_time() - start);
    std::fflush(stdout);
}

void report_model(Board* b, int depth, EpdRecord* rec, const Analysis& a, double wall0, const SolutionModel& model) {
    JobReport r = report_of(b, depth, rec);
    r.model = &model;
    // Bit 0 of a_result marks a solved job; without it the pv operand is not taken over.
    if (settings.bulk_level > 0 && rec && (a.a_result & 1)) {
        const char* pv = epd_operand(rec, "pv");
        if (pv) r.pv = skip_blanks(pv);
    }
    r.time = wall_seconds() - wall0;
    r.work = static_cast<double>(a.a_worker->mv->moves_executed - a.a_moves0);
    job_json_write(r);
}

} // namespace

void analyse_job(Board* b, int depth, EpdRecord* rec, Movelist* keys, Worker& w, Job& j) {
    // Big enough to stay off the stack; one job per thread is analysed at a time.
    static thread_local RefuTab refu_tab;
    const bool main_thread = &w == &main_worker;

    // The defender_first setting overrides any mode of the job; otherwise a mode of 0 becomes
    // plain solving.
    if (settings.defender_first)
        j.ana_mode = AM_DEF_FIRST;
    else if (j.ana_mode == 0)
        j.ana_mode = AM_SOLVE;
    if (!jobtype_supported(j)) return;
    const int mode = j.ana_mode;

    Analysis a{};
    a.a_worker = &w;
    a.a_depth = depth;
    a.a_keys = keys;
    a.a_reply = nullptr;
    // Without a table the pointer is null; help jobs never get one.
    a.a_refu = (settings.refu_off || (j.job_flags & JF_HELP)) ? nullptr : &refu_tab;
    a.a_epd = rec;
    a.a_result = 0;
    a.a_time = 0;
    a.a_moves0 = w.mv->moves_executed;
    a.a_moves = 0;
    // The solution model of -P and -J, built beside the analysis.
    SolutionModel model;
    a.a_model = (settings.json || readable_mode()) ? &model : nullptr;

    print_job_header(b, depth);
    const double start = elapsed_time();
    set_job_start_time(start);
    const double wall0 = wall_seconds();
    if (main_thread) progress_job_start();

    // Everything that searches runs under the time limit: the analysis
    // modes, the model and the solution tree.
    const StopMark mark = stop_mark(b);
    SearchStop limit;
    if (settings.time_limit > 0) {
        stop_arm(&limit, settings.time_limit);
        // j.stop points to a local object, so both the normal path and the handler must clear it
        // before returning.
        j.stop = &limit;
    }
    bool result_out = false;
    try {
        bool tree_wanted = false;
        bool from_defender = false;
        bool stop = false;
        if (mode & AM_SOLVE) {
            acm_prepare(b, 0, j);
            solve_print(b, &a, "", false, true);
            tree_wanted = true;
            // A solved job skips the remaining modes only when AM_STOP_SOLVED is set.
            stop = (a.a_result & 1) && (mode & AM_STOP_SOLVED);
        }
        if (!stop) {
            // The following mode searches one move less, 3 becoming 2, while depth 1 stays. Only
            // a.a_depth changes; the reports keep the depth asked for.
            if ((mode & AM_DEPTH_LESS) && a.a_depth > 1) --a.a_depth;
            // AM_LOST_ALWAYS wins when both bits are set. Both modes open the memory for the side
            // not to move.
            if (mode & AM_LOST_ALWAYS) {
                acm_prepare(b, 1, j);
                solve_lost_always(b, &a);
                tree_wanted = true;
                from_defender = true;
            } else if (mode & AM_DEF_FIRST) {
                acm_prepare(b, 1, j);
                solve_defender_first(b, &a);
                tree_wanted = false;
            }
        }
        // Set before the tree is printed, so that a stop from here on is reported as an incomplete
        // tree and not as a missing result.
        result_out = true;
        if (settings.json) report_model(b, depth, rec, a, wall0, model);
        if (settings.bulk_level == 0) {
            print_time("Time", a.a_time);
            std::fflush(stdout);
        }
        if (main_thread) {
            stat_report(true, depth, a.a_time);
            // a_result packs the solved flag in bit 0 and a number above it: 7 means solved with
            // 3. The tree also needs keys and is left out when a model was built.
            if (tree_wanted && (a.a_result & 1) && keys && !a.a_model &&
                print_tree(b, static_cast<int>(a.a_result >> 1), from_defender, keys)) {
                print_time("Total Time", elapsed_time() - start);
                std::fflush(stdout);
                stat_report(false, depth, a.a_time);
            }
        }
    } catch (const SearchStopped&) {
        // The stop is detached and the board recovered before the report, which reads the board.
        j.stop = nullptr;
        stop_recover(w, b, mark);
        report_time_limit(b, depth, rec, a, start, wall0, result_out);
    }
    j.stop = nullptr;
}
