// Statistics of the search, reported per job.
#pragma once

// Resets every statistics counter without printing anything (program start).
void stats_reset_all();
