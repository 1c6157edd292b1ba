// Running the analysis of a job in its three modes and printing the result.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

struct EpdRecord;
struct RefuTab;
struct SolutionModel;
struct Worker;

// The request and result of the analysis of one job.
struct Analysis {
    Worker* a_worker;     // the worker of the thread that runs it
    int a_depth;          // number of moves to analyse
    Movelist* a_keys;     // receives the solving first moves
    Move* a_reply;        // single-move output, may be null
    RefuTab* a_refu;      // tries and refutations, null under -r and for help play
    EpdRecord* a_epd;     // record of the job (bulk mode output)
    unsigned a_result;    // bit 0 fulfilled, >> 1 the number of moves
    double a_time;        // seconds used by the analysis
    uint64_t a_moves0;    // executed-move counter at the start
    double a_moves;       // executed moves during the analysis
    SolutionModel* a_model; // filled for -P and -J, else null
};


// The normal solve: result line, key moves, refutation table, optional tree.
// prefix starts the result line ("" or "\t" after a defender move).
void solve_print(Board* b, Analysis* a, const char* prefix, bool with_tree, bool with_time);
// Proves that every move of the side to move loses in a_depth moves.
void solve_lost_always(Board* b, Analysis* a);
// Solves the position after each move of the side to move.
void solve_defender_first(Board* b, Analysis* a);

// "+%10.0f" line of the work done since the previous such line, under -t.
void work_trace();
