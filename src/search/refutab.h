// The table of tries, refutations and reasons of one top-level analysis.
#pragma once

#include <cstdint>

#include "moves/movelist.h"

inline constexpr int RT_MOVES_MAX = 222;
inline constexpr int RT_PAIRS_MAX = 888;

// Reason codes of re_reason.
inline constexpr int RR_REFUTED = 0;
inline constexpr int RR_SOLUTION = 1;
inline constexpr int RR_ATT_NAKED = 2;
inline constexpr int RR_DEF_NAKED = 3;
inline constexpr int RR_NO_MOVE = 4;
inline constexpr int RR_NO_CHECK = 5;
inline constexpr int RR_PROM_BEATEN = 6;
inline constexpr int RR_FAC_K = 7;
inline constexpr int RR_FAC_AGAIN = 8;
inline constexpr int RR_FAC = 9;
inline constexpr int RR_M2_PIECE = 10;
inline constexpr int RR_M2_MOVE = 11;
inline constexpr int RR_TFAC = 12;
inline constexpr int RR_SM1 = 13;
inline constexpr int RR_IS_CHECK = 14;

struct RefuEntry {
    Move re_att;
    Move re_def;        // none marker: m_from = m_to = m_fig = -1
    int re_value;
    uint8_t re_reason;
    uint8_t re_flag;    // 0 analysis driver, 1 lost-always proof
};

struct RefuTab {
    int rt_nmoves;
    int rt_npairs;
    RefuEntry rt_moves[RT_MOVES_MAX];
    RefuEntry rt_pairs[RT_PAIRS_MAX];
};

inline void refu_reset(RefuTab* t) {
    t->rt_nmoves = 0;
    t->rt_npairs = 0;
}

// Same move: equal m_from, m_to and m_fig.
inline bool refu_same(const Move* a, const Move* b) {
    return a->m_from == b->m_from && a->m_to == b->m_to && a->m_fig == b->m_fig;
}

// The entry for att (and def when given), created if missing; null when full.
RefuEntry* refu_find(RefuEntry* arr, int capacity, int* count, const Move* att, const Move* def);
void refu_move(RefuTab* t, const Move* att, const Move* def, int reason, int value, int flag);
void refu_pair(RefuTab* t, const Move* att, const Move* def, int value, int flag);
// Reason with bound d: value 2d-2.
void refu_reason(RefuTab* t, const Move* att, int reason, int d);
void refu_by(RefuTab* t, const Move* att, const Move* def, int value);
