// Solving one job: memory set-up, header, analysis modes, result and time.
#pragma once

#include "base/job.h"
#include "board/board.h"
#include "moves/movelist.h"
#include "search/worker.h"

struct EpdRecord;

// Decides whether the transposition memory is used for job j of this depth;
// for the job of the main thread it resets the memory's per-job counters too
// (called by solve_job before the job runs).
void acm_job_setup(int depth, Job& j = job);
// Solves job j on the board with worker w and prints its result. A collection
// run on several threads calls it for one record on each; only the main
// thread reports statistics, times and the progress line.
void analyse_job(Board* b, int depth, EpdRecord* rec, Movelist* keys, Worker& w = main_worker, Job& j = job);

void print_job_header(const Board* b, int depth);
bool jobtype_supported(const Job& j = job);
bool acm_worthwhile(int depth, const Job& j = job);
// Opens the memory for the side to move (other_side 0) or the other side (1).
void acm_prepare(const Board* b, int other_side, Job& j = job);
