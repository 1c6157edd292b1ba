// The transposition memory: analysed positions and their strongest values.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

struct AcmNode {
    uint32_t hash;    // 0 empty
    uint32_t pos[8];  // b_packed as eight little-endian words
    uint16_t key;     // side to move, en passant square, castling rights
    uint8_t info;     // strongest analysis value known, 0 nothing
    uint8_t inuse;    // frames holding the entry
};
static_assert(sizeof(AcmNode) == 40);

// Bit 0: look positions up and record values; bit 1: use recorded values.
inline constexpr int ACM_LOOKUP = 1;
inline constexpr int ACM_USE = 2;
extern int acm_flags;
extern int acm_trace;
extern AcmNode* acm_table;
extern uint32_t acm_size;
extern double acm_saved;

// Counters of the memory, reset per job by acm_stats_reset (acm_saved excepted).
struct AcmStats {
    uint32_t searched, snooped, found, snoop_found, compared, created, replaced;
    uint32_t made[256], used[256], upgr[256], forg[256], cnt[256];
    double cost[256];
};
extern AcmStats astat;

bool acm_open(int colour, int jobtype);
void acm_stats_reset();
AcmNode* acm_search(const Board* b);
AcmNode* acm_snoop(const Board* b, const Move* m);
void acm_note(AcmNode* e, unsigned value, double cost);
void acm_release(AcmNode* e, bool trace_only = false);
void acm_hit(AcmNode* e, unsigned value);
