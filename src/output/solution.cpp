/*
 * Runs the analysis of one job in three modes and turns its outcome into output: an EPD record in
 * bulk mode, a filled model when one is requested, or plain text lines. The modes share the
 * Analysis struct, whose a_result keeps success in bit 0 and a move count above it. The normal
 * solve is also the building block of the defender-first mode, which runs it on a copied Analysis
 * after each defender move. The lost-always mode calls the analysis driver itself and collects the
 * moves that escape. Both loops pair move_exec with move_undo around each move.
 */
#include "output/solution.h"

#include <cstdio>

#include "base/clock.h"
#include "base/job.h"
#include "base/settings.h"
#include "base/work.h"
#include "formats/epd.h"
#include "formats/notation.h"
#include "heuristics/order.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/readable.h"
#include "output/refuprint.h"
#include "output/solmodel.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/progress.h"
#include "search/refutab.h"
#include "search/worker.h"

// The mark trace_last_work moves only when a line is printed, so work done while the line is
// suppressed is counted in the next printed one.
void work_trace() {
    if (settings.trace_level > 0 && trace_depth < settings.trace_level) {
        std::printf("+%10.0f\n", work_done - trace_last_work);
        trace_last_work = work_done;
        std::fflush(stdout);
    }
}

static void reset_trace_moveno() {
    if (settings.trace_level && trace_depth >= 0 && trace_depth < TRACE_DEPTHS) trace_moveno[trace_depth] = 0;
}

// The bulk-mode record of a solved job; the counts and the time are those the
// record shows.
static void write_epd(Board* b, Analysis* a, int lost) {
    // A job without success leaves no record here, and a_moves and a_time keep their values.
    if (!(a->a_result & 1)) return;
    a->a_moves = static_cast<double>(a->a_worker->mv->moves_executed - a->a_moves0);
    a->a_time = epd_result(*a->a_worker, b, a->a_epd, static_cast<int>(a->a_result >> 1), lost,
                           a->a_keys ? a->a_keys->ml_first : nullptr, a->a_moves);
}

void solve_print(Board* b, Analysis* a, const char* prefix, bool with_tree, bool with_time) {
    // The table is cleared for each solve: the defender-first mode uses one table for all its
    // positions, and each must show its own tries only.
    if (a->a_refu) refu_reset(a->a_refu);
    // The progress line belongs to the main thread.
    const bool shows_progress = a->a_worker == &main_worker;
    if (shows_progress) progress_search_begin();
    // The result packs two answers: 7 means solved in 3 moves, 6 means no solution in 3 moves.
    a->a_result = ana_moves(*a->a_worker, b, a->a_depth, a->a_keys, a->a_reply, a->a_refu);
    if (shows_progress) progress_search_end();
    // The defender-first mode passes false here and takes one time for the whole job after its
    // loop.
    if (with_time) a->a_time = elapsed_time() - job_start_time();
    work_trace();
    if (a->a_model) {
        *a->a_model = SolutionModel{};
        model_build(*a->a_worker, b, a->a_result, a->a_keys, a->a_depth, false, settings.print_depth, !settings.refu_off,
                    a->a_model);
    }
    // Bulk mode is tested first, so it wins over the readable form even when a model has been
    // filled.
    if (settings.bulk_level > 0) {
        write_epd(b, a, 0);
    } else if (a->a_model && readable_mode()) {
        print_readable(*a->a_model, prefix);
    } else if (a->a_result & 1) {
        std::printf("%sSolution (in %u moves):\n", prefix, a->a_result / 2);
        if (a->a_keys) print_movelist(b, a->a_keys);
    } else {
        std::printf("%sNo solution in %u moves.\n", prefix, a->a_result / 2);
    }
    // The model holds the tries and the tree of -P and -J.
    if (!a->a_model) {
        if (!settings.refu_off) print_refu_tab(b, a->a_refu);
        if (with_tree && (a->a_result & 1)) print_tree(b, static_cast<int>(a->a_result / 2), false, a->a_keys);
    }
    std::fflush(stdout);
}

// Copies a list with its linked order.
static void copy_list(Movelist* to, const Movelist* from) {
    const int n = ml_count(from);
    to->ml_flags = from->ml_flags;
    to->ml_ckidx = from->ml_ckidx;
    for (int i = 0; i < n; ++i) {
        to->ml_moves[i] = from->ml_moves[i];
        // The links point into the source array, so each is turned into an offset and rebuilt on
        // the target array. Copied as they are, they would chain the target through the source,
        // which in solve_lost_always is a local list.
        const Move* next = from->ml_moves[i].link;
        to->ml_moves[i].link = next ? to->ml_moves + (next - from->ml_moves) : nullptr;
    }
    to->ml_end = to->ml_moves + n;
    to->ml_first = from->ml_first ? to->ml_moves + (from->ml_first - from->ml_moves) : nullptr;
}

// Analyses the position after each move; an odd v means that the move loses. While no move has
// escaped, result keeps the largest v: with 5 and 7 it is 7, lost in at most 3 moves. An escaping
// move puts its even v into result, and later losing moves can no longer change it.
void solve_lost_always(Board* b, Analysis* a) {
    Move reply{};
    move_set_none(&reply);
    // The copy has no key list and no table, so the analyses below cannot write to either. This
    // function fills the table itself, and a_keys receives the losing side's moves at the end.
    Analysis sub = *a;
    sub.a_reply = &reply;
    sub.a_keys = nullptr;
    sub.a_refu = nullptr;
    sub.a_epd = nullptr;
    sub.a_moves0 = a->a_worker->mv->moves_executed;
    sub.a_moves = 0;
    RefuTab* refu = a->a_refu;
    if (refu) refu_reset(refu);
    if (a->a_keys) keys_reset(a->a_keys);
    Movelist not_lost;
    ml_init(&not_lost);

    Movelist moves;
    unsigned result;
    if (!move_gen(b, &moves)) {
        // Without a legal move the side has lost in 0 moves (result 1) only if being in check
        // agrees with the goal: check for mate, no check otherwise. Under JF_DEF_LAST the answer
        // is AV_NEVER.
        const bool in_check = board_in_check(b, b->tomove);
        if (a->a_worker->job->job_flags & JF_DEF_LAST)
            result = AV_NEVER;
        else
            result = (!in_check == !(a->a_worker->job->job_flags & JF_MATE)) ? 1 : AV_NEVER;
    } else {
        reset_trace_moveno();
        result = 1;
        ml_ck_attr(b, &moves);
        if (settings.heur_answer) reply_order(a->a_depth + 1, b, &moves);
        // The moves of this loop are the first moves the progress line counts.
        const bool shows_progress = a->a_worker == &main_worker;
        if (shows_progress) progress_search_begin();
        const bool reports = shows_progress && progress_claim();
        const int nmoves = ml_count(&moves);
        int index = 0;
        for (Move* m = moves.ml_first; m; m = m->link) {
            // A win without a move names none (in self play the goal can be
            // reached already, the winner mated or stalemated by m): the
            // reply must then say so, not show the reply to an earlier move.
            move_set_none(&reply);
            if (reports) progress_move(sub.a_depth, ++index, nmoves);
            move_exec(b, m);
            const unsigned v = ana_moves(*a->a_worker, b, sub.a_depth, sub.a_keys, sub.a_reply, sub.a_refu);
            move_undo(b);
            if (v & 1) {
                refu_move(refu, m, &reply, RR_REFUTED, static_cast<int>(v), 1);
                if (not_lost.ml_end == not_lost.ml_moves && result < v) result = v;
            } else {
                refu_pair(refu, m, nullptr, static_cast<int>(v), 1);
                *not_lost.ml_end++ = *m;
                result = v;
                // write_epd writes nothing for an even result, so one escaping move settles a bulk
                // job.
                if (settings.bulk_level > 0) break;
            }
        }
        if (shows_progress) progress_search_end();
    }
    // The entries were copied together with their links into moves, so the list has to be linked
    // anew before it is printed.
    ml_link(&not_lost);
    a->a_result = result;
    a->a_time = elapsed_time() - job_start_time();
    work_trace();
    if ((result & 1) && a->a_keys) copy_list(a->a_keys, &moves);
    if (a->a_model) {
        *a->a_model = SolutionModel{};
        model_build(*a->a_worker, b, result, (result & 1) ? a->a_keys : nullptr, a->a_depth, true, settings.print_depth, false,
                    a->a_model);
    }

    if (settings.bulk_level > 0) {
        write_epd(b, a, 1);
    } else if (result & 1) {
        std::printf("Lost always (in at most %u moves).\n", result / 2);
    } else {
        std::printf("Not lost in %u moves after: ", result / 2);
        if (ml_count(&not_lost) == 0)
            std::printf("\n"); // no move to name: the line still ends
        else
            print_movelist(b, &not_lost);
    }
    if (!settings.refu_off && !a->a_model) print_refu_tab(b, refu);
    std::fflush(stdout);
}

// Calls solve_print on the position after each move and gathers the outcomes in a. If there is no
// move, all_solved stays true.
void solve_defender_first(Board* b, Analysis* a) {
    // One record at a time: the per-move record is written out by solve_print.
    static thread_local EpdRecord move_rec;
    Analysis sub = *a;
    sub.a_epd = nullptr;
    reset_trace_moveno();
    Movelist moves;
    bool all_solved = true;
    if (move_gen(b, &moves)) {
        ml_ck_attr(b, &moves);
        for (Move* m = moves.ml_first; m; m = m->link) {
            if (a->a_model) {
                // Each defender move gets the model of the solve after it.
                a->a_model->after.push_back(SolAfter{sol_move(b, m), SolutionModel{}});
                sub.a_model = &a->a_model->after.back().model;
            }
            if (settings.bulk_level == 0 && readable_mode()) {
                std::printf("After %s:\n", a->a_model->after.back().move.san);
                std::fflush(stdout);
            } else if (settings.bulk_level == 0) {
                std::printf("After ");
                move_long(b, m);
                std::printf(" ...\n");
                std::fflush(stdout);
            } else if (a->a_epd) {
                // The record is copied while the move is still to be played; the board is put into
                // it after move_exec, so it shows the position that is solved.
                epd_copy_for_move(a->a_epd, b, m, &move_rec);
                sub.a_epd = &move_rec;
            }
            move_exec(b, m);
            sub.a_moves0 = a->a_worker->mv->moves_executed;
            sub.a_moves = 0;
            if (settings.bulk_level > 0 && sub.a_epd) epd_put_board(b, sub.a_epd);
            solve_print(b, &sub, "\t", true, false);
            if (!(sub.a_result & 1)) all_solved = false;
            move_undo(b);
            // Only write_epd sets a_moves, and only for a solved position, so in the other cases
            // this adds zero.
            a->a_moves += sub.a_moves;
        }
    }
    if (a->a_model) a->a_model->status = all_solved ? SOL_SOLVED : SOL_NO_SOLUTION;
    a->a_time = elapsed_time() - job_start_time();
    work_trace();
}
