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

// Runs iteration f.k: the skip tests in order on this thread, the
// examinations on the pool, the outcomes in order. True when the call is
// answered (*ret); otherwise the iteration end follows.
bool parallel_iteration(Frame& f, unsigned* ret);
