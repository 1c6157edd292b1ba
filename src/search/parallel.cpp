#include "search/parallel.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "acm/acm.h"
#include "moves/move.h"
#include "search/pool.h"
#include "search/progress.h"
#include "search/refutab.h"
#include "search/stop.h"
#include "search/worker.h"

// A list of moves whose searches are shared between the thread that opened
// it (its owner) and the threads that join it: the defender's replies of an
// attacker move (all of them must fail for the move to succeed; one
// refutation calls the rest off), or the attacker's moves of an iteration of
// an inner frame (one success calls the rest off). A thread owns one split
// per level of nesting and opens it for one list at a time.
struct ReplySplit : SearchPart {
    enum State : uint8_t { OPEN, RUNNING, FULFILLED, REFUTES, CALLED_OFF };
    Board board{};               // the position the moves are played from
    Move moves[ML_MAX];          // the moves to search, in list order
    Move* source[ML_MAX];        // the same moves in the owner's list
    int index[ML_MAX];           // attacker moves: their number in the frame's list
    const Job* job = nullptr;    // the job the owner solves (threads of a collection run solve others)
    bool attacker = false;       // attacker moves of a frame, not defender replies
    ExamCtx ctx{};               // attacker moves: the iteration they belong to
    // Read by threads that look for a split to join, hence atomic.
    std::atomic<int> n{0};
    std::atomic<int> depth{0};   // moves left after a move of the list
    std::atomic<int> next{0};    // the first move nobody has taken
    std::atomic<int> helpers{0}; // joined threads still at work
    std::atomic<bool> open{false};
    std::atomic<uint8_t> state[ML_MAX];
    unsigned value[ML_MAX];      // replies: the value after the reply
    ExamOutcome outcome[ML_MAX]; // attacker moves: the examination
};

namespace {

constexpr int MAX_MEMBERS = 256;
constexpr int MAX_LEVELS = 32;  // nested splits of one thread

std::atomic<bool> running{false};  // a parallel part is under way
std::atomic<int> idle{0};          // members looking for work
std::unique_ptr<ReplySplit> split_store[MAX_MEMBERS][MAX_LEVELS];
std::atomic<ReplySplit*> open_split[MAX_MEMBERS][MAX_LEVELS];
int pool_members = 0;  // members of the running part

// A thread that found nothing to help with yields a few times, then sleeps
// a little, so that waiting does not take the processors of those at work.
void back_off(int* misses) {
    if (++*misses < 32) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

ReplySplit& split_of(int member, int level) {
    auto& slot = split_store[member][level];
    if (!slot) slot = std::make_unique<ReplySplit>();
    return *slot;
}

// Searches moves of sp on board b (at the split's position) until none is
// left or the split is decided; a search called off takes the board back.
// x is the scratch for the examinations of attacker moves.
// A split of worker w's job left incomplete: called off from outside, or
// stopped by the time limit.
[[noreturn]] void throw_incomplete(const Worker& w) {
    if (w.job->stop && w.job->stop->hit.load()) throw SearchStopped{};
    throw SearchCancelled{};
}

void search_part(Worker& w, Board* b, ReplySplit& sp, ExamScratch* x) {
    const SearchPart* const saved = w.part;
    const Job* const saved_job = w.job;
    w.part = &sp;
    w.job = sp.job;
    const int16_t mark = b->dd_sp;
    const int n = sp.n.load(), depth = sp.depth.load();
    while (!sp.called_off.load()) {
        const int i = sp.next.fetch_add(1);
        if (i >= n) break;
        sp.state[i].store(ReplySplit::RUNNING);
        try {
            worker_poll(w);
            if (sp.attacker) {
                // The scratch's reply list belongs to no move of this frame.
                x->owner = -1;
                const ExamOutcome o = exam_move(w, b, sp.ctx, *x, &sp.moves[i], sp.index[i]);
                x->owner = -1;
                sp.outcome[i] = o;
                sp.state[i].store(o.success ? ReplySplit::FULFILLED : ReplySplit::REFUTES);
                if (o.success) sp.called_off.store(true);
            } else {
                move_exec(b, &sp.moves[i]);
                x->work += 1;
                ++w.ss->mvx_def[depth + 1];
                const unsigned v = depth >= 2 ? do_ana(w, b, depth, nullptr) : one_move(w, b, 2149);
                move_undo(b);
                sp.value[i] = v;
                if (v & 1) {
                    sp.state[i].store(ReplySplit::FULFILLED);
                } else {
                    sp.state[i].store(ReplySplit::REFUTES);
                    sp.called_off.store(true);
                }
            }
        } catch (const SearchCancelled&) {
            while (b->dd_sp < mark) move_undo(b);
            sp.state[i].store(ReplySplit::CALLED_OFF);
            break;
        } catch (const SearchStopped&) {
            // The time is up: the part ends as if it were called off.
            while (b->dd_sp < mark) move_undo(b);
            sp.state[i].store(ReplySplit::CALLED_OFF);
            sp.called_off.store(true);
            break;
        }
    }
    w.part = saved;
    w.job = saved_job;
}

// Whether split s lies within split anc.
bool within(const ReplySplit* s, const ReplySplit* anc) {
    for (const SearchPart* p = s; p; p = p->parent.load())
        if (p == anc) return true;
    return false;
}

// Joins the open split with the most work left (most moves left, then most
// replies left), within `inside` when it is given; false when there was
// nothing to help with. The member plays on `board` with scratch x; it
// counts as idle while it looks and not while it works.
bool join_split(Worker& w, Board* board, ExamScratch* x, int members, const ReplySplit* inside) {
    ReplySplit* best = nullptr;
    int best_depth = -1, best_left = 0;
    for (int o = 0; o < members; ++o) {
        for (int l = 0; l < MAX_LEVELS; ++l) {
            ReplySplit* sp = open_split[o][l].load();
            if (!sp) continue;
            if (sp->called_off.load()) continue;
            const int left = sp->n.load() - sp->next.load();
            if (left <= 0 || (inside && !within(sp, inside))) continue;
            const int depth = sp->depth.load();
            if (depth > best_depth || (depth == best_depth && left > best_left)) {
                best = sp;
                best_depth = depth;
                best_left = left;
            }
        }
    }
    if (!best) return false;
    idle.fetch_sub(1);
    best->helpers.fetch_add(1);
    // The owner closes the split before it waits for its helpers: a split seen
    // open after joining stays as it is until this member leaves it.
    if (best->open.load()) {
        MoveStats* stats = board->stats;
        std::memcpy(board, &best->board, sizeof *board);
        board->stats = stats;
        search_part(w, board, *best, x);
    }
    best->helpers.fetch_sub(1);
    idle.fetch_add(1);
    return true;
}

// A board and a scratch for each level at which an owner waiting for its
// helpers joins the splits within its own.
struct JoinRoom {
    Board board{};
    ExamScratch x;
};
std::unique_ptr<JoinRoom> join_room[MAX_MEMBERS][MAX_LEVELS];

JoinRoom& join_room_of(int member, int level) {
    auto& slot = join_room[member][level];
    if (!slot) slot = std::make_unique<JoinRoom>();
    return *slot;
}

// Opens a split of the n moves already in sp, lets the owner search its
// share, closes it and waits for its helpers, helping with the splits
// within it meanwhile.
void run_split(Worker& w, Board* b, ReplySplit& sp, int level, ExamScratch* x) {
    sp.depth.store(sp.attacker ? sp.ctx.k : sp.ctx.k - 1);
    sp.job = w.job;
    sp.parent.store(w.part);
    sp.next.store(0);
    sp.called_off.store(false);
    sp.open.store(true);
    ++w.splits;
    open_split[w.member][level].store(&sp);

    search_part(w, b, sp, x);

    // Closed before the wait: nobody joins a split whose outcome is being
    // taken.
    sp.open.store(false);
    open_split[w.member][level].store(nullptr);
    if (sp.helpers.load() != 0) {
        JoinRoom& room = join_room_of(w.member, level);
        room.board.stats = b->stats;
        idle.fetch_add(1);
        int misses = 0;
        while (sp.helpers.load() != 0) {
            if (join_split(w, &room.board, &room.x, pool_members, &sp)) misses = 0;
            else back_off(&misses);
        }
        idle.fetch_sub(1);
        x->work += room.x.work;
        room.x.work = 0;
    }
    --w.splits;
}

void copy_board(Board* to, const Board* from) {
    MoveStats* stats = to->stats;
    std::memcpy(to, from, sizeof *to);
    to->stats = stats;
}

} // namespace

bool parallel_active() { return running.load(std::memory_order_relaxed); }

void parallel_begin(int members) {
    pool_members = members;
    running.store(true);
}

void parallel_end() { running.store(false); }

void idle_begin() { idle.fetch_add(1); }
void idle_end() { idle.fetch_sub(1); }

bool help_any_split(Worker& w, Board* board, ExamScratch* x) {
    return join_split(w, board, x, pool_members, nullptr);
}

bool split_wanted() { return idle.load(std::memory_order_relaxed) > 0 && running.load(std::memory_order_relaxed); }

bool split_replies(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, Move* from, bool is_prom,
                   int* bound) {
    const int level = w.splits;
    if (level >= MAX_LEVELS) {
        // Deeper than any split can be kept: the replies are searched here alone.
        for (Move* r = from; r; r = r->link) {
            if (r->m_ck & CK_SEARCH_MARK) continue;
            worker_poll(w);
            move_exec(b, r);
            s.work += 1;
            ++w.ss->mvx_def[c.k];
            const unsigned v = c.k >= 3 ? do_ana(w, b, c.k - 1, nullptr) : one_move(w, b, 2149);
            move_undo(b);
            if (v & 1) {
                refu_pair(c.rt, m, r, static_cast<int>(v), 0);
                continue;
            }
            refu_by(c.rt, m, r, static_cast<int>(v));
            *bound = static_cast<int>(v / 2 + 1);
            if (is_prom && r->m_to == m->m_to) {
                s.prom_move = *m;
                s.prom_bound = static_cast<unsigned>(*bound);
            }
            return true;
        }
        return false;
    }
    ReplySplit& sp = split_of(w.member, level);
    copy_board(&sp.board, b);
    int n = 0;
    for (Move* r = from; r; r = r->link) {
        if (r->m_ck & CK_SEARCH_MARK) continue;
        sp.moves[n] = *r;
        sp.source[n] = r;
        sp.state[n].store(ReplySplit::OPEN);
        ++n;
    }
    sp.n.store(n);
    sp.attacker = false;
    sp.ctx = c;
    run_split(w, b, sp, level, &s);

    // The outcome in list order: the fulfilled replies before the first
    // refutation are recorded, then the refutation.
    bool complete = true;
    for (int i = 0; i < n; ++i) {
        const uint8_t st = sp.state[i].load();
        Move* r = sp.source[i];
        if (st == ReplySplit::FULFILLED) {
            refu_pair(c.rt, m, r, static_cast<int>(sp.value[i]), 0);
        } else if (st == ReplySplit::REFUTES) {
            const unsigned v = sp.value[i];
            refu_by(c.rt, m, r, static_cast<int>(v));
            *bound = static_cast<int>(v / 2 + 1);
            if (is_prom && r->m_to == m->m_to) {
                s.prom_move = *m;
                s.prom_bound = static_cast<unsigned>(*bound);
            }
            return true;
        } else {
            complete = false;
        }
    }
    // Replies left unsearched without a refutation: the part this split
    // belongs to was called off, or the time is up, and nothing may be
    // concluded.
    if (!complete) throw_incomplete(w);
    return false;
}

bool split_attacker_moves(Frame& f, Move* from, int p_from, unsigned* v) {
    Worker& w = *f.w;
    const int level = w.splits;
    ReplySplit& sp = split_of(w.member, level);
    // The skip tests in order; the moves they keep are shared.
    int n = 0, p = p_from;
    for (Move* m = from; m; m = m->link, ++p) {
        if (skip_move(f, m, p)) continue;
        sp.moves[n] = *m;
        sp.source[n] = m;
        sp.index[n] = p;
        sp.state[n].store(ReplySplit::OPEN);
        ++n;
    }
    if (n == 0) return false;
    copy_board(&sp.board, f.b);
    sp.n.store(n);
    sp.attacker = true;
    sp.ctx = f.ctx();
    run_split(w, f.b, sp, level, &f.x);
    // The owner's scratch list may now belong to any move of the list.
    f.x.owner = -1;

    // A success decides the frame; otherwise every move failed with its bound.
    bool complete = true;
    for (int i = 0; i < n; ++i) {
        const uint8_t st = sp.state[i].load();
        if (st == ReplySplit::FULFILLED) return take_outcome(f, sp.source[i], sp.index[i], sp.outcome[i], v);
        if (st != ReplySplit::REFUTES) complete = false;
    }
    if (!complete) throw_incomplete(w);
    for (int i = 0; i < n; ++i) take_outcome(f, sp.source[i], sp.index[i], sp.outcome[i], v);
    return false;
}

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

    // Step 2: the examinations on the pool, each member on its own board;
    // a member without a move of its own helps with the replies of another.
    bool stopped_any = false;
    if (queued > 0) {
        Slot* queue[ML_MAX];
        int nq = 0;
        for (int i = 0; i < nslots; ++i)
            if (slots[i].examined) queue[nq++] = &slots[i];
        std::atomic<int> next{0}, finished{0};
        std::atomic<bool> stopped{false};  // a member met the time limit
        const int threads = pool_prepare(search_threads());
        parallel_begin(threads);
        const ExamCtx ctx = f.ctx();
        for (int i = 1; i < threads; ++i) {
            // Each helper plays on its own copy of the root position.
            PoolMember& pm = pool_member(i);
            MoveStats* stats = pm.board.stats;
            std::memcpy(&pm.board, f.b, sizeof pm.board);
            pm.board.stats = stats;
            pm.x.owner = -1;
            pm.rec.quick = QuickState{};
        }
        // The first parallel part of a table maps it in, a share per member.
        const bool prefault = !acm_prefaulted();
        pool_run(threads, [&](PoolMember& pm) {
            if (prefault) acm_prefault(pm.index, threads);
            Worker& w = pm.index == 0 ? *f.w : pm.w;
            Board* b = pm.index == 0 ? f.b : &pm.board;
            ExamScratch* x = pm.index == 0 ? &f.x : &pm.x;
            ExamCtx c = ctx;
            c.reports = ctx.reports && pm.index == 0; // stderr is the main thread's
            if (rt) {
                refu_reset(&pm.refu);
                c.rt = &pm.refu;
            }
            bool looking = false;
            int misses = 0;
            const int16_t mark = b->dd_sp;
            try {
                for (;;) {
                    if (stopped.load()) break;
                    if (next.load() < nq) {
                        const int i = next.fetch_add(1);
                        if (i < nq) {
                            Slot& s = *queue[i];
                            if (c.reports) progress_move(f.k, s.p + 1, f.natt);
                            s.o = exam_move(w, b, c, *x, s.m, s.p);
                            s.member = pm.index;
                            finished.fetch_add(1);
                            continue;
                        }
                    }
                    if (finished.load() == nq) break;
                    if (!looking) {
                        idle.fetch_add(1);
                        looking = true;
                    }
                    if (join_split(w, &pm.board, &pm.x, threads, nullptr)) misses = 0;
                    else back_off(&misses);
                }
            } catch (const SearchStopped&) {
                // The time is up: this member takes its moves back, and the
                // others leave the iteration as well.
                while (b->dd_sp < mark) move_undo(b);
                stopped.store(true);
            }
            if (looking) idle.fetch_sub(1);
            if (pm.index > 0) {
                pm.rec.work += x->work;
                x->work = 0;
            } else {
                f.x.work += pm.x.work;  // the work of the replies it joined
                pm.x.work = 0;
            }
        });
        stopped_any = stopped.load();
        if (prefault) acm_mark_prefaulted();
    }

    parallel_end();
    // Stopped by the time limit: the examinations are incomplete, nothing is
    // taken; the stop goes on up this thread, where the frames release what
    // they hold.
    if (stopped_any) {
        pool_merge_records();
        throw SearchStopped{};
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
