// Counters of the analysis driver and the one-move analyses, printed and reset
// by the statistics report.
#pragma once

#include <cstdint>

#include "moves/movelist.h"

inline constexpr int SST_DEPTHS = 64;

struct SearchStats {
    uint32_t mvx_att[SST_DEPTHS];   // attacker executions by depth
    uint32_t mvx_def[SST_DEPTHS];   // defender executions by depth
    uint32_t mvskip[SST_DEPTHS];    // moves skipped by their bound, by depth
    uint32_t lvskip[SST_DEPTHS];    // iteration depths jumped over
    uint32_t m2_levels;             // "mate2:" filter levels
    uint32_t m2_cands;              // attacker moves at those levels
    uint32_t m2_execs;              // executions at those levels
    uint32_t anti_tests, anti_lists, anti_moves, anti_succ;
    // Reply probes by depth 1..62 (entry 0 is filled by the report).
    uint32_t pr_lists[SST_DEPTHS], pr_steps[SST_DEPTHS], pr_lsum[SST_DEPTHS];
    uint32_t pr_lists_ref[SST_DEPTHS], pr_steps_ref[SST_DEPTHS], pr_lsum_ref[SST_DEPTHS];
    // Result pairs [0] failures, [1] successes: "m1", "p1", "sm1", "sp1".
    uint32_t res_m1[2], res_p1[2], res_sm1[2], res_sp1[2];
    uint32_t sm1_tests, sm1_esc, sm1_succ;  // "sm1tst:"
    uint32_t pieces_att[17], pieces_def[17];
    // One slot per list length 0..ML_MAX (a full list holds ML_MAX moves).
    uint32_t attl_full[ML_MAX + 1], attl_cand[ML_MAX + 1];
};

extern SearchStats sstat;

void search_stats_reset();
void search_stats_add(SearchStats& to, const SearchStats& from);
