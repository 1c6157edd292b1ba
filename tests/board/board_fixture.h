// Board edits for the board tests: naming squares, and taking pieces off,
// moving and capturing the way move execution does it (attack sets first,
// then the square and the redundant fields).
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

namespace boardtest {

inline int sq(const char* name) { return sq_index(name[1] - '1', name[0] - 'a'); }

inline std::string sq_name(int s) {
    return std::string{static_cast<char>('a' + sq_file(s)), static_cast<char>('1' + sq_rank(s))};
}

// Squares whose datt (direct) or iatt holds piece index k, a1 to h8.
inline std::vector<std::string> attacked_by(const Board& b, int k, bool direct) {
    std::vector<std::string> out;
    for (int p = 0; p < 64; ++p) {
        const Square& s = b.b_f[sq_of_pos64[p]];
        if (((direct ? s.datt : s.iatt) >> k) & 1) out.push_back(sq_name(sq_of_pos64[p]));
    }
    return out;
}

inline void set_packed(Board& b, int p, int code) {
    int shift = (p & 1) * 4;
    b.b_packed[p >> 1] = static_cast<uint8_t>((b.b_packed[p >> 1] & ~(0xF << shift)) | (code << shift));
}

// Writes the piece (idx, colour, fig) onto an empty square s whose attack
// sets have not been touched yet, and updates maps and counts.
inline void put_fields(Board& b, int s, int idx, int colour, int fig) {
    Square& q = b.b_f[s];
    q.f_c = static_cast<int8_t>(colour);
    q.f_f = static_cast<int8_t>(fig);
    q.f_idx = static_cast<int8_t>(idx);
    b.piece[idx] = static_cast<int16_t>(s);
    const int p = q.pos64;
    b.b_fig[p >> 3] |= static_cast<uint8_t>(1u << (p & 7));
    if (fig == PAWN) b.b_bau[colour][p >> 3] |= static_cast<uint8_t>(1u << (p & 7));
    set_packed(b, p, packed_code(colour, fig));
}

// Clears the square's fields (f_idx left stale) and its maps.
inline void clear_fields(Board& b, int s) {
    Square& q = b.b_f[s];
    const int p = q.pos64;
    b.b_fig[p >> 3] &= static_cast<uint8_t>(~(1u << (p & 7)));
    if (q.f_f == PAWN) b.b_bau[q.f_c][p >> 3] &= static_cast<uint8_t>(~(1u << (p & 7)));
    set_packed(b, p, 0);
    q.f_c = FC_EMPTY;
    q.f_f = FIG_NONE;
}

// Takes the piece on s off the board.
inline void remove_piece(Board& b, int s) {
    const Square& q = b.b_f[s];
    const int idx = q.f_idx, c = q.f_c, fig = q.f_f;
    att_del(&b, s);
    clear_fields(b, s);
    b.piece[idx] = -1;
    --b.piece_cnt[c];
    --b.fig_cnt[c][fig];
}

// Moves the piece on from to the empty square to.
inline void move_piece(Board& b, int from, int to) {
    const Square& q = b.b_f[from];
    const int idx = q.f_idx, c = q.f_c, fig = q.f_f;
    att_del(&b, from);
    clear_fields(b, from);
    put_fields(b, to, idx, c, fig);
    att_add(&b, to);
}

// The piece on from takes the piece on to.
inline void capture_piece(Board& b, int from, int to) {
    const Square& q = b.b_f[from];
    const int idx = q.f_idx, c = q.f_c, fig = q.f_f;
    const Square& v = b.b_f[to];
    const int vidx = v.f_idx, vc = v.f_c, vfig = v.f_f;
    att_del(&b, from);
    clear_fields(b, from);
    att_swap(&b, to, idx, c, fig);
    clear_fields(b, to);
    put_fields(b, to, idx, c, fig);
    b.piece[vidx] = -1;
    --b.piece_cnt[vc];
    --b.fig_cnt[vc][vfig];
}

} // namespace boardtest
