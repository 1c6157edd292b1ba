// All option values in one record, written at start-up and read everywhere.
#pragma once

#include <cstdint>

struct Settings {
    bool heur_m2 = true;         // -2 turns the mate-in-two heuristic off
    bool heur_anti_off = false;  // -A
    bool heur_answer = true;     // -a turns it off
    bool heur_fac = true;        // -f turns it off
    int bulk_level = 0;          // -b
    bool refu_off = false;       // -r (each -b inverts it)
    bool check_only = false;     // -c
    int8_t debug_level = 0;      // -d
    int8_t special_debug_level = 0; // -D
    bool movegen_test = false;   // -g
    int width_plies = 0;         // -G N
    bool help_exhaustive = false; // -i: help play by the exhaustive search
    int print_depth = 0;         // -l, -L
    bool acm_enabled = true;     // -m turns it off
    int acm_mb = -1;             // -M N
    int partial_level = 0;       // -p
    int stat_level = 0;          // -s
    bool opt_long = false;       // -S
    int trace_level = 0;         // -t, -T
    int dual_level = 0;          // -u, -U
    bool defender_first = false; // -x
    int depth_override = 0;      // -z N
    int depth_default = 5;       // -Z N
    bool depth_default_set = false; // -Z given: also the depth of own-format jobs without one
    int special_e = 0;           // -e, -E N
    int special_h = 0;           // -h, -H N
    int special_o = 0;           // -o, -O N
    int threads = 1;             // -j N: search threads, 0 one per hardware thread
    int restriction_level = 999; // -Q
    bool readable = false;       // -P: the solution in problem notation
    bool json = false;           // -J: one JSON object per job on standard output
    int time_limit = 0;          // -X N: seconds per job, 0 none
    int letter_lang = 0;         // -n L: 1 German, 2 English, 0 not chosen
    bool progress_forced = false; // -v: progress line even when stderr is no terminal
    bool problem_input = false;  // -y: input in the problem-solver keyword format
};

extern Settings settings;

// Name the program was invoked by, quoted in "(%s:)" messages and the usage.
extern const char* prog_name;

// The only way the program ends early: status 0 for code 0, else 1.
[[noreturn]] void prog_exit(int code);
