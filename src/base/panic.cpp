// The fatal error routine.
#include "base/panic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void panic(const char* fmt, ...) {
    // Whatever the program printed so far must precede the message, even when
    // stdout is a file and stderr a terminal.
    std::fflush(stdout);
    std::fputs("Panic: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    std::abort();
    std::exit(1);
}
