// What the progress line costs the search: every problem of the bench tables
// solved with the line off and with it armed (the clock read at every first
// move and top-level defence, no drawing), best of three runs each, side by
// side. The armed run must stay within the noise of the plain one.
//
//   progress_bench [max-seconds-per-problem]   (default 1: longer rows are left out)
//
// Help play beyond three moves (two for helpstalemates) takes minutes here
// and is left out before it is tried.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm/acm.h"
#include "base/settings.h"
#include "bench_util.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "search/dispatch.h"
#include "search/progress.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace {

int jobtype_of(const std::string& name) {
    static const char* const names[6] = {"mate", "stalemate", "selfmate", "selfstalemate", "helpmate", "helpstalemate"};
    for (int t = 0; t < 6; ++t)
        if (name == names[t]) return t;
    return -1;
}

// Seconds of one solve from a fresh memory; *value gets the result.
double solve_once(const bench::MateRow& r, int type, bool armed, unsigned* value, uint64_t* polls) {
    static Board board;
    static RefuTab refu;
    tu::load(&board, r.fen);
    settings = Settings{};
    acm_discard(); // every run starts from an empty memory
    set_jobtype(&job, type);
    acm_job_setup(r.n);
    acm_prepare(&board, 0);
    const bool help = type == JT_HELPMATE || type == JT_HELPSTALEMATE;
    refu_reset(&refu);
    Movelist keys;
    ml_init(&keys);
    progress.enabled = armed;
    progress.delay = 1000000000000LL; // armed, but never due: the cost of the checks alone
    progress_job_start();
    progress_search_begin();
    const uint64_t polls0 = progress.polls;
    const auto t0 = std::chrono::steady_clock::now();
    *value = ana_moves(main_worker, &board, r.n, &keys, nullptr, help ? nullptr : &refu);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    progress_search_end();
    *polls = progress.polls - polls0;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const double max_seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::vector<bench::MateRow> rows;
    for (const char* table : {"bench-mates.tsv", "bench-self.tsv", "bench-help.tsv"})
        if (!bench::read_mate_rows(bench::data_path(table), &rows)) return 1;
    progress_setup(false, false);
    std::printf("%-4s %-14s %2s %10s %10s %7s %10s\n", "#", "job", "n", "off s", "armed s", "ratio", "checks");
    double total_off = 0, total_on = 0;
    int i = 0, shown = 0;
    for (const bench::MateRow& r : rows) {
        ++i;
        const int type = jobtype_of(r.type);
        if (type < 0) continue;
        if ((type == JT_HELPMATE && r.n > 3) || (type == JT_HELPSTALEMATE && r.n > 2)) continue;
        unsigned v_off = 0, v_on = 0;
        uint64_t polls = 0;
        double off = 1e9, on = 1e9;
        off = std::min(off, solve_once(r, type, false, &v_off, &polls));
        if (off > max_seconds) continue;
        // Interleaved, so that a busy machine slows both alike.
        for (int k = 0; k < 3; ++k) {
            on = std::min(on, solve_once(r, type, true, &v_on, &polls));
            if (k < 2) off = std::min(off, solve_once(r, type, false, &v_off, &polls));
        }
        if (v_on != v_off) {
            std::printf("%-4d %s: value %u armed, %u off\n", i, r.fen.c_str(), v_on, v_off);
            return 1;
        }
        std::printf("%-4d %-14s %2d %10.4f %10.4f %7.3f %10llu\n", i, r.type.c_str(), r.n, off, on,
                    off > 0 ? on / off : 1.0, static_cast<unsigned long long>(polls));
        std::fflush(stdout);
        total_off += off;
        total_on += on;
        ++shown;
    }
    std::printf("total of %d problems: off %.3f s, armed %.3f s, ratio %.4f\n", shown, total_off, total_on,
                total_off > 0 ? total_on / total_off : 1.0);
    return 0;
}
