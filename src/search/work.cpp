/*
 * Defines the global total of work units, starting at zero.
 */
#include "search/work.h"

double work_done = 0;
