// The solver's answer in the form of the reference solver: the analysis is
// run through ana_moves with the memory and refutation set-up of a real job.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "search/dispatch.h"
#include "search/reference_solver.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace ref {

// The low bit of value is set when the job is solved, and the remaining bits hold a move count:
// solved in 2 gives 5, while an unsolved 4 rules out a solution within 2 moves.
struct EngineResult {
    unsigned value = 0;
    std::vector<MoveKey> keys;
};

// Sorting the collected keys makes them comparable with the reference's list, whatever order the
// search found them in. The refutation table is static and so outlives the call, hence the reset
// before each run; help jobs pass null instead of it.
inline EngineResult engine_solve(Board* b, int jobtype, int depth) {
    static RefuTab refu;
    set_jobtype(&job, jobtype);
    acm_job_setup(depth);
    acm_prepare(b, 0);
    Movelist keys;
    ml_init(&keys);
    refu_reset(&refu);
    const bool help = jobtype == JT_HELPMATE || jobtype == JT_HELPSTALEMATE;
    EngineResult r;
    r.value = ana_moves(main_worker, b, depth, &keys, nullptr, help ? nullptr : &refu);
    for (const Move* m = keys.ml_first; m; m = m->link) r.keys.push_back(key_of(*m));
    std::sort(r.keys.begin(), r.keys.end());
    return r;
}

inline std::string sq_text(int s) {
    return std::string{static_cast<char>('a' + sq_file(s)), static_cast<char>('1' + sq_rank(s))};
}

inline std::string keys_text(const std::vector<MoveKey>& keys) {
    std::string t;
    for (const auto& [from, to, fig] : keys) {
        t += ' ';
        t += sq_text(from);
        t += sq_text(to);
        if (fig != PAWN) {
            t += '=';
            t += std::to_string(fig);
        }
    }
    return t.empty() ? " (none)" : t;
}

} // namespace ref
