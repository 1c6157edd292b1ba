/*
 * Holds the program-wide total of work units, starting at zero.
 */
#include "base/work.h"

double work_done = 0;
