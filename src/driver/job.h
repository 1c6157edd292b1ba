// The board of the job being read and solved, and the loop over the jobs of
// one input.
#pragma once

#include "base/job.h"
#include "board/board.h"

struct EpdRecord;

// The position of the job being read and solved.
extern Board job_board;

void trim_line(char* text);
void reset_job(Job* j, Board* b);
void open_input(const char* path);
// Reads lines until a job is complete and returns its depth; 0 when no further
// job is available. A job with an input error is reported and skipped.
int read_job(Job* j, Board* b, EpdRecord* rec, int default_depth);
void process_file(const char* path);
