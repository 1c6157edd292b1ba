/*
 * Ties a Worker to the records it writes: the globals for the main thread, a WorkerRecords for
 * another one, whose counters worker_merge later adds to the globals.
 */
#include "search/worker.h"

#include <cstddef>
#include <cstdint>

#include "base/work.h"
#include "search/analysis.h"
#include "search/stop.h"

// The order follows the members of Worker; part, member and splits keep their defaults.
Worker main_worker = {&job,   &work_done, &acm_lookups, &acm_saved, &move_stats, &m2_main,
                      &astat, &sstat,     &quick_main,  &bstat,      &main_polls, &main_help_play};

Worker worker_of(WorkerRecords& r, const Job* j) {
    return Worker{j, &r.work, &r.lookups, &r.saved, &r.mv, &r.m2, &r.acm, &r.ss, &r.quick, &r.bs, &r.polls, &r.help};
}

// r is not cleared, so merging it twice counts its work twice.
void worker_merge(const WorkerRecords& r) {
    work_done += r.work;
    acm_lookups += r.lookups;
    acm_saved += r.saved;
    move_stats_add(&move_stats, r.mv);
    m2_stats_add(m2_main, r.m2);
    acm_stats_add(astat, r.acm);
    search_stats_add(sstat, r.ss);
    quick_stats_add(quick_main.stats, r.quick.stats);
    bound_stats_add(bstat, r.bs);
    main_help_play.stats_add(r.help.stats());
}
