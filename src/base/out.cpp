/*
 * Keeps one output stream per thread; null stands for standard output.
 */
#include "base/out.h"

namespace {

thread_local FILE* thread_out = nullptr;

} // namespace

FILE* out_file() { return thread_out ? thread_out : stdout; }

void set_out_file(FILE* f) { thread_out = f; }
