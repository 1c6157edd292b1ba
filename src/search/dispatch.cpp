/*
 * Sends an analysis to the search for its job type and returns one number: twice the length, plus
 * 1 when solved. Help play is counted in half-moves and, unless w.help takes it, an even count
 * goes to do_ana with the value converted, while an odd count tries each first move here and has
 * the even rest answered that way. ana_moves turns half-moves back into moves. The wrappers at the
 * end cut the key list to one move where the solution is no longer than the dual level.
 */
#include "search/dispatch.h"

#include "acm/acm.h"
#include "base/job.h"
#include "base/panic.h"
#include "base/settings.h"
#include "base/work.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/helpplay.h"
#include "search/onemove.h"
#include "search/search_stats.h"
#include "search/worker.h"

unsigned ana_zero(Worker& w, Board* b, Movelist* keys, Move* reply) {
    if (!(w.job->job_flags & (JF_MATE | JF_STALE))) panic("jobtype %d", w.job->jobtype);
    if (keys) keys_reset(keys);
    if (reply) reply->m_from = -1;
    const bool in_check = board_in_check(b, b->tomove);
    const bool mate_goal = (w.job->job_flags & JF_MATE) != 0;
    // Mate needs check and stalemate needs none, so a mismatch settles it without generating
    // moves.
    if (in_check != mate_goal) return 0;
    *w.work += 1;
    return move_gen(b, nullptr) ? 0 : 1;
}

// h must be even. A value of 7 (solved in 3 moves) becomes 13 (solved in 6 half-moves); an
// unsolved bound above 63 half-moves is held at 62, returned as 124.
unsigned do_ana_half(Worker& w, Board* b, int h, const AnaOut* out) {
    const unsigned v = do_ana(w, b, h / 2, out);
    const unsigned n = v >> 1, s = v & 1;
    if (2 * n <= 63 || s) return 4 * n + s;
    return 124;
}

// h must be odd, so the side to move also makes the last move and gives the mate. Without out the
// first solving move ends the loop; with keys all moves are tried.
unsigned help_odd(Worker& w, Board* b, int h, const AnaOut* out) {
    const int M = b->tomove, O = M ^ 1;
    if (out && out->keys) keys_reset(out->keys);
    const bool helpmate = w.job->jobtype == JT_HELPMATE;
    const int nm = b->piece_cnt[M], no = b->piece_cnt[O];
    // Material that can never mate: a lone king to give it, two bare kings, or king and one minor
    // piece against a bare king.
    if ((nm <= 1 && helpmate) || (nm == 1 && no == 1) ||
        (nm == 2 && helpmate && no == 1 && (b->fig_cnt[M][KNIGHT] || b->fig_cnt[M][BISHOP])))
        return AV_NEVER;

    unsigned work = 2;
    unsigned value = 2 * static_cast<unsigned>(h);
    unsigned bmin = 63;
    bool solved = false;
    Movelist ml;
    if (helpmate && h <= 1) {
        move1gen(b, &ml);
    } else if (!move_gen(b, &ml)) {
        value = AV_NEVER;
    }
    if (value != AV_NEVER) {
        const bool mate_goal = (w.job->job_flags & JF_MATE) != 0;
        const int g = (h - 1) / 2;
        for (Move* m = ml_count(&ml) ? ml.ml_first : nullptr; m; m = m->link) {
            unsigned d = 0;
            bool known = false;
            if ((settings.special_e & 8) && h >= 3 && (w.job->acm_flags & ACM_LOOKUP)) {
                work += 1;
                *w.lookups += 1;
                AcmNode* e = acm_snoop(b, m, *w.acm);
                const unsigned sv = e && (w.job->acm_flags & ACM_USE) ? acm_value(e) : 0;
                if (sv != 0) {
                    const unsigned f = sv >> 1, s = sv & 1;
                    // The entry counts in moves and g is the depth still needed. A deeper entry
                    // rules out a solution within g: with g = 2, a stored 9 (solved in 4) means
                    // none in 3, so d = 12, unsolved in 6 half-moves. At equal depth the entry is
                    // the answer; a shallower one decides nothing and the move is searched.
                    if (f > static_cast<unsigned>(g)) {
                        acm_hit(e, 2 * g, *w.acm, *w.saved);
                        d = 4 * (f - s);
                        known = true;
                    } else if (f == static_cast<unsigned>(g)) {
                        acm_hit(e, sv, *w.acm, *w.saved);
                        d = 4 * f + s;
                        known = true;
                    }
                }
                acm_release(e);
            }
            if (!known) {
                worker_poll(w);
                move_exec(b, m);
                work += 1;
                ++w.ss->mvx_def[(h + 1) / 2];
                if (h > 1) {
                    d = do_ana_half(w, b, h - 1, nullptr);
                } else if (board_in_check(b, O) == mate_goal) {
                    work += 1;
                    d = move_gen(b, nullptr) ? 0 : 1;
                }
                move_undo(b);
            }
            if (d & 1) {
                solved = true;
                // One half-move is added for the move just tried: d = 9 (solved in 4) gives 11
                // (solved in 5).
                value = 2 * ((d >> 1) + 1) + 1;
                if (!out) break;
                if (out->reply) {
                    *out->reply = *m;
                    out->reply->link = nullptr;
                }
                if (!out->keys) break;
                *out->keys->ml_end++ = *m;
            } else if ((d >> 1) < bmin) {
                bmin = d >> 1;
            }
        }
        // With no solution, the weakest bound among the replies plus this move may reach past h.
        // It is kept odd, as this side makes the last move: for h = 3 and bmin = 6, q is 7 and the
        // value 14.
        if (!solved && h > 1) {
            unsigned q = bmin + 1 < 63 ? bmin + 1 : 63;
            if (!(q & 1)) --q;
            if (q > static_cast<unsigned>(h)) value = 2 * q;
        }
    }
    // Keys were appended at ml_end only, so the list has to be linked before a caller walks it.
    if (out && out->keys) ml_link(out->keys);
    *w.work += work;
    return value;
}

unsigned ana_half(Worker& w, Board* b, int h, Movelist* keys, Move* reply) {
    if (w.job->jobtype != JT_HELPMATE && w.job->jobtype != JT_HELPSTALEMATE) panic("jobtype %d", w.job->jobtype);
    if (h <= 0) return ana_zero(w, b, keys, reply);
    if (help_play_wanted()) return w.help->half(w, b, h, keys, reply);
    AnaOut o{keys, reply, nullptr};
    const AnaOut* out = (keys || reply) ? &o : nullptr;
    return (h & 1) ? help_odd(w, b, h, out) : do_ana_half(w, b, h, out);
}

// refu does not reach help play, since ana_half takes none.
unsigned ana_moves(Worker& w, Board* b, int depth, Movelist* keys, Move* reply, RefuTab* refu) {
    AnaOut o{keys, reply, refu};
    const AnaOut* out = (keys || reply) ? &o : nullptr;
    switch (w.job->jobtype) {
    case JT_MATE: return depth <= 1 ? ana_mate1(w, b, out) : do_ana(w, b, depth, out);
    case JT_STALEMATE: return depth <= 1 ? do1stale(w, b, out) : do_ana(w, b, depth, out);
    case JT_SELFMATE:
        if (depth <= 0) return ana_zero(w, b, keys, reply);
        return depth == 1 ? ana_smate1(w, b, out, nullptr, nullptr, nullptr) : do_ana(w, b, depth, out);
    case JT_SELFSTALEMATE:
        if (depth <= 0) return ana_zero(w, b, keys, reply);
        return depth == 1 ? ana_sstale1(w, b, out, nullptr, nullptr, nullptr) : do_ana(w, b, depth, out);
    case JT_HELPMATE:
    case JT_HELPSTALEMATE: {
        const unsigned v = ana_half(w, b, 2 * depth, keys, reply);
        const unsigned h = v >> 1, s = v & 1;
        // Halving drops an odd half-move: 13 (6 half-moves, solved) becomes 7 (3 moves, solved).
        return 2 * (h / 2) + s;
    }
    }
    panic("jobtype %d", w.job->jobtype);
}

// Leaves an empty list when unsolved or when m_from is still -1, the mark for no move.
void keys_set(const Move* m, int solved, Movelist* keys) {
    if (!keys) return;
    keys_reset(keys);
    if (m && solved && m->m_from >= 0) *keys->ml_end++ = *m;
    ml_link(keys);
}

void keys_keep_first(Movelist* keys) {
    if (!keys || ml_count(keys) < 2) return;
    // Copied first, because keys_set empties and rewrites the list that the move stands in.
    const Move first = *keys->ml_first;
    keys_set(&first, 1, keys);
}

unsigned ana_moves_u(Worker& w, Board* b, int depth, Movelist* keys) {
    const int U = settings.dual_level;
    if (depth <= U) {
        Move single{};
        // help_odd leaves the reply untouched when it finds nothing, so the mark must be set
        // beforehand.
        single.m_from = -1;
        const unsigned v = ana_moves(w, b, depth, nullptr, &single, nullptr);
        keys_set(&single, v & 1, keys);
        return v;
    }
    const unsigned v = ana_moves(w, b, depth, keys, nullptr, nullptr);
    // The search went deeper than U but the solution may be short: with U = 2, a value of 5 (2
    // moves) keeps one key, while 7 (3 moves) keeps them all.
    if (keys && ml_count(keys) >= 2 && (v & 1) && static_cast<int>(v >> 1) <= U) keys_keep_first(keys);
    return v;
}

unsigned ana_half_u(Worker& w, Board* b, int h, Movelist* keys) {
    const int U = settings.dual_level;
    if (h / 2 <= U) {
        Move single{};
        single.m_from = -1;
        const unsigned v = ana_half(w, b, h, nullptr, &single);
        keys_set(&single, v & 1, keys);
        return v;
    }
    const unsigned v = ana_half(w, b, h, keys, nullptr);
    // The value is in half-moves here, so shifting by 2 gives whole moves: 11 (5 half-moves)
    // counts as 2, rounded down like h / 2 above.
    if (keys && ml_count(keys) >= 2 && (v & 1) && static_cast<int>(v >> 2) <= U) keys_keep_first(keys);
    return v;
}
