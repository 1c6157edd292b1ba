// The top level of an analysis on several threads: the attacker's moves of
// an iteration are examined at once, each on its own board, and their
// outcomes are taken in generation order, so that the keys, their order and
// the value are those of one thread.
#pragma once

#include "search/frame.h"

// Whether iteration f.k of this frame runs in parallel: the frame is the
// top of an analysis on the main thread, more than one thread may search,
// and no parallel part runs already.
bool parallel_wanted(const Frame& f);

// A collection run on the pool: while it lasts, the analyses of its threads
// share their replies with threads that have no record to solve.
void parallel_begin(int members);
void parallel_end();
// A thread without work of its own counts as idle between idle_begin and
// idle_end, so that the others share their replies; meanwhile it joins an
// open split, if there is one, playing on board (false when there was none).
void idle_begin();
void idle_end();
bool help_any_split(Worker& w, Board* board, ExamScratch* x);

// Runs iteration f.k: the skip tests in order on this thread, the
// examinations on the pool, the outcomes in order. True when the call is
// answered (*ret); otherwise the iteration end follows.
bool parallel_iteration(Frame& f, unsigned* ret);
