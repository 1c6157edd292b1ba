// The legal move generator.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

// With a list: fills it in the fixed order, returns 1 when not empty.
// Without: 1 as soon as a legal move exists, else 0.
int move_gen(const Board* b, Movelist* ml);
// Whether the en passant capture from..to is allowed by the horizontal pin rule.
int ep_ok(const Board* b, int from, int to, int king_sq);

// The pieces checking the king on k (checkers: their set): how many, the
// square of the first (-1 without check), and the king directions that a line
// checker shadows behind the king (those squares look safe in datt only
// because the king itself blocks them).
struct MgChecks {
    int n;
    int first_sq;
    unsigned forbid;
};

inline MgChecks mg_checks(const Board* b, int k, uint32_t checkers) {
    MgChecks ck{0, -1, 0};
    for (uint32_t s = checkers; s; s &= s - 1) {
        const int sq = b->piece[lowest_bit(s)];
        if (ck.n == 0) ck.first_sq = sq;
        ++ck.n;
        const int fig = b->b_f[sq].f_f;
        if (fig >= BISHOP && fig <= QUEEN) ck.forbid |= 1u << (dir_of_diff[sq - k] ^ 1);
    }
    return ck;
}

// Pin test of the piece on s against the king on king_sq: pinners are the
// pieces of colour pcol that see that king through exactly one piece. Gives
// the line direction (0..7) from s towards the king along which the piece is
// pinned, or -1 when it is free.
inline int mg_pin_dir(const Square* f, int s, int king_sq, uint32_t pinners, int pcol) {
    const uint32_t p = f[s].datt & pinners;
    if (!p) return -1;
    const int d = dir_of_diff[king_sq - s];
    if (d < 0 || d > 7) return -1;
    const int off = dir_off[d];
    if (s + off == king_sq) {
        if (d < 4) return d;
        // Next to the king on a diagonal the pinner's x-ray of the king may run
        // along another line; only a pinner on this diagonal pins.
        int q = s - off;
        while (f[q].f_c == FC_EMPTY) q -= off;
        return (f[q].f_c == pcol && ((p >> f[q].f_idx) & 1)) ? d : -1;
    }
    return (f[s + off].iatt & p) ? d : -1;
}

// Clears the generator counters of move_stats (moves/movestats.h).
void mg_stats_reset();
