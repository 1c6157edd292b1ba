#include "driver/bulk.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "acm/acm.h"
#include "base/out.h"
#include "base/output_check.h"
#include "base/settings.h"
#include "board/board_check.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/epd.h"
#include "formats/lex.h"
#include "search/parallel.h"
#include "search/pool.h"

namespace {

// One record on its way: read on the main thread, solved on a helper, its
// text written by the main thread when every record before it is out.
struct Slot {
    Job job;
    Board board{};
    EpdRecord rec{};
    int depth = 0;
    long line_no = 0;
    bool solve = false;
    bool done = false;
    char* text = nullptr;  // what the record printed, read and solved
    size_t len = 0;
    FILE* out = nullptr;

    void open() {
        text = nullptr;
        len = 0;
        out = open_memstream(&text, &len);
        if (!out) {
            std::fprintf(stderr, "(%s:) no memory for the output of a record\n", prog_name);
            prog_exit(1);
        }
    }
    void close() {
        std::fclose(out);
        out = nullptr;
    }
};

struct Queue {
    std::mutex mu;
    std::condition_variable work, finished;
    std::deque<Slot*> todo;
    int solving = 0;      // records taken and not yet done
    bool closed = false;  // no more records will come
};

void solve_slot(PoolMember& pm, Slot* s) {
    static thread_local Movelist keys;
    set_out_file(s->out);
    set_thread_input_line(s->line_no);
    Worker w = pm.w;
    w.job = &s->job;
    s->board.stats = w.mv;
    acm_job_setup(s->depth, s->job);
    ml_init(&keys);
    analyse_job(&s->board, s->depth, &s->rec, &keys, w, s->job);
    set_thread_input_line(0);
    set_out_file(nullptr);
}

} // namespace

bool bulk_parallel_wanted() {
    const Settings& s = settings;
    // Under -J the objects go straight to their stream as each record is
    // done: the records are solved one after the other, each on all threads.
    return s.bulk_level != 0 && search_threads() > 1 && s.stat_level == 0 && s.print_depth == 0 && s.refu_off &&
           !s.check_only && !s.movegen_test && s.width_plies == 0 && !s.json;
}

void process_bulk_parallel(int default_depth) {
    const int solvers = search_threads();
    // The main thread reads and writes; every other member solves.
    const int members = pool_prepare(solvers + 1);
    std::vector<std::unique_ptr<Slot>> slots;
    // Records read ahead: enough that a long record holds up the writing,
    // not the solving of the ones after it.
    const size_t ring = static_cast<size_t>(32 * members);
    for (size_t i = 0; i < ring; ++i) slots.push_back(std::make_unique<Slot>());
    Queue q;
    const int depth_of_run = settings.depth_override;

    parallel_begin(members);
    pool_run(members, [&](PoolMember& pm) {
        if (pm.index > 0) {
            bool idle = false;
            for (;;) {
                Slot* s = nullptr;
                {
                    std::unique_lock<std::mutex> lock(q.mu);
                    if (q.todo.empty()) {
                        if (q.closed && q.solving == 0) break;
                        // No record waits: help one that is being solved, else wait a little.
                        lock.unlock();
                        if (!idle) {
                            idle_begin();
                            idle = true;
                        }
                        if (!help_any_split(pm.w, &pm.board, &pm.x)) {
                            lock.lock();
                            q.work.wait_for(lock, std::chrono::microseconds(200),
                                            [&] { return !q.todo.empty() || (q.closed && q.solving == 0); });
                        }
                        continue;
                    }
                    s = q.todo.front();
                    q.todo.pop_front();
                    ++q.solving;
                }
                if (idle) {
                    idle_end();
                    idle = false;
                }
                solve_slot(pm, s);
                {
                    std::lock_guard<std::mutex> lock(q.mu);
                    s->done = true;
                    --q.solving;
                }
                q.finished.notify_one();
                q.work.notify_all();
            }
            if (idle) idle_end();
            return;
        }

        // The main thread: records in, texts out, in input order.
        size_t next_read = 0, next_write = 0;
        auto write_ready = [&](bool wait) {
            while (next_write < next_read) {
                Slot* s = slots[next_write % ring].get();
                {
                    std::unique_lock<std::mutex> lock(q.mu);
                    if (!s->done && !wait) return;
                    q.finished.wait(lock, [&] { return s->done; });
                }
                s->close();
                if (s->len) std::fwrite(s->text, 1, s->len, stdout);
                std::free(s->text);
                s->text = nullptr;
                check_output();
                ++next_write;
            }
        };
        bool memory_open = false;
        for (bool more = true; more;) {
            if (next_read - next_write == ring) write_ready(true);
            Slot* s = slots[next_read % ring].get();
            s->open();
            s->done = false;
            set_out_file(s->out);
            const int d = read_job(&s->job, &s->board, &s->rec, default_depth);
            more = d != 0;
            s->solve = false;
            if (more && board_input_check(&s->board)) {
                s->depth = depth_of_run > 0 ? depth_of_run : d;
                if (s->depth > DEPTH_MAX) {
                    std::fprintf(out_file(), "depth %d is too large (max %d)\n", s->depth, DEPTH_MAX);
                } else {
                    s->solve = true;
                    s->line_no = input.line_no;
                }
            }
            set_out_file(nullptr);
            if (s->solve && !memory_open && settings.acm_enabled) {
                // Opened here, before the solvers reach it; every record is of one job type.
                acm_open(s->board.tomove, s->job.jobtype);
                memory_open = true;
            }
            ++next_read;
            if (s->solve) {
                {
                    std::lock_guard<std::mutex> lock(q.mu);
                    q.todo.push_back(s);
                }
                q.work.notify_one();
            } else {
                std::lock_guard<std::mutex> lock(q.mu);
                s->done = true;
            }
            write_ready(false);
        }
        {
            std::lock_guard<std::mutex> lock(q.mu);
            q.closed = true;
        }
        q.work.notify_all();
        write_ready(true);
    });
    parallel_end();
    for (int i = 1; i < members; ++i) {
        PoolMember& pm = pool_member(i);
        pm.rec.work += pm.x.work;
        pm.x.work = 0;
    }
    pool_merge_records();
}
