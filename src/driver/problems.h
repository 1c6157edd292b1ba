// The job loop for an input in the problem-solver keyword format: every
// problem, and every twin of it, is solved as one job.
#pragma once

// Reads the problems of the open input (see formats/problem_input.h) and
// solves them; an input error refuses one problem and the next is read.
void process_problems();
