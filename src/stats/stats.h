// Statistics of the search, reported per job at the level of option -s.
//
// The counters stay with the modules that count them; this module only reads
// them through their headers, prints them and resets them.
// The counter names of the report (mvx, m1g, mG, fac, ovhd, ...) are
// explained in docs/glossary.md.
#pragma once

// Resets every statistics counter without printing anything (program start).
void stats_reset_all();

// The per-job report. With print set every block prints (as far as the level
// allows) and then resets its counters; with print clear they are only reset.
void stat_report(bool print, int depth, double seconds);

// The progress line "# %2d %8.2f %5.2f %10lu-%9lu" at level 1 and above.
void stat_job_line(int depth, double seconds);
// (acm_saved + work_done - 0.4 * lookups) / work_done, 1 without work.
double stat_speed();

// pad spaces, then value in width ("0" right-aligned for zero), then suffix.
void stat_num(int pad, int width, unsigned long value, const char* suffix = nullptr);
// As stat_num, but zero shows as fill and there is no suffix.
void stat_cell(int pad, int width, char fill, unsigned long value);
// a / b, 0 when b is 0.
double stat_ratio(double a, double b);
// Decimal digits of n (1 for 0..9).
int stat_digits(unsigned long n);

// ---- the blocks of the report, each printing (print set) and resetting ------

// Execution, probe, result, piece and list tables, then the mate-in-two and
// lower-bound blocks.
void stat_search_block(bool print);
void stat_mate2_block(bool print);
void stat_bound_block(bool print);
void stat_acm_block(bool print, double seconds);
// "mg" (move_gen) and "mG" (ala_move_gen); a null label only resets.
void stat_mg_block(const char* label);
void stat_ala_block(const char* label);
void stat_m1g_block(bool print);
void stat_mvx_block(bool print);
// "help", "hbnd", "hmem": the goal-directed help play (only when it ran).
void stat_help_block(bool print);
void stat_quick_block(bool print);
