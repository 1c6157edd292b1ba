#include "driver/analyse.h"

#include <cstdio>

#include "acm/acm.h"
#include "base/clock.h"
#include "base/settings.h"
#include "driver/job.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "output/solution.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/progress.h"
#include "search/refutab.h"
#include "stats/stats.h"

bool acm_worthwhile(int depth, const Job& j) {
    if (j.jobtype == JT_HELPMATE || j.jobtype == JT_HELPSTALEMATE) return depth >= 3;
    return depth >= 4;
}

void acm_job_setup(int depth, Job& j) {
    j.acm_flags = (settings.acm_enabled && acm_worthwhile(depth, j)) ? (ACM_LOOKUP | ACM_USE) : 0;
    if ((j.acm_flags & ACM_LOOKUP) && &j == &job) acm_stats_reset();
}

void acm_prepare(const Board* b, int other_side, Job& j) {
    if (!(j.acm_flags & ACM_LOOKUP)) return;
    if (!acm_open(b->tomove ^ other_side, j.jobtype)) j.acm_flags = 0;
}

bool jobtype_supported(const Job& j) {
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

void analyse_job(Board* b, int depth, EpdRecord* rec, Movelist* keys, Worker& w, Job& j) {
    // Big enough to stay off the stack; one job per thread is analysed at a time.
    static thread_local RefuTab refu_tab;
    const bool main_thread = &w == &main_worker;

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
    a.a_refu = (settings.refu_off || (j.job_flags & JF_HELP)) ? nullptr : &refu_tab;
    a.a_epd = rec;
    a.a_result = 0;
    a.a_time = 0;
    a.a_moves0 = w.mv->moves_executed;
    a.a_moves = 0;

    print_job_header(b, depth);
    set_job_start_time(elapsed_time());
    if (main_thread) progress_job_start();

    bool tree_wanted = false;
    bool from_defender = false;
    bool stop = false;
    if (mode & AM_SOLVE) {
        acm_prepare(b, 0, j);
        solve_print(b, &a, "", false, true);
        tree_wanted = true;
        stop = (a.a_result & 1) && (mode & AM_STOP_SOLVED);
    }
    if (!stop) {
        if ((mode & AM_DEPTH_LESS) && a.a_depth > 1) --a.a_depth;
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
    if (settings.bulk_level == 0) {
        print_time("Time", a.a_time);
        std::fflush(stdout);
    }
    if (!main_thread) return;
    stat_report(true, depth, a.a_time);
    if (tree_wanted && (a.a_result & 1) && keys &&
        print_tree(b, static_cast<int>(a.a_result >> 1), from_defender, keys)) {
        print_time("Total Time", elapsed_time() - job_start_time());
        std::fflush(stdout);
        stat_report(false, depth, a.a_time);
    }
}
