// The mate-in-two filter on the attacker's first moves of a mate in two:
// proves without executing a move that the defender's king can step to its
// flight square E and cannot be mated there by any single attacker move.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

inline constexpr int M2E_BUCKETS = 39;
inline constexpr int M2LL_BUCKETS = 65;
inline constexpr int M2_PAT_MAX = 1026;
inline constexpr uint8_t M2_NO_PIECE = 255;

// Outcomes of m2_cand, in report order.
enum M2Outcome {
    M2C_DUNNO, M2C_EP, M2C_ILLF, M2C_ILLT, M2C_FROM, M2C_BEAT,
    M2C_MOVE, M2C_FRST, M2C_OTHR, M2C_THRU, M2C_REST, M2C_SUCC,
    M2C_COUNT
};

// The registration made by m2_enter: the entering frame's sets (A-set, B-set)
// and attacker list, and whether m2_prepare has run in this iteration.
struct M2Registration {
    uint32_t* m2_sets;
    Movelist* m2_list;
    int m2_prepared;
};

// The filter's state for the current iteration: E, its area, the line
// pieces and the store of the pattern lists.
struct M2State {
    int A, D;
    uint32_t amask;        // colour mask of A
    int K;                 // D's king
    int esc_sq;            // E, -1 none
    unsigned esc_set;
    bool esc_wide;
    uint8_t esc_piece;
    uint64_t shadow;
    uint32_t line_set, free_line, others;
    unsigned line_cover;
    const uint16_t* line_tab;  // null when A has no line piece
    // pattern store
    uint16_t pats[M2_PAT_MAX + 1];  // one spare slot for the "cover everything" fallback
    int fill;
    int16_t thru_start[32], rest_start[32];
    int16_t thru_cnt[32], rest_cnt[32];
    uint32_t thru_done, rest_done;
    uint8_t last_rest_idx;
    unsigned last_rest_set;
    uint8_t last_fail_idx;
    unsigned last_fail_set;
};

// Everything the filter writes for one search thread: the one active
// registration, its state and the counters the statistics report reads.
struct M2Work {
    M2Registration reg;
    M2State st;
    uint32_t fail_prom;            // never counted
    uint32_t fail_castle;          // preparations given up for an open castling
    uint32_t fail_noesc;           // preparations without a flight square
    uint32_t e_hist[M2E_BUCKETS];  // flight scores of the chosen E
    uint32_t c_cnt[M2C_COUNT];
    uint32_t ll_t[M2LL_BUCKETS];   // pattern counts of the through-f lists
    uint32_t ll_m[M2LL_BUCKETS];   // pattern counts of the move lists
};

// The main thread's filter; the statistics report reads its counters after
// the other threads' have been added.
extern M2Work m2_main;

// Attacker move of a piece in the A-set and not in the B-set, board before the
// move. False: the move cannot mate in two. May enlarge the B-set.
bool m2_cand(M2Work& w, const Board* b, const Move* m, uint32_t* sets);
// Chooses E and builds the per-iteration state; run by the first m2_cand.
void m2_prepare(M2Work& w, const Board* b);
// Chooses the flight square E of the defender's king (attacker to move).
void m2_escape(M2Work& w, const Board* b);

// The chosen flight square (-1 none) and its area set, for inspection.
int m2_esc_square(const M2Work& w);
unsigned m2_esc_area(const M2Work& w);

// Squares (bit pos64) from which every line of sight to the area of e64 is
// blocked by a single piece on x64.
uint64_t m2_shadow_entry(int e64, int x64);

void m2_stats_reset(M2Work& w);
void m2_stats_add(M2Work& to, const M2Work& from);
