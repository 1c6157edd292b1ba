// The mate-in-two filter. Once per iteration it picks the defender king's
// most spacious flight square E; an attacker move is rejected when, after it
// and the king's step to E, no single attacker move could attack every square
// of E's area that the king could still use. Every test answers "keep" unless
// the rejection is certain: the work is on the attack sets of the position
// before the move and on fixed tables, nothing is executed.
#include "heuristics/mate2.h"

#include <mutex>

#include "base/panic.h"
#include "moves/move1gen_tables.h"

M2Work m2_main;

// Only the counters are cleared; the filter state in st and the registration in reg stay as they
// are, so this may run between searches without touching a prepared position.
void m2_stats_reset(M2Work& w) {
    w.fail_prom = w.fail_castle = w.fail_noesc = 0;
    for (auto& v : w.e_hist) v = 0;
    for (auto& v : w.c_cnt) v = 0;
    for (auto& v : w.ll_t) v = 0;
    for (auto& v : w.ll_m) v = 0;
}

// Adds bucket by bucket and leaves from unchanged, so adding the same from twice without resetting
// it counts its figures double.
void m2_stats_add(M2Work& to, const M2Work& from) {
    to.fail_prom += from.fail_prom;
    to.fail_castle += from.fail_castle;
    to.fail_noesc += from.fail_noesc;
    for (int i = 0; i < M2E_BUCKETS; ++i) to.e_hist[i] += from.e_hist[i];
    for (int i = 0; i < M2C_COUNT; ++i) to.c_cnt[i] += from.c_cnt[i];
    for (int i = 0; i < M2LL_BUCKETS; ++i) {
        to.ll_t[i] += from.ll_t[i];
        to.ll_m[i] += from.ll_m[i];
    }
}

namespace {


// ---- fixed tables -----------------------------------------------------------

bool on_board(int sq) { return m1g_detail::playable(sq); }

// shadow_tab[E][X] (pos64 indices), see m2_shadow_entry. Built on first use:
// most runs never reach the mate-in-two filter, and the build is the larger
// part of the program's start-up time.
uint64_t shadow_tab[64][64];
std::once_flag shadow_once;

// For E = a1 and a blocker X = a3, the area is a1, b1, a2 and b2. From Y = a4 the only lines into
// it run down the a-file to a2 and a1, both through a3, so the bit of a4 is set. A line piece on
// a4 then attacks nothing in the area while a3 stays occupied.
void build_shadow() {
    for (int e64 = 0; e64 < 64; ++e64) {
        const int E = sq_of_pos64[e64];
        int area[9];
        int na = 0;
        area[na++] = E;
        for (int r = 0; r < 8; ++r)
            if (on_board(E + dir_off[r])) area[na++] = E + dir_off[r];
        auto in_area = [&](int s) {
            for (int j = 0; j < na; ++j)
                if (area[j] == s) return true;
            return false;
        };
        for (int x64 = 0; x64 < 64; ++x64) {
            const int X = sq_of_pos64[x64];
            uint64_t bits = 0;
            // A blocker inside the area casts no shadow here, its entry stays 0. That can only
            // leave more squares counted as useful, which errs towards keeping moves.
            if (!in_area(X)) {
                for (int y64 = 0; y64 < 64; ++y64) {
                    const int Y = sq_of_pos64[y64];
                    // Y == X is skipped, so a piece never shadows its own square. The test of the
                    // target square in cand relies on this when the move captures there.
                    if (Y == X || in_area(Y)) continue;
                    bool seen = false, all_through_x = true;
                    for (int j = 0; j < na && all_through_x; ++j) {
                        // Knight jumps (8 and up) and unrelated squares (negative) are passed
                        // over. All eight directions are examined whatever the figure, so a set
                        // bit holds for bishop, rook and queen alike.
                        const int d = dir_of_diff[area[j] - Y];
                        if (d < 0 || d >= 8) continue;
                        seen = true;
                        bool through = false;
                        for (int s = Y + dir_off[d]; s != area[j]; s += dir_off[d])
                            if (s == X) through = true;
                        all_through_x = through;
                    }
                    // A square without any line into the area has seen false and is not marked,
                    // although a line piece there attacks nothing either; its empty cover says so
                    // already.
                    if (seen && all_through_x) bits |= uint64_t{1} << y64;
                }
            }
            shadow_tab[e64][x64] = bits;
        }
    }
}

// Search threads may reach the first use together; the table is built once.
inline const uint64_t (&shadow())[64][64] {
    std::call_once(shadow_once, build_shadow);
    return shadow_tab;
}

// e25_num[i][l]: number of the offset dir_off[i] + dir_off[l] in the 5 x 5
// block around the king, numbered by first occurrence.
int e25_num[8][8];

// Two king steps reach offsets of -2 to 2 in both directions, so the 64 sums collapse to 25
// different ones, the zero offset (out and back) among them. Escape uses the number to evaluate a
// square only once when several flight squares share it.
void build_e25() {
    int offs[64];
    int n = 0;
    for (int i = 0; i < 8; ++i)
        for (int l = 0; l < 8; ++l) {
            const int s = dir_off[i] + dir_off[l];
            int j = 0;
            while (j < n && offs[j] != s) ++j;
            if (j == n) offs[n++] = s;
            e25_num[i][l] = j;
        }
    if (n != 25) panic("E25 full %d instead 25", n);
}

struct TablesInit {
    TablesInit() {
        build_e25();
    }
} tables_init;

// Whether e is a subset of p: with e = 0101 and p = 0111 it holds, with p = 0110 bit 0 is left
// over and it fails.
inline bool sub(unsigned e, unsigned p) { return (e & ~p) == 0; }
inline uint64_t bit64(const Board* b, int sq) { return uint64_t{1} << b->b_f[sq].pos64; }
inline bool is_line(int fig) { return fig == BISHOP || fig == ROOK || fig == QUEEN; }
// Ranks count from 0 at the side's own base line: e2 for White and e7 for Black both give 1, the
// rank of the double step. 6 is the rank before promotion and 7 the promotion rank.
inline int rel_rank(int A, int sq) { return A == WHITE ? sq_rank(sq) : 7 - sq_rank(sq); }
inline int hist_bucket(int n) { return n < M2LL_BUCKETS ? n : M2LL_BUCKETS - 1; }

// The filter's steps, working on the state of one search thread.
struct Filter {
    M2Work& w;
    M2State& st;

inline bool in_shadow(const Board* b, int sq) { return (st.shadow & bit64(b, sq)) != 0; }
// The lookup takes only the figure and the offset from E, never the board, so pieces standing in
// between are ignored. Shadowed squares must be sorted out by the caller.
inline unsigned cover(int fig, int sq) { return area_mask[fig][sq - st.esc_sq]; }

// A square the defender's king has left, or the vacated from-square, is empty
// for the purposes of the tests.
inline bool empty_or(const Board* b, int sq, int f) {
    return b->b_f[sq].f_c == FC_EMPTY || sq == st.K || sq == f;
}

// Part of the line cover a free line piece gains when the piece on q leaves it.
unsigned discovered(const Board* b, int q, uint32_t exclude) {
    const unsigned a = st.esc_set;
    // This test also guards the table access below: line_tab is null when the attacker has no line
    // piece, and line_cover is 0 in that case.
    if ((st.line_cover & a) == 0) return 0;
    // The piece named in exclude is the one making the first move; it no longer stands where the
    // attack sets saw it, so its line may not be counted.
    if ((b->b_f[q].datt & st.free_line & ~exclude) == 0) return 0;
    return st.line_cover & a & st.line_tab[q - st.esc_sq];
}

// Builds one pattern list at the end of the store.
struct PatList {
    M2State& st;
    int start;
    int cnt;
    bool done;  // a pattern equal to the whole area ended the generation

    void add(unsigned p) {
        if (done) return;
        const unsigned a = st.esc_set;
        p &= a;
        if (p == 0) return;
        // Only the pattern added last is compared, so a list can still hold duplicates or subsets
        // further back. They cost time but do not change the result of a search for a superset.
        if (cnt > 0 && sub(p, st.pats[start + cnt - 1])) return;
        // When a pattern equals the whole area, no other can say more. The list shrinks to that
        // single entry at its start, which is where cand looks to recognise this case.
        if (p == a || start + cnt >= M2_PAT_MAX) {
            // A full store keeps every move: the list then claims the whole area.
            st.pats[start] = static_cast<uint16_t>(a);
            cnt = 1;
            done = true;
            return;
        }
        st.pats[start + cnt++] = static_cast<uint16_t>(p);
    }
    // A list collapsed at the end of a full store may share the spare slot
    // with the next one: both can only hold the whole area.
    int end() const { return start + cnt < M2_PAT_MAX ? start + cnt : M2_PAT_MAX; }
};

// Patterns of the other attacker moves that an empty f makes possible.
void compute_thru(const Board* b, int i, int f) {
    const int A = st.A;
    const uint32_t mbit = 1u << i;
    PatList pl{st, st.fill, 0, false};
    uint32_t att = b->b_f[f].datt & st.amask;
    for (; att; att &= att - 1) {
        const int P = lowest_bit(att);
        const int q = b->piece[P];
        const int fig = b->b_f[q].f_f;
        const unsigned disc = discovered(b, q, mbit);
        // Attackers of f that are pawns match neither branch. They attack f diagonally and could
        // only go there by capturing, but f is empty after the move.
        if (fig == KNIGHT || fig == KING) {
            pl.add(cover(fig, f) | disc);
        } else if (is_line(fig)) {
            const int d = dir_of_diff[f - q];
            // The walk starts on f itself and continues beyond it, since all those squares were
            // closed to the piece before. It passes over the king's old square, includes the
            // capture of a defender piece and ends there.
            for (int s = f;; s += dir_off[d]) {
                const Square& sq = b->b_f[s];
                const bool vacant = s == f || s == st.K;
                if (!vacant && (sq.f_c == FC_BORDER || sq.f_c == A)) break;
                // On a shadowed square the line piece adds nothing to the area, but its departure
                // from q may still open a line, so disc is added alone.
                pl.add(in_shadow(b, s) ? disc : cover(fig, s) | disc);
                if (!vacant && sq.f_c == st.D) break;
            }
        }
    }
    // Pawn moves onto f or through it.
    const int p = pawn_dir[A];
    const int s1 = f - p;
    // With the king on E directly behind f, no pawn can come through to f, neither by a single nor
    // by a double step.
    if (s1 != st.esc_sq) {
        const Square& q1 = b->b_f[s1];
        if (q1.f_c == FC_EMPTY || s1 == st.K) {
            // For White and f = e4, s1 is e3 and s2 is e2: the pawn on e2 needed e4 empty for its
            // double step.
            const int s2 = f - 2 * p;
            const Square& q2 = b->b_f[s2];
            if (q2.f_c == A && q2.f_f == PAWN && rel_rank(A, s2) == 1 && s2 != st.esc_sq && s2 != st.K)
                pl.add(cover(PAWN, f) | discovered(b, s2, mbit));
        } else if (q1.f_c == A && q1.f_f == PAWN) {
            const unsigned disc = discovered(b, s1, mbit);
            if (rel_rank(A, f) == 7) {
                // Rook and bishop are left out because the queen attacks everything they do; only
                // the knight adds other squares.
                pl.add(cover(QUEEN, f) | disc);
                pl.add(cover(KNIGHT, f) | disc);
            } else {
                pl.add(cover(PAWN, f) | disc);
                // The same pawn may also pass over f: with White's pawn on e2 and f = e3, the
                // single step ends on e3 and the double step on e4.
                const int s3 = f + p;
                if (rel_rank(A, s1) == 1 && (b->b_f[s3].f_c == FC_EMPTY || s3 == st.K) && s3 != st.esc_sq)
                    pl.add(cover(PAWN, s3) | disc);
            }
        }
    }
    st.thru_start[i] = static_cast<int16_t>(pl.start);
    st.thru_cnt[i] = static_cast<int16_t>(pl.cnt);
    st.thru_done |= mbit;
    st.fill = pl.end();
    ++w.ll_t[hist_bucket(pl.cnt)];
}

// Patterns of the moves of piece P from its square, in the position before
// the attacker's first move.
void compute_rest(const Board* b, int P) {
    const int A = st.A;
    const int q = b->piece[P];
    const int fig = b->b_f[q].f_f;
    const unsigned disc = discovered(b, q, 0);
    PatList pl{st, st.fill, 0, false};
    // The king's old square counts as a free target, since the king has gone to E by the time of
    // this move.
    auto free_target = [&](int s) { return on_board(s) && (b->b_f[s].f_c != A || s == st.K); };
    switch (fig) {
    case PAWN: {
        const int p = pawn_dir[A];
        const bool seventh = rel_rank(A, q) == 6;
        auto promote = [&](int s) {
            pl.add(in_shadow(b, s) ? disc : cover(QUEEN, s) | disc);
            pl.add(cover(KNIGHT, s) | disc);
        };
        for (int side = 0; side < 2; ++side) {
            const int s = q + pawn_cap[side][A];
            // A pawn captures only a defender piece that is still there, so the king's old square
            // is no capture target.
            if (b->b_f[s].f_c != st.D || s == st.K) continue;
            if (seventh) promote(s);
            else pl.add(cover(PAWN, s) | disc);
        }
        const int s1 = q + p;
        if (b->b_f[s1].f_c == FC_EMPTY || s1 == st.K) {
            if (seventh) {
                promote(s1);
            } else {
                pl.add(cover(PAWN, s1) | disc);
                const int s2 = q + 2 * p;
                if (rel_rank(A, q) == 1 && (b->b_f[s2].f_c == FC_EMPTY || s2 == st.K)) pl.add(cover(PAWN, s2) | disc);
            }
        }
        break;
    }
    case KNIGHT:
        for (int j = 0; j < 8; ++j) {
            const int s = q + knight_off[j];
            if (free_target(s)) pl.add(cover(KNIGHT, s) | disc);
        }
        // A move that attacks nothing in the area itself can still open a line, so the discovered
        // part stands as a pattern of its own; add drops it when it is empty.
        pl.add(disc);
        break;
    case KING:
        for (int j = 0; j < 8; ++j) {
            const int s = q + dir_off[j];
            if (free_target(s)) pl.add(cover(KING, s) | disc);
        }
        pl.add(disc);
        break;
    default:
        for (int d = 0; d < 8; ++d) {
            if (!fig_moves_along(fig, d)) continue;
            for (int s = q + dir_off[d];; s += dir_off[d]) {
                const Square& sq = b->b_f[s];
                if (sq.f_c == FC_BORDER || (sq.f_c == A && s != st.K)) break;
                // Shadowed targets are skipped here because the entry after the loops already
                // covers what the piece's departure opens.
                if (!in_shadow(b, s)) pl.add(cover(fig, s) | disc);
                if (sq.f_c == st.D && s != st.K) break;
            }
        }
        pl.add(disc);
        break;
    }
    st.rest_start[P] = static_cast<int16_t>(pl.start);
    st.rest_cnt[P] = static_cast<int16_t>(pl.cnt);
    // The mark holds until prepare clears rest_done, so each piece's list is generated at most
    // once per prepared position.
    st.rest_done |= 1u << P;
    st.fill = pl.end();
    ++w.ll_m[hist_bucket(pl.cnt)];
}

// The first pattern of a list containing e, or 0.
unsigned find_pattern(int start, int cnt, unsigned e) {
    for (int j = 0; j < cnt; ++j)
        if (sub(e, st.pats[start + j])) return st.pats[start + j];
    return 0;
}

// Whether the piece (figure g) on t reaches X by its next move; f and K count
// as empty.
bool reaches(const Board* b, int g, int t, int X, int f) {
    const int diff = X - t;
    if (diff == 0) return false;
    const int d = dir_of_diff[diff];
    switch (g) {
    // For pawns only the geometry is tested, not whether the squares are empty or hold something
    // to capture. This can report too much, which merely keeps a move.
    case PAWN: {
        const int p = pawn_dir[st.A];
        return diff == p || (diff == 2 * p && rel_rank(st.A, t) == 1) || diff == pawn_cap[0][st.A] ||
               diff == pawn_cap[1][st.A];
    }
    case KNIGHT: return d >= 8;
    case KING: return d >= 0 && d < 8 && diff == dir_off[d];
    default:
        if (!fig_moves_along(g, d)) return false;
        for (int s = t + dir_off[d]; s != X; s += dir_off[d])
            if (!empty_or(b, s, f)) return false;
        return true;
    }
}

// Whether the moved piece, now figure g on t, can attack all of e with its
// next move.
bool second_move(const Board* b, int g, int f, int t, unsigned e, bool use_shadow) {
    const MatePat& mp = mate_pat[e];
    const int cnt = mp.mp_cnt[g];
    if (cnt > 0) {
        for (int j = 0; j < cnt; ++j) {
            const int X = st.esc_sq + mp.mp_list[g][j];
            if (!on_board(X)) continue;
            // An own piece blocks the target, except on f, which the first move has just emptied.
            if (b->b_f[X].f_c == st.A && X != f && X != st.K) continue;
            if (!reaches(b, g, t, X, f)) continue;
            if (is_line(g) && use_shadow && in_shadow(b, X)) continue;
            return true;
        }
        return false;
    }
    if (cnt == 0) return false;
    if (!is_line(g)) return true;
    for (int d = 0; d < 8; ++d) {
        if (!fig_moves_along(g, d)) continue;
        for (int s = t + dir_off[d];; s += dir_off[d]) {
            const Square& sq = b->b_f[s];
            const bool vacant = s == f || s == st.K;
            if (sq.f_c == FC_BORDER || (sq.f_c == st.A && !vacant)) break;
            if (!(use_shadow && in_shadow(b, s)) && sub(e, cover(g, s))) return true;
            if (sq.f_c == st.D && !vacant) break;
        }
    }
    return false;
}

// The pawn on the rank before its promotion: whether its promoting next move
// can attack all of e.
bool second_move_prom(const Board* b, int f, int t, unsigned e, bool use_shadow) {
    const MatePat& mp = mate_pat[e];
    auto covers = [&](int s) {
        if ((mp.mp_figs >> QUEEN & 1) && sub(e, cover(QUEEN, s)) && !(use_shadow && in_shadow(b, s))) return true;
        return (mp.mp_figs >> KNIGHT & 1) && sub(e, cover(KNIGHT, s));
    };
    const int s1 = t + pawn_dir[st.A];
    if (empty_or(b, s1, f) && covers(s1)) return true;
    // A capturing promotion needs a defender piece on the square, while the straight one needs it
    // empty, with f and the king's old square counting as empty.
    for (int side = 0; side < 2; ++side) {
        const int s = t + pawn_cap[side][st.A];
        if (b->b_f[s].f_c == st.D && s != st.K && covers(s)) return true;
    }
    return false;
}

// Whether the piece (figure g) on t attacks E after the move from f.
bool attacks_esc(const Board* b, int g, int f, int t) {
    const int E = st.esc_sq;
    const int diff = E - t;
    if (diff == 0) return false;
    const int d = dir_of_diff[diff];
    switch (g) {
    case PAWN: return diff == pawn_cap[0][st.A] || diff == pawn_cap[1][st.A];
    case KNIGHT: return d >= 8;
    case KING: return d >= 0 && d < 8 && diff == dir_off[d];
    default:
        if (!fig_moves_along(g, d)) return false;
        for (int s = t + dir_off[d]; s != E; s += dir_off[d])
            if (!empty_or(b, s, f)) return false;
        return true;
    }
}

// Books the reason and hands the verdict through, so every counted exit of cand is one expression:
// true keeps the move, false rejects it.
inline bool count(M2Outcome o, bool keep) {
    ++w.c_cnt[o];
    return keep;
}



// A flight square must be empty or hold an attacker piece, and no attacker may attack it directly.
// It scores 4, or 1 when attacked indirectly, plus 4 or 3 for each usable neighbour. The highest
// score wins, and on a tie the earlier direction stays.
void escape(const Board* b) {
    const int A = b->tomove;
    const uint32_t amask = colour_mask(A);
    const int K = b->piece[king_idx(A ^ 1)];
    // Per square of the 5 x 5 block: 0 not seen, 1 unusable, else its value.
    int8_t known[25] = {};
    int best = -1, best_score = -1;
    unsigned best_set = 0;
    for (int i = 0; i < 8; ++i) {
        const int F = K + dir_off[i];
        const Square& fs = b->b_f[F];
        if (!(fs.f_c == FC_EMPTY || fs.f_c == A) || (fs.datt & amask)) continue;
        int score = (fs.iatt & amask) ? 1 : 4;
        unsigned set = AREA_K;
        for (int l = 0; l < 8; ++l) {
            const int n = e25_num[i][l];
            if (known[n] == 1) continue;
            if (known[n] == 0) {
                const int N = F + dir_off[l];
                const Square& ns = b->b_f[N];
                // The king's old square is always usable, even when attacked, so every flight
                // square has at least one usable neighbour.
                const bool usable = N == K || !(ns.f_c == FC_BORDER || ns.f_c == (A ^ 1) || (ns.datt & amask));
                known[n] = usable ? ((ns.iatt & amask) ? 3 : 4) : 1;
                if (!usable) continue;
            }
            set |= 1u << l;
            score += known[n];
        }
        if (score > best_score) {
            best_score = score;
            best = F;
            best_set = set;
        }
    }
    st.K = K;
    if (best < 0) {
        st.esc_sq = -1;
        st.esc_set = 0;
        st.esc_piece = M2_NO_PIECE;
        st.esc_wide = false;
        return;
    }
    st.esc_sq = best;
    st.esc_set = best_set;
    // An attacker piece on E is captured by the king's step; its number is kept so that cand can
    // leave it out of the second moves.
    st.esc_piece = b->b_f[best].f_c == A ? static_cast<uint8_t>(b->b_f[best].f_idx) : M2_NO_PIECE;
    // The maximum is 4 + 8 * 4 = 36, so this holds only when E and all eight neighbours are usable
    // and none is attacked even indirectly. One square worth 3 already gives 35.
    st.esc_wide = best_score > 35;
    ++w.e_hist[best_score];
}

// Runs from cand on the first move tested after m2_prepared was cleared. It fills two piece sets:
// moves of pieces missing from sets[0] are rejected at once, and moves of pieces in sets[1] are
// kept without a test.
void prepare(const Board* b) {
    uint32_t* sets = w.reg.m2_sets;
    w.reg.m2_prepared = 1;
    const int A = b->tomove;
    st.A = A;
    st.D = A ^ 1;
    st.amask = colour_mask(A);
    uint32_t all = 0;
    for (int j = 0; j < 16; ++j)
        if (b->piece[A * 16 + j] >= 0) all |= 1u << (A * 16 + j);

    // A castling on the second move escapes the patterns.
    uint32_t blockers = 0;
    const int ksq = b->piece[king_idx(A)];
    for (int side = 0; side < 2; ++side) {
        if (!(b->castle[A] >> side & 1)) continue;
        const int step = side == 0 ? 1 : -1;
        // Two squares lie between king and rook on the short side, three on the long side. If all
        // are empty, castling is at hand and every move is kept. If a single own piece stands
        // there, its moves could clear the way and only they are kept; two pieces cannot leave in
        // one move.
        const int n = side == 0 ? 2 : 3;
        int own = 0, other = 0, who = -1;
        for (int j = 1; j <= n; ++j) {
            const Square& s = b->b_f[ksq + j * step];
            if (s.f_c == A) {
                ++own;
                who = s.f_idx;
            } else if (s.f_c != FC_EMPTY) {
                ++other;
            }
        }
        if (own == 0 && other == 0) {
            ++w.fail_castle;
            sets[0] = sets[1] = all;
            return;
        }
        if (own == 1 && other == 0) blockers |= 1u << who;
    }

    if (!w.reg.m2_list || ml_count(w.reg.m2_list) == 0) {
        // With both sets empty, cand rejects each move at its first test and counts nothing.
        sets[0] = sets[1] = 0;
        return;
    }

    escape(b);
    if (st.esc_sq < 0) {
        ++w.fail_noesc;
        sets[0] = sets[1] = all;
        return;
    }
    const int E = st.esc_sq;

    st.shadow = 0;
    const auto& shadow_of = shadow();
    const int D = A ^ 1;
    // The defender's pieces other than the king stay where they are while the king steps to E, so
    // their shadows can be united once for all moves. Slot 0 is left out because the king moves
    // away.
    for (int j = 1; j < 16; ++j) {
        const int s = b->piece[D * 16 + j];
        if (s >= 0) st.shadow |= shadow_of[b->b_f[E].pos64][b->b_f[s].pos64];
    }

    st.others = st.line_set = st.free_line = 0;
    st.line_cover = 0;
    bool bishops = false, rooks = false, queens = false;
    for (uint32_t w = all; w; w &= w - 1) {
        const int P = lowest_bit(w);
        const int s = b->piece[P];
        const int fig = b->b_f[s].f_f;
        st.others |= 1u << P;
        if (!is_line(fig)) continue;
        bishops |= fig == BISHOP;
        rooks |= fig == ROOK;
        queens |= fig == QUEEN;
        const unsigned am = area_mask[fig][s - E];
        if (!(am & st.esc_set)) continue;
        st.line_set |= 1u << P;
        // A shadowed line piece stays in line_set but not in free_line: it attacks nothing now,
        // yet the capture of its blocker could release it.
        if (st.shadow & bit64(b, s)) continue;
        st.free_line |= 1u << P;
        st.line_cover |= am & st.esc_set;
    }
    // One table must serve all line pieces present, so bishops together with rooks need the
    // queen's table. This may credit a piece with too many squares, which only keeps more moves.
    if (queens || (bishops && rooks)) st.line_tab = area_mask[QUEEN];
    else if (bishops) st.line_tab = area_mask[BISHOP];
    else if (rooks) st.line_tab = area_mask[ROOK];
    else st.line_tab = nullptr;

    // The pattern store and the remembered sets refer to the current E and its area, so all of
    // them start afresh with each new position.
    st.fill = 0;
    st.thru_done = st.rest_done = 0;
    st.last_rest_idx = st.last_fail_idx = M2_NO_PIECE;
    st.last_rest_set = st.last_fail_set = 0;

    sets[0] = all;
    sets[1] = blockers;
}

bool cand(const Board* b, const Move* m, uint32_t* sets) {
    if (w.reg.m2_sets == nullptr || w.reg.m2_sets != sets) panic("m2_cand without m2_enter");
    if (!w.reg.m2_prepared) prepare(b);

    const int f = m->m_from, t = m->m_to, i = m->m_idx, g = m->m_fig;
    const uint32_t mbit = 1u << i;
    if (!(sets[0] & mbit)) return false;
    if (sets[1] & mbit) return count(M2C_DUNNO, true);

    const Square* sq = b->b_f;
    const int E = st.esc_sq, K = st.K;
    const int diag = t - f;
    // En passant removes a pawn from a square other than t, which the tests below do not model, so
    // such a move is kept.
    if (g == PAWN && b->b_ep != -1 && sq[t].f_c == FC_EMPTY && (diag == pawn_cap[0][st.A] || diag == pawn_cap[1][st.A]))
        return count(M2C_EP, true);

    // Leaving f may open a line onto E.
    const int fd = dir_of_diff[E - f];
    if (fd >= 0 && fd < 8 && (st.line_cover & AREA_K) &&
        (sq[f].datt & st.free_line & (sq[K].iatt | sq[E].iatt)))
        return count(M2C_ILLF, true);
    // If the move attacks E, the king cannot step there, and the argument for rejecting the move
    // falls away.
    if (attacks_esc(b, g, f, t)) return count(M2C_ILLT, true);
    if (st.esc_wide) return count(M2C_SUCC, false);

    unsigned e = st.esc_set;
    // From here on e holds the squares a second move would still have to attack. Each step removes
    // what may be covered already, and an empty e keeps the move.
    if (sq[f].datt & st.free_line) e &= ~(st.line_cover & st.line_tab[f - E]);
    if (!e) return count(M2C_FROM, true);

    // At this point e depends only on f, not on t. A pattern that covers it therefore serves every
    // move of this piece, and all of them go to sets[1]; the same test further down speaks for the
    // single move only.
    if (i == st.last_rest_idx && sub(e, st.last_rest_set)) {
        sets[1] |= mbit;
        return count(M2C_OTHR, true);
    }

    if (t != E) {
        const bool capture = sq[t].f_c == st.D;
        if (capture) {
            const uint32_t lines = st.line_set & ~mbit;
            // The captured piece may have been blocking a line piece that attacks t directly, or
            // one that stands behind f and reaches t now that f is empty.
            if ((sq[t].datt & lines) || (sq[f].datt & sq[t].iatt & lines)) {
                e &= ~area_mask[QUEEN][t - E];
                if (!e) return count(M2C_BEAT, true);
            }
        }
        // The shadows were computed with the captured piece still on the board, so after a capture
        // they can no longer rule out squares for the second move.
        const bool use_shadow = !capture;
        if (g == PAWN && rel_rank(st.A, t) == 6) {
            if (second_move_prom(b, f, t, e, use_shadow)) return count(M2C_MOVE, true);
        } else if ((mate_pat[e].mp_figs >> g & 1) && second_move(b, g, f, t, e, use_shadow)) {
            return count(M2C_MOVE, true);
        }
    }

    // The shadow may be used even for a capture on t, because a piece's shadow never includes its
    // own square.
    if (!is_line(g) || !in_shadow(b, t)) {
        e &= ~area_mask[g][t - E];
        if (!e) return count(M2C_FRST, true);
    }

    if (i == st.last_rest_idx && sub(e, st.last_rest_set)) return count(M2C_OTHR, true);

    if (!(st.thru_done & mbit)) {
        compute_thru(b, i, f);
        // A list whose first entry is the whole area covers any e, so the remaining moves of this
        // piece need no further test.
        if (st.thru_cnt[i] > 0 && st.pats[st.thru_start[i]] == st.esc_set) {
            sets[1] |= mbit;
            return count(M2C_THRU, true);
        }
    }
    if (find_pattern(st.thru_start[i], st.thru_cnt[i], e)) return count(M2C_THRU, true);

    // If no pattern contained the earlier set, none contains a larger one: after a failure with
    // bits 0 and 2, a move leaving bits 0, 2 and 5 fails as well.
    if (i == st.last_fail_idx && sub(st.last_fail_set, e)) return count(M2C_SUCC, false);

    uint32_t cands = st.others & ~mbit;
    if (st.esc_piece != M2_NO_PIECE) cands &= ~(1u << st.esc_piece);
    for (; cands; cands &= cands - 1) {
        const int P = lowest_bit(cands);
        if (!(st.rest_done & (1u << P))) {
            compute_rest(b, P);
            if (st.rest_cnt[P] > 0 && st.pats[st.rest_start[P]] == st.esc_set) {
                // Piece P can cover the whole area alone, which settles the moves of all other
                // pieces. P itself is excepted, since it cannot make the first move and also play
                // this one from its old square.
                sets[1] |= ~(1u << P);
                return count(M2C_REST, true);
            }
        }
        if (st.rest_cnt[P] == 0) {
            // A piece without patterns is dropped for the rest of this position, so later moves do
            // not visit it again.
            st.others &= ~(1u << P);
            continue;
        }
        if (const unsigned pat = find_pattern(st.rest_start[P], st.rest_cnt[P], e)) {
            st.last_rest_idx = static_cast<uint8_t>(i);
            st.last_rest_set = pat;
            return count(M2C_REST, true);
        }
    }
    // Only the latest failure is remembered, and it is reused only for moves of the same piece,
    // because the set of second movers changes with the piece that moves first.
    st.last_fail_idx = static_cast<uint8_t>(i);
    st.last_fail_set = e;
    return count(M2C_SUCC, false);
}
};

} // namespace

// The first call builds the whole table, later ones only read it.
uint64_t m2_shadow_entry(int e64, int x64) { return shadow()[e64][x64]; }
// Gives -1 when the king had no flight square at the last escape; the value is that of the last
// search for E and is not recomputed here.
int m2_esc_square(const M2Work& w) { return w.st.esc_sq; }
unsigned m2_esc_area(const M2Work& w) { return w.st.esc_set; }

void m2_escape(M2Work& w, const Board* b) { Filter{w, w.st}.escape(b); }
void m2_prepare(M2Work& w, const Board* b) { Filter{w, w.st}.prepare(b); }
// A Filter holds only two references and is made anew for each call; everything that must last
// from move to move lives in w. The sets passed must be those registered in w.reg, otherwise cand
// panics.
bool m2_cand(M2Work& w, const Board* b, const Move* m, uint32_t* sets) { return Filter{w, w.st}.cand(b, m, sets); }
