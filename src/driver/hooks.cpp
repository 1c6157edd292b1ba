/*
 * Sets two global hooks, which must happen before anything prints through them.
 */
#include "driver/hooks.h"

#include "formats/notation.h"
#include "moves/move.h"
#include "search/analysis.h"
#include "stats/stats.h"

void install_hooks() {
    move_text_hook = move_long;
    iteration_report = stat_job_line;
}
