// The state one search thread writes, handed to every function of the
// search: its counters, the fac-again state, the mate-in-two registration,
// and a read-only view of the job it solves. The main thread's worker points
// at the global records that the statistics report reads; every other thread
// owns a WorkerRecords and adds it to those records when its part is done.
#pragma once

#include "acm/acm.h"
#include "base/job.h"
#include "heuristics/mate2.h"
#include "moves/movestats.h"
#include "search/bounds.h"
#include "search/quicktests.h"
#include "search/search_stats.h"

struct Worker {
    const Job* job;    // type and flags of the job, never written by the search
    double* work;      // work units done
    double* lookups;   // memory lookups and probes ("ovhd")
    double* saved;     // work that stored values saved
    MoveStats* mv;     // rules-layer counters; the boards this worker plays on point here
    M2Work* m2;
    AcmStats* acm;
    SearchStats* ss;
    QuickState* quick;
    BoundStats* bs;
};

// The main thread's worker: the global records.
extern Worker main_worker;

// The records of a thread other than the main one.
struct WorkerRecords {
    double work = 0, lookups = 0, saved = 0;
    MoveStats mv{};
    M2Work m2{};
    AcmStats acm{};
    SearchStats ss{};
    QuickState quick{};
    BoundStats bs{};
};

// A worker for job j that writes into r.
Worker worker_of(WorkerRecords& r, const Job* j);
// Adds the counters of r to the main thread's records (the fac-again state
// and the mate-in-two registration are not counters and stay).
void worker_merge(const WorkerRecords& r);
