// The board of the job being read and solved, and the loop over the jobs of
// one input.
#pragma once

#include <string>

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
// Reads ahead to the first line that is not blank and keeps it for the
// readers; true when it opens problems in the problem-solver keyword format.
bool input_opens_problems();
// The next input line of any length without its line end, the read-ahead
// line first; false at the end of the input.
bool input_next_line(std::string* line);
void process_file(const char* path);
