/*
 * Estimates from king and pawn geometry how many moves the side to move needs at least, without
 * searching. kpk_bound combines a flag table with king distances. a2b_bound handles a king with
 * pawns only: it lists squares around the defending king that still need covering and passes each
 * group to a2b_hole, which prices it through a2b_pawns and a2b_path. The cheapest pawn counts
 * within a group and the dearest group counts overall, so the running best only rises during that
 * scan. The attacker is always b->tomove, the board is only read, and bounds_off disables both
 * estimates.
 */
#include "search/bounds.h"

#include <cstdio>
#include <cstdlib>

#include "base/job.h"
#include "board/board_text.h"

BoundStats bstat;

void bound_stats_reset() { bstat = BoundStats{}; }

// Sums counters field by field, so separately kept sets can be merged. The 64 slots match the
// range 0 to 63 to which a2b_bound limits its indices.
void bound_stats_add(BoundStats& to, const BoundStats& from) {
    to.mdb_calls += from.mdb_calls;
    to.mdb_done += from.mdb_done;
    for (int i = 0; i < 64; ++i) {
        to.mdb_in[i] += from.mdb_in[i];
        to.mdb_out[i] += from.mdb_out[i];
    }
}

// Steps from a file or rank index to the nearer border: 0 and 7 give 0, 3 and 4 give 3.
static int edge(int x) { return x < 7 - x ? x : 7 - x; }

// King steps to the nearest corner, since a diagonal step shortens both distances at once: c2 has
// edge distances 2 and 1, giving 2.
int edge_dist_max(int sq) {
    int f = edge(sq_file(sq)), r = edge(sq_rank(sq));
    return f > r ? f : r;
}

// King steps to the nearest edge square; c2 gives 1.
int edge_dist_min(int sq) {
    int f = edge(sq_file(sq)), r = edge(sq_rank(sq));
    return f < r ? f : r;
}

int king_dist(int x, int y) {
    int df = std::abs(sq_file(x) - sq_file(y)), dr = std::abs(sq_rank(x) - sq_rank(y));
    return df > dr ? df : dr;
}

// When set, kpk_bound and a2b_bound both return 0, though a2b_bound still counts the call.
bool bounds_off = false;

namespace {

// Rows are indexed by jobtype, columns by the figure number from PAWN to QUEEN. kpk_bound tests
// the bits one by one, so a changed entry also changes which formula applies.
constexpr int8_t kpk_flags[6][5] = {
    {0x4A, 0x01, 0x01, 0x0A, 0x0A}, {0x12, 0x26, 0x32, 0x0E, 0x12}, {0x4A, 0x01, 0x01, 0x0A, 0x0A},
    {0x12, 0x06, 0x12, 0x0E, 0x12}, {0x4A, 0x01, 0x01, 0x0A, 0x0A}, {0x12, 0x06, 0x12, 0x0E, 0x12},
};

// Two orthogonal neighbours of a king and the diagonal square between them.
constexpr int corner_dirs[4][3] = {{0, 2, 4}, {0, 3, 6}, {1, 2, 7}, {1, 3, 5}};

inline bool is_related(int rel) { return rel >= 0 && rel < 16; }

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }

// white_rank is a zero-based rank seen from White and is mirrored for Black: 6 means index 6 for
// White and index 1 for Black.
inline bool on_rank(int c, int sq, int white_rank) {
    return sq_rank(sq) == (c == WHITE ? white_rank : 7 - white_rank);
}

// The colour test also rejects border and empty squares, so callers may probe a neighbour beyond
// the board edge.
inline bool holds_pawn(const Board* b, int c, int sq) { return b->b_f[sq].f_c == c && b->b_f[sq].f_f == PAWN; }

void print_sq(int sq) { std::printf("%c%d", 'a' + sq_file(sq), sq_rank(sq) + 1); }

bool in_list(const int* list, int n, int sq) {
    for (int i = 0; i < n; ++i)
        if (list[i] == sq) return true;
    return false;
}

} // namespace

int kpk_bound(const Board* b, int jobtype) {
    if (bounds_off) return 0;
    const int A = b->tomove, D = A ^ 1;
    int piece = -1;
    // The first figure present, counting up from PAWN, selects the column. A side without any such
    // piece leaves piece at -1 and gets 0, meaning no bound.
    for (int fig = PAWN; fig <= QUEEN; ++fig)
        if (b->fig_cnt[A][fig]) {
            piece = fig;
            break;
        }
    if (piece < 0 || jobtype < 0 || jobtype > 5) return 0;
    const int f = kpk_flags[jobtype][piece];
    const int dk = b->piece[king_idx(D)], ak = b->piece[king_idx(A)];
    if (f & 0x01) return 64;
    // The goal needs the defending king in a corner (0x04) or on an edge, but
    // the attacker may drive it there: the walk is what is certain.
    if (f & 0x20) {
        // A defending king on c2 yields 3 for the corner goal and 2 for the edge goal. One already
        // standing there yields -1 instead of a move count.
        if (f & 0x04) return edge_dist_max(dk) > 0 ? edge_dist_max(dk) + 1 : -1;
        return (f & 0x02) && edge_dist_min(dk) > 0 ? edge_dist_min(dk) + 1 : -1;
    }
    if (!(f & 0x06) || !(f & 0x18)) return (f & 0x04) ? edge_dist_max(dk) + 1 : 0;
    const int af = sq_file(ak), ar = sq_rank(ak), df = sq_file(dk), dr = sq_rank(dk);
    // Both kings can close the gap, so it shrinks by up to two per move pair. A gap of 7 files
    // gives (7 >> 1) - 1 = 2, and a gap of 3 or less gives 0.
    const int r = imax(0, imax((std::abs(af - df) >> 1) - 1, (std::abs(ar - dr) >> 1) - 1));
    // Cheaper of the two edge files, where each costs the larger of the defender's walk to it and
    // the attacker king's walk to within three files of it. With df = 6 and af = 0 the h-file
    // costs max(1, 4) = 4 and the a-file costs 6, so u is 4. The next line does the same for
    // ranks.
    const int u = imin(7 - imin(df, af + 3), imax(af - 3, df));
    const int v = imin(7 - imin(dr, ar + 3), imax(ar - 3, dr));
    int w;
    // A corner needs both a file edge and a rank edge, hence the maximum; for an edge either one
    // will do.
    if (f & 0x04) {
        w = imax(u, v);
    } else {
        w = imin(u, v);
        if ((f & 0x10) && w > r) w = imin(w, edge_dist_max(dk));
    }
    // A queen or a promoted pawn stalemates the lone king on any edge square
    // without help from the king, so the distance terms alone may overshoot;
    // the defending king still has to walk to an edge first.
    if (f & 0x10) return imin(imax(w, r), edge_dist_min(dk)) + 1;
    return imax(w, r) + 1;
}

// Tells whether a pawn of A could arrive on s in one move: by a single or double step if s is
// empty, by a capture if an enemy stands there. En passant is not considered. The square behind
// must be empty before the one two behind is read, which also keeps that lookup on the board.
bool pawn_reach(const Board* b, int A, int s) {
    const int back = s - pawn_dir[A];
    if (b->b_f[s].f_c == FC_EMPTY) {
        if (holds_pawn(b, A, back)) return true;
        const int back2 = back - pawn_dir[A];
        return b->b_f[back].f_c == FC_EMPTY && holds_pawn(b, A, back2) && on_rank(A, back2, 1);
    }
    if (b->b_f[s].f_c == (A ^ 1))
        return holds_pawn(b, A, s - pawn_cap[0][A]) || holds_pawn(b, A, s - pawn_cap[1][A]);
    return false;
}

// True if the defending king attacks the pawn on p and none of the replies tested here saves it:
// guarding it with the king, capturing, advancing, promoting another pawn in line with it, or
// guarding it with another pawn. A king distance of 2 already counts as rescue, because one step
// brings the king next to the pawn.
bool a2b_pawn_lost(const Board* b, int p) {
    const int A = b->tomove, D = A ^ 1;
    const uint32_t cA = board_pieces(b, A);
    const uint32_t dking = 1u << king_idx(D);
    const Square* F = b->b_f;
    if ((F[p].datt & cA) || !(F[p].datt & dking) || king_dist(b->piece[king_idx(A)], p) <= 2) return false;
    if (F[p + pawn_cap[0][A]].f_c == D || F[p + pawn_cap[1][A]].f_c == D) return false;
    const int front = p + pawn_dir[A];
    if (F[front].f_c == FC_EMPTY) {
        // Stepping forward saves the pawn unless the defending king attacks the front square and
        // no attacker piece covers it.
        if (!((F[front].datt & dking) && !(F[front].datt & cA))) return false;
        if (on_rank(A, p, 1) && F[front + pawn_dir[A]].f_c == FC_EMPTY) return false;
    }
    if (b->fig_cnt[A][PAWN] == 1) return true;
    for (int i = A * 16; i < A * 16 + 16; ++i) {
        const int s = b->piece[i];
        if (s < 0 || F[s].f_f != PAWN || !on_rank(A, s, 6)) continue;
        const int to[3] = {s + pawn_dir[A], s + pawn_cap[0][A], s + pawn_cap[1][A]};
        for (int j = 0; j < 3; ++j) {
            const bool promotes = j == 0 ? F[to[j]].f_c == FC_EMPTY : F[to[j]].f_c == D;
            if (promotes && is_related(dir_of_diff[to[j] - p])) return false;
        }
    }
    if (pawn_reach(b, A, p - pawn_cap[0][A]) || pawn_reach(b, A, p - pawn_cap[1][A])) return false;
    return true;
}

// Counts the moves a pawn on p needs until it attacks a square of list or promotes; the result
// never exceeds lim. k is the attacker king's square, or -1 once the king's share has been
// charged, so that it is added at most once on a path. x is a pawn assumed captured, whose square
// may be crossed, or -1.
int a2b_path(const Board* b, int p, const int* list, int n, int k, int x, int lim) {
    if (lim <= 0) return lim;
    const int A = b->tomove, D = A ^ 1;
    const Square* F = b->b_f;
    int count = 0;
    bool free = false;
    for (;;) {
        if (on_rank(A, p, 7)) {
            // The new piece may not reach enough of the listed squares from here, which costs one
            // more move. With the king's share still open, the four-square case requires all four
            // on lines; otherwise two are enough.
            int lines = 0;
            for (int i = 0; i < n; ++i) lines += dir_is_line(dir_of_diff[list[i] - p]);
            if (n == 2) {
                const int t0 = dir_of_diff[list[0] - p], t1 = dir_of_diff[list[1] - p];
                if (k >= 0) {
                    const bool same = is_related(t0) && is_related(t1) && dir_is_jump(t0) == dir_is_jump(t1);
                    if (!same) count += 1;
                } else if (!dir_is_line(t0) && !dir_is_line(t1)) {
                    count += 1;
                }
            } else if (k >= 0) {
                if (lines < 4) count += 1;
            } else if (lines < 2) {
                count += 1;
            }
            return imin(count, lim);
        }
        for (int j = 0; j < 2; ++j) {
            const int cs = p + pawn_cap[j][A];
            if (in_list(list, n, cs)) {
                if (k >= 0) count += 1;
                return imin(count, lim);
            }
            if (F[cs].f_c == D && F[cs].f_f != KING && count + 1 < lim) {
                // A capture branches onto the neighbouring file with the budget left after count +
                // 1 moves. Its result only tightens lim, and the straight advance is still tried.
                // Each call moves up a rank, so the recursion ends.
                const int sub = a2b_path(b, cs, list, n, k, x, lim - count - 1) + count + 1;
                lim = imin(lim, sub);
            }
        }
        const bool second = on_rank(A, p, 1);
        p += pawn_dir[A];
        const Square& s = F[p];
        const bool passable = s.f_c == FC_EMPTY || p == x || (s.f_c == D && s.f_f == KING);
        if (!passable) {
            // These blockers end the straight path, leaving lim or a cheaper capture branch as the
            // answer. The attacker's own king can step aside for one move, and other enemy pieces
            // are charged as a king walk to the square plus one move to leave it.
            if (s.f_c == FC_BORDER || (s.f_c == D && s.f_f == QUEEN) || (s.f_c == A && s.f_f != KING)) return lim;
            if (s.f_c == A) {
                if (k >= 0) count += 1;
            } else if (k >= 0) {
                count += king_dist(p, k) + 1;
            }
            k = -1;
        } else if (k >= 0 && in_list(list, n, p)) {
            // The pawn enters a listed square, so its king must come adjacent to support it: from
            // distance 4 that takes 3 moves. With more than one other pawn left, only a single
            // move is charged.
            const int m = king_dist(k, p) - 1;
            if (m > 0) {
                const int others = b->fig_cnt[A][PAWN] - (x >= 0 && holds_pawn(b, A, x) ? 1 : 0);
                count += others <= 1 ? m : 1;
                k = -1;
            }
        }
        // A double step costs one move: leaving the start rank is charged and sets free, and the
        // following step uses it up. Start rank to two squares ahead therefore adds 1, not 2.
        if (free) {
            free = false;
        } else {
            count += 1;
            if (second) free = true;
        }
        if (count >= lim) return lim;
    }
}

// Returns the lowest path cost over the attacker's pawns, skipping x, or a if none is cheaper.
// Each cost found becomes the limit for the next pawn. Once a cost is no higher than best this
// group cannot raise the bound, so the scan stops early.
int a2b_pawns(const Board* b, const int* list, int n, int x, int a, int best, bool trace) {
    const int A = b->tomove;
    if (trace) {
        std::printf("\n\t");
        for (int i = 0; i < n; ++i) {
            if (i) std::printf(" ");
            print_sq(list[i]);
        }
        if (x >= 0) {
            std::printf(" -");
            print_sq(x);
        }
        std::printf(":");
    }
    const int ak = b->piece[king_idx(A)];
    for (int i = A * 16 + 15; i >= A * 16; --i) {
        const int s = b->piece[i];
        if (s < 0 || s == x || b->b_f[s].f_f != PAWN) continue;
        const int cost = a2b_path(b, s, list, n, ak, x, a);
        if (trace) {
            std::printf(" ");
            print_sq(s);
            std::printf("=%d", cost);
        }
        if (cost < a) {
            if (cost <= best) return cost;
            a = cost;
        }
    }
    return a;
}

// Raises best if covering the squares in list costs more, and otherwise returns it unchanged. The
// last entry of list must be the defending king's square. att is either 0 or the bit of the single
// attacker pawn covering part of the group; unless that pawn is lost, the group proves nothing.
int a2b_hole(const Board* b, const int* list, int n, uint32_t att, int best, bool trace) {
    const int A = b->tomove, D = A ^ 1;
    const int ak = b->piece[king_idx(A)], dk = b->piece[king_idx(D)];
    int x = -1;
    if (att) {
        const int s = b->piece[lowest_bit(att)];
        if (!a2b_pawn_lost(b, s)) return best;
        x = s;
    }
    int d = 63;
    // Caps the pawn costs by the attacker king's own distances to the hole and to the defending
    // king. Distances 3 and 4 give 4, while 4 and 3 give 3. A cap no higher than best makes the
    // pawn scan pointless.
    if (n == 2) {
        const int d1 = king_dist(list[0], ak), d2 = king_dist(dk, ak);
        if (d1 < d2) d = (d1 + 1) & ~1;
        else if (d1 > d2) d = d2 | 1;
        else d = d1;
        if (d <= best) return best;
    }
    if (x < 0) {
        bool examined = false;
        // An attacker pawn standing on a listed square may itself be captured. If it is lost, the
        // costs are taken without it, and the general scan below is then skipped.
        for (int i = n - 2; i >= 0; --i) {
            const int p = list[i];
            if (!holds_pawn(b, A, p)) continue;
            if (trace) {
                std::printf(" [");
                print_sq(dk);
                std::printf("x");
                print_sq(p);
                std::printf("=");
            }
            if (a2b_pawn_lost(b, p)) {
                if (trace) std::printf("y]");
                const int cost = a2b_pawns(b, list, n, p, d, best, trace);
                if (cost > best) {
                    best = cost;
                    if (trace) std::printf("!");
                }
                examined = true;
            } else if (trace) {
                std::printf("n]");
            }
        }
        if (examined) return best;
    }
    const int cost = a2b_pawns(b, list, n, x, d, best, trace);
    if (cost > best) {
        if (trace) std::printf("!");
        return cost;
    }
    return best;
}

// Applies only if the attacker has nothing but king and pawns, no en passant square and no
// castling right; otherwise the result is 0, not k. When it applies, best starts at k, so a result
// above k shows that k moves are not enough.
int a2b_bound(const Board* b, int k, bool trace, BoundStats& bs) {
    ++bs.mdb_calls;
    const int A = b->tomove, D = A ^ 1;
    int best = 0;
    if (!bounds_off && b->fig_cnt[A][PAWN] == b->piece_cnt[A] - 1 && b->b_ep < 0 && b->castle[A] == 0) {
        ++bs.mdb_done;
        best = k;
        const Square* F = b->b_f;
        const uint32_t cA = board_pieces(b, A);
        const int dk = b->piece[king_idx(D)];
        for (int i = 0; i < 8; ++i) {
            const int h = dk + dir_off[i];
            // Only squares the defending king could step to count as holes: on the board, free of
            // its own pieces and not attacked.
            if (F[h].f_c == FC_BORDER || F[h].f_c == D || (F[h].datt & cA)) continue;
            const int list[2] = {h, dk};
            best = a2b_hole(b, list, 2, 0, best, trace);
        }
        const uint32_t aking = 1u << king_idx(A);
        for (const auto& pat : corner_dirs) {
            int list[4];
            uint32_t att = 0;
            bool skip = false;
            for (int j = 0; j < 3; ++j) {
                const int s = dk + dir_off[pat[j]];
                list[j] = s;
                if (F[s].f_c == FC_BORDER || F[s].f_c == D || (F[s].datt & aking)) skip = true;
                else att |= F[s].datt & cA;
            }
            // Clearing the lowest bit leaves something only if two or more attackers cover the
            // block. Such blocks are skipped, since a2b_hole can discount just one pawn.
            if (skip || (att & (att - 1))) continue;
            list[3] = dk;
            best = a2b_hole(b, list, 4, att, best, trace);
        }
    }
    // The histograms have 64 slots, so both the result and the index derived from k are limited to
    // 63.
    if (best > 63) best = 63;
    const int ki = k < 0 ? 0 : k > 63 ? 63 : k;
    ++bs.mdb_in[ki];
    if (best > k) ++bs.mdb_out[best];
    if (trace) std::printf(" -> %d\n", best);
    return best;
}

// Prints a board packed two squares to a byte, with even squares in the low half: square 9 is the
// high half of byte 4. Codes 2 to 13 hold figure and side, so 13 gives figure 5 in lower case; 1,
// 14 and 15 print as a question mark.
void a2b_print(const uint8_t* packed, const char* prefix) {
    for (int rank = 7; rank >= 0; --rank) {
        std::fputs(prefix, stdout);
        for (int file = 0; file < 8; ++file) {
            int p = rank * 8 + file;
            int code = (packed[p >> 1] >> ((p & 1) * 4)) & 15;
            char c;
            if (code == 0) c = '-';
            else if (code < 2 || code > 13) c = '?';
            else {
                c = fig_letter(out_lang, code / 2 - 1);
                if (code & 1) c = static_cast<char>(c - 'A' + 'a');
            }
            std::printf("%c ", c);
        }
        std::fputs("\n", stdout);
    }
}
