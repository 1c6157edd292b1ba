// The mating side to move three half-moves before a helpmate: its move, one
// move of the target and the mate. At the mate at most two men of the
// mating side stand elsewhere than now (the one that moved first and the
// one that mates, perhaps the same man twice); every other man attacks at
// most what it attacks from its square on an empty board. So for each
// square the target king can end on, the two movers must between them
// attack what the others leave of its flights and give the check. Judged by
// piece, first square and the other mover's landings, with bitboards: the
// first moves it lets pass are gathered by piece and square, so that the
// mating side's moves are sifted in groups before the count of each move.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

// The first moves the test lets pass: by the mover's index within its side
// (0..15), the squares it may go to; with all set, every move.
struct HelpPairMoves {
    bool all = true;
    uint64_t to[16] = {};
    bool allows(const Board* b, const Move& m) const {
        return all || (to[m.m_idx & 15] >> b->b_f[m.m_to].pos64 & 1) != 0;
    }
};

// False only when no move of the side to move (the target's opponent), then
// a move of the target and a move of the other side, can mate the target;
// *moves gets the first moves that may lead there.
bool help_pair_possible(const Board* b, int target, HelpPairMoves* moves, uint64_t kings = ~uint64_t{0});

// Leaves out of ml (order kept) the moves that moves does not let pass; the
// moves left.
int help_pair_sift(const Board* b, const HelpPairMoves& moves, Movelist* ml);
