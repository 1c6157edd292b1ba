#include "search/parallel.h"

#include <atomic>
#include <cstring>

#include "search/pool.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace {

// Tries recorded on another table are taken into the frame's table entry by
// entry, for one attacker move at a time; the tables overwrite an entry on
// every record, so taking the last state gives what recording in order gives.
void replay_refutations(RefuTab* to, const RefuTab* from, const Move* att) {
    for (int i = 0; i < from->rt_nmoves; ++i) {
        const RefuEntry& e = from->rt_moves[i];
        if (!refu_same(&e.re_att, att)) continue;
        const bool none = e.re_def.m_from == -1 && e.re_def.m_to == -1 && e.re_def.m_fig == -1;
        refu_move(to, &e.re_att, none ? nullptr : &e.re_def, e.re_reason, e.re_value, e.re_flag);
    }
    for (int i = 0; i < from->rt_npairs; ++i) {
        const RefuEntry& e = from->rt_pairs[i];
        if (!refu_same(&e.re_att, att)) continue;
        refu_pair(to, &e.re_att, &e.re_def, e.re_value, e.re_flag);
    }
}

} // namespace

bool parallel_wanted(const Frame& f) {
    return f.out != nullptr && f.w == &main_worker && f.k >= 2 && f.natt >= 2 && !pool_busy() &&
           search_threads() > 1;
}

bool parallel_iteration(Frame& f, unsigned* ret) {
    struct Slot {
        Move* m;
        int p;
        bool examined;
        int member;
        ExamOutcome o;
    };
    Slot slots[ML_MAX];
    int nslots = 0;
    static RefuTab prepass;  // the skip reasons, recorded before the examinations

    // Step 1: the skip tests, in order, on this thread.
    RefuTab* const rt = f.rt;
    if (rt) refu_reset(&prepass);
    f.rt = rt ? &prepass : nullptr;
    int queued = 0;
    int p = 0;
    for (Move* m = f.att.ml_first; m; m = m->link, ++p) {
        Slot& s = slots[nslots++];
        s.m = m;
        s.p = p;
        s.member = -1;
        s.examined = !skip_move(f, m, p);
        queued += s.examined;
    }
    f.rt = rt;

    // Step 2: the examinations on the pool, each member on its own board.
    if (queued > 0) {
        Slot* queue[ML_MAX];
        int nq = 0;
        for (int i = 0; i < nslots; ++i)
            if (slots[i].examined) queue[nq++] = &slots[i];
        std::atomic<int> next{0};
        const ExamCtx ctx = f.ctx();
        const int threads = pool_prepare(search_threads() < nq ? search_threads() : nq);
        for (int i = 1; i < threads; ++i) {
            // Each helper plays on its own copy of the root position.
            PoolMember& pm = pool_member(i);
            MoveStats* stats = pm.board.stats;
            std::memcpy(&pm.board, f.b, sizeof pm.board);
            pm.board.stats = stats;
            pm.x.owner = -1;
            pm.rec.quick = QuickState{};
        }
        pool_run(threads, [&](PoolMember& pm) {
            Worker& w = pm.index == 0 ? *f.w : pm.w;
            Board* b = pm.index == 0 ? f.b : &pm.board;
            ExamScratch* x = pm.index == 0 ? &f.x : &pm.x;
            ExamCtx c = ctx;
            if (rt) {
                refu_reset(&pm.refu);
                c.rt = &pm.refu;
            }
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < nq;) {
                Slot& s = *queue[i];
                s.o = exam_move(w, b, c, *x, s.m, s.p);
                s.member = pm.index;
            }
            if (pm.index > 0) {
                pm.rec.work += x->work;
                x->work = 0;
            }
        });
    }

    // Step 3: the outcomes and the tries in generation order.
    bool answered = false;
    for (int i = 0; i < nslots && !answered; ++i) {
        Slot& s = slots[i];
        if (rt) replay_refutations(rt, s.examined ? &pool_member(s.member).refu : &prepass, s.m);
        if (s.examined) answered = take_outcome(f, s.m, s.p, s.o, ret);
    }
    pool_merge_records();
    return answered;
}
