// Cost of the mating-candidate generator against the full legal generator on
// positions met in play: random walks from the perft suite and from the mate
// collections. Prints nanoseconds per call and the share of early stops.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "board/board.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"


int main() {
    set_in_lang(2);
    std::vector<Board> boards;
    std::mt19937 rng(1);
    for (const char* file : {"perftsuite.epd", "mates2000.epd", "matetrack.epd"}) {
        for (const std::string& fen : bench::epd_fens(file)) {
            Board b;
            board_clear(&b);
            if (!read_fen(fen.c_str(), &b)) continue;
            int plies = static_cast<int>(rng() % 6);
            for (int i = 0; i < plies; ++i) {
                Movelist ml;
                if (!move_gen(&b, &ml)) break;
                move_exec(&b, &ml.ml_moves[rng() % ml_count(&ml)]);
            }
            boards.push_back(b); // the generators do not read the undo log
        }
    }
    if (boards.empty()) {
        std::fprintf(stderr, "no positions found\n");
        return 1;
    }
    // The search calls the generators on one board that stays in cache, so
    // each position is generated several times in a row. The mate-in-one
    // test executes the candidates (or, without move1gen, every legal move)
    // and asks whether the opponent is mated.
    using clk = std::chrono::steady_clock;
    const int rounds = 20;
    Movelist ml;
    long cand = 0, legal = 0, mates1 = 0, mates2 = 0;
    double t_m1 = 0, t_mg = 0, t_test1 = 0, t_test2 = 0;
    m1g_stats_reset();
    Board* w = new Board;
    for (const Board& b : boards) {
        *w = b;
        w->dd_sp = DD_LOG_SIZE; // the walk that led here is not taken back
        auto t0 = clk::now();
        for (int r = 0; r < rounds; ++r) {
            move1gen(w, &ml);
            cand += ml_count(&ml);
        }
        auto t1 = clk::now();
        for (int r = 0; r < rounds; ++r) {
            move_gen(w, &ml);
            legal += ml_count(&ml);
        }
        auto t2 = clk::now();
        for (int r = 0; r < rounds; ++r) {
            move1gen(w, &ml);
            for (const Move* m = ml.ml_first; m; m = m->link) {
                move_exec(w, m);
                mates1 += board_in_check(w, w->tomove) && !move_gen(w, nullptr);
                move_undo(w);
            }
        }
        auto t3 = clk::now();
        for (int r = 0; r < rounds; ++r) {
            move_gen(w, &ml);
            for (const Move* m = ml.ml_first; m; m = m->link) {
                move_exec(w, m);
                mates2 += board_in_check(w, w->tomove) && !move_gen(w, nullptr);
                move_undo(w);
            }
        }
        auto t4 = clk::now();
        t_m1 += std::chrono::duration<double, std::nano>(t1 - t0).count();
        t_mg += std::chrono::duration<double, std::nano>(t2 - t1).count();
        t_test1 += std::chrono::duration<double, std::nano>(t3 - t2).count();
        t_test2 += std::chrono::duration<double, std::nano>(t4 - t3).count();
    }
    delete w;
    double calls = static_cast<double>(rounds) * static_cast<double>(boards.size());
    unsigned long empty = move_stats.m1g_empty[0] + move_stats.m1g_empty[1];
    std::printf("positions %zu, calls %.0f\n", boards.size(), calls);
    std::printf("move1gen: %7.1f ns/call, %.3f candidates/call, early stops %.1f%%\n", t_m1 / calls, cand / calls,
                100.0 * static_cast<double>(empty) / (2 * calls));
    std::printf("move_gen: %7.1f ns/call, %.2f moves/call\n", t_mg / calls, legal / calls);
    std::printf("mate-in-one test with move1gen: %8.1f ns/position (%ld mates)\n", t_test1 / calls, mates1);
    std::printf("mate-in-one test with move_gen: %8.1f ns/position (%ld mates)\n", t_test2 / calls, mates2);
    return 0;
}
