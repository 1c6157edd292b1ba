// The job driver: board validation, the test modes, the depth limit and solving.
#include "driver/jobdriver.h"

#include <cstdio>

#include "base/job.h"
#include "base/out.h"
#include "base/settings.h"
#include "board/board_check.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "driver/report.h"
#include "driver/testmodes.h"
#include "formats/lex.h"
#include "moves/movelist.h"

void solve_job(Board* b, int depth, EpdRecord* rec) {
    // Too large for the stack frames of the callers; kept for the run.
    static thread_local Movelist keys;
    const bool bulk = settings.bulk_level != 0;
    if (settings.check_only) {
        if (!bulk) std::printf("Checking board ...\n");
        if (board_input_check(b)) {
            board_check(b, "tolvo", 1125, false);
            if (!bulk) std::printf("Board is OK.\n");
            if (settings.json) {
                JobReport r = report_of(b, depth, rec);
                r.status = JS_LEGAL;
                job_json_write(r);
            }
        } else if (settings.json) {
            report_illegal(b, depth, rec);
        }
        std::fflush(stdout);
        return;
    }
    if (!board_input_check(b)) {
        if (settings.json) report_illegal(b, depth, rec);
        std::fflush(stdout);
        return;
    }
    // Site numbers of the -d checks around a job: 1134 the board as read, 1153 after the job.
    if (settings.debug_level > 0) board_check(b, "tolvo", 1134, true);
    acm_job_setup(depth);
    if (settings.movegen_test) {
        movegen_test(b, &keys);
    } else if (settings.width_plies != 0) {
        tree_width(b);
    } else if (depth > DEPTH_MAX) {
        std::fprintf(out_file(), "depth %d is too large (max %d)\n", depth, DEPTH_MAX);
        if (settings.json) {
            char text[64];
            std::snprintf(text, sizeof text, "depth %d is too large (max %d)", depth, DEPTH_MAX);
            std::fprintf(stderr, "%s\n", text);
            JobReport r = report_of(b, depth, rec);
            r.status = JS_INPUT_ERROR;
            r.message = text;
            r.line = input.line_no;
            job_json_write(r);
        }
    } else {
        ml_init(&keys);
        analyse_job(b, depth, rec, &keys);
    }
    std::fflush(stdout);
    if (settings.debug_level > 0) board_check(b, "tolvo", 1153, true);
}
