// The own line-oriented job format.
#pragma once

#include "board/board.h"

struct Job;

// Nonzero when the job is complete or reading must stop. After an input
// error (input.job_failed) the following lines up to the job's "." line are
// skipped.
int read_job_line(const char* line, Job* j, Board* b, int* depth);
