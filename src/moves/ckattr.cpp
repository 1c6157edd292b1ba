// Check attributes read off the attack sets of the position before the move:
// nothing is executed, every mark comes from datt/iatt and short walks.
#include "moves/ckattr.h"

#include "base/panic.h"

namespace {

// Whether the piece on f is the only piece between K and an own line piece
// of X (which attacks f directly and sees K through one piece). d is the
// direction from f to K.
bool shields(const Square* sq, int f, int d, int k, uint32_t x, int c) {
    const int off = dir_off[d];
    if (f + off == k) {
        // Next to the king the x-ray of a piece in X may run along another
        // line, so find the piece that actually stands behind f.
        int q = f - off;
        while (sq[q].f_c == FC_EMPTY) q -= off;
        return sq[q].f_c == c && ((x >> sq[q].f_idx) & 1);
    }
    return (sq[f + off].iatt & x) != 0;
}

// From t towards K (direction e): contact when K is next, otherwise a check
// when only empty squares (and the vacated from-square, if given) lie between.
inline int walk_to_king(const Square* sq, int t, int e, int k, int vacated) {
    const int off = dir_off[e];
    int s = t + off;
    if (s == k) return CK_DIRECT | CK_CONTACT;
    if (s != vacated && sq[s].f_c != FC_EMPTY) return 0;
    s += off;
    while (sq[s].f_c == FC_EMPTY) s += off;
    return s == k ? CK_DIRECT : 0;
}

// Line piece from f to t: the check it gives from t.
inline int line_check(const Square* sq, int f, int t, int e, int k, int idx) {
    const int m = dir_of_diff[t - f];
    if (m == (e ^ 1)) return 0;
    if (m == e) {
        // Along the line towards K it only checks by taking the single piece
        // that blocked it.
        if (sq[t].f_c == FC_EMPTY || !((sq[k].iatt >> idx) & 1)) return 0;
        return t + dir_off[e] == k ? CK_DIRECT | CK_CONTACT : CK_DIRECT;
    }
    return walk_to_king(sq, t, e, k, -1);
}

// En passant f->t taking the pawn on e: a line from K through e opened for
// an own line piece. t is empty now but holds the capturing pawn afterwards,
// so it blocks the walk like a piece.
inline int ep_check(const Square* sq, int f, int t, int e, int k, int c) {
    const int d = dir_of_diff[e - k];
    if (!dir_is_line(d)) return 0;
    const int off = dir_off[d];
    int s = k + off;
    while (s != t && (s == e || s == f || sq[s].f_c == FC_EMPTY)) s += off;
    if (s == t || sq[s].f_c != c) return 0;
    const int fig = sq[s].f_f;
    if (fig == QUEEN || (fig == ROOK && d < 4) || (fig == BISHOP && d >= 4)) return CK_EP;
    return 0;
}

} // namespace

void ml_ck_attr(const Board* b, Movelist* ml) {
    if (ml->ml_flags & 1u) return;
    ml->ml_ckidx = 0;
    const Square* sq = b->b_f;
    const int c = b->tomove;
    const int k = b->piece[king_idx(c ^ 1)];
    const uint32_t xray_k = sq[k].iatt & colour_mask(c);
    uint32_t ckidx = 0;

    // The shield test of a knight, of a bishop on a rank or file and of a rook
    // on a diagonal depends only on the from-square.
    int cache_from = -1;
    bool cache_disc = false;

    for (Move* m = ml->ml_first; m; m = m->link) {
        const int f = m->m_from;
        const int t = m->m_to;
        const int g = m->m_fig;
        const int fig = sq[f].f_f;
        const int idx = sq[f].f_idx;
        if (fig < PAWN || fig > KING) panic("ml_ck_attr: f_f");
        const bool castling = fig == KING && (t - f == 2 || t - f == -2);
        int ck = 0;

        const uint32_t x = sq[f].datt & xray_k;
        if (x && !castling) {
            const int d = dir_of_diff[k - f];
            if (dir_is_line(d)) {
                const bool fixed = fig == KNIGHT || (fig == BISHOP && d < 4) || (fig == ROOK && d >= 4);
                if (fixed) {
                    if (f != cache_from) {
                        cache_from = f;
                        cache_disc = (fig == BISHOP && f + dir_off[d] == k) || shields(sq, f, d, k, x, c);
                    }
                    if (cache_disc) ck |= CK_DISC;
                } else {
                    const int md = dir_of_diff[t - f];
                    if (md != d && md != (d ^ 1) && shields(sq, f, d, k, x, c)) ck |= CK_DISC;
                }
            }
        }

        const int e = dir_of_diff[k - t];
        switch (fig) {
        case PAWN:
            if (g == PAWN) {
                if (t + pawn_cap[0][c] == k || t + pawn_cap[1][c] == k) ck |= CK_DIRECT;
                if (sq[t].f_c == FC_EMPTY && dir_of_diff[t - f] >= 4)
                    ck |= ep_check(sq, f, t, t - pawn_dir[c], k, c);
            } else if (g == KNIGHT) {
                if (e >= 8) ck |= CK_DIRECT;
            } else if (g >= BISHOP && g <= QUEEN) {
                if (fig_moves_along(g, e)) ck |= walk_to_king(sq, t, e, k, f);
            } else {
                panic("ml_ck_attr: m_fig");
            }
            break;
        case KNIGHT:
            if (e >= 8) ck |= CK_DIRECT;
            break;
        case BISHOP:
        case ROOK:
        case QUEEN:
            if (fig_moves_along(fig, e)) ck |= line_check(sq, f, t, e, k, idx);
            break;
        default: // king: a step never checks directly
            if (castling) {
                const int r = t - (t - f) / 2;
                const int er = dir_of_diff[k - r];
                if (static_cast<unsigned>(er) < 4u) {
                    const int off = dir_off[er];
                    int s = r + off;
                    while (s == f || sq[s].f_c == FC_EMPTY) s += off;
                    if (s == k) ck |= CK_DIRECT;
                }
            }
            break;
        }

        if (ck) {
            m->m_ck = static_cast<uint8_t>(m->m_ck | ck);
            ckidx |= 1u << idx;
        }
    }

    ml->ml_ckidx = ckidx;
    if (ckidx) {
        Move* const end = ml->ml_end;
        Move** tail = &ml->ml_first;
        for (Move* p = ml->ml_moves; p < end; ++p)
            if (p->m_ck & CK_MASK) {
                *tail = p;
                tail = &p->link;
            }
        for (Move* p = ml->ml_moves; p < end; ++p)
            if (!(p->m_ck & CK_MASK)) {
                *tail = p;
                tail = &p->link;
            }
        *tail = nullptr;
    }
    ml->ml_flags |= 1u;
}
