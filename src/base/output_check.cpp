#include "base/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"

void check_output() {
    // A failed write leaves the stream's error flag and drops what it could
    // not write, so a later flush may well succeed: the reason is then the
    // errno of that failure, which the callers check right after their flush.
    const int earlier = errno;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = flushed ? earlier : errno;
    if (flushed && !std::ferror(stdout)) {
        errno = earlier;
        return;
    }
    if (err != 0)
        std::fprintf(stderr, "(%s:) cannot write to standard output: %s\n", prog_name, std::strerror(err));
    else
        std::fprintf(stderr, "(%s:) cannot write to standard output\n", prog_name);
    std::fflush(stderr);
    // Not prog_exit: its flush of standard output would fail again.
    std::_Exit(1);
}
