// The analysis driver do_ana; its short names are explained in docs/glossary.md.
#include "search/analysis.h"

#include <cstdio>
#include <cstring>

#include "acm/acm.h"
#include "base/clock.h"
#include "base/job.h"
#include "base/panic.h"
#include "base/settings.h"
#include "base/work.h"
#include "heuristics/mate2.h"
#include "heuristics/order.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/bounds.h"
#include "search/dispatch.h"
#include "search/onemove.h"
#include "search/parallel.h"
#include "search/progress.h"
#include "search/quicktests.h"
#include "search/refutab.h"
#include "search/frame.h"
#include "search/search_stats.h"
#include "search/worker.h"

double acm_lookups = 0;
IterationReportFn iteration_report = nullptr;

// Uses of the pawn bound left until its next traced use.
static int a2b_countdown = 0;

// Reply probes of the memory: the attacker list length needed and the number
// of replies probed, by iteration depth (no limits from 7 on).
static constexpr int probe_minatt[6] = {0, 0, 99, 20, 4, 2};
// probe_minatt is read only below k = 6, probe_lim up to k = 6, which is why their sizes differ.
// At k = 3 a frame with at least 20 attacker moves probes two replies; at k = 2 the limit 0 stops
// the loop at once.
static constexpr int probe_lim[7] = {0, 0, 0, 2, 4, 12, 59};

void depth_trace(int k) {
    if (settings.trace_level <= 0) return;
    if (trace_depth < TRACE_DEPTHS) trace_moveno[trace_depth] = 0;
    if (trace_depth < 2) {
        std::printf("+++ depth %d ...\n", k);
        std::fflush(stdout);
    }
}

// The registration keeps pointers to sets and att, so both must outlive it; do_ana uses members of
// its Frame. Only one can be open per M2Work. Full sets[0] and empty sets[1] mean that nothing is
// ruled out and nothing accepted yet.
void m2_enter(M2Work& m2, uint32_t* sets, Movelist* att) {
    if (m2.reg.m2_sets) panic("missing m2_leave");
    sets[0] = ~0u;
    sets[1] = 0;
    m2.reg.m2_sets = sets;
    m2.reg.m2_list = att;
    m2.reg.m2_prepared = 0;
}

// A second call finds no sets and returns. Filling sets[1] makes skip_move let every move pass
// that is still tested against these sets.
void m2_leave(M2Work& m2) {
    if (!m2.reg.m2_sets) return;
    m2.reg.m2_sets[1] = ~0u;
    m2.reg.m2_sets = nullptr;
    m2.reg.m2_list = nullptr;
}

namespace {

inline unsigned umin(unsigned a, unsigned b) { return a < b ? a : b; }

void print_skip(const Board* b, const Move* m) {
    print_move_text(b, m);
    std::printf("\n");
}

} // namespace

// ---- the steps of do_ana -------------------------------------------------------

unsigned one_move(Worker& w, Board* b, int line) {
    // line only names the caller in the panic text. The help types have no case, since exam_move
    // uses help_odd under AF_HELP and never gets to the replies.
    switch (w.job->jobtype) {
    case JT_MATE: return ana_mate1(w, b, nullptr);
    case JT_STALEMATE: return do1stale(w, b, nullptr);
    case JT_SELFMATE: return ana_smate1(w, b, nullptr, nullptr, nullptr, nullptr);
    case JT_SELFSTALEMATE: return ana_sstale1(w, b, nullptr, nullptr, nullptr, nullptr);
    }
    panic("do_ana: jobtype %d (%d)", w.job->jobtype, line);
}

// Gives up what the frame still holds if it ends without frame_finish. That function clears
// reports, entry and AF_M2 once it has dealt with them, so nothing is released twice.
Frame::~Frame() {
    progress_release(reports);
    if (entry) acm_release(entry);
    if (flags & AF_M2) m2_leave(*w->m2);
}

// Must run once per frame: f.x.work is added to the worker's total without being reset, so a
// second call would count it twice. Values have to be noted in the memory before this call,
// because it drops the entry.
unsigned frame_finish(Frame& f, unsigned v) {
    progress_release(f.reports);
    f.reports = false;
    acm_release(f.entry);
    f.entry = nullptr;
    if (f.flags & AF_M2) {
        m2_leave(*f.w->m2);
        f.flags &= ~AF_M2;
    }
    if (f.out && f.out->keys) ml_link(f.out->keys);
    *f.w->work += f.x.work;
    return v;
}

namespace {

// Entry: self play starts from its one-move analysis, which may hand over its
// attacker list and memory entry; the other job types start at depth 1.
// True when that already answers the call.
bool step_entry(Frame& f, unsigned* ret) {
    Worker& w = *f.w;
    Board* b = f.b;
    if (f.jflags & JF_SELF) {
        AcmNode* e = nullptr;
        unsigned v = f.jobtype == JT_SELFMATE ? ana_smate1(w, b, f.out, &f.att, &f.list_depth, &e)
                                              : ana_sstale1(w, b, f.out, &f.att, &f.list_depth, &e);
        // An odd v is a success, and a count that reaches depth already covers the request; no
        // iteration is needed in either case.
        if ((v & 1) || static_cast<int>(v >> 1) >= f.depth) {
            *ret = v;
            return true;
        }
        f.entry = acm_repin(e, b);
        // The one-move analysis has failed for v >> 1 moves, so the iterations start one deeper: v
        // = 2 gives k = 2.
        f.k = static_cast<int>(v >> 1) + 1;
        // step_list will not generate a list that already serves depth k, so the bounds and check
        // marks it would have set are prepared here.
        if (f.list_depth >= f.k) {
            std::memset(f.cant, f.k - 1, sizeof f.cant);
            if (!(f.att.ml_flags & 1)) ml_ck_attr(b, &f.att);
        }
        f.x.owner = -1;
    } else {
        f.k = 1;
        if (f.out && f.out->keys) keys_reset(f.out->keys);
        if (settings.stat_level >= 2) {
            ++w.ss->pieces_att[b->piece_cnt[f.A]];
            ++w.ss->pieces_def[b->piece_cnt[f.D]];
        }
    }
    return false;
}

// Flags of the frame: the job type's start set, thin-material variants, and
// whether this call records the refutation table.
void step_flags(Frame& f) {
    f.flags = af_initial[f.jobtype];
    if (f.jflags & JF_STALE) {
        // The piece count includes the king, so 1 means a bare king. The defender is tested first,
        // and at most one of the two flags is added.
        if (f.b->piece_cnt[f.D] == 1) f.flags |= AF_ATT_THIN;
        else if (f.b->piece_cnt[f.A] == 1) f.flags |= AF_DEF_KEEP;
    }
    if (!(f.depth >= 2 && f.refu)) f.flags &= ~AF_REFU;
    if (f.refu) f.flags |= AF_TOP;
    // Recording goes to rt, which is null unless this call records.
    f.rt = (f.flags & AF_REFU) ? f.refu : nullptr;
    f.t_start = (f.flags & AF_TOP) ? elapsed_time() : 0;
}

// Material verdicts and the king-and-piece bound. True when they answer.
bool step_material(Frame& f, unsigned* ret) {
    const Board* b = f.b;
    // These answers come before do_ana has set f.x.work, so they release the entry themselves
    // instead of going through frame_finish.
    auto answer = [&](unsigned v) {
        acm_release(f.entry);
        f.entry = nullptr;
        *ret = v;
        return true;
    };
    if ((f.flags & AF_ATT_THIN) && b->piece_cnt[f.A] <= 1) return answer(AV_NEVER);
    if (f.flags & AF_DEF_KEEP) {
        if (b->piece_cnt[f.D] == 1) return answer(AV_NEVER);
        // With two pieces the defender has one besides the king, and a capture would leave it
        // bare. AF_DEF_THIN makes skip_move reject captures.
        if (b->piece_cnt[f.D] == 2) {
            f.flags |= AF_DEF_THIN;
            if (f.jobtype == JT_SELFMATE) f.flags |= AF_TFAC;
        }
    }
    if ((f.flags & AF_KPK) && b->piece_cnt[f.D] == 1 && b->piece_cnt[f.A] == 2) {
        int bound = kpk_bound(b, f.jobtype);
        // A bound is the least number of moves worth trying. Bound 5 at depth 3 answers 2 * 5 - 2
        // = 8, no solution in 4 moves; at depth 6 the iterations start at 5.
        if (bound > f.k) {
            if (bound > f.depth) return answer(static_cast<unsigned>(2 * bound - 2));
            f.k = bound;
        }
    }
    return false;
}

// Memory lookup and stored value: a stored value may answer the call, raise
// the first iteration depth or (when keys are wanted) shorten the depth.
bool step_memory(Frame& f, unsigned* ret) {
    Worker& w = *f.w;
    // Self play may have brought its entry along from step_entry. Calls of depth 1 are looked up
    // only in help play.
    if (!f.entry && (w.job->acm_flags & ACM_LOOKUP) && (f.depth >= 2 || ((f.flags & AF_HELP) && f.depth >= 1))) {
        f.entry = acm_search(f.b, *w.acm);
        f.x.work = 2;
        *w.lookups += 1;
    }
    AcmNode* entry = f.entry;
    if (!entry || !(w.job->acm_flags & ACM_USE)) return false;
    const unsigned v = acm_value(entry);
    // A value without a move count can neither answer the call nor raise the first depth.
    if ((v >> 1) < 1) return false;
    const int n = static_cast<int>(v >> 1);
    const int depth = f.depth;
    // A solution in n moves also proves that n - 1 are not enough. At depth 3 the stored value 11,
    // solved in 5, therefore answers 8, no solution in 4 moves; the stored failure 10 is returned
    // as 10.
    if (n > depth) {
        acm_hit(entry, 2 * depth, *w.acm, *w.saved);
        *ret = frame_finish(f, 2 * (n - (v & 1)));
        return true;
    } else if (n == depth) {
        // The stored success does not name the solving moves. When they are wanted, iteration n
        // still has to run, but the earlier ones can be left out.
        if ((v & 1) && f.wants) {
            if (f.k < n) {
                acm_hit(entry, 2 * (n - 1), *w.acm, *w.saved);
                f.k = n;
            }
        } else {
            acm_hit(entry, v, *w.acm, *w.saved);
            *ret = frame_finish(f, v);
            return true;
        }
    } else if (!(v & 1)) {
        // A stored failure for n moves below the depth rules out the iterations up to n.
        if (f.k < n + 1) {
            acm_hit(entry, v, *w.acm, *w.saved);
            f.k = n + 1;
        }
    } else if (f.wants) {
        // Start and depth both become n, so exactly the iteration that finds the keys is run.
        acm_hit(entry, 2 * (n - 1), *w.acm, *w.saved);
        f.k = n;
        f.depth = n;
    } else {
        acm_hit(entry, v, *w.acm, *w.saved);
        *ret = frame_finish(f, 2 * n + 1);
        return true;
    }
    return false;
}

// Pawn bound: with only pawns beside the attacker's king, the least number
// of moves to a mate may start the iterations later or answer the call.
bool step_pawn_bound(Frame& f, unsigned* ret) {
    Worker& w = *f.w;
    const Board* b = f.b;
    if (!((f.flags & AF_MATE1) && f.k == 1 && f.depth >= 2 && b->fig_cnt[f.A][PAWN] == b->piece_cnt[f.A] - 1))
        return false;
    bool traced = false;
    if (settings.special_e & 4) {
        // The countdown starts at 0, so the first use is traced and after it every 888th.
        if (--a2b_countdown <= 0) traced = true;
    }
    int bound;
    if (traced) {
        a2b_print(b->b_packed, "a2b\t");
        std::printf("%d,%d ", f.depth, f.k);
        bound = a2b_bound(b, f.k, true, *w.bs);
        std::printf("\n");
        std::fflush(stdout);
        a2b_countdown = 888;
    } else {
        bound = a2b_bound(b, f.k, false, *w.bs);
    }
    if (bound > f.k) {
        if (bound <= f.depth) f.k = bound;
        else {
            // Noted before frame_finish releases the entry. The value says that there is no
            // solution in bound - 1 moves.
            acm_note(f.entry, 2 * (bound - 1), *w.work - f.wd0 + f.x.work, *w.acm);
            *ret = frame_finish(f, 2 * (bound - 1));
            return true;
        }
    }
    return false;
}

// The attacker's list for iteration k: mating candidates at depth 1, the full
// list from depth 2 on. True when the attacker has no move at all.
bool step_list(Frame& f, unsigned* ret) {
    Worker& w = *f.w;
    Board* b = f.b;
    // list_depth is the greatest depth the present list serves: 1 for the mating candidates, 9999
    // for the full list, which is therefore generated once per frame.
    if (f.k <= f.list_depth) return false;
    f.x.work += 1;
    if (f.k == 1 && !(f.flags & AF_NO_M1GEN)) {
        move1gen(b, &f.att);
        f.list_depth = 1;
        ++w.ss->attl_cand[ml_count(&f.att)];
    } else {
        if ((f.flags & AF_ATT_THIN) && !(f.flags & AF_HELP) && b->piece_cnt[f.A] == 2) ala_move_gen(b, &f.att);
        else move_gen(b, &f.att);
        ++w.ss->attl_full[ml_count(&f.att)];
        // Without a move the attacker cannot fulfil a direct or self goal. In help play the goal
        // may already stand on the board, which gives 1, fulfilled in 0 moves.
        if (ml_count(&f.att) == 0) {
            unsigned v;
            const bool in_check = board_in_check(b, f.A);
            switch (f.jobtype) {
            case JT_MATE:
            case JT_STALEMATE:
            case JT_SELFMATE:
            case JT_SELFSTALEMATE: v = AV_NEVER; break;
            case JT_HELPMATE: v = in_check ? 1 : AV_NEVER; break;
            case JT_HELPSTALEMATE: v = in_check ? AV_NEVER : 1; break;
            default: panic("do_ana: jobtype %d (%d)", f.jobtype, 1695);
            }
            acm_note(f.entry, v, *w.work - f.wd0 + f.x.work, *w.acm);
            *ret = frame_finish(f, v);
            return true;
        }
        f.list_depth = 9999;
    }
    if (ml_count(&f.att) > 0) {
        // cant holds for each move the number of moves in which it is known not to solve. The
        // iterations before k have failed, so k - 1 holds for every move of the new list.
        std::memset(f.cant, f.k - 1, sizeof f.cant);
        ml_ck_attr(b, &f.att);
    }
    // owner is the index of the attacker move whose replies are kept in the scratch list. The
    // indices now stand for other moves, so the kept replies must not be used again.
    f.x.owner = -1;
    return false;
}

// The tests that belong to one iteration: deep flag, the king-step set and
// the mate-in-two registration of iteration 2.
void step_iteration(Frame& f) {
    Worker& w = *f.w;
    const Board* b = f.b;
    f.natt = ml_count(&f.att);
    const int k = f.k;
    // Once set, AF_DEEP stays for the later iterations. At k = 3 it takes at least 12 attacker
    // moves.
    if (!(f.flags & (AF_DEEP | AF_INDIRECT)) && (k >= 4 || (k == 3 && f.natt >= 12))) f.flags |= AF_DEEP;
    f.flags &= ~AF_FAC;

    // The king-step set belongs to the mate-in-two iteration only.
    f.ksteps = 0;
    if (k == 2) {
        if (settings.heur_fac && (f.flags & AF_FAC_OK) && b->piece_cnt[f.D] > 1) {
            f.flags |= AF_FAC;
            f.ksteps = fac_king_skips(b, *w.quick);
            f.ksq = b->piece[king_idx(f.A)];
            f.x.work += 1;
        }
        if (f.flags & AF_MATE1) {
            ++w.ss->m2_levels;
            w.ss->m2_cands += static_cast<uint32_t>(f.natt);
            if (settings.heur_m2) {
                // m2_enter panics if a registration is still open, so step_iteration_end or
                // frame_finish must close this one before the worker opens another.
                m2_enter(*w.m2, f.m2sets, &f.att);
                f.flags |= AF_M2;
            }
        }
    }

    // mincant becomes the smallest bound of all moves. It starts no higher than list_depth because
    // a depth-1 candidate list says nothing about the moves left out of it; 63 is the largest
    // bound in use.
    f.mincant = f.list_depth < 63 ? f.list_depth : 63;
    f.x.prom_bound = 0;
}

// The end of an iteration: the frame's value is recorded, depths that no
// move can reach are jumped over. True when the call is answered.
bool step_iteration_end(Frame& f, unsigned* ret) {
    Worker& w = *f.w;
    auto cost = [&] { return *w.work - f.wd0 + f.x.work; };
    if (f.result & 1) {
        acm_note(f.entry, 2 * static_cast<unsigned>(f.k) + 1, cost(), *w.acm);
    } else {
        // After one failed deep iteration exam_move leaves out the anti test. Moves refuted by it
        // keep their bound of 63 in cant.
        if (f.flags & AF_DEEP) f.flags |= AF_ANTI_DONE;
        // Each move of a failed iteration has a bound of at least k, so a smaller minimum means
        // that the bookkeeping is broken.
        if (f.mincant < f.k) panic("depth %d, dep %d, mincant %d\n", f.depth, f.k, f.mincant);
        acm_note(f.entry, 2 * static_cast<unsigned>(f.mincant), cost(), *w.acm);
        // If every move is bounded beyond k, the depths between cannot succeed. With k = 2,
        // mincant = 4 and depth 5 this loop stops at 4, and the increment below starts iteration
        // 5.
        if (f.mincant > f.k) {
            while (f.k < f.depth) {
                ++f.k;
                ++w.ss->lvskip[f.k];
                if (f.k >= f.mincant) break;
            }
        }
    }
    // The registration belongs to this iteration and must be closed before the next one starts.
    if (f.flags & AF_M2) {
        m2_leave(*w.m2);
        f.flags &= ~AF_M2;
    }
    if ((f.flags & AF_TOP) && settings.stat_level >= 1 && iteration_report) {
        progress_hide();
        iteration_report(f.k, elapsed_time() - f.t_start);
    }
    ++f.k;
    if (!(f.result & 1) && f.k <= f.depth) return false;
    --f.k;
    if (f.result & 1) f.result = 2 * static_cast<unsigned>(f.k) + 1;
    else {
        if (f.mincant < f.k) panic("depth %d, dep %d, mincant %d\n", f.depth, f.k, f.mincant);
        // The answer may say more than was asked: at depth 3 a mincant of 4 returns 8, no solution
        // in 4 moves.
        f.result = 2 * static_cast<unsigned>(f.mincant);
    }
    *ret = frame_finish(f, f.result);
    return true;
}

// The replies of the defender probed in the memory before they are searched:
// a stored failure refutes the move, a stored success marks the reply as done.
bool probe_replies(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, bool is_prom, int nrep,
                   int* bound) {
    const int k = c.k;
    ++w.ss->pr_lists[k];
    w.ss->pr_lsum[k] += static_cast<uint32_t>(nrep);
    // Cleared by a stored failure that is too shallow to decide; successes found after it are no
    // longer passed to acm_hit.
    bool hit = true;
    int i = 1;
    for (Move* r = s.def.ml_first; r; r = r->link, ++i) {
        if (k <= 6 && i > probe_lim[k]) break;
        ++w.ss->pr_steps[k];
        *w.lookups += 1;
        s.work += 1;
        AcmNode* e = acm_snoop(b, r, *w.acm);
        bool refuted = false;
        const unsigned sv = e && (w.job->acm_flags & ACM_USE) ? acm_value(e) : 0;
        if (sv != 0) {
            // nq is the number of moves in which the position after r is known to have no
            // solution. The value 9, solved in 4, gives 3, and the value 8 gives 4; at k = 4 both
            // refute m, because only k - 1 = 3 moves are left after the reply.
            const int nq = static_cast<int>(sv >> 1) - static_cast<int>(sv & 1);
            if (nq >= k - 1) {
                refu_by(c.rt, m, r, 2 * nq);
                ++w.ss->pr_lists_ref[k];
                w.ss->pr_steps_ref[k] += static_cast<uint32_t>(i);
                w.ss->pr_lsum_ref[k] += static_cast<uint32_t>(nrep);
                *bound = nq + 1;
                acm_hit(e, 2 * umin(static_cast<unsigned>(nq), static_cast<unsigned>(c.depth - 1)), *w.acm,
                        *w.saved);
                // A reply to the arrival square captures the new piece whatever it is. The move
                // and its bound are kept so that skip_move can drop the other promotions of the
                // same pawn step.
                if (is_prom && r->m_to == m->m_to) {
                    s.prom_move = *m;
                    s.prom_bound = static_cast<unsigned>(*bound);
                }
                refuted = true;
            } else if (sv & 1) {
                // The reply is known to be answered in time, so the mark lets exam_move pass over
                // it.
                r->m_ck |= CK_SEARCH_MARK;
                refu_pair(c.rt, m, r, static_cast<int>(sv), 0);
                if (hit) acm_hit(e, sv, *w.acm, *w.saved);
            } else {
                hit = false;
            }
        }
        acm_release(e);
        if (refuted) return true;
    }
    return false;
}

// The anti test: a defender reply that mates the attacker at once refutes.
bool anti_refutes(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, int* bound) {
    const int A = c.D ^ 1;
    s.work += 1;
    ++w.ss->anti_tests;
    if (!(move1gen(b, &s.anti) > 0 && ml_count(&s.anti) > 0)) return false;
    ++w.ss->anti_lists;
    for (Move* r = s.anti.ml_first; r; r = r->link) {
        move_exec(b, r);
        s.work += 1;
        ++w.ss->anti_moves;
        ++w.ss->mvx_def[c.k];
        bool refutes = false;
        // The candidates of move1gen are only likely mates: the reply refutes if the attacker is
        // in check and has no legal move. The bound 63 then keeps m out of the later iterations.
        if (board_in_check(b, A)) {
            s.work += 1;
            if (!move_gen(b, nullptr)) {
                ++w.ss->anti_succ;
                refutes = true;
            }
        }
        move_undo(b);
        if (refutes) {
            refu_by(c.rt, m, r, AV_NEVER);
            *bound = 63;
            return true;
        }
    }
    return false;
}

// Iteration 1 of self play: the move succeeds when every reply fulfils the goal.
bool self_one_move(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, int p, int* bound) {
    s.owner = p;
    // The defender has to fulfil the goal by moving, so without a reply m fails for good, with
    // bound 63. In the other failures bound keeps the caller's 1.
    if (!move_gen(b, &s.def)) {
        *bound = 63;
        return false;
    }
    ml_ck_attr(b, &s.def);
    const bool need_check = (c.jflags & JF_MATE) != 0;
    bool success = true;
    // The check marks are compared before any reply is played: for mate every reply must give
    // check, otherwise none may. One wrong reply is enough to fail.
    for (Move* r = s.def.ml_first; r; r = r->link)
        if (((r->m_ck & CK_MASK) != 0) != need_check) {
            success = false;
            break;
        }
    for (Move* r = s.def.ml_first; success && r; r = r->link) {
        move_exec(b, r);
        s.work += 1;
        ++w.ss->mvx_def[1];
        // The goal also needs the attacker to be left without a legal move after the reply.
        if (move_gen(b, nullptr)) success = false;
        move_undo(b);
    }
    return success;
}

} // namespace

// Decides without playing m whether iteration k can do without it. A true result leaves in cant[p]
// the number of moves for which m is ruled out, and mincant must never stay above it, or
// step_iteration_end would jump over depths still to be searched.
bool skip_move(Frame& f, Move* m, int p) {
    Worker& w = *f.w;
    const Board* b = f.b;
    const int k = f.k;
    RefuTab* const rt = f.rt;
    // A move refuted at k = 2 with bound 4 is skipped at 3 and 4 and looked at again at 5.
    if (f.cant[p] >= k) {
        if (f.cant[p] < f.mincant) f.mincant = f.cant[p];
        ++w.ss->mvskip[k];
        return true;
    }
    // In iteration 1 the marks alone decide: a mating move must give check, a stalemating one must
    // not. Bit 0 of ml_flags tells that the marks have been set.
    if (k <= 1 && (f.att.ml_flags & 1) &&
        (((f.flags & AF_MATE1) && (m->m_ck & CK_MASK) == 0) || ((f.flags & AF_STALE1) && (m->m_ck & CK_MASK)))) {
        refu_reason(rt, m, (f.flags & AF_MATE1) ? RR_NO_CHECK : RR_IS_CHECK, 1);
        f.cant[p] = 1;
        if (f.mincant > 1) f.mincant = 1;
        return true;
    }
    if ((f.flags & AF_DEF_THIN) && b->b_f[m->m_to].f_c != FC_EMPTY) {
        refu_reason(rt, m, RR_DEF_NAKED, 63);
        f.cant[p] = 63;
        // mincant starts at 63 or less, so the bound 63 need not be entered there.
        return true;
    }
    const bool is_prom = m->m_fig != b->b_f[m->m_from].f_f;
    ExamScratch& s = f.x;
    // The kept refutation serves only promotions of the same step that follow it in the list; the
    // first other move clears it.
    if (s.prom_bound >= static_cast<unsigned>(k)) {
        if (is_prom && m->m_from == s.prom_move.m_from && m->m_to == s.prom_move.m_to) {
            refu_reason(rt, m, RR_PROM_BEATEN, static_cast<int>(s.prom_bound));
            f.cant[p] = static_cast<uint8_t>(s.prom_bound);
            if (static_cast<int>(s.prom_bound) < f.mincant) f.mincant = static_cast<int>(s.prom_bound);
            return true;
        }
        s.prom_bound = 0;
    }
    // ksteps has one bit for each direction of a king step, and a set bit rules that step out for
    // this iteration.
    if (f.ksteps && m->m_from == f.ksq && (f.ksteps >> dir_of_diff[m->m_to - m->m_from] & 1)) {
        ++w.quick->stats.fackm_used;
        if (settings.special_e & 2) {
            std::printf("fackm %02x skips\t", f.ksteps);
            print_skip(b, m);
        }
        f.cant[p] = static_cast<uint8_t>(k);
        if (k < f.mincant) f.mincant = k;
        refu_reason(rt, m, RR_FAC_K, k);
        return true;
    }
    if (f.flags & AF_M2) {
        const uint32_t mbit = 1u << m->m_idx;
        int reason = 0;
        // A bit in m2sets[1] lets the move pass without a test, a bit missing from m2sets[0] rules
        // it out. Otherwise m2_cand has to judge the single move.
        if (f.m2sets[1] & mbit) {
        } else if (!(f.m2sets[0] & mbit)) {
            reason = RR_M2_PIECE;
        } else {
            s.work += 1;
            if (!m2_cand(*w.m2, b, m, f.m2sets)) reason = RR_M2_MOVE;
        }
        if (reason) {
            refu_reason(rt, m, reason, k);
            if (settings.special_e & 32) {
                std::printf("m2 skips\t");
                print_skip(b, m);
            }
            f.cant[p] = static_cast<uint8_t>(k);
            if (k < f.mincant) f.mincant = k;
            return true;
        }
    }
    return false;
}

// Plays m, decides whether it solves in k moves, and takes it back. A failure comes with the
// number of moves in which m is known not to solve. The bound and the result of the frame are not
// touched here; take_outcome enters them. Only the scratch, the counters and the refutation table
// are written on the way.
ExamOutcome exam_move(Worker& w, Board* b, const ExamCtx& c, ExamScratch& s, Move* m, int p) {
    const uint32_t flags = c.flags;
    const int k = c.k, D = c.D, A = D ^ 1;
    RefuTab* const rt = c.rt;
    // Read before move_exec, while the moving piece still stands on its old square.
    const bool is_prom = m->m_fig != b->b_f[m->m_from].f_f;

    move_exec(b, m);
    ++w.ss->mvx_att[k];
    if (k == 2 && (flags & AF_MATE1)) ++w.ss->m2_execs;
    s.work += 1;
    bool success = false;
    int bound = 63;
    if (flags & AF_HELP) {
        // Help play: the other side makes the next half-move.
        unsigned v = help_odd(w, b, 2 * k - 1, nullptr);
        success = v & 1;
        // help_odd counts half-moves, and this turns them back into moves. At k = 3 it searches 5
        // half-moves; the failure value 10 gives (5 + 1) / 2 = 3.
        bound = static_cast<int>(((v >> 1) + 1) / 2 - (v & 1));
    } else if (k <= 1) {
        // Iteration 1: the goal right after the move.
        bound = 1;
        if (flags & AF_MATE1) {
            if (board_in_check(b, D)) {
                s.work += 1;
                success = move_gen(b, nullptr) == 0;
            }
        } else if (flags & AF_STALE1) {
            if (!board_in_check(b, D)) {
                s.work += 1;
                success = move_gen(b, nullptr) == 0;
            }
        } else {
            success = self_one_move(w, b, c, s, p, &bound);
        }
    } else if ((flags & AF_ATT_THIN) && b->piece_cnt[A] == 2 && att_naked(b, *w.quick)) {
        refu_reason(rt, m, RR_ATT_NAKED, 63);
        bound = 63;
    } else {
        // Quick refutations, then the defender's replies.
        const int dcount = b->piece_cnt[D];
        bool failed = false;
        if ((flags & AF_DEEP) && !(flags & AF_ANTI_DONE) && dcount > 1 && !settings.heur_anti_off)
            failed = anti_refutes(w, b, c, s, m, &bound);
        // Each quick test runs only if none before it has refuted m, so the bound and the recorded
        // reason come from the same test.
        if (!failed && (flags & AF_FAC) && w.quick->fac_switch && dcount > 1 && fac_again(b, *w.quick)) {
            refu_reason(rt, m, RR_FAC_AGAIN, k);
            failed = true;
            bound = k;
        }
        if (!failed && (flags & AF_TFAC) && dcount == 2 && b->fig_cnt[D][QUEEN] == 1 && sm_has_tfac(b, *w.quick)) {
            refu_reason(rt, m, RR_TFAC, 63);
            failed = true;
            bound = 63;
        }
        if (!failed) {
            // The replies may still be there from an earlier iteration that examined the same move
            // last.
            if (s.owner != p) {
                move_gen(b, &s.def);
                s.work += 1;
                s.owner = p;
            }
            const int nrep = ml_count(&s.def);
            // With no reply, play ends after m: success needs a check, or no check under
            // AF_STALE1. A failure here does not depend on the depth, hence the bound 63.
            if (nrep == 0) {
                if (flags & AF_NOMOVE_FAILS) success = false;
                else {
                    success = board_in_check(b, D);
                    if (flags & AF_STALE1) success = !success;
                }
                if (!success) {
                    refu_reason(rt, m, RR_NO_MOVE, 63);
                    bound = 63;
                }
                failed = !success;
            } else {
                if ((flags & AF_FAC) && dcount > 1) {
                    s.work += 1;
                    if (fac_test(b, &s.def, *w.quick)) {
                        refu_reason(rt, m, RR_FAC, k);
                        failed = true;
                        bound = k;
                    }
                }
                // Ordering comes before the probes because up to k = 6 these look only at the
                // first replies of the list.
                if (!failed && settings.heur_answer && nrep >= 2) s.work += reply_order(k, b, &s.def);
                if (!failed && nrep >= 2 && (w.job->acm_flags & ACM_LOOKUP) && (k >= 6 || c.natt >= probe_minatt[k]))
                    failed = probe_replies(w, b, c, s, m, is_prom, nrep, &bound);
                if (!failed) {
                    bool searched = false;
                    for (Move* r = s.def.ml_first; r; r = r->link) {
                        // If the probes have marked every reply, nothing is searched and m
                        // succeeds.
                        if (r->m_ck & CK_SEARCH_MARK) continue;
                        // The first reply alone decides most refuted moves: the rest
                        // is shared only when threads are idle.
                        if (searched && c.split && split_wanted()) {
                            failed = split_replies(w, b, c, s, m, r, is_prom, &bound);
                            break;
                        }
                        searched = true;
                        worker_poll(w);
                        if (c.reports) progress_poll_clock();
                        move_exec(b, r);
                        s.work += 1;
                        ++w.ss->mvx_def[k];
                        // After the reply k - 1 moves remain, and m succeeds only if each reply is
                        // answered within them.
                        const unsigned v = k >= 3 ? do_ana(w, b, k - 1, nullptr) : one_move(w, b, 2149);
                        if (v & 1) refu_pair(rt, m, r, static_cast<int>(v), 0);
                        else {
                            refu_by(rt, m, r, static_cast<int>(v));
                            // The move m itself adds one: v = 4, no solution in 2 moves after the
                            // reply, bounds m at 3. A deeper failure such as v = 8 gives 5 and
                            // saves later iterations.
                            bound = static_cast<int>(v / 2 + 1);
                            failed = true;
                        }
                        // The reply is taken back before the loop can be left, so the move_undo at
                        // the end meets the position after m.
                        move_undo(b);
                        if (failed) {
                            if (is_prom && r->m_to == m->m_to) {
                                s.prom_move = *m;
                                s.prom_bound = static_cast<unsigned>(bound);
                            }
                            break;
                        }
                    }
                }
                success = !failed;
            }
        }
    }
    move_undo(b);
    return {success, bound};
}

// Enters the verdict on m into the frame and returns true when the call is answered. With a key
// list the iteration goes on, so that all solving moves are collected; without one the first
// success ends it.
bool take_outcome(Frame& f, Move* m, int p, const ExamOutcome& o, unsigned* v) {
    if (o.success) {
        f.result = 2 * static_cast<unsigned>(f.k) + 1;
        if (f.out && f.out->reply) {
            *f.out->reply = *m;
            // The copied link points into the frame's own list, which ends with the call.
            f.out->reply->link = nullptr;
        }
        if (f.out && f.out->keys) {
            *f.out->keys->ml_end++ = *m;
            return false;
        }
        acm_note(f.entry, f.result, *f.w->work - f.wd0 + f.x.work, *f.w->acm);
        *v = frame_finish(f, f.result);
        return true;
    }
    // The cap keeps the bound within the uint8_t array and the range that mincant uses.
    const int bound = o.bound > 63 ? 63 : o.bound;
    f.cant[p] = static_cast<uint8_t>(bound);
    if (bound < f.mincant) f.mincant = bound;
    return false;
}

// Searches with growing depth k until a move solves or depth is passed. Returns 2 * n + 1 for a
// solution in n moves and 2 * n for none in n, where n may exceed depth. Bounds in cant carry over
// from one iteration to the next, so a refuted move is examined again only when k has passed its
// bound.
unsigned do_ana(Worker& w, Board* b, int depth, const AnaOut* out) {
    const int A = b->tomove;
    Frame f;
    f.w = &w;
    f.b = b;
    f.depth = depth;
    f.out = out;
    f.A = A;
    f.D = A ^ 1;
    f.jobtype = w.job->jobtype;
    f.jflags = w.job->job_flags;
    // The number in a jobtype panic names the place: 1367 entry, 1695 no attacker
    // move, 2149 the one-move analysis of a defender reply.
    if (f.jobtype < 0 || f.jobtype > 5) panic("do_ana: jobtype %d (%d)", f.jobtype, 1367);
    ml_init(&f.att);
    // The work total at entry; the cost noted with a memory entry is the growth since then plus
    // the frame's own count.
    f.wd0 = *w.work;
    f.refu = out ? out->refu : nullptr;
    f.wants = out && (out->keys || out->reply);

    unsigned v;
    if (step_entry(f, &v)) return v;
    step_flags(f);
    if (step_material(f, &v)) return v;

    // Every return from here on goes through frame_finish: the held entry is
    // released, an active filter registration removed, keys linked.
    f.result = 2 * static_cast<unsigned>(f.depth);
    f.x.work = 1;
    f.mincant = 0;

    if (step_memory(f, &v)) return v;
    if (step_pawn_bound(f, &v)) return v;

    // Iterations; the outermost frame of a search phase on the main thread
    // reports its progress.
    f.reports = out && &w == &main_worker && progress_claim();
    for (;;) {
        if (settings.trace_level > 0) depth_trace(f.k);
        if (step_list(f, &v)) return v;
        step_iteration(f);
        if (parallel_wanted(f)) {
            if (parallel_iteration(f, &v)) return v;
        } else {
            // Taken anew in each iteration, after step_iteration has settled the flags and the
            // list size for this k.
            const ExamCtx c = f.ctx();
            int p = 0;
            bool examined = false;
            for (Move* m = f.att.ml_first; m; m = m->link, ++p) {
                // Past its first examined move, an inner frame shares the rest
                // of the iteration with threads that are idle.
                if (examined && c.split && !out && split_wanted()) {
                    if (split_attacker_moves(f, m, p, &v)) return v;
                    break;
                }
                if (f.reports) progress_move(f.k, p + 1, f.natt);
                // A skipped move does not count as examined, so sharing starts only after one move
                // has really been searched.
                if (skip_move(f, m, p)) continue;
                examined = true;
                worker_poll(w);
                const ExamOutcome o = exam_move(w, b, c, f.x, m, p);
                if (take_outcome(f, m, p, o, &v)) return v;
            }
        }
        if (step_iteration_end(f, &v)) return v;
    }
}
