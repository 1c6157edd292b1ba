#include "search/analysis.h"

#include <cstdio>
#include <cstring>

#include "acm/acm.h"
#include "board/panic.h"
#include "driver/clock.h"
#include "driver/job.h"
#include "driver/settings.h"
#include "formats/notation.h"
#include "heuristics/mate2.h"
#include "heuristics/order.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/bounds.h"
#include "search/dispatch.h"
#include "search/onemove.h"
#include "search/progress.h"
#include "search/quicktests.h"
#include "search/refutab.h"
#include "search/search_stats.h"
#include "search/work.h"
#include "stats/stats.h"

double acm_lookups = 0;

// Uses of the pawn bound left until its next traced use.
static int a2b_countdown = 0;

// Reply probes of the memory: the attacker list length needed and the number
// of replies probed, by iteration depth (no limits from 7 on).
static constexpr int probe_minatt[6] = {0, 0, 99, 20, 4, 2};
static constexpr int probe_lim[7] = {0, 0, 0, 2, 4, 12, 59};

void depth_trace(int k) {
    if (settings.trace_level <= 0) return;
    if (trace_depth < TRACE_DEPTHS) trace_moveno[trace_depth] = 0;
    if (trace_depth < 2) {
        std::printf("+++ depth %d ...\n", k);
        std::fflush(stdout);
    }
}

void m2_enter(uint32_t* sets, Movelist* att) {
    if (m2_reg.m2_sets) panic("missing m2_leave");
    sets[0] = ~0u;
    sets[1] = 0;
    m2_reg.m2_sets = sets;
    m2_reg.m2_list = att;
    m2_reg.m2_prepared = 0;
}

void m2_leave() {
    if (!m2_reg.m2_sets) return;
    m2_reg.m2_sets[1] = ~0u;
    m2_reg.m2_sets = nullptr;
    m2_reg.m2_list = nullptr;
}

namespace {

inline unsigned umin(unsigned a, unsigned b) { return a < b ? a : b; }

// The one-move analysis of the jobtype, for the positions at iteration depth 2.
unsigned one_move(Board* b, int line) {
    switch (job.jobtype) {
    case JT_MATE: return ana_mate1(b, nullptr);
    case JT_STALEMATE: return do1stale(b, nullptr);
    case JT_SELFMATE: return ana_smate1(b, nullptr, nullptr, nullptr, nullptr);
    case JT_SELFSTALEMATE: return ana_sstale1(b, nullptr, nullptr, nullptr, nullptr);
    }
    panic("do_ana: jobtype %d (%d)", job.jobtype, line);
}

void print_skip(const Board* b, const Move* m) {
    move_long(b, m);
    std::printf("\n");
}

} // namespace

unsigned do_ana(Board* b, int depth, const AnaOut* out) {
    const int A = b->tomove, D = A ^ 1;
    const int jobtype = job.jobtype;
    const int jflags = job.job_flags;
    if (jobtype < 0 || jobtype > 5) panic("do_ana: jobtype %d (%d)", jobtype, 1367);

    // Frame of this call: everything the iterations share lives here.
    Movelist att;
    ml_init(&att);
    Movelist def;
    Movelist anti;
    uint8_t cant[224];
    int list_depth = -1;
    int owner = -1;
    uint32_t m2sets[2] = {0, 0};
    unsigned work = 0;
    AcmNode* entry = nullptr;
    uint8_t ksteps = 0;
    int ksq = -1;
    Move prom_move{};
    unsigned prom_bound = 0;
    const double wd0 = work_done;
    RefuTab* const refu = out ? out->refu : nullptr;
    const bool wants = out && (out->keys || out->reply);
    int k;

    auto cost = [&] { return work_done - wd0 + work; };
    auto release = [&] {
        acm_release(entry);
        entry = nullptr;
    };

    // Entry
    if (jflags & JF_SELF) {
        AcmNode* e = nullptr;
        unsigned v = jobtype == JT_SELFMATE ? ana_smate1(b, out, &att, &list_depth, &e)
                                            : ana_sstale1(b, out, &att, &list_depth, &e);
        if ((v & 1) || static_cast<int>(v >> 1) >= depth) return v;
        entry = e;
        if (entry) ++entry->inuse;
        k = static_cast<int>(v >> 1) + 1;
        if (list_depth >= k) {
            std::memset(cant, k - 1, sizeof cant);
            if (!(att.ml_flags & 1)) ml_ck_attr(b, &att);
        }
        owner = -1;
    } else {
        k = 1;
        if (out && out->keys) keys_reset(out->keys);
        if (settings.stat_level >= 2) {
            ++sstat.pieces_att[b->piece_cnt[A]];
            ++sstat.pieces_def[b->piece_cnt[D]];
        }
    }

    uint32_t flags = af_initial[jobtype];
    if (jflags & JF_STALE) {
        if (b->piece_cnt[D] == 1) flags |= AF_ATT_THIN;
        else if (b->piece_cnt[A] == 1) flags |= AF_DEF_KEEP;
    }
    if (!(depth >= 2 && refu)) flags &= ~AF_REFU;
    if (refu) flags |= AF_TOP;
    // Recording goes to rt, which is null unless this call records.
    RefuTab* const rt = (flags & AF_REFU) ? refu : nullptr;
    const double t_start = (flags & AF_TOP) ? elapsed_time() : 0;

    // Material verdicts
    if ((flags & AF_ATT_THIN) && b->piece_cnt[A] <= 1) {
        release();
        return AV_NEVER;
    }
    if (flags & AF_DEF_KEEP) {
        if (b->piece_cnt[D] == 1) {
            release();
            return AV_NEVER;
        }
        if (b->piece_cnt[D] == 2) {
            flags |= AF_DEF_THIN;
            if (jobtype == JT_SELFMATE) flags |= AF_TFAC;
        }
    }
    if ((flags & AF_KPK) && b->piece_cnt[D] == 1 && b->piece_cnt[A] == 2) {
        int bound = kpk_bound(b);
        if (bound > k) {
            if (bound > depth) {
                release();
                return static_cast<unsigned>(2 * bound - 2);
            }
            k = bound;
        }
    }

    unsigned result = 2 * static_cast<unsigned>(depth);
    work = 1;
    int mincant = 0;
    bool reports = false; // this frame draws the progress line

    // Every return from here on goes through finish: the held entry is
    // released, an active filter registration removed, keys linked.
    auto finish = [&](unsigned v) {
        release();
        progress_release(reports);
        if (flags & AF_M2) {
            m2_leave();
            flags &= ~AF_M2;
        }
        if (out && out->keys) ml_link(out->keys);
        work_done += work;
        return v;
    };

    // Memory lookup and stored value
    if (!entry && (acm_flags & ACM_LOOKUP) && (depth >= 2 || ((flags & AF_HELP) && depth >= 1))) {
        entry = acm_search(b);
        work = 2;
        acm_lookups += 1;
    }
    if (entry && (acm_flags & ACM_USE) && (entry->info >> 1) >= 1) {
        const unsigned v = entry->info;
        const int n = static_cast<int>(v >> 1);
        if (n > depth) {
            acm_hit(entry, 2 * depth);
            return finish(2 * (n - (v & 1)));
        } else if (n == depth) {
            if ((v & 1) && wants) {
                if (k < n) {
                    acm_hit(entry, 2 * (n - 1));
                    k = n;
                }
            } else {
                acm_hit(entry, v);
                return finish(v);
            }
        } else if (!(v & 1)) {
            if (k < n + 1) {
                acm_hit(entry, v);
                k = n + 1;
            }
        } else if (wants) {
            acm_hit(entry, 2 * (n - 1));
            k = n;
            depth = n;
        } else {
            acm_hit(entry, v);
            return finish(2 * n + 1);
        }
    }

    // Pawn bound
    if ((flags & AF_MATE1) && k == 1 && depth >= 2 && b->fig_cnt[A][PAWN] == b->piece_cnt[A] - 1) {
        bool traced = false;
        if (settings.special_e & 4) {
            if (--a2b_countdown <= 0) traced = true;
        }
        int bound;
        if (traced) {
            a2b_print(b->b_packed, "a2b\t");
            std::printf("%d,%d ", depth, k);
            bound = a2b_bound(b, k, true);
            std::printf("\n");
            std::fflush(stdout);
            a2b_countdown = 888;
        } else {
            bound = a2b_bound(b, k, false);
        }
        if (bound > k) {
            if (bound <= depth) k = bound;
            else {
                acm_note(entry, 2 * (bound - 1), cost());
                return finish(2 * (bound - 1));
            }
        }
    }

    // Iterations; the outermost frame of a search phase reports its progress.
    reports = out && progress_claim();
    for (;;) {
        if (settings.trace_level > 0) depth_trace(k);

        if (k > list_depth) {
            work += 1;
            if (k == 1 && !(flags & AF_NO_M1GEN)) {
                move1gen(b, &att);
                list_depth = 1;
                ++sstat.attl_cand[ml_count(&att)];
            } else {
                if ((flags & AF_ATT_THIN) && !(flags & AF_HELP) && b->piece_cnt[A] == 2) ala_move_gen(b, &att);
                else move_gen(b, &att);
                ++sstat.attl_full[ml_count(&att)];
                if (ml_count(&att) == 0) {
                    // The attacker has no move at all.
                    unsigned v;
                    const bool in_check = board_in_check(b, A);
                    switch (jobtype) {
                    case JT_MATE:
                    case JT_STALEMATE:
                    case JT_SELFMATE:
                    case JT_SELFSTALEMATE: v = AV_NEVER; break;
                    case JT_HELPMATE: v = in_check ? 1 : AV_NEVER; break;
                    case JT_HELPSTALEMATE: v = in_check ? AV_NEVER : 1; break;
                    default: panic("do_ana: jobtype %d (%d)", jobtype, 1695);
                    }
                    acm_note(entry, v, cost());
                    return finish(v);
                }
                list_depth = 9999;
            }
            if (ml_count(&att) > 0) {
                std::memset(cant, k - 1, sizeof cant);
                ml_ck_attr(b, &att);
            }
            owner = -1;
        }
        const int natt = ml_count(&att);

        if (!(flags & (AF_DEEP | AF_INDIRECT)) && (k >= 4 || (k == 3 && natt >= 12))) flags |= AF_DEEP;
        flags &= ~AF_FAC;

        // The king-step set belongs to the mate-in-two iteration only.
        ksteps = 0;
        if (k == 2) {
            if (settings.heur_fac && (flags & AF_FAC_OK) && b->piece_cnt[D] > 1) {
                flags |= AF_FAC;
                ksteps = fac_king_skips(b);
                ksq = b->piece[king_idx(A)];
                work += 1;
            }
            if (flags & AF_MATE1) {
                ++sstat.m2_levels;
                sstat.m2_cands += static_cast<uint32_t>(natt);
                if (settings.heur_m2) {
                    m2_enter(m2sets, &att);
                    flags |= AF_M2;
                }
            }
        }

        mincant = list_depth < 63 ? list_depth : 63;
        prom_bound = 0;
        int p = 0;
        for (Move* m = att.ml_first; m; m = m->link, ++p) {
            if (reports) progress_move(k, p + 1, natt);
            if (cant[p] >= k) {
                if (cant[p] < mincant) mincant = cant[p];
                ++sstat.mvskip[k];
                continue;
            }
            if (k <= 1 && (att.ml_flags & 1) &&
                (((flags & AF_MATE1) && (m->m_ck & CK_MASK) == 0) || ((flags & AF_STALE1) && (m->m_ck & CK_MASK)))) {
                refu_reason(rt, m, (flags & AF_MATE1) ? RR_NO_CHECK : RR_IS_CHECK, 1);
                cant[p] = 1;
                if (mincant > 1) mincant = 1;
                continue;
            }
            if ((flags & AF_DEF_THIN) && b->b_f[m->m_to].f_c != FC_EMPTY) {
                refu_reason(rt, m, RR_DEF_NAKED, 63);
                cant[p] = 63;
                continue;
            }
            const bool is_prom = m->m_fig != b->b_f[m->m_from].f_f;
            if (prom_bound >= static_cast<unsigned>(k)) {
                if (is_prom && m->m_from == prom_move.m_from && m->m_to == prom_move.m_to) {
                    refu_reason(rt, m, RR_PROM_BEATEN, static_cast<int>(prom_bound));
                    cant[p] = static_cast<uint8_t>(prom_bound);
                    if (static_cast<int>(prom_bound) < mincant) mincant = static_cast<int>(prom_bound);
                    continue;
                }
                prom_bound = 0;
            }
            if (ksteps && m->m_from == ksq && (ksteps >> dir_of_diff[m->m_to - m->m_from] & 1)) {
                ++qstat.fackm_used;
                if (settings.special_e & 2) {
                    std::printf("fackm %02x skips\t", ksteps);
                    print_skip(b, m);
                }
                cant[p] = static_cast<uint8_t>(k);
                if (k < mincant) mincant = k;
                refu_reason(rt, m, RR_FAC_K, k);
                continue;
            }
            if (flags & AF_M2) {
                const uint32_t mbit = 1u << m->m_idx;
                int reason = 0;
                if (m2sets[1] & mbit) {
                } else if (!(m2sets[0] & mbit)) {
                    reason = RR_M2_PIECE;
                } else {
                    work += 1;
                    if (!m2_cand(b, m, m2sets)) reason = RR_M2_MOVE;
                }
                if (reason) {
                    refu_reason(rt, m, reason, k);
                    if (settings.special_e & 32) {
                        std::printf("m2 skips\t");
                        print_skip(b, m);
                    }
                    cant[p] = static_cast<uint8_t>(k);
                    if (k < mincant) mincant = k;
                    continue;
                }
            }

            // Examining the move
            move_exec(b, m);
            ++sstat.mvx_att[k];
            if (k == 2 && (flags & AF_MATE1)) ++sstat.m2_execs;
            work += 1;
            bool success = false;
            int bound = 63;
            if (flags & AF_HELP) {
                unsigned v = help_odd(b, 2 * k - 1, nullptr);
                success = v & 1;
                bound = static_cast<int>(((v >> 1) + 1) / 2 - (v & 1));
            } else if (k <= 1) {
                bound = 1;
                if (flags & AF_MATE1) {
                    if (board_in_check(b, D)) {
                        work += 1;
                        success = move_gen(b, nullptr) == 0;
                    }
                } else if (flags & AF_STALE1) {
                    if (!board_in_check(b, D)) {
                        work += 1;
                        success = move_gen(b, nullptr) == 0;
                    }
                } else {
                    owner = p;
                    if (!move_gen(b, &def)) {
                        bound = 63;
                    } else {
                        ml_ck_attr(b, &def);
                        const bool need_check = (jflags & JF_MATE) != 0;
                        success = true;
                        for (Move* r = def.ml_first; r; r = r->link)
                            if (((r->m_ck & CK_MASK) != 0) != need_check) {
                                success = false;
                                break;
                            }
                        for (Move* r = def.ml_first; success && r; r = r->link) {
                            move_exec(b, r);
                            work += 1;
                            ++sstat.mvx_def[1];
                            if (move_gen(b, nullptr)) success = false;
                            move_undo(b);
                        }
                    }
                }
            } else if ((flags & AF_ATT_THIN) && b->piece_cnt[A] == 2 && att_naked(b)) {
                refu_reason(rt, m, RR_ATT_NAKED, 63);
                bound = 63;
            } else {
                const int dcount = b->piece_cnt[D];
                bool failed = false;
                if ((flags & AF_DEEP) && !(flags & AF_ANTI_DONE) && dcount > 1 && !settings.heur_anti_off) {
                    work += 1;
                    ++sstat.anti_tests;
                    if (move1gen(b, &anti) > 0 && ml_count(&anti) > 0) {
                        ++sstat.anti_lists;
                        for (Move* c = anti.ml_first; c; c = c->link) {
                            move_exec(b, c);
                            work += 1;
                            ++sstat.anti_moves;
                            ++sstat.mvx_def[k];
                            bool refutes = false;
                            if (board_in_check(b, A)) {
                                work += 1;
                                if (!move_gen(b, nullptr)) {
                                    ++sstat.anti_succ;
                                    refutes = true;
                                }
                            }
                            move_undo(b);
                            if (refutes) {
                                refu_by(rt, m, c, AV_NEVER);
                                failed = true;
                                bound = 63;
                                break;
                            }
                        }
                    }
                }
                if (!failed && (flags & AF_FAC) && fac_switch && dcount > 1 && fac_again(b)) {
                    refu_reason(rt, m, RR_FAC_AGAIN, k);
                    failed = true;
                    bound = k;
                }
                if (!failed && (flags & AF_TFAC) && dcount == 2 && b->fig_cnt[D][QUEEN] == 1 && sm_has_tfac(b)) {
                    refu_reason(rt, m, RR_TFAC, 63);
                    failed = true;
                    bound = 63;
                }
                if (!failed) {
                    if (owner != p) {
                        move_gen(b, &def);
                        work += 1;
                        owner = p;
                    }
                    const int nrep = ml_count(&def);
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
                            work += 1;
                            if (fac_test(b, &def)) {
                                refu_reason(rt, m, RR_FAC, k);
                                failed = true;
                                bound = k;
                            }
                        }
                        if (!failed && settings.heur_answer && nrep >= 2) work += reply_order(k, b, &def);
                        if (!failed && nrep >= 2 && (acm_flags & ACM_LOOKUP) &&
                            (k >= 6 || natt >= probe_minatt[k])) {
                            ++sstat.pr_lists[k];
                            sstat.pr_lsum[k] += static_cast<uint32_t>(nrep);
                            bool hit = true;
                            int i = 1;
                            for (Move* r = def.ml_first; r; r = r->link, ++i) {
                                if (k <= 6 && i > probe_lim[k]) break;
                                ++sstat.pr_steps[k];
                                acm_lookups += 1;
                                work += 1;
                                AcmNode* e = acm_snoop(b, r);
                                bool refuted = false;
                                if (e && (acm_flags & ACM_USE) && e->info != 0) {
                                    const unsigned w = e->info;
                                    const int nq = static_cast<int>(w >> 1) - static_cast<int>(w & 1);
                                    if (nq >= k - 1) {
                                        refu_by(rt, m, r, 2 * nq);
                                        ++sstat.pr_lists_ref[k];
                                        sstat.pr_steps_ref[k] += static_cast<uint32_t>(i);
                                        sstat.pr_lsum_ref[k] += static_cast<uint32_t>(nrep);
                                        bound = nq + 1;
                                        acm_hit(e, 2 * umin(static_cast<unsigned>(nq), static_cast<unsigned>(depth - 1)));
                                        if (is_prom && r->m_to == m->m_to) {
                                            prom_move = *m;
                                            prom_bound = static_cast<unsigned>(bound);
                                        }
                                        refuted = true;
                                    } else if (w & 1) {
                                        r->m_ck |= CK_SEARCH_MARK;
                                        refu_pair(rt, m, r, static_cast<int>(w), 0);
                                        if (hit) acm_hit(e, w);
                                    } else {
                                        hit = false;
                                    }
                                }
                                acm_release(e);
                                if (refuted) {
                                    failed = true;
                                    break;
                                }
                            }
                        }
                        if (!failed) {
                            for (Move* r = def.ml_first; r; r = r->link) {
                                if (r->m_ck & CK_SEARCH_MARK) continue;
                                if (reports) progress_poll_clock();
                                move_exec(b, r);
                                work += 1;
                                ++sstat.mvx_def[k];
                                const unsigned v = k >= 3 ? do_ana(b, k - 1, nullptr) : one_move(b, 2149);
                                if (v & 1) refu_pair(rt, m, r, static_cast<int>(v), 0);
                                else {
                                    refu_by(rt, m, r, static_cast<int>(v));
                                    bound = static_cast<int>(v / 2 + 1);
                                    failed = true;
                                }
                                move_undo(b);
                                if (failed) {
                                    if (is_prom && r->m_to == m->m_to) {
                                        prom_move = *m;
                                        prom_bound = static_cast<unsigned>(bound);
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

            if (success) {
                result = 2 * static_cast<unsigned>(k) + 1;
                if (out && out->reply) {
                    *out->reply = *m;
                    out->reply->link = nullptr;
                }
                if (out && out->keys) {
                    *out->keys->ml_end++ = *m;
                    continue;
                }
                acm_note(entry, result, cost());
                return finish(result);
            }
            if (bound > 63) bound = 63;
            cant[p] = static_cast<uint8_t>(bound);
            if (bound < mincant) mincant = bound;
        }

        if (result & 1) {
            acm_note(entry, 2 * static_cast<unsigned>(k) + 1, cost());
        } else {
            if (flags & AF_DEEP) flags |= AF_ANTI_DONE;
            if (mincant < k) panic("depth %d, dep %d, mincant %d\n", depth, k, mincant);
            acm_note(entry, 2 * static_cast<unsigned>(mincant), cost());
            if (mincant > k) {
                while (k < depth) {
                    ++k;
                    ++sstat.lvskip[k];
                    if (k >= mincant) break;
                }
            }
        }
        if (flags & AF_M2) {
            m2_leave();
            flags &= ~AF_M2;
        }
        if ((flags & AF_TOP) && settings.stat_level >= 1) {
            progress_hide();
            stat_job_line(k, elapsed_time() - t_start);
        }
        ++k;
        if (!(result & 1) && k <= depth) continue;
        --k;
        if (result & 1) result = 2 * static_cast<unsigned>(k) + 1;
        else {
            if (mincant < k) panic("depth %d, dep %d, mincant %d\n", depth, k, mincant);
            result = 2 * static_cast<unsigned>(mincant);
        }
        return finish(result);
    }
}
