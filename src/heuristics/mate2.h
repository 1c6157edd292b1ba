// The mate-in-two filter on the attacker's first moves of a mate in two:
// proves without executing a move that the defender's king can step to its
// flight square E and cannot be mated there by any single attacker move.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

// The registration made by m2_enter: the entering frame's sets (A-set, B-set)
// and attacker list, and whether m2_prepare has run in this iteration.
struct M2Registration {
    uint32_t* m2_sets;
    Movelist* m2_list;
    int m2_prepared;
};
extern M2Registration m2_reg;

// Attacker move of a piece in the A-set and not in the B-set, board before the
// move. False: the move cannot mate in two. May enlarge the B-set.
bool m2_cand(const Board* b, const Move* m, uint32_t* sets);
// Chooses E and builds the per-iteration state; run by the first m2_cand.
void m2_prepare(const Board* b);
// Chooses the flight square E of the defender's king (attacker to move).
void m2_escape(const Board* b);

// The chosen flight square (-1 none) and its area set, for inspection.
int m2_esc_square();
unsigned m2_esc_area();

// Squares (bit pos64) from which every line of sight to the area of e64 is
// blocked by a single piece on x64.
uint64_t m2_shadow_entry(int e64, int x64);

// ---- counters, read and reset by the statistics report ----------------------

inline constexpr int M2E_BUCKETS = 39;
inline constexpr int M2LL_BUCKETS = 65;

// Outcomes of m2_cand, in report order.
enum M2Outcome {
    M2C_DUNNO, M2C_EP, M2C_ILLF, M2C_ILLT, M2C_FROM, M2C_BEAT,
    M2C_MOVE, M2C_FRST, M2C_OTHR, M2C_THRU, M2C_REST, M2C_SUCC,
    M2C_COUNT
};

extern uint32_t m2_fail_prom;    // never counted
extern uint32_t m2_fail_castle;  // preparations given up for an open castling
extern uint32_t m2_fail_noesc;   // preparations without a flight square
extern uint32_t m2e_hist[M2E_BUCKETS];   // flight scores of the chosen E
extern uint32_t m2c_cnt[M2C_COUNT];
extern uint32_t m2ll_t[M2LL_BUCKETS];    // pattern counts of the through-f lists
extern uint32_t m2ll_m[M2LL_BUCKETS];    // pattern counts of the move lists
void m2_stats_reset();
