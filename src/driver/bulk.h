// Collections on several threads: in bulk mode with -j, the records are
// solved at once, one record per thread, with the memory shared, and written
// strictly in input order, each whole.
#pragma once

// Whether the collection run of the current settings goes to several
// threads: bulk mode, more than one search thread, and none of the options
// whose output or state belongs to one thread (statistics, trees, the
// refutation table, the test modes, traces, the JSON output).
bool bulk_parallel_wanted();

// Reads the records of the open input, solves them on the pool and writes
// their records in input order. default_depth as for read_job.
void process_bulk_parallel(int default_depth);
