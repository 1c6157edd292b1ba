// Where the result text of the current thread goes: standard output, or the
// buffer of the record a thread of a parallel collection run works on, so
// that the records come out whole and in input order.
#pragma once

#include <cstdio>

// The output of the calling thread, standard output unless redirected.
FILE* out_file();
// Redirects the calling thread's output; null goes back to standard output.
void set_out_file(FILE* f);
