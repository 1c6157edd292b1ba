// Mating-candidate generator: the coverage tables, the candidate order, and
// sweeps over many positions checking that every mating move is a candidate
// and every candidate a legal move.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/board_check.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "moves/move1gen.h"

namespace {

using tu::fen_of;
using tu::move_text;

constexpr unsigned bit(int i) { return 1u << i; }

bool same_move(const Move& a, const Move& b) {
    return a.m_from == b.m_from && a.m_to == b.m_to && a.m_fig == b.m_fig && a.m_idx == b.m_idx;
}

bool contains(const Movelist& ml, const Move& m) {
    for (const Move* p = ml.ml_moves; p < ml.ml_end; ++p)
        if (same_move(*p, m)) return true;
    return false;
}

struct Sweep {
    long positions = 0;
    long mating_moves = 0;
    long candidates = 0;
    std::vector<std::string> faults;

    void fault(const Board* b, const std::string& what) {
        if (faults.size() < 20) faults.push_back(fen_of(b) + ": " + what);
    }

    // Every mating move is a candidate, every candidate a legal move, and the
    // list is linked in array order.
    void check(Board* b) {
        Movelist legal, cand;
        move_gen(b, &legal);
        int r = move1gen(b, &cand);
        ++positions;
        candidates += ml_count(&cand);
        if (r != (ml_count(&cand) > 0)) fault(b, "result does not match the list");
        const Move* link = cand.ml_first;
        for (const Move* p = cand.ml_moves; p < cand.ml_end; ++p, link = link ? link->link : nullptr) {
            if (link != p) fault(b, "list not linked in array order");
            if (!contains(legal, *p)) fault(b, "illegal candidate " + move_text(*p));
            for (const Move* q = cand.ml_moves; q < p; ++q)
                if (same_move(*p, *q)) fault(b, "duplicate candidate " + move_text(*p));
        }
        if (link) fault(b, "list longer than its array");
        for (const Move* p = legal.ml_moves; p < legal.ml_end; ++p) {
            if (!tu::mates_after(b, *p)) continue;
            ++mating_moves;
            if (!contains(cand, *p)) fault(b, "missing mate " + move_text(*p));
        }
    }

    std::string report() const {
        std::string s;
        for (const std::string& f : faults) s += f + "\n";
        return s;
    }
};

// A random walk of up to `plies` legal moves from the position, checking
// every position on the way; all moves are taken back at the end.
void walk(Board* b, Sweep& sw, std::mt19937& rng, int plies) {
    int done = 0;
    for (; done < plies; ++done) {
        sw.check(b);
        Movelist ml;
        if (!move_gen(b, &ml)) break;
        move_exec(b, &ml.ml_moves[rng() % ml_count(&ml)]);
    }
    if (done == plies) sw.check(b);
    while (done-- > 0) move_undo(b);
}

bool on_board(int s) { return s >= 0 && s < BOARD_SIZE && sq_rank(s) >= 0 && sq_rank(s) < 8 && sq_file(s) >= 0 && sq_file(s) < 8; }

// Random legal position with 3 to 12 pieces, kings and pawns placed so that
// board_input_check accepts it; false when the side not to move is in check.
// A crowded position has half of its pieces within three squares of the
// defending king and two attacker line pieces of one kind, one behind the
// other, on a line through the king's area.
bool random_position(Board* b, std::mt19937& rng, bool crowd = false) {
    board_clear(b);
    auto rnd = [&](int n) { return static_cast<int>(rng() % n); };
    auto edge_square = [&]() {
        // The defending king on or near the edge makes mates frequent.
        int r = rnd(8), f = rnd(8);
        if (rnd(4)) (rnd(2) ? r : f) = rnd(2) ? 7 * rnd(2) : 1 + 5 * rnd(2);
        return sq_index(r, f);
    };
    int tomove = rnd(2);
    int kd = edge_square();
    int ka;
    do ka = sq_index(rnd(8), rnd(8));
    while (ka == kd || (dir_of_diff[ka - kd] >= 0 && dir_of_diff[ka - kd] < 8 && ka - kd == dir_off[dir_of_diff[ka - kd]]));
    int kw = tomove == WHITE ? ka : kd, kb = tomove == WHITE ? kd : ka;
    if (rnd(8) == 0) kw = SQ_E1, kb = SQ_E8; // castling rights become possible
    board_place(b, WHITE, KING, kw);
    board_place(b, BLACK, KING, kb);
    int extra = 1 + rnd(10);
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    for (int i = 0; i < extra; ++i) {
        int colour = rnd(5) < 3 ? tomove : tomove ^ 1;
        int fig = figs[rnd(9)];
        int s = sq_index(rnd(8), rnd(8));
        if (crowd && rnd(2)) s = kd + 16 * (rnd(7) - 3) + rnd(7) - 3;
        if (!on_board(s) || (fig == PAWN && (sq_rank(s) == 0 || sq_rank(s) == 7))) continue;
        if (b->b_f[s].f_c == FC_EMPTY) board_place(b, colour, fig, s);
    }
    if (crowd) {
        int i = rnd(9), d = rnd(8);
        int area = i < 8 ? kd + dir_off[i] : kd;
        int near = area - (1 + rnd(3)) * dir_off[d];
        int far = near - (1 + rnd(3)) * dir_off[d];
        bool free = true;
        for (int s = area - dir_off[d]; free && s != far - dir_off[d]; s -= dir_off[d])
            free = on_board(s) && (s == area || b->b_f[s].f_c == FC_EMPTY);
        if (free && on_board(area) && b->max_piece[tomove] < 15) {
            int kind = d < 4 ? ROOK : BISHOP;
            board_place(b, tomove, rnd(2) ? kind : QUEEN, far);
            board_place(b, tomove, rnd(2) ? kind : QUEEN, near);
        }
    }
    b->tomove = static_cast<int8_t>(tomove);
    for (int c = 0; c < 2; ++c) {
        if (b->piece[king_idx(c)] != king_home[c]) continue;
        for (int side = 0; side < 2; ++side) {
            const Square& r = b->b_f[rook_home[side][c]];
            if (r.f_c == c && r.f_f == ROOK && rnd(2)) b->castle[c] |= static_cast<uint8_t>(1 << side);
        }
    }
    // An en passant pawn when one of the opponent's pawns could have just double-stepped.
    int o = tomove ^ 1;
    for (int file = 0; file < 8; ++file) {
        int s = sq_index(o == BLACK ? 4 : 3, file);
        const Square& q = b->b_f[s];
        if (q.f_c == o && q.f_f == PAWN && b->b_f[s + pawn_dir[tomove]].f_c == FC_EMPTY &&
            b->b_f[s + 2 * pawn_dir[tomove]].f_c == FC_EMPTY && rnd(2)) {
            b->b_ep = static_cast<int16_t>(s);
            break;
        }
    }
    if (board_in_check(b, tomove ^ 1)) return false;
    return board_input_check(b) != 0;
}

// ---------------------------------------------------------------------------

TEST(Move1genTables, AreaMaskFollowsTheGeometry) {
    // A rook one rank below K covers K, both diagonal neighbours below and the
    // square above K; from the far rank only K and the square below it.
    EXPECT_EQ(area_mask[ROOK][-16], bit(8) | bit(5) | bit(6) | bit(2));
    EXPECT_EQ(area_mask[ROOK][-112], bit(8) | bit(3));
    EXPECT_EQ(area_mask[KING][1], 0u);
    EXPECT_EQ(area_mask[KING][2], bit(0) | bit(4) | bit(6));
    EXPECT_EQ(area_mask[QUEEN][0], 0u);
    EXPECT_EQ(area_mask[KNIGHT][14], bit(8) | bit(5));
    EXPECT_EQ(area_mask[PAWN][-17], bit(8));
    EXPECT_EQ(area_mask[PAWN][-16], bit(0) | bit(1));
    // Pawn entries hold the captures of both colours: beside K a white pawn
    // covers K+16, a black one K-16.
    EXPECT_EQ(area_mask[PAWN][-1], bit(2) | bit(3));
}

TEST(Move1genTables, MatePatEntries) {
    for (int f = 0; f < 6; ++f) EXPECT_EQ(mate_pat[0].mp_cnt[f], -1);
    EXPECT_EQ(mate_pat[0].mp_figs, 0x3F);
    EXPECT_EQ(mate_pat[AREA_ALL].mp_figs, 0);

    const MatePat& k = mate_pat[AREA_K];
    EXPECT_EQ(k.mp_figs, 0x1F);
    ASSERT_EQ(k.mp_cnt[PAWN], 4);
    EXPECT_EQ(std::vector<int>(k.mp_list[PAWN], k.mp_list[PAWN] + 4), (std::vector<int>{-17, -15, 15, 17}));
    ASSERT_EQ(k.mp_cnt[KNIGHT], 8);
    EXPECT_EQ(std::vector<int>(k.mp_list[KNIGHT], k.mp_list[KNIGHT] + 8),
              (std::vector<int>{-33, -31, -18, -14, 14, 18, 31, 33}));
    EXPECT_EQ(k.mp_cnt[BISHOP], -1);
    EXPECT_EQ(k.mp_cnt[KING], 0);

    // K+17 and K-15 lie on different ranks: a pawn of both colours together
    // covers them from K+2, a pawn of one colour from nowhere.
    unsigned m = bit(4) | bit(6);
    EXPECT_EQ(area_mask[PAWN][2] & m, m);
    EXPECT_EQ(mate_pat[m].mp_cnt[PAWN], 0);
    EXPECT_FALSE(mate_pat[m].mp_figs & bit(PAWN));

    // Lists are ascending, at most eight long, and a figure is in the mask
    // exactly when it covers the set from somewhere.
    for (unsigned s = 0; s < 512; ++s)
        for (int f = 0; f < 6; ++f) {
            const MatePat& e = mate_pat[s];
            ASSERT_LE(e.mp_cnt[f], MP_LIST_MAX);
            EXPECT_EQ(e.mp_cnt[f] != 0, ((e.mp_figs >> f) & 1) != 0);
            for (int j = 1; j < e.mp_cnt[f]; ++j) ASSERT_LT(e.mp_list[f][j - 1], e.mp_list[f][j]);
        }
}

// Every entry against its definition, set by set and difference by
// difference: the table is built the other way round.
TEST(Move1genTables, MatePatMatchesItsDefinition) {
    for (unsigned m = 0; m < 512; ++m)
        for (int f = 0; f < 6; ++f) {
            std::vector<int> from;
            for (int x = -119; x <= 119; ++x) {
                if (x == 0) continue;
                const bool cov = f == PAWN ? (m1g_detail::area_cover(PAWN, 0, x) & m) == m ||
                                                 (m1g_detail::area_cover(PAWN, 1, x) & m) == m
                                           : (area_mask[f][x] & m) == m;
                if (cov) from.push_back(x);
            }
            const MatePat& e = mate_pat[m];
            const int n = static_cast<int>(from.size());
            ASSERT_EQ(e.mp_cnt[f], n > MP_LIST_MAX ? -1 : n) << m << " " << f;
            ASSERT_EQ((e.mp_figs >> f & 1) != 0, n != 0) << m << " " << f;
            for (int j = 0; j < MP_LIST_MAX; ++j)
                ASSERT_EQ(e.mp_list[f][j], n <= MP_LIST_MAX && j < n ? from[j] : 0) << m << " " << f << " " << j;
        }
}

struct Case {
    const char* fen;
    std::vector<std::string> mates; // from, to, figure letter
};

// Mates of every kind the area analysis must not lose.
const Case kCases[] = {
    // promotion, all four figures mate (discovery along the rank)
    {"8/k1P4R/N7/1K1B4/8/8/8/8 w - - 0 1", {"c7c8Q", "c7c8N", "c7c8B", "c7c8R"}},
    // castling O-O-O (and the rook move)
    {"2rkr3/2p1p3/8/1B6/8/8/8/R3K3 w Q - 0 1", {"e1c1K", "a1d1R"}},
    // discovery through a knight
    {"3rkr2/3p1p2/8/8/4N3/8/8/K3R3 w - - 0 1", {"e4f6N", "e4c3N", "e4g5N"}},
    // discovery through a pawn
    {"6bk/7p/8/4P3/8/8/8/B6K w - - 0 1", {"e5e6P"}},
    // discovery through a king
    {"8/8/8/8/8/4N3/7p/R2K3k w - - 0 1", {"d1c2K", "d1d2K", "d1e2K"}},
    // a bishop on a file, a rook on a diagonal
    {"3rkr2/3p1p2/8/8/4B3/8/8/K3R3 w - - 0 1", {"e4a8B", "e4h7B", "e4b1B"}},
    {"6bk/7p/8/4R3/8/8/8/B6K w - - 0 1", {"e5e1R", "e5a5R", "e5e8R"}},
    // the defender that could take the checker is pinned
    {"7k/7p/5n1P/8/8/8/1B6/2K1R3 w - - 0 1", {"e1e8R"}},
    // a line piece leaving a line of its own kind hands the flights on that
    // line to the piece behind it
    {"7k/8/8/8/6R1/8/8/K5R1 w - - 0 1", {"g4h4R"}},
    {"7k/8/8/8/6Q1/8/8/K5R1 w - - 0 1", {"g4h4Q", "g4h5Q", "g4h3Q"}},
    {"7k/8/6P1/3Q4/8/8/B7/K7 w - - 0 1", {"d5d4Q", "d5e5Q"}},
    // the own king in check: taking the checker, interposing with a
    // discovery, the king taking a checking pawn with a discovery
    {"R1r4k/6pp/8/8/8/8/8/2K5 w - - 0 1", {"a8c8R"}},
    {"6rk/6p1/5b2/6P1/8/8/7B/K6R w - - 0 1", {"h2e5B"}},
    {"8/8/8/8/8/4N3/2p4p/R2K3k w - - 0 1", {"d1c2K"}},
    // black to move: en passant opens the rank
    {"k3b1r1/8/8/8/r4pPK/8/8/5b2 b - g3 0 1", {"f4g3P"}},
};

TEST(Move1gen, MatesOfEveryKindAreCandidates) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fen);
        Board b;
        ASSERT_TRUE(tu::load(&b, c.fen));
        Movelist cand;
        move1gen(&b, &cand);
        std::vector<std::string> got;
        for (const Move* m = cand.ml_first; m; m = m->link) got.push_back(move_text(*m));
        for (const std::string& want : c.mates) {
            bool found = false;
            for (const std::string& g : got) found = found || g == want;
            EXPECT_TRUE(found) << "missing " << want;
        }
        Sweep sw;
        sw.check(&b);
        EXPECT_TRUE(sw.faults.empty()) << sw.report();
        EXPECT_GE(sw.mating_moves, static_cast<long>(c.mates.size()));
    }
}

TEST(Move1gen, PromotionCandidatesInQueenKnightBishopRookOrder) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "8/k1P4R/N7/1K1B4/8/8/8/8 w - - 0 1"));
    Movelist cand;
    move1gen(&b, &cand);
    std::vector<int> figs;
    for (const Move* m = cand.ml_first; m; m = m->link)
        if (m->m_from == tu::sq("c7")) figs.push_back(m->m_fig);
    EXPECT_EQ(figs, (std::vector<int>{QUEEN, KNIGHT, BISHOP, ROOK}));
}

TEST(Move1gen, FreeAreaStopsEarlyWithEnPassantAndCastlingOnly) {
    // Nothing of white reaches the black king's area, directly or by x-ray.
    Board b;
    ASSERT_TRUE(tu::load(&b, "3k4/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 1"));
    uint32_t empty0 = move_stats.m1g_empty[WHITE];
    Movelist cand;
    EXPECT_EQ(move1gen(&b, &cand), 1);
    EXPECT_EQ(move_stats.m1g_empty[WHITE], empty0 + 1);
    std::vector<std::string> got;
    for (const Move* m = cand.ml_first; m; m = m->link) got.push_back(move_text(*m));
    EXPECT_EQ(got, (std::vector<std::string>{"e5d6P", "e1g1K", "e1c1K"}));

    ASSERT_TRUE(tu::load(&b, "7k/8/8/8/8/8/8/R3K3 w - - 0 1"));
    EXPECT_EQ(move1gen(&b, &cand), 0);
    EXPECT_EQ(cand.ml_first, nullptr);
}

TEST(Move1gen, CountersAddUpPerColour) {
    m1g_stats_reset();
    Board b;
    ASSERT_TRUE(tu::load(&b, "3rkr2/3p1p2/8/8/4N3/8/8/K3R3 w - - 0 1"));
    Movelist cand;
    move1gen(&b, &cand);
    EXPECT_EQ(move_stats.m1g_calls[WHITE], 1u);
    EXPECT_EQ(move_stats.m1g_calls[BLACK], 0u);
    EXPECT_EQ(move_stats.m1g_expl_moves[WHITE] + move_stats.m1g_impl_moves[WHITE] + 0u, static_cast<uint32_t>(ml_count(&cand)));
    EXPECT_GE(move_stats.m1g_expl_pieces[WHITE] + move_stats.m1g_impl_pieces[WHITE], 1u);
    m1g_stats_reset();
    EXPECT_EQ(move_stats.m1g_calls[WHITE] + move_stats.m1g_expl_moves[WHITE] + move_stats.m1g_impl_pieces[WHITE], 0u);
}

TEST(Move1genSweep, RandomPositions) {
    std::mt19937 rng(20261222);
    Sweep sw;
    Board b;
    int made = 0;
    while (made < 60000) {
        if (!random_position(&b, rng)) continue;
        ++made;
        sw.check(&b);
    }
    EXPECT_TRUE(sw.faults.empty()) << sw.report();
    std::printf("random: %ld positions, %ld mating moves, %ld candidates\n", sw.positions, sw.mating_moves,
                sw.candidates);
}

// Crowded king areas, line pieces behind line pieces, and the attacker in
// check (where only the moves that answer the check can mate).
TEST(Move1genSweep, CrowdedAreasAndOwnCheck) {
    std::mt19937 rng(777);
    Sweep crowded, checked;
    Board b;
    while (crowded.positions < 60000) {
        if (!random_position(&b, rng, true)) continue;
        crowded.check(&b);
        if (board_in_check(&b, b.tomove)) checked.check(&b);
    }
    for (int made = 0; made < 4000;) {
        if (!random_position(&b, rng, made % 2) || !board_in_check(&b, b.tomove)) continue;
        ++made;
        checked.check(&b);
    }
    EXPECT_TRUE(crowded.faults.empty()) << crowded.report();
    EXPECT_TRUE(checked.faults.empty()) << checked.report();
    EXPECT_GT(checked.mating_moves, 0);
    std::printf("crowded: %ld positions, %ld mating moves; own king in check: %ld positions, %ld mating moves\n",
                crowded.positions, crowded.mating_moves, checked.positions, checked.mating_moves);
}

TEST(Move1genSweep, WalksFromThePerftSuite) {
    std::mt19937 rng(4711);
    Sweep sw;
    Board b;
    std::vector<std::string> fens = tu::epd_fens(std::string(TOLVO_DATA_DIR) + "/perftsuite.epd");
    ASSERT_FALSE(fens.empty());
    for (const std::string& fen : fens) {
        ASSERT_TRUE(tu::load(&b, fen)) << fen;
        for (int w = 0; w < 40; ++w) walk(&b, sw, rng, 40);
    }
    EXPECT_TRUE(sw.faults.empty()) << sw.report();
    std::printf("perft walks: %ld positions, %ld mating moves\n", sw.positions, sw.mating_moves);
}

TEST(Move1genSweep, MateCollections) {
    std::mt19937 rng(99);
    Sweep sw;
    Board b;
    for (const char* file : {"mates2000.epd", "matetrack.epd"}) {
        std::vector<std::string> fens = tu::epd_fens(std::string(TOLVO_DATA_DIR) + "/" + file);
        ASSERT_FALSE(fens.empty()) << file;
        for (const std::string& fen : fens) {
            ASSERT_TRUE(tu::load(&b, fen)) << fen;
            walk(&b, sw, rng, 3);
        }
    }
    EXPECT_TRUE(sw.faults.empty()) << sw.report();
    std::printf("mate collections: %ld positions, %ld mating moves\n", sw.positions, sw.mating_moves);
}

} // namespace
