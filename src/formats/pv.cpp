#include "formats/pv.h"

#include <cstring>

#include "base/job.h"
#include "base/settings.h"
#include "formats/notation.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/worker.h"

namespace {

// The check bits of a single move, computed on a one-move list.
void set_check_bits(const Board* b, Move* m) {
    Movelist ml;
    ml_init(&ml);
    *ml.ml_end = *m;
    ml.ml_end->m_ck = 0;
    ++ml.ml_end;
    ml_link(&ml);
    ml_ck_attr(b, &ml);
    m->m_ck = ml.ml_moves[0].m_ck;
}

} // namespace

int pv_append(PvOut* o, Move* m) {
    if (m == nullptr || m->m_from < 0) return 0;
    set_check_bits(o->b, m);
    const char* t = move_short(o->b, m, MS_PV);
    const int n = static_cast<int>(std::strlen(t));
    if (n + 1 >= o->size - o->len) return 0;
    o->buf[o->len++] = ' ';
    std::memcpy(o->buf + o->len, t, static_cast<size_t>(n));
    o->len += n;
    o->buf[o->len] = '\0';
    return n + 1;
}

void pv_attack(PvOut* o, int depth, Move* m) {
    if (o->size - o->len < 3) return;
    if (pv_append(o, m) == 0) return;
    if (depth < 2 && !(o->w->job->job_flags & JF_DEF_LAST)) return;
    move_exec(o->b, m);
    Movelist defences;
    if (move_gen(o->b, &defences)) {
        ml_ck_attr(o->b, &defences);
        for (Move* d = defences.ml_first; d != nullptr; d = d->link)
            if (pv_defence(o, depth - 1, d)) break;
    }
    move_undo(o->b);
}

bool pv_defence(PvOut* o, int depth, Move* m) {
    Move reply{};
    reply.m_from = -1;
    if (depth > 0 || (o->w->job->job_flags & JF_HELP)) {
        move_exec(o->b, m);
        const unsigned v = ana_moves(*o->w, o->b, depth, nullptr, &reply, nullptr);
        move_undo(o->b);
        if (v != static_cast<unsigned>(2 * depth + 1)) return false;
    } else if (!(o->w->job->job_flags & JF_DEF_LAST)) {
        return false;
    }
    if (pv_append(o, m) != 0 && depth > 0 && reply.m_from >= 0) {
        move_exec(o->b, m);
        pv_attack(o, depth, &reply);
        move_undo(o->b);
    }
    return true;
}

void pv_text(Worker& w, Board* b, int depth, int def_first, Move* m, char* buf, int size) {
    if (buf == nullptr || size <= 0) return;
    buf[0] = '\0';
    // A null move has no check bits to compute; it is no move at all.
    if (m == nullptr || m->m_from < 0) return;
    // The moves played here are no part of the traced search. The settings
    // are only written when a trace is on, which runs on one thread.
    const int saved_trace = settings.trace_level;
    if (saved_trace) settings.trace_level = 0;
    PvOut o{&w, b, buf, 0, size};
    Move first = *m;
    if (def_first) {
        set_check_bits(b, &first);
        pv_defence(&o, depth, &first);
    } else if (depth > 0) {
        set_check_bits(b, &first);
        pv_attack(&o, depth, &first);
    }
    if (saved_trace) settings.trace_level = saved_trace;
}
