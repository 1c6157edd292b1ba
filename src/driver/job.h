// The board of the job being read and solved, and the loop over the jobs of
// one input.
#pragma once

#include <cstdio>

#include "base/job.h"
#include "board/board.h"

struct EpdRecord;

// The position of the job being read and solved.
extern Board job_board;

void trim_line(char* text);
// Outcome of reading one input line.
enum class LineRead { ok, end, too_long };
// Reads one line of at most LINE_BUF-1 characters into buf, without its line
// end (LF, CR LF or a lone CR). A longer line is consumed whole and reported
// as too_long, with its first LINE_BUF-1 characters in buf.
LineRead read_line(FILE* f, char* buf);
void reset_job(Job* j, Board* b);
void open_input(const char* path);
// Reads lines until a job is complete and returns its depth; 0 when no further
// job is available. A job with an input error is reported and skipped.
int read_job(Job* j, Board* b, EpdRecord* rec, int default_depth);
void process_file(const char* path);
