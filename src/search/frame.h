// The frame of one do_ana call and its named steps. do_ana runs the steps in
// order; the parallel top level (search/parallel.cpp) runs the examination
// of single attacker moves on other threads, each on its own board and with
// its own scratch, and merges the outcomes in generation order.
// The short names used here (cant, AF_, fac, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"
#include "search/analysis.h"

struct AcmNode;
struct RefuTab;
struct Worker;
struct ReplySplit;

// Whether a parallel part runs (replies may then be shared), and whether a
// thread is idle to take some.
bool parallel_active();
bool split_wanted();

// What the examination of an attacker move reads of its frame.
struct ExamCtx {
    uint32_t flags;   // AF_ flags of the iteration
    int k;            // iteration depth
    int depth;        // the depth the frame was asked for (after a memory shortening)
    int natt;         // attacker moves of the iteration
    int jflags;       // the job's JF_ flags
    int D;            // the defender
    RefuTab* rt;      // where this frame records tries, null when it does not
    bool split;       // the defender's replies may be shared with idle threads
    bool reports;     // this thread draws the progress line
};

// What the examination of an attacker move writes besides its outcome: the
// defender's reply list (kept for the next examination of the same move,
// owner), the list of the anti test, the work units and the promotion bound.
struct ExamScratch {
    Movelist def;
    Movelist anti;
    int owner = -1;
    unsigned work = 0;
    Move prom_move{};
    unsigned prom_bound = 0;
};

// The outcome of one examined attacker move: fulfilled, or the least
// iteration depth at which it may still succeed.
struct ExamOutcome {
    bool success;
    int bound;
};

struct Frame {
    Worker* w;
    Board* b;
    int depth;
    const AnaOut* out;
    int A, D, jobtype, jflags;
    Movelist att;
    uint8_t cant[224];
    int list_depth = -1;
    uint32_t m2sets[2] = {0, 0};
    AcmNode* entry = nullptr;
    uint8_t ksteps = 0;
    int ksq = -1;
    double wd0 = 0;
    RefuTab* refu = nullptr;
    bool wants = false;
    int k = 1;
    uint32_t flags = 0;
    unsigned result = 0;
    int mincant = 0;
    double t_start = 0;
    RefuTab* rt = nullptr;
    int natt = 0;
    bool reports = false; // the outermost frame of a search phase draws the progress line
    ExamScratch x;

    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // A frame left by a SearchCancelled still releases its memory entry and
    // its mate-in-two registration; on every other way out frame_finish has
    // done so already.
    ~Frame();

    ExamCtx ctx() const { return {flags, k, depth, natt, jflags, D, rt, k >= 3 && parallel_active(), reports}; }
};

// Examines attacker move m (number p of the list) at iteration c.k: plays it,
// runs the quick tests and the defender's replies, takes it back.
ExamOutcome exam_move(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, int p);

// The defender's replies of attacker move m from `from` on, searched on
// several threads (c.split): the first refutation found ends the search of
// the others. True when the move is refuted (*bound set); the tries are
// recorded as a single thread records them, the refutation being one found.
// Throws SearchCancelled when the part it belongs to is called off.
bool split_replies(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, Move* from, bool is_prom,
                   int* bound);

// The attacker's moves of an iteration of an inner frame (no keys wanted)
// from `from` (number p_from) on, examined on several threads: the skip
// tests in order, then the examinations at once; one success decides. True
// when that answers the call (*v); otherwise the iteration end follows.
// Throws SearchCancelled when the part it belongs to is called off.
bool split_attacker_moves(Frame& f, Move* from, int p_from, unsigned* v);

// The one-move analysis of the job type at the replies of iteration 2; line
// is the site number that a jobtype panic prints.
unsigned one_move(Worker& w, Board* b, int line);

// The tests that skip attacker move p of the iteration without playing it,
// in their fixed order; true when the move is skipped (cant and mincant set,
// the reason recorded).
bool skip_move(Frame& f, Move* m, int p);

// Takes the outcome of attacker move p into the frame: the key list or the
// move's cant. True when the call is answered with *v.
bool take_outcome(Frame& f, Move* m, int p, const ExamOutcome& o, unsigned* v);

// The frame's value on return: releases the held memory entry and an active
// mate-in-two registration, links the keys and adds the frame's work.
unsigned frame_finish(Frame& f, unsigned v);
