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
    // Helpers made ahead by pool_warm on a thread of its own (the starter),
    // handed over to members and threads once the starter is joined.
    std::thread starter;
    std::vector<std::unique_ptr<PoolMember>> made;
    std::vector<std::thread> made_threads;
    // The helpers being made report here that their records are ready.
    std::mutex ready_mu;
    std::condition_variable ready;
    int made_count = 0;

    ~Pool() {
        settle();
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

    // Makes helpers first..n-1 into `out` and their threads into `ts`, fewer
    // when a thread cannot be made. Each helper clears its own record (a
    // fifth of a megabyte) on its own thread, so that the page faults of
    // many helpers come at once rather than one after another.
    void make_helpers(int first, int n, std::vector<std::unique_ptr<PoolMember>>* out,
                      std::vector<std::thread>* ts) {
        std::vector<PoolMember*> slot(static_cast<size_t>(n > first ? n - first : 0), nullptr);
        int started = 0;
        {
            std::lock_guard<std::mutex> lock(ready_mu);
            made_count = 0;
        }
        for (int i = first; i < n; ++i) {
            PoolMember** mine = &slot[static_cast<size_t>(i - first)];
            std::thread t = thread_with_stack(SEARCH_STACK_BYTES, [this, i, mine] {
                auto m = std::make_unique<PoolMember>();
                m->index = i;
                m->w = worker_of(m->rec, &job);
                m->w.member = i;
                m->board.stats = &m->rec.mv;
                PoolMember* raw = m.release();
                {
                    // Under the lock: the maker returns, and its slots go,
                    // only after this thread has let go of them.
                    std::lock_guard<std::mutex> lock(ready_mu);
                    *mine = raw;
                    ++made_count;
                    ready.notify_one();
                }
                helper_loop(raw);
            });
            if (!t.joinable()) break;
            ts->push_back(std::move(t));
            ++started;
        }
        std::unique_lock<std::mutex> lock(ready_mu);
        ready.wait(lock, [&] { return made_count == started; });
        for (int k = 0; k < started; ++k) out->emplace_back(slot[static_cast<size_t>(k)]);
    }

    // Takes over the helpers the starter made, once it is done.
    void settle() {
        if (!starter.joinable()) return;
        starter.join();
        for (auto& m : made) members.push_back(std::move(m));
        for (auto& t : made_threads) threads.push_back(std::move(t));
        made.clear();
        made_threads.clear();
    }

    // Makes members up to n, fewer when a thread cannot be made.
    void grow(int n) {
        if (members.empty()) {
            members.push_back(std::make_unique<PoolMember>());
            members[0]->index = 0;
            members[0]->w = main_worker;
        }
        settle();
        // A helper that could not be made earlier is not asked for again
        // by the starter's count; grow still tries, as before.
        if (static_cast<int>(members.size()) < n) make_helpers(static_cast<int>(members.size()), n, &members, &threads);
    }

    void warm(int n) {
        if (starter.joinable() || !members.empty() || n < 2) return;
        starter = std::thread([this, n] { make_helpers(1, n, &made, &made_threads); });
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

void pool_warm(int count) { pool().warm(count); }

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
    p.settle();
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
