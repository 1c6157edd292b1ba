#include "search/pool.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "acm/acm.h"
#include "base/job.h"
#include "base/settings.h"
#include "base/threads.h"

namespace {

struct Pool {
    std::vector<std::unique_ptr<PoolMember>> members;  // [0] is the calling thread's
    std::vector<std::thread> threads;
    std::mutex mu;
    std::condition_variable wake, done;
    const std::function<void(PoolMember&)>* body = nullptr;
    unsigned generation = 0;
    int wanted = 0;   // members taking part in the current run
    int running = 0;  // helpers of the current run still busy
    bool busy = false;

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mu);
            body = nullptr;
            ++generation;
            wanted = -1;  // every helper leaves
        }
        wake.notify_all();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }

    void helper_loop(PoolMember* m) {
        unsigned seen = 0;
        for (;;) {
            const std::function<void(PoolMember&)>* job_body;
            {
                std::unique_lock<std::mutex> lock(mu);
                wake.wait(lock, [&] { return generation != seen; });
                seen = generation;
                if (wanted < 0) return;
                if (m->index >= wanted) continue;
                job_body = body;
            }
            (*job_body)(*m);
            {
                std::lock_guard<std::mutex> lock(mu);
                if (--running == 0) done.notify_one();
            }
        }
    }

    // Makes members up to n, fewer when a thread cannot be made.
    void grow(int n) {
        if (members.empty()) {
            members.push_back(std::make_unique<PoolMember>());
            members[0]->index = 0;
            members[0]->w = main_worker;
        }
        while (static_cast<int>(members.size()) < n) {
            auto m = std::make_unique<PoolMember>();
            m->index = static_cast<int>(members.size());
            m->w = worker_of(m->rec, &job);
            m->w.member = m->index;
            m->board.stats = &m->rec.mv;
            PoolMember* raw = m.get();
            std::thread t = thread_with_stack(SEARCH_STACK_BYTES, [this, raw] { helper_loop(raw); });
            if (!t.joinable()) break;
            members.push_back(std::move(m));
            threads.push_back(std::move(t));
        }
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

} // namespace

int search_threads() {
    const Settings& s = settings;
    if (s.trace_level || s.debug_level || s.special_debug_level || s.partial_level || (s.special_e & (2 | 4 | 32)))
        return 1;
    if (s.threads == 0) return hardware_threads();
    return s.threads < 1 ? 1 : s.threads;
}

bool pool_busy() { return pool().busy; }

void pool_run(int count, const std::function<void(PoolMember&)>& body) {
    Pool& p = pool();
    count = pool_prepare(count);
    p.busy = true;
    acm_share(true);
    {
        std::lock_guard<std::mutex> lock(p.mu);
        p.body = &body;
        p.wanted = count;
        p.running = count - 1;
        ++p.generation;
    }
    p.wake.notify_all();
    body(*p.members[0]);
    {
        std::unique_lock<std::mutex> lock(p.mu);
        p.done.wait(lock, [&] { return p.running == 0; });
        p.body = nullptr;
    }
    acm_share(false);
    p.busy = false;
}

int pool_prepare(int count) {
    Pool& p = pool();
    p.grow(count);
    return count < static_cast<int>(p.members.size()) ? count : static_cast<int>(p.members.size());
}

PoolMember& pool_member(int i) { return *pool().members[static_cast<size_t>(i)]; }

void pool_merge_records() {
    Pool& p = pool();
    for (size_t i = 1; i < p.members.size(); ++i) {
        WorkerRecords& r = p.members[i]->rec;
        worker_merge(r);
        r.work = r.lookups = r.saved = 0;
        r.mv = MoveStats{};
        m2_stats_reset(r.m2);
        r.acm = AcmStats{};
        r.ss = SearchStats{};
        r.quick.stats = QuickStats{};
        r.bs = BoundStats{};
        r.help.stats_reset();
    }
}
