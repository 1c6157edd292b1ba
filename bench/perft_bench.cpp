// Perft speed of the move machinery: generation, execution and undo on a
// fixed set of positions, leaves counted from the last generated lists the
// way the tree-width mode counts them.
#include <chrono>
#include <cstdio>

#include "board/board.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "moves/move.h"
#include "moves/movegen.h"

// Counts the leaf positions of the legal move tree by recursion, and main compares the counts with
// known values for five positions while timing them. One board serves the whole recursion: each
// move_exec is paired with a move_undo, so the caller gets its position back. The depth must be at
// least 1, as the recursion stops at exactly 1.
static unsigned long long perft(Board* b, int depth) {
    Movelist ml;
    // A position without legal moves, mate or stalemate, adds no leaves when the line ends before
    // the full depth.
    if (!move_gen(b, &ml)) return 0;
    // The last ply is counted from the list length without executing the moves: the initial
    // position at depth 1 gives 20 at once.
    if (depth == 1) return static_cast<unsigned long long>(ml_count(&ml));
    unsigned long long n = 0;
    for (const Move* m = ml.ml_first; m; m = m->link) {
        move_exec(b, m);
        n += perft(b, depth - 1);
        move_undo(b);
    }
    return n;
}

int main() {
    struct Pos {
        const char* name;
        const char* fen;
        int depth;
        unsigned long long expect;
    } const set[] = {
        {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324ULL},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603ULL},
        {"endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083ULL},
        {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292ULL},
        {"middle", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487ULL},
    };
    set_in_lang(2);
    static Board b;
    unsigned long long total = 0, sig = 0;
    double secs = 0;
    int bad = 0;
    std::printf("%-11s %5s %12s %9s %12s\n", "position", "depth", "nodes", "seconds", "nodes/sec");
    for (const Pos& p : set) {
        board_clear(&b);
        if (!read_fen(p.fen, &b)) return 1;
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned long long n = perft(&b, p.depth);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-11s %5d %12llu %9.3f %12.0f%s\n", p.name, p.depth, n, s, s > 0 ? n / s : 0.0,
                    n == p.expect ? "" : "  WRONG");
        if (n != p.expect) ++bad;
        total += n;
        // The multiplication makes the signature depend on the order of the counts as well as on
        // their values. After the first two expected counts it is 119060324 * 1000003 + 4085603 =
        // 119060685266575; later steps wrap modulo 2^64.
        sig = sig * 1000003ULL + n;
        secs += s;
    }
    std::printf("%-11s %5s %12llu %9.3f %12.0f\n", "total", "", total, secs, secs > 0 ? total / secs : 0.0);
    std::printf("signature %016llx, executed moves %llu\n", sig, static_cast<unsigned long long>(move_stats.moves_executed));
    // A wrong count does not stop the run; the remaining positions are still measured and the exit
    // status tells of it here.
    return bad ? 1 : 0;
}
