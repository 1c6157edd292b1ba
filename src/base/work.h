// The running total of work units of all analyses.
#pragma once

extern double work_done;
