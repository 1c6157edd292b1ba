// What is done with one job that has been read: check, test mode, or solve.
#pragma once

#include "board/board.h"

struct EpdRecord;

void solve_job(Board* b, int depth, EpdRecord* rec);
