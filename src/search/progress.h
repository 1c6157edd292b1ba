// The per-depth progress line of a top-level analysis.
#pragma once

// (acm_saved + work_done - 0.4 * lookups) / work_done, 1 without work.
double stat_speed();
// "# %2d %8.2f %5.2f %10lu-%9lu" at statistics level 1 and above.
void stat_job_line(int depth, double seconds);
