// The JSON objects of the job driver (option -J): a job as it was read and
// what became of it. Every job of the input, refused or not, gives one.
#pragma once

#include "board/board.h"
#include "output/jobjson.h"

struct EpdRecord;

// The members every object of the current job has: number, id, comment,
// position, job type and moves asked (depth 0: unknown).
JobReport report_of(const Board* b, int depth, EpdRecord* rec);
// The job just read was refused: the first input error (or, without one,
// the given message) and its line.
void report_input_error(EpdRecord* rec, const char* fallback);
// A position refused by the input check, with its messages.
void report_illegal(const Board* b, int depth, EpdRecord* rec);
