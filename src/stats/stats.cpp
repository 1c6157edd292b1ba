#include "stats/stats.h"

// The counter groups reset themselves here once their report routines exist;
// until then there is nothing to clear.
void stats_reset_all() {}
