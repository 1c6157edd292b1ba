// The threads of a search with several threads (-j N). Member 0 is the
// calling thread with the main worker; members 1.. are helper threads, each
// with a worker of its own, its records, a board and a scratch. The helpers
// are made at the first parallel search of a run and live to its end.
#pragma once

#include <functional>

#include "board/board.h"
#include "search/frame.h"
#include "search/refutab.h"
#include "search/worker.h"

struct PoolMember {
    int index = 0;
    Worker w{};
    WorkerRecords rec;
    Board board{};      // helpers play on a copy of the position
    ExamScratch x;      // helpers' examination scratch
    RefuTab refu{};     // tries recorded by this member, merged in order afterwards
};

// The threads a search may use now: settings.threads (0: one per hardware
// thread), but one while traces, debug checks or the partial print are on,
// whose output and state belong to one thread.
int search_threads();

// Whether a parallel part runs at the moment (parallel parts do not nest).
bool pool_busy();

// Makes the members 0..count-1 (fewer when threads cannot be made) and
// returns how many there are.
int pool_prepare(int count);
PoolMember& pool_member(int i);

// Starts making the helpers of a pool of count members on a thread of its
// own, so that a search does not wait for them at its first parallel part;
// pool_prepare takes them over. Called before the first search, from the
// thread that runs the searches or before it exists.
void pool_warm(int count);

// Runs body on members 0..count-1 at once (count from pool_prepare) and
// returns when all have finished. Member 0 runs on the calling thread. The
// memory is shared while the body runs.
void pool_run(int count, const std::function<void(PoolMember&)>& body);

// Adds the helpers' counters to the main records and clears them; their
// fac-again state stays, as a single thread's would.
void pool_merge_records();
