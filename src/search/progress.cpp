#include "search/progress.h"

#include <cstdio>

#include "acm/acm.h"
#include "driver/settings.h"
#include "search/analysis.h"
#include "search/work.h"

double stat_speed() {
    if (work_done == 0) return 1;
    return (acm_saved + work_done - 0.4 * acm_lookups) / work_done;
}

void stat_job_line(int depth, double seconds) {
    if (settings.stat_level < 1) return;
    std::printf("# %2d %8.2f", depth, seconds);
    std::printf(" %5.2f", stat_speed());
    std::printf(" %10lu-%9lu", static_cast<unsigned long>(astat.created),
                static_cast<unsigned long>(astat.replaced));
    std::printf("\n");
    std::fflush(stdout);
}
