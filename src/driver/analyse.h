// Solving one job: memory set-up, header, analysis modes, result and time.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

struct EpdRecord;

// Decides whether the transposition memory is used for a job of this depth
// and resets its per-job state (called by solve_job before the job runs).
void acm_job_setup(int depth);
// Solves the job on the board and prints its result.
void analyse_job(Board* b, int depth, EpdRecord* rec, Movelist* keys);

void print_job_header(const Board* b, int depth);
bool jobtype_supported();
bool acm_worthwhile(int depth);
// Opens the memory for the side to move (other_side 0) or the other side (1).
void acm_prepare(const Board* b, int other_side);
