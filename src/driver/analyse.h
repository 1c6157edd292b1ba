// Solving one job: memory set-up, header, analysis modes, result and time.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

struct EpdRecord;
struct RefuTab;
struct SolutionModel;

// Bits of job.ana_mode.
inline constexpr int AM_SOLVE = 1;         // solve and print normally
inline constexpr int AM_STOP_SOLVED = 2;   // stop after a normal solution
inline constexpr int AM_DEPTH_LESS = 4;    // later steps run one move shorter
inline constexpr int AM_LOST_ALWAYS = 8;   // prove that the side to move loses
inline constexpr int AM_DEF_FIRST = 16;    // analyse after each move of the side to move

inline constexpr int DEPTH_MAX = 30;

// The request and result of the analysis of one job.
struct Analysis {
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

// elapsed_time() when the current job's analysis started.
extern double job_start_time;

// Decides whether the transposition memory is used for a job of this depth
// and resets its per-job state (called by solve_job before the job runs).
void acm_job_setup(int depth);
// Solves the job on the board and prints its result.
void analyse_job(Board* b, int depth, EpdRecord* rec, Movelist* keys);

void print_job_header(const Board* b, int depth);
bool jobtype_supported();
// -P applies: the readable solution replaces the result lines (not in bulk
// mode, where the records are the output, nor under -J).
bool readable_mode();
bool acm_worthwhile(int depth);
// Opens the memory for the side to move (other_side 0) or the other side (1).
void acm_prepare(const Board* b, int other_side);
