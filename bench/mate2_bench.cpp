// Solves the direct mates of bench-mates.tsv up to a given length with the
// mate-in-two filter and without it (-2), memory off, and prints per position
// the value, the work units, the executed moves and the seconds of both runs,
// then the filter's outcome counters summed over all positions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "bench_util.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "heuristics/mate2.h"
#include "moves/move.h"
#include "search/dispatch.h"
#include "search/worker.h"


// Each selected row is solved twice on one static board, run[0] with heur_m2 off and run[1] with
// it on, and the two runs must agree on the value and on the set of key moves. The first argument
// is the greatest length, 4 by default, and the second is the table's path. The exit status is 1
// as soon as one position differs, so the program also works as a check that the filter changes
// only the cost.
int main(int argc, char** argv) {
    const int max_n = argc > 1 ? std::atoi(argv[1]) : 4;
    const std::string path = argc > 2 ? argv[2] : std::string(TOLVO_DATA_DIR) + "/bench-mates.tsv";
    std::vector<bench::MateRow> rows;
    if (!bench::read_mate_rows(path, &rows)) return 1;
    set_in_lang(2);
    set_out_lang(2);
    settings = Settings{};
    job.acm_flags = 0;
    // Reset once, before the loop, so the counters printed at the end are sums over the whole
    // table.
    m2_stats_reset(m2_main);
    static Board b;
    double sec_total[2] = {0, 0};
    int differ = 0, count = 0;
    for (const bench::MateRow& row : rows) {
        const std::string& fen = row.fen;
        const int n = row.n;
        if (row.type != "mate" || n > max_n) continue;
        struct Run {
            unsigned v;
            std::vector<int> keys;
            double work, sec;
            uint64_t execs;
        } run[2];
        for (int filter = 0; filter < 2; ++filter) {
            board_clear(&b);
            if (!read_fen(fen.c_str(), &b)) break;
            set_jobtype(&job, JT_MATE);
            settings.heur_m2 = filter == 1;
            static Movelist keys;
            // The list is static and shared by all runs, so it has to be initialised again before
            // each solve.
            ml_init(&keys);
            // work_done and moves_executed are running totals. Each run notes them at its start
            // and reports the difference.
            const double w0 = work_done;
            const uint64_t x0 = move_stats.moves_executed;
            const auto t0 = std::chrono::steady_clock::now();
            const unsigned v = ana_moves(main_worker, &b, n, &keys, nullptr, nullptr);
            const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::vector<int> ks;
            // Packs a move into one integer for comparison: from 12, to 28 and figure 3 give 12000
            // + 224 + 3 = 12227. Moves that differ only in the figure thus get different numbers.
            for (const Move* m = keys.ml_moves; m < keys.ml_end; ++m) ks.push_back(m->m_from * 1000 + m->m_to * 8 + m->m_fig);
            // Sorted so that two runs finding the same keys in a different order still compare
            // equal.
            std::sort(ks.begin(), ks.end());
            run[filter] = {v, ks, work_done - w0, sec, move_stats.moves_executed - x0};
        }
        ++count;
        const bool same = run[0].v == run[1].v && run[0].keys == run[1].keys;
        differ += !same;
        sec_total[0] += run[0].sec;
        sec_total[1] += run[1].sec;
        std::printf("#%d v=%3u  work %11.0f -> %11.0f  moves %10llu -> %10llu  %7.3f s -> %7.3f s%s  %s\n", n,
                    run[1].v, run[0].work, run[1].work, static_cast<unsigned long long>(run[0].execs),
                    static_cast<unsigned long long>(run[1].execs), run[0].sec, run[1].sec,
                    same ? "" : "  DIFFERENT RESULT", fen.c_str());
        std::fflush(stdout);
    }
    // Indexed by the same number as c_cnt, so the order here must follow the M2C_ constants. A
    // constant added without a name would leave a null pointer for the printf below.
    static const char* names[M2C_COUNT] = {"dunno", "ep",   "illf", "illt", "from", "beat",
                                           "move",  "frst", "othr", "thru", "rest", "succ"};
    std::printf("%d positions: %.3f s without the filter, %.3f s with it; %d results differ\n", count, sec_total[0],
                sec_total[1], differ);
    std::printf("m2 castle %u noesc %u;", m2_main.fail_castle, m2_main.fail_noesc);
    for (int i = 0; i < M2C_COUNT; ++i) std::printf(" %s %u", names[i], m2_main.c_cnt[i]);
    std::printf("\n");
    return differ != 0;
}
