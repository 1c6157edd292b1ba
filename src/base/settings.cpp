// The one Settings record and the program's early end.
#include "base/settings.h"

#include <cstdio>
#include <cstdlib>

#include "base/output_check.h"

Settings settings;
const char* prog_name = "tolvo";

void prog_exit(int code) {
    // A normal end also needs everything written to have arrived.
    if (code == 0) check_output();
    std::fflush(stdout);
    std::exit(code == 0 ? 0 : 1);
}
