// Moves and move lists: fixed records that live on the stack of each search level.
#pragma once

#include <cstdint>

inline constexpr int ML_MAX = 222; // not smaller than the 218 moves a position can have

// Check attribute bits of m_ck.
inline constexpr int CK_DIRECT = 1;
inline constexpr int CK_DISC = 2;
inline constexpr int CK_EP = 4;
inline constexpr int CK_CONTACT = 8;
inline constexpr int CK_MASK = 15;
inline constexpr int CK_SEARCH_MARK = 16; // bit 4: a mark of the search

struct Move {
    int16_t m_from;
    int16_t m_to;
    int8_t m_fig;  // figure after the move (promotion piece)
    int8_t m_idx;  // index of the moving piece
    uint8_t m_ck;  // check bits 0..3, search mark bit 4
    int16_t val;   // ordering value
    int16_t aux;   // second ordering value
    Move* link;    // next move in list order
};

// The "no move" marker of a single-move result: no square, no figure.
inline void move_set_none(Move* m) {
    m->m_from = -1;
    m->m_to = -1;
    m->m_fig = -1;
}

struct Movelist {
    uint32_t ml_flags;  // bit 0: check attributes computed
    uint32_t ml_ckidx;  // pieces with a checking move in the list
    Move* ml_end;       // next free slot
    Move* ml_first;     // first move of the linked order
    Move ml_moves[ML_MAX];
};

inline void ml_init(Movelist* ml) {
    ml->ml_flags = 0;
    ml->ml_ckidx = 0;
    ml->ml_end = ml->ml_moves;
    ml->ml_first = nullptr;
}

inline int ml_count(const Movelist* ml) { return static_cast<int>(ml->ml_end - ml->ml_moves); }

// Links the moves in array order.
inline void ml_link(Movelist* ml) {
    Move* p = ml->ml_moves;
    Move* e = ml->ml_end;
    if (p == e) {
        ml->ml_first = nullptr;
        return;
    }
    ml->ml_first = p;
    for (; p + 1 < e; ++p) p->link = p + 1;
    p->link = nullptr;
}
