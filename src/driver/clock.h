// The run clock and the time line.
#pragma once

// Seconds counted since the start of the run.
double elapsed_time();
// "%s (%s) = %.*f sec ..." line; label may be null.
void print_time(const char* label, double seconds);
