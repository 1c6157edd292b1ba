// The own line-oriented job format.
#pragma once

struct Job;

// Nonzero when the job is complete or reading must stop.
int read_job_line(const char* line, Job* j, int* depth);
