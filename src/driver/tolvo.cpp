// Program entry: start-up in a fixed order, then exactly one input.
#include <cstdio>

#include "driver/clock.h"
#include "driver/job.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "stats/stats.h"

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) prog_name = argv[0];
    config_check();
    elapsed_time(); // later times count from here
    stats_reset_all();
    settings.stat_level = 0;
    settings.heur_answer = true;
    settings.heur_fac = true;
    settings.heur_m2 = true;
    settings.trace_level = 0;
    settings.dual_level = 0;
    parse_environment();
    const int first_arg = parse_options(1, argc, argv);
    if (settings.bulk_level == 0) print_banner();
    const int args_left = argc - first_arg;
    if (args_left == 0) process_file("-");
    else if (args_left > 1) print_usage(1);
    else process_file(argv[first_arg]);
    std::fflush(stdout);
    return 0;
}
