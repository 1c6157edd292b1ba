// The counters of the rules layer: executed moves and the generators'
// statistics. Each search thread counts into its own record, which its boards
// point to; a board without a record counts into move_stats, the main
// thread's. The statistics report reads move_stats after the other threads'
// records have been added to it.
#pragma once

#include <cstdint>

#include "board/board.h"

struct MoveStats {
    // Executed moves of the whole run (the cost measure of the EPD output).
    uint64_t moves_executed;
    // Executed moves by piece index and by colour and figure of the mover.
    unsigned long mvx_idx[32];
    unsigned long mvx_fig[2][6];
    // Generator statistics. Check state index: 0 none, 1 one checker, 2 double (or more).
    unsigned long mg_calls[2][3];      // move_gen calls by colour and check state
    unsigned long mg_moves[2][3][6];   // listed moves by colour, check state, moving figure
    unsigned long mg_pieces[2][3][6];  // pieces present at those calls (stat level >= 2)
    unsigned long ala_calls[2][3];     // the same for ala_move_gen
    unsigned long ala_moves[2][3][6];
    unsigned long ala_pieces[2][3][6];
    // move1gen counters by colour of the side to move.
    uint32_t m1g_calls[2];
    uint32_t m1g_empty[2];        // early stops: no figure can cover the free area
    uint32_t m1g_expl_pieces[2];  // pieces that used a listed target set
    uint32_t m1g_expl_moves[2];   // candidates they added
    uint32_t m1g_impl_pieces[2];  // pieces that walked their lines instead
    uint32_t m1g_impl_moves[2];   // candidates they added
};

extern MoveStats move_stats;

inline MoveStats& stats_of(const Board* b) { return b->stats ? *b->stats : move_stats; }

// Adds every counter of from to to.
void move_stats_add(MoveStats* to, const MoveStats& from);
