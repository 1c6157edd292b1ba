#include "search/quicktests.h"

// None of the tests fires yet: every attacker move is left to the full search.

Move fac_move = {-1, -1, -1, 0, 0, 0, 0, nullptr};
uint8_t fac_switch = 0;
int8_t fac_countdown = 0;
uint8_t fac_countdown_start = 1;
QuickStats qstat;

void quick_stats_reset() {
    qstat = QuickStats{};
    fac_switch = 0;
    fac_countdown = 0;
    fac_move.m_from = -1;
    fac_countdown_start = 1;
}

Move* fac_test(const Board*, Movelist*) { return nullptr; }

bool fac_again(const Board*) { return false; }

uint8_t fac_king_skips(const Board*) { return 0; }

bool att_naked(const Board*) { return false; }

bool sm_has_tfac(const Board*) { return false; }
