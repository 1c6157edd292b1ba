// Board setup and the incremental upkeep of the attack sets.
#include "board/board.h"

#include "board/board_attacks.h"

void board_clear(Board* b) {
    b->tomove = WHITE;
    b->b_ep = -1;
    b->castle[WHITE] = b->castle[BLACK] = 0;
    for (int c = 0; c < 2; ++c) {
        b->max_piece[c] = 0;
        b->piece_cnt[c] = 0;
        for (int f = 0; f < 6; ++f) b->fig_cnt[c][f] = 0;
        for (int r = 0; r < 8; ++r) b->b_bau[c][r] = 0;
    }
    for (int i = 0; i < 32; ++i) b->piece[i] = -1;
    for (int r = 0; r < 8; ++r) b->b_fig[r] = 0;
    for (int i = 0; i < 32; ++i) b->b_packed[i] = 0;
    for (int sq = 0; sq < BOARD_SIZE; ++sq) {
        Square& s = b->b_f[sq];
        s.f_c = FC_BORDER;
        s.f_f = FIG_NONE;
        s.pos64 = 0;
        s.f_idx = 0;
        s.datt = 0;
        s.iatt = 0;
    }
    for (int p = 0; p < 64; ++p) {
        Square& s = b->b_f[sq_of_pos64[p]];
        s.f_c = FC_EMPTY;
        s.pos64 = static_cast<int8_t>(p);
    }
    b->dd_sp = DD_LOG_SIZE;
    b->stats = nullptr;
}

void board_place(Board* b, int colour, int fig, int sq) {
    Square& s = b->b_f[sq];
    s.f_c = static_cast<int8_t>(colour);
    s.f_f = static_cast<int8_t>(fig);
    int idx = colour * 16 + b->max_piece[colour];
    s.f_idx = static_cast<int8_t>(idx);
    b->piece[idx] = static_cast<int16_t>(sq);
    ++b->max_piece[colour];
    ++b->piece_cnt[colour];
    int p = s.pos64;
    b->b_fig[p >> 3] |= static_cast<uint8_t>(1u << (p & 7));
    if (fig == PAWN) b->b_bau[colour][p >> 3] |= static_cast<uint8_t>(1u << (p & 7));
    att_add(b, sq);
    int shift = (p & 1) * 4;
    b->b_packed[p >> 1] = static_cast<uint8_t>((b->b_packed[p >> 1] & ~(0xF << shift)) |
                                               (packed_code(colour, fig) << shift));
    ++b->fig_cnt[colour][fig];
}

static inline void own_set(Square* f, int sq, int idx, int colour, int fig) {
    const uint32_t bit = 1u << idx;
    board_walk_attacks(f, sq, colour, fig, [f, bit](int t, bool direct) {
        if (direct)
            f[t].datt |= bit;
        else
            f[t].iatt |= bit;
    });
}

static inline void own_clear(Square* f, int sq, int idx, int colour, int fig) {
    const uint32_t keep = ~(1u << idx);
    board_walk_attacks(f, sq, colour, fig, [f, keep](int t, bool direct) {
        if (direct)
            f[t].datt &= keep;
        else
            f[t].iatt &= keep;
    });
}

// Line direction (0..7) from the piece with index k to sq, -1 for a jump or none.
static inline int line_dir(const Board* b, int k, int sq) {
    int d = dir_of_diff[sq - b->piece[k]];
    return d >= 0 && d < 8 ? d : -1;
}

void att_add(Board* b, int sq) {
    Square* f = b->b_f;
    own_set(f, sq, f[sq].f_idx, f[sq].f_c, f[sq].f_f);

    // X-rays that reached sq now end there.
    for (uint32_t set = f[sq].iatt; set != 0; set &= set - 1) {
        int k = lowest_bit(set);
        uint32_t kb = 1u << k;
        int d = dir_off[dir_of_diff[sq - b->piece[k]]];
        for (int t = sq + d; f[t].iatt & kb; t += d) f[t].iatt &= ~kb;
    }
    // Lines that ran through sq: beyond it they are now seen through sq, and
    // their old x-ray past the next blocker vanishes. Jumpers, kings and pawns
    // never hold a bit on sq+d, so the first loop ends at once for them.
    for (uint32_t set = f[sq].datt; set != 0; set &= set - 1) {
        int k = lowest_bit(set);
        int dir = line_dir(b, k, sq);
        if (dir < 0) continue;
        uint32_t kb = 1u << k;
        int d = dir_off[dir];
        int t = sq + d;
        for (; f[t].datt & kb; t += d) {
            f[t].datt &= ~kb;
            f[t].iatt |= kb;
        }
        for (; f[t].iatt & kb; t += d) f[t].iatt &= ~kb;
    }
}

void att_del(Board* b, int sq) {
    Square* f = b->b_f;
    own_clear(f, sq, f[sq].f_idx, f[sq].f_c, f[sq].f_f);

    // X-rays that ended on sq now reach past it to the next piece.
    for (uint32_t set = f[sq].iatt; set != 0; set &= set - 1) {
        int k = lowest_bit(set);
        uint32_t kb = 1u << k;
        int d = dir_off[dir_of_diff[sq - b->piece[k]]];
        for (int t = sq + d; f[t].f_c != FC_BORDER; t += d) {
            f[t].iatt |= kb;
            if (f[t].f_c != FC_EMPTY) break;
        }
    }
    // Lines looking through sq become direct up to the next blocker and gain
    // a new x-ray run behind it.
    for (uint32_t set = f[sq].datt; set != 0; set &= set - 1) {
        int k = lowest_bit(set);
        int dir = line_dir(b, k, sq);
        if (dir < 0) continue;
        uint32_t kb = 1u << k;
        int d = dir_off[dir];
        int t = sq + d;
        if (!(f[t].iatt & kb)) continue;
        for (; f[t].iatt & kb; t += d) {
            f[t].iatt &= ~kb;
            f[t].datt |= kb;
        }
        for (; f[t].f_c != FC_BORDER; t += d) {
            f[t].iatt |= kb;
            if (f[t].f_c != FC_EMPTY) break;
        }
    }
}

void att_swap(Board* b, int sq, int new_idx, int new_colour, int new_fig) {
    Square* f = b->b_f;
    own_clear(f, sq, f[sq].f_idx, f[sq].f_c, f[sq].f_f);
    own_set(f, sq, new_idx, new_colour, new_fig);
}

void board_compute_attacks(const Board* b, uint32_t* datt, uint32_t* iatt) {
    for (int sq = 0; sq < BOARD_SIZE; ++sq) datt[sq] = iatt[sq] = 0;
    for (int k = 0; k < 32; ++k) {
        int sq = b->piece[k];
        if (sq < 0 || sq >= BOARD_SIZE) continue;
        const uint32_t bit = 1u << k;
        board_walk_attacks(b->b_f, sq, k >> 4, b->b_f[sq].f_f, [&](int t, bool direct) {
            if (direct)
                datt[t] |= bit;
            else
                iatt[t] |= bit;
        });
    }
}
