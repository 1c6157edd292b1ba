// Cheap refutation tests of an attacker move: the fac tests, the attacker-naked
// test and the selfmate queen test. They only read the board.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

struct QuickStats {
    uint32_t fac_calls, fac_scans, fac_checks, fac_succ;
    uint32_t fact_calls, fact_cands, fact_succ;
    uint32_t fackm_calls, fackm_inchk, fackm_scans, fackm_dirs, fackm_used;
    uint32_t naked_calls, naked_indir, naked_succ;
    uint32_t smtfac_calls, smtfac_succ;
};

// What the quick tests write for one search thread: the fac-again state,
// kept from call to call within a job, and the counters.
struct QuickState {
    Move fac_move = {-1, -1, -1, 0, 0, 0, 0, nullptr};  // m_from -1 when none
    uint8_t fac_switch = 0;
    int8_t fac_countdown = 0;
    uint8_t fac_countdown_start = 1;
    QuickStats stats{};
};

// The main thread's state; the statistics report reads its counters.
extern QuickState quick_main;

// Clears the counters and the fac-again state.
void quick_stats_reset(QuickState& q = quick_main);
void quick_stats_add(QuickStats& to, const QuickStats& from);

// Defender to move: a checking reply the attacker cannot answer, or null.
Move* fac_test(const Board* b, Movelist* replies, QuickState& q = quick_main);
// Defender to move: the stored fac move refutes again.
bool fac_again(const Board* b, QuickState& q = quick_main);
// Attacker to move: set of king directions (bit i for dir_off[i]) not worth trying.
uint8_t fac_king_skips(const Board* b, QuickState& q = quick_main);
// Defender to move: the defender wins the attacker's only non-king piece.
bool att_naked(const Board* b, QuickState& q = quick_main);
// Defender to move in a selfmate with king and queen.
bool sm_has_tfac(const Board* b, QuickState& q = quick_main);
