// The test modes -g and -G N: they exercise the move machinery on the job's
// position and leave the board as they found it.
#include "driver/testmodes.h"

#include <cstdio>

#include "base/clock.h"
#include "base/panic.h"
#include "base/settings.h"
#include "board/board_dump.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"

static constexpr int WIDTH_MAX = 30;
// Indexed by ply, with the root at 0. A double counts exactly up to 2^53, far beyond a 32-bit
// integer.
static double width_cnt[WIDTH_MAX + 1];

// Adds the moves of this position to the count of the next ply, then plays each one and goes
// deeper. The last ply is counted from the list length without playing its moves. Each level has
// its own list, since the caller is still walking through its own. plies must not exceed
// WIDTH_MAX, which tree_width checks.
void count_width(Board* b, int ply, int plies) {
    Movelist ml;
    if (!move_gen(b, &ml)) return;
    const int np = ply + 1;
    width_cnt[np] += ml_count(&ml);
    if (np >= plies) return;
    for (const Move* m = ml.ml_first; m; m = m->link) {
        move_exec(b, m);
        count_width(b, np, plies);
        move_undo(b);
    }
}

// From the usual starting position with 2 plies the rows are 1, 20 and 400; the last shows the
// quotient 20.000 and the sum 421.
void tree_width(Board* b) {
    const int n = settings.width_plies;
    if (n < 0 || n > WIDTH_MAX) {
        std::printf("depth %d is out of range (max %d)\n", n, WIDTH_MAX);
        return;
    }
    if (settings.bulk_level == 0) {
        print_piece_lists(b);
        print_fen(b);
        std::printf("Counting width of legal tree, %d plies deep...\n", n);
        std::fflush(stdout);
    }
    const double start = elapsed_time();
    for (double& v : width_cnt) v = 0;
    width_cnt[0] = 1;
    count_width(b, 0, n);
    print_time("Time", elapsed_time() - start);
    std::fflush(stdout);

    std::printf("%3s %15s  %7s  %15s\n", "dep", "#nodes", "quot", "sum nodes");
    double sum = 0;
    for (int i = 0; i <= WIDTH_MAX; ++i) {
        // Plies not reached or without moves get no row. The guard on prev matters for row 0,
        // which has no ply before it.
        if (width_cnt[i] == 0) continue;
        sum += width_cnt[i];
        const double prev = i > 0 ? width_cnt[i - 1] : 0;
        std::printf("%3d %15.0f [%7.3f] %15.0f\n", i, width_cnt[i], prev != 0 ? width_cnt[i] / prev : 0.0, sum);
    }
    std::fflush(stdout);
}

static void print_test_list(Board* b, Movelist* ml) {
    print_movelist(b, ml);
    std::printf("Short notation with check attributes...\n");
    ml_ck_attr(b, ml);
    const int flags = out_lang == 2 ? MS_TREE_EN : MS_TREE_DE;
    for (Move* m = ml->ml_first; m; m = m->link) std::printf("\t%s\n", move_short(b, m, flags));
}

// Both generators fill the same list, so the first result must be printed before the second call
// replaces it.
void movegen_test(Board* b, Movelist* ml) {
    board_dump(b);
    std::printf("move generator test:\n");
    std::printf("... returns %d\n", move_gen(b, ml));
    print_test_list(b, ml);
    std::printf("mate move generator test:\n");
    std::printf("... returns %d\n", move1gen(b, ml));
    print_test_list(b, ml);
    std::printf("end of move generator test.\n");
    std::fflush(stdout);
}
