// The one Settings record and the program's early end.
#include "base/settings.h"

#include <cstdio>
#include <cstdlib>

Settings settings;
const char* prog_name = "tolvo";

void prog_exit(int code) {
    std::fflush(stdout);
    std::exit(code == 0 ? 0 : 1);
}
