// The raw dump of a board record, printed before a board panic.
#include "board/board_dump.h"

#include <cstdio>

// The bracketed piece_cnt and the max_piece after it are printed as stored, so a disagreement with
// the listed slots shows. A zero or negative max_piece leaves the parentheses empty.
static void dump_piece_list(const Board* b, int c) {
    std::printf("%c [%2d]", c == WHITE ? 'w' : 'b', b->piece_cnt[c]);
    std::printf(" %d(", b->max_piece[c]);
    // A corrupt max_piece is printed as it is but never walks past the
    // colour's 16 entries.
    int n = b->max_piece[c];
    if (n > 16) n = 16;
    for (int i = 0; i < n; ++i) {
        // Each colour owns 16 consecutive slots: for c = 1, i = 3 reads piece[19]. An empty slot
        // holds -1 and still prints, so positions in the output match list indexes.
        int sq = b->piece[c * 16 + i];
        if (sq == -1)
            std::printf("  NIL");
        else
            std::printf(" %#02x", sq);
    }
    std::printf(")\n");
}

void board_dump(const Board* b) {
    std::printf("tomove=%d ep=%d castle=(%d;%d)\n", b->tomove, b->b_ep, b->castle[WHITE],
                b->castle[BLACK]);
    dump_piece_list(b, WHITE);
    dump_piece_list(b, BLACK);

    std::printf("\tfig");
    for (int r = 0; r < 8; ++r) std::printf(" %02x", b->b_fig[r]);
    std::printf("\n");
    std::printf("\twB ");
    for (int r = 0; r < 8; ++r) std::printf(" %02x", b->b_bau[WHITE][r]);
    std::printf("\tbB ");
    for (int r = 0; r < 8; ++r) std::printf(" %02x", b->b_bau[BLACK][r]);
    std::printf("\n");

    std::printf("pacb ");
    for (int w = 0; w < 8; ++w) {
        const uint8_t* p = b->b_packed + w * 4;
        // The first byte is the lowest, so bytes 01 02 03 04 print as 04030201 on any host. The
        // casts come before the shifts because a byte promoted to int could overflow when shifted
        // by 24.
        unsigned long word = static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
                             static_cast<unsigned long>(p[2]) << 16 |
                             static_cast<unsigned long>(p[3]) << 24;
        std::printf(" %08lx", word);
    }
    std::printf("\n");

    std::printf("wBSLTDK:");
    for (int f = 0; f < 6; ++f) std::printf(" %2d", b->fig_cnt[WHITE][f]);
    std::printf("\tbBSLTDK:");
    for (int f = 0; f < 6; ++f) std::printf(" %2d", b->fig_cnt[BLACK][f]);
    std::printf("\n");

    // Rank 7 comes first, so rank 0 ends up at the bottom. Each rank takes three lines:
    // colour/figure/list index, then datt, then iatt.
    for (int r = 7; r >= 0; --r) {
        std::printf(" %d: ", r);
        for (int f = 0; f < 8; ++f) {
            const Square& s = b->b_f[sq_index(r, f)];
            std::printf(" %d/%-2d/%2d", s.f_c, s.f_f, s.f_idx);
        }
        std::printf("\n    ");
        // Width 8 equals the width of a cell in the line above, which keeps the files in columns.
        for (int f = 0; f < 8; ++f)
            std::printf("%8lx", static_cast<unsigned long>(b->b_f[sq_index(r, f)].datt));
        std::printf("\n    ");
        for (int f = 0; f < 8; ++f)
            std::printf("%8lx", static_cast<unsigned long>(b->b_f[sq_index(r, f)].iatt));
        std::printf("\n");
    }
}
