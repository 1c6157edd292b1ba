// Cost of the incremental attack upkeep against a full recomputation, on a
// crowded middle-game position: a piece leaves one square and enters another
// (att_del + att_add), and a capture swaps an occupant (att_swap) and back.
#include <chrono>
#include <cstdio>

#include "board/board.h"

// Sets up one fixed position through put, then times three jobs on that same board and prints
// nanoseconds per operation. The first two loops change the attack data step by step and bring the
// board back at the end of every round, so each round starts from the same position. The third
// recomputes the attacks into separate arrays and serves as the yardstick.
static void put(Board* b, int c, int fig, const char* at) {
    board_place(b, c, fig, sq_index(at[1] - '1', at[0] - 'a'));
}

// The order matters: att_del runs while the piece still stands on from, and att_add only once the
// square to holds it. The piece list entry follows the piece through f_idx. The square to must be
// empty, since its old occupant is overwritten without any attack update.
static void relocate(Board* b, int from, int to) {
    Square& f = b->b_f[from];
    Square& t = b->b_f[to];
    att_del(b, from);
    t.f_c = f.f_c;
    t.f_f = f.f_f;
    t.f_idx = f.f_idx;
    b->piece[f.f_idx] = static_cast<int16_t>(to);
    f.f_c = FC_EMPTY;
    f.f_f = FIG_NONE;
    att_add(b, to);
}

int main() {
    Board b;
    board_clear(&b);
    put(&b, WHITE, KING, "g1");
    put(&b, WHITE, QUEEN, "d2");
    put(&b, WHITE, ROOK, "a1");
    put(&b, WHITE, ROOK, "f1");
    put(&b, WHITE, BISHOP, "c4");
    put(&b, WHITE, KNIGHT, "f3");
    for (const char* p : {"a2", "b2", "c3", "e4", "f2", "g2", "h3"}) put(&b, WHITE, PAWN, p);
    put(&b, BLACK, KING, "g8");
    put(&b, BLACK, QUEEN, "e7");
    put(&b, BLACK, ROOK, "a8");
    put(&b, BLACK, ROOK, "f8");
    put(&b, BLACK, BISHOP, "b7");
    put(&b, BLACK, KNIGHT, "d7");
    for (const char* p : {"a7", "b6", "c5", "e5", "f7", "g7", "h6"}) put(&b, BLACK, PAWN, p);

    using clk = std::chrono::steady_clock;
    const int n = 2000000;
    const int d2 = sq_index(1, 3), d3 = sq_index(2, 3), f3 = sq_index(2, 5);
    const int e5 = sq_index(4, 4);

    auto t0 = clk::now();
    for (int i = 0; i < n; ++i) {
        relocate(&b, d2, d3);
        relocate(&b, d3, d2);
    }
    auto t1 = clk::now();
    // Copies rather than references, because the loop overwrites e5 and needs the pawn's old
    // fields to put it back.
    const Square knight = b.b_f[f3];
    const Square pawn = b.b_f[e5];
    for (int i = 0; i < n; ++i) {
        // att_swap gets the new occupant as arguments and is called before the square's own fields
        // change. The knight stays on f3 too and the piece list is left alone, so the board is
        // only consistent again after the second swap.
        att_swap(&b, e5, knight.f_idx, knight.f_c, knight.f_f);
        b.b_f[e5].f_c = knight.f_c, b.b_f[e5].f_f = knight.f_f, b.b_f[e5].f_idx = knight.f_idx;
        att_swap(&b, e5, pawn.f_idx, pawn.f_c, pawn.f_f);
        b.b_f[e5].f_c = pawn.f_c, b.b_f[e5].f_f = pawn.f_f, b.b_f[e5].f_idx = pawn.f_idx;
    }
    auto t2 = clk::now();
    static uint32_t datt[BOARD_SIZE], iatt[BOARD_SIZE];
    // A tenth of the rounds, 200000, is run here, which is why this loop is divided by nr and not
    // by 2 * n.
    const int nr = n / 10;
    uint32_t sink = 0;
    for (int i = 0; i < nr; ++i) {
        board_compute_attacks(&b, datt, iatt);
        // The sum is printed at the end, so the computed attacks count as used and the calls
        // cannot be dropped as dead work.
        sink += datt[i & 255];
    }
    auto t3 = clk::now();

    auto ns = [](clk::duration d, int count) {
        return std::chrono::duration<double, std::nano>(d).count() / count;
    };
    std::printf("att_del+att_add (one piece moves):  %7.1f ns\n", ns(t1 - t0, 2 * n));
    std::printf("att_swap (occupant changes):        %7.1f ns\n", ns(t2 - t1, 2 * n));
    std::printf("board_compute_attacks (from scratch): %7.1f ns  (%u)\n", ns(t3 - t2, nr), sink & 1);
    return 0;
}
