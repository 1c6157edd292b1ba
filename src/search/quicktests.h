// Cheap refutation tests of an attacker move: the fac tests, the attacker-naked
// test and the selfmate queen test. They only read the board.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

// Fac-again state, kept from call to call within a job.
extern Move fac_move;             // m_from -1 when none
extern uint8_t fac_switch;
extern int8_t fac_countdown;
extern uint8_t fac_countdown_start;

struct QuickStats {
    uint32_t fac_calls, fac_scans, fac_checks, fac_succ;
    uint32_t fact_calls, fact_cands, fact_succ;
    uint32_t fackm_calls, fackm_inchk, fackm_scans, fackm_dirs, fackm_used;
    uint32_t naked_calls, naked_indir, naked_succ;
    uint32_t smtfac_calls, smtfac_succ;
};
extern QuickStats qstat;

// Clears the counters and the fac-again state.
void quick_stats_reset();

// Defender to move: a checking reply the attacker cannot answer, or null.
Move* fac_test(const Board* b, Movelist* replies);
// Defender to move: the stored fac move refutes again.
bool fac_again(const Board* b);
// Attacker to move: set of king directions (bit i for dir_off[i]) not worth trying.
uint8_t fac_king_skips(const Board* b);
// Defender to move: the defender wins the attacker's only non-king piece.
bool att_naked(const Board* b);
// Defender to move in a selfmate with king and queen.
bool sm_has_tfac(const Board* b);
