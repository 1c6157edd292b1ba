// Solves the direct mates of bench-mates.tsv up to a given length and prints,
// per position, the value found, the key moves and the seconds used without
// and with the transposition memory next to the reference figure of the data
// file. Each position starts with an empty memory, as the first job of a run
// does; the memory is switched on at every length here, although the program
// uses it for direct play only from four moves on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "bench_util.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "search/dispatch.h"
#include "search/worker.h"


int main(int argc, char** argv) {
    const int max_n = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string path = argc > 2 ? argv[2] : std::string(TOLVO_DATA_DIR) + "/bench-mates.tsv";
    std::vector<bench::MateRow> rows;
    if (!bench::read_mate_rows(path, &rows)) return 1;
    set_in_lang(2);
    set_out_lang(2);
    double total_off = 0, total_on = 0;
    int solved = 0, count = 0, differ = 0;
    static Board b;
    for (const bench::MateRow& row : rows) {
        const std::string &fen = row.fen, &peer_sec = row.peer_sec, &peer_keys = row.peer_keys;
        const int n = row.n;
        if (row.type != "mate" || n > max_n) continue;
        board_clear(&b);
        if (!read_fen(fen.c_str(), &b)) continue;
        set_jobtype(&job, JT_MATE);

        struct Run {
            unsigned v;
            int nkeys;
            double work, sec;
            std::string keys;
        } run[2];
        for (int memory = 0; memory < 2; ++memory) {
            job.acm_flags = 0;
            if (memory) {
                acm_discard();
                acm_stats_reset();
                if (acm_open(b.tomove, JT_MATE)) job.acm_flags = ACM_LOOKUP | ACM_USE;
            }
            static Movelist keys;
            ml_init(&keys);
            const double w0 = work_done;
            const auto t0 = std::chrono::steady_clock::now();
            const unsigned v = ana_moves(main_worker, &b, n, &keys, nullptr, nullptr);
            const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::string ks;
            std::vector<std::string> names;
            for (const Move* m = keys.ml_moves; m < keys.ml_end; ++m)
                names.push_back(std::to_string(m->m_from) + "-" + std::to_string(m->m_to) + "=" +
                                std::to_string(m->m_fig));
            std::sort(names.begin(), names.end());
            for (const auto& k : names) ks += k + " ";
            run[memory] = {v, ml_count(&keys), work_done - w0, sec, ks};
        }
        job.acm_flags = 0;
        total_off += run[0].sec;
        total_on += run[1].sec;
        ++count;
        if (run[0].v == static_cast<unsigned>(2 * n + 1)) ++solved;
        const bool same = run[0].v == run[1].v && run[0].keys == run[1].keys;
        if (!same) ++differ;
        std::printf("#%d v=%3u keys=%2d work off %11.0f on %11.0f  off %7.3f s  on %7.3f s  x%5.2f%s (peer %s s, %s)  %s\n",
                    n, run[0].v, run[0].nkeys, run[0].work, run[1].work, run[0].sec, run[1].sec,
                    run[1].sec > 0 ? run[0].sec / run[1].sec : 0.0, same ? "" : "  DIFFERENT RESULT", peer_sec.c_str(),
                    peer_keys.c_str(), fen.c_str());
        std::fflush(stdout);
    }
    std::printf("%d of %d solved at their length; %.3f s without memory, %.3f s with it; %d results differ\n", solved,
                count, total_off, total_on, differ);
    return differ ? 1 : 0;
}
