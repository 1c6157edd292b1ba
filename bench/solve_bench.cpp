// Solving times of a fixed set of problems: direct mates of 2 to 5 moves with
// 8 to 16 pieces and problems of the other job types. Prints per problem the
// seconds, the value, the key moves and the work done, then the totals and a
// signature of the work that changes whenever the search does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "search/dispatch.h"
#include "search/refutab.h"

#include "../tests/search/solve_set.h"
#include "search/worker.h"

using solve_set::Problem;
using solve_set::problems;

int main() {
    static Board board;
    static RefuTab refu;
    in_lang = 2;
    out_lang = 2;
    double total_seconds = 0, total_work = 0;
    uint64_t total_moves = 0;
    uint64_t signature = solve_set::FNV_START;
    std::printf("%-4s %-14s %2s %9s %9s %6s %12s %12s  %s\n", "#", "job", "n", "seconds", "peer", "value",
                "work", "moves", "keys");
    int i = 0;
    for (const Problem& p : problems) {
        ++i;
        board_clear(&board);
        if (!read_fen(p.fen, &board)) {
            std::printf("%-4d bad FEN %s\n", i, p.fen);
            return 1;
        }
        Movelist keys;
        const double work0 = work_done;
        const uint64_t moves0 = move_stats.moves_executed;
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned v = solve_set::solve(p, &board, &refu, &keys);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double work = work_done - work0;
        const uint64_t moves = move_stats.moves_executed - moves0;
        std::string key_text;
        for (Move* m = keys.ml_first; m; m = m->link) {
            Move copy = *m;
            key_text += std::string(" ") + move_short(&board, &copy, MS_PV);
        }
        signature = solve_set::fold(signature, &keys, v, work);
        char peer[16] = "-";
        if (p.peer_seconds > 0) std::snprintf(peer, sizeof peer, "%.3f", p.peer_seconds);
        std::printf("%-4d %-14s %2d %9.3f %9s %3u%c%-2s %12.0f %12llu %s\n", i, jobtype_name(p.jobtype), p.depth, secs,
                    peer, v / 2, (v & 1) ? '+' : '-', "", work, static_cast<unsigned long long>(moves),
                    key_text.empty() ? " -" : key_text.c_str());
        std::fflush(stdout);
        total_seconds += secs;
        total_work += work;
        total_moves += moves;
    }
    std::printf("total: %.3f seconds, %.0f work units, %llu moves executed, signature %016llx\n", total_seconds,
                total_work, static_cast<unsigned long long>(total_moves), static_cast<unsigned long long>(signature));
    return 0;
}
