// Program entry: start-up in a fixed order, then exactly one input.
#include <cstdio>
#include <thread>

#include <sys/resource.h>

#include "base/clock.h"
#include "base/output_check.h"
#include "base/settings.h"
#include "base/threads.h"
#include "driver/hooks.h"
#include "driver/job.h"
#include "driver/options.h"
#include "formats/lex.h"
#include "output/jobjson.h"
#include "output/json.h"
#include "search/pool.h"
#include "search/progress.h"
#include "stats/stats.h"

// Only for the case that the job thread cannot be made and the jobs run on
// the main thread: its stack grows up to the soft limit, so a small soft
// limit is raised as far as the hard limit allows.
static void ensure_stack() {
    constexpr rlim_t wanted = 64ul << 20;
    rlimit rl{};
    if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= wanted)
        return;
    rl.rlim_cur = (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= wanted) ? wanted : rl.rlim_max;
    setrlimit(RLIMIT_STACK, &rl);
}

int main(int argc, char** argv) {
    ensure_stack();
    install_hooks();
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
    // Under -J standard output carries the JSON objects alone, from the
    // first line on: it is set up before the options print anything.
    if (option_given('J', argc, argv)) {
        settings.json = true;
        if (!json_stream_open()) {
            std::fprintf(stderr, "(%s:) cannot set up the JSON output\n", prog_name);
            prog_exit(1);
        }
    }
    parse_environment();
    const int first_arg = parse_options(1, argc, argv);
    if (settings.json && (settings.movegen_test || settings.width_plies != 0)) {
        std::fprintf(stderr, "(%s:) -J does not go with -g or -G\n", prog_name);
        prog_exit(1);
    }
    // Processor time grows with every thread: several threads are timed by the wall clock.
    if (search_threads() > 1) clock_count_wall();
    // The helper threads of a parallel search are made while the first job
    // is read and its first iterations run.
    if (search_threads() > 1) pool_warm(search_threads());
    if (settings.problem_input && settings.bulk_level != 0) {
        print_banner();
        std::printf("Options -b and -y exclude each other\n");
        print_usage(1);
    }
    if (settings.letter_lang != 0) {
        set_in_lang(settings.letter_lang);
        set_out_lang(settings.letter_lang);
    }
    // Tracing prints on stdout while the search runs: no line between its lines.
    progress_setup(settings.progress_forced, settings.trace_level == 0);
    if (settings.bulk_level == 0 && !settings.json) print_banner();
    const int args_left = argc - first_arg;
    if (args_left > 1) print_usage(1);
    const char* path = args_left == 0 ? "-" : argv[first_arg];
    // The analysis recurses once per move of the stipulation and keeps its
    // move lists in its frames: about 17 KB a move in an optimised build, so
    // a 30-move job needs most of a megabyte, a sanitizer build more. The jobs
    // run on a thread with the stack every searching thread gets, whatever the
    // stack limit of the process.
    std::thread jobs = thread_with_stack(SEARCH_STACK_BYTES, [path] { process_file(path); });
    if (jobs.joinable())
        jobs.join();
    else
        process_file(path);
    check_output();
    // -J: a refused job is an outcome a script must see.
    return settings.json && job_json_refused() > 0 ? 2 : 0;
}
