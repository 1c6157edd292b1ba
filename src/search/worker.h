// The state one search thread writes, handed to every function of the
// search: its counters, the fac-again state, the mate-in-two registration,
// and a read-only view of the job it solves. The main thread's worker points
// at the global records that the statistics report reads; every other thread
// owns a WorkerRecords and adds it to those records when its part is done.
#pragma once

#include <atomic>

#include "acm/acm.h"
#include "base/job.h"
#include "heuristics/mate2.h"
#include "moves/movestats.h"
#include "search/bounds.h"
#include "search/helpplay.h"
#include "search/quicktests.h"
#include "search/search_stats.h"
#include "search/stop.h"

// A part of the search that another thread may call off (the replies of a
// move that has been refuted), within the part it belongs to.
struct SearchPart {
    std::atomic<bool> called_off{false};
    // Other threads read it while they look for a part to join.
    std::atomic<const SearchPart*> parent{nullptr};
};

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
    uint32_t* polls;   // polls of the time limit left until the clock is read (search/stop.h)
    HelpPlay* help;    // the goal-directed help play's memory, counters and scratch
    // The innermost part this thread searches in, null outside parallel parts.
    const SearchPart* part = nullptr;
    int member = 0;  // the thread's place in the search pool, 0 for the main thread
    int splits = 0;  // splits this thread has open, innermost last
};

// Thrown when the part a thread searches has been called off. The frames in
// between release what they hold as they are left; the thread that took the
// part takes the board back to where the part started.
struct SearchCancelled {};

// Called once per examined move: throws SearchStopped when the time limit
// is reached (search/stop.h), SearchCancelled when the part this thread
// searches, or one it belongs to, has been called off.
inline void worker_poll(const Worker& w) {
    stop_poll(w.polls, w.job->stop);
    for (const SearchPart* p = w.part; __builtin_expect(p != nullptr, 0); p = p->parent.load(std::memory_order_relaxed))
        if (p->called_off.load(std::memory_order_relaxed)) throw SearchCancelled{};
}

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
    uint32_t polls = 1; // the first poll reads the clock
    HelpPlay help;      // its memory stays with the thread for the whole run
};

// A worker for job j that writes into r.
Worker worker_of(WorkerRecords& r, const Job* j);
// Adds the counters of r to the main thread's records (the fac-again state,
// the mate-in-two registration and the help-play memory are not counters and
// stay).
void worker_merge(const WorkerRecords& r);
