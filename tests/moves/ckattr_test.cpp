#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "moves/board_util.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"

namespace {

using tu::sq;

bool adjacent(int a, int b) {
    const int dr = sq_rank(a) - sq_rank(b), df = sq_file(a) - sq_file(b);
    return a != b && dr >= -1 && dr <= 1 && df >= -1 && df <= 1;
}

// Whether s lies strictly between a and b on a line.
bool between(int a, int b, int s) {
    const int d = dir_of_diff[b - a];
    if (d < 0 || d > 7) return false;
    for (int x = a + dir_off[d]; x != b; x += dir_off[d])
        if (x == s) return true;
    return false;
}

std::string describe(const Board& b, const Move& m) {
    return tu::sq_name(m.m_from) + "-" + tu::sq_name(m.m_to) + "=" + std::to_string(m.m_fig) + " ck " +
           std::to_string(m.m_ck) + " tomove " + std::to_string(b.tomove);
}

// Plays every move of the list and compares its marks with what the
// position after the move shows. Returns the number of checking moves.
int verify_marks(Board* b, const Movelist& ml, const std::string& where) {
    const int c = b->tomove;
    const int k = b->piece[king_idx(c ^ 1)];
    const uint32_t own = colour_mask(c);
    const Board before = tu::snap(*b);
    uint32_t want_ckidx = 0;
    int checks = 0;
    for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        const int f = m->m_from, t = m->m_to;
        const bool castling = b->b_f[f].f_f == KING && (t - f == 2 || t - f == -2);
        const bool ep = b->b_f[f].f_f == PAWN && b->b_f[t].f_c == FC_EMPTY && dir_of_diff[t - f] >= 4;
        const int e = t - pawn_dir[c];
        move_exec(b, m);
        const uint32_t att = b->b_f[k].datt & own;
        const int checker_sq = castling ? t - (t - f) / 2 : t;
        const int checker = b->b_f[checker_sq].f_idx;
        const bool direct = (att >> checker) & 1;
        bool disc = false, epck = false, other = false;
        for (uint32_t a = att & ~(1u << checker); a; a &= a - 1) {
            const int q = b->piece[lowest_bit(a)];
            if (ep && between(q, k, e)) epck = true;
            else if (between(q, k, f)) disc = true;
            else other = true;
        }
        const int fig = b->b_f[checker_sq].f_f;
        const bool contact = direct && !castling && fig >= BISHOP && fig <= QUEEN && adjacent(checker_sq, k);
        const bool in_check = board_in_check(b, c ^ 1);
        move_undo(b);
        const std::string ctx = where + " " + describe(*b, *m);
        EXPECT_FALSE(other) << ctx << ": a check opened by nothing the move vacated";
        EXPECT_EQ((m->m_ck & CK_MASK) != 0, in_check) << ctx;
        EXPECT_EQ((m->m_ck & CK_DIRECT) != 0, direct) << ctx;
        EXPECT_EQ((m->m_ck & CK_DISC) != 0, disc) << ctx;
        EXPECT_EQ((m->m_ck & CK_EP) != 0, epck) << ctx;
        EXPECT_EQ((m->m_ck & CK_CONTACT) != 0, contact) << ctx;
        if (m->m_ck & CK_MASK) {
            want_ckidx |= 1u << m->m_idx;
            ++checks;
        }
    }
    EXPECT_EQ(tu::diff(*b, before), "") << where;
    EXPECT_EQ(ml.ml_ckidx, want_ckidx) << where;
    EXPECT_EQ(ml.ml_flags & 1u, 1u) << where;
    return checks;
}

// The linked order after marking: checks first, each group in array order.
void verify_order(const Movelist& ml, const std::vector<const Move*>& old_order, const std::string& where) {
    std::vector<const Move*> want;
    bool any = false;
    for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m)
        if (m->m_ck & CK_MASK) {
            want.push_back(m);
            any = true;
        }
    for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m)
        if (!(m->m_ck & CK_MASK)) want.push_back(m);
    if (!any) want = old_order;
    std::vector<const Move*> got;
    for (const Move* m = ml.ml_first; m && got.size() <= ML_MAX; m = m->link) got.push_back(m);
    EXPECT_EQ(got, want) << where;
}

// Generates, scrambles the links (reversed), marks and verifies.
int check_position(Board* b, const std::string& where, Movelist* out = nullptr) {
    Movelist local;
    Movelist& ml = out ? *out : local;
    if (!move_gen(b, &ml)) return 0;
    std::vector<const Move*> reversed;
    Move* prev = nullptr;
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        m->link = prev;
        prev = m;
    }
    ml.ml_first = prev;
    for (const Move* m = ml.ml_first; m; m = m->link) reversed.push_back(m);
    ml_ck_attr(b, &ml);
    verify_order(ml, reversed, where);
    return verify_marks(b, ml, where);
}

// Placement, side, rights and en passant pawn, for failure messages.
std::string position_text(const Board& b) {
    std::string s;
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) {
            const Square& q = b.b_f[sq_index(r, f)];
            s += q.f_c == FC_EMPTY ? '.' : "pnbrqkPNBRQK"[q.f_f + (q.f_c == WHITE ? 6 : 0)];
        }
        s += r ? '/' : ' ';
    }
    s += b.tomove == WHITE ? "w " : "b ";
    s += std::to_string(b.castle[0]) + std::to_string(b.castle[1]) + " ep " + tu::sq_name(b.b_ep);
    return s;
}

std::vector<std::string> suite_fens() {
    std::vector<std::string> out;
    for (const char* name : {"perftsuite.epd", "cpw_perft.epd"})
        for (const auto& e : tu::read_perft_file(std::string(TOLVO_DATA_DIR) + "/" + name)) out.push_back(e.fen);
    return out;
}

// A random position: both kings, then up to 12 pieces a side, pawns off the
// back ranks; castling rights where king and rook stand at home, and in a
// third of the others an en passant pair, often with the opponent's king on
// its rank. Positions in which the side to move could take the king are
// refused.
bool random_position(Board* b, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    board_clear(b);
    const int c = pick(2);
    const bool homes = pick(3) == 0;
    int ep = -1, cap = -1;
    if (!homes && pick(3) == 0) {
        const int file = pick(8);
        ep = sq_index(c == WHITE ? 4 : 3, file);
        cap = ep + (file == 0 ? 1 : file == 7 ? -1 : pick(2) ? 1 : -1);
    }
    auto usable = [&](int s) {
        return b->b_f[s].f_c == FC_EMPTY && s != ep && s != cap && (ep < 0 || (s != ep + pawn_dir[c] && s != ep + 2 * pawn_dir[c]));
    };
    auto free_sq = [&](int lo_rank, int hi_rank) {
        for (;;) {
            const int s = sq_index(lo_rank + pick(hi_rank - lo_rank + 1), pick(8));
            if (usable(s)) return s;
        }
    };
    for (int cc = 0; cc < 2; ++cc) {
        int s = homes ? king_home[cc] : free_sq(0, 7);
        if (cc != c && ep >= 0 && pick(2))
            while (!usable(s = sq_index(sq_rank(ep), pick(8)))) {}
        board_place(b, cc, KING, s);
    }
    if (homes)
        for (int cc = 0; cc < 2; ++cc)
            for (int side = 0; side < 2; ++side)
                if (pick(2)) board_place(b, cc, ROOK, rook_home[side][cc]);
    if (ep >= 0) {
        board_place(b, c ^ 1, PAWN, ep);
        board_place(b, c, PAWN, cap);
        // a line piece on the rank of the two pawns
        if (pick(2)) {
            int s;
            while (!usable(s = sq_index(sq_rank(ep), pick(8)))) {}
            board_place(b, c, pick(2) ? ROOK : QUEEN, s);
        }
    }
    for (int cc = 0; cc < 2; ++cc) {
        const int n = pick(13);
        for (int i = 0; i < n; ++i) {
            const int fig = pick(3) == 0 ? PAWN : 1 + pick(4);
            board_place(b, cc, fig, fig == PAWN ? free_sq(1, 6) : free_sq(0, 7));
        }
    }
    b->tomove = static_cast<int8_t>(c);
    if (b->b_f[b->piece[king_idx(c ^ 1)]].datt & colour_mask(c)) return false;
    for (int cc = 0; cc < 2; ++cc) {
        if (b->piece[king_idx(cc)] != king_home[cc]) continue;
        for (int side = 0; side < 2; ++side) {
            const Square& r = b->b_f[rook_home[side][cc]];
            if (r.f_c == cc && r.f_f == ROOK && pick(4)) b->castle[cc] |= static_cast<uint8_t>(1 << side);
        }
    }
    b->b_ep = static_cast<int16_t>(ep);
    return true;
}

TEST(CheckAttributes, MarksAgreeWithThePositionAfterTheMoveOnSuitePositionsAndWalks) {
    std::mt19937 rng(20240611);
    int positions = 0, checks = 0;
    for (const auto& fen : suite_fens()) {
        Board b;
        ASSERT_TRUE(tu::load(&b, fen)) << fen;
        checks += check_position(&b, fen);
        ++positions;
        // A random walk from the suite position, marking every node on the way.
        for (int walk = 0; walk < 3; ++walk) {
            int played = 0;
            for (; played < 40; ++played) {
                Movelist ml;
                if (!move_gen(&b, &ml)) break;
                move_exec(&b, &ml.ml_moves[rng() % static_cast<unsigned>(ml_count(&ml))]);
                checks += check_position(&b, fen + " walk");
                ++positions;
            }
            while (played-- > 0) move_undo(&b);
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(positions, 10000);
    EXPECT_GT(checks, 1000);
}

TEST(CheckAttributes, MarksAgreeWithThePositionAfterTheMoveOnRandomPositions) {
    std::mt19937 rng(77);
    int positions = 0, checks = 0, ep_checks = 0;
    while (positions < 6000 && !::testing::Test::HasFailure()) {
        Board b;
        if (!random_position(&b, rng)) continue;
        Movelist ml;
        checks += check_position(&b, position_text(b), &ml);
        for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m) ep_checks += (m->m_ck & CK_EP) != 0;
        ++positions;
    }
    EXPECT_GT(checks, 5000);
    EXPECT_GT(ep_checks, 50);
}

struct Case {
    const char* fen;
    const char* from;
    const char* to;
    int fig; // promotion piece, -1 for the move's own figure
    int want;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.fen << " " << c.from << c.to; }

class CheckAttributeCases : public ::testing::TestWithParam<Case> {};

TEST_P(CheckAttributeCases, Marks) {
    const Case& tc = GetParam();
    Board b;
    ASSERT_TRUE(tu::load(&b, tc.fen)) << tc.fen;
    Movelist ml;
    move_gen(&b, &ml);
    ml_ck_attr(&b, &ml);
    const Move* m = tu::find(ml, tc.from, tc.to, tc.fig);
    ASSERT_NE(m, nullptr) << tc.from << tc.to;
    EXPECT_EQ(m->m_ck, tc.want) << tc.fen << " " << tc.from << "-" << tc.to;
}

constexpr int D = CK_DIRECT, X = CK_DISC, E = CK_EP, C = CK_CONTACT;

INSTANTIATE_TEST_SUITE_P(
    Positions, CheckAttributeCases,
    ::testing::Values(
        // Rook onto the open e-file, at a distance and next to the king.
        Case{"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1", "e1", -1, D},
        Case{"4k3/R7/8/8/8/8/8/6K1 w - - 0 1", "a7", "e7", -1, D | C},
        // Taking the only piece between rook and king, and moving straight away.
        Case{"3k4/8/3p4/8/3R4/8/8/3QK3 w - - 0 1", "d4", "d6", -1, D},
        Case{"3k4/8/3p4/8/3R4/8/8/3QK3 w - - 0 1", "d4", "d3", -1, 0},
        Case{"3k4/3p4/8/8/3R4/8/8/3QK3 w - - 0 1", "d4", "d7", -1, D | C},
        // Knight leaving the d-file between Rd1 and Kd8, also with direct checks.
        Case{"3k4/8/8/8/3N4/8/8/3RK3 w - - 0 1", "d4", "b3", -1, X},
        Case{"3k4/8/8/8/3N4/8/8/3RK3 w - - 0 1", "d4", "c6", -1, X | D},
        Case{"3k4/8/8/8/3N4/8/8/3RK3 w - - 0 1", "d4", "e6", -1, X | D},
        // Bishop on a file and rook on a diagonal: every move discovers.
        Case{"3k4/8/8/8/3B4/8/8/3RK3 w - - 0 1", "d4", "a1", -1, X},
        Case{"3k4/8/8/8/3B4/8/8/3RK3 w - - 0 1", "d4", "g7", -1, X},
        Case{"3k4/3B4/8/8/8/8/8/3RK3 w - - 0 1", "d7", "h3", -1, X},
        Case{"8/6k1/8/8/3R4/8/8/Q3K3 w - - 0 1", "d4", "d1", -1, X},
        Case{"8/6k1/8/8/3R4/8/8/Q3K3 w - - 0 1", "d4", "g4", -1, X | D},
        Case{"8/6k1/8/8/3R4/8/8/Q3K3 w - - 0 1", "d4", "d7", -1, X | D},
        // Pawn d5 between Rd1 and Kd8: the push stays on the file, captures leave it.
        Case{"3k4/8/2p1p3/3P4/8/8/8/3RK3 w - - 0 1", "d5", "d6", -1, 0},
        Case{"3k4/8/2p1p3/3P4/8/8/8/3RK3 w - - 0 1", "d5", "c6", -1, X},
        Case{"3k4/8/2p1p3/3P4/8/8/8/3RK3 w - - 0 1", "d5", "e6", -1, X},
        // A king step off the line discovers, one along it does not.
        Case{"3k4/8/8/8/3K4/8/8/3R4 w - - 0 1", "d4", "e5", -1, X},
        Case{"3k4/8/8/8/3K4/8/8/3R4 w - - 0 1", "d4", "d5", -1, 0},
        // En passant opening the rank through both pawns, and a diagonal through
        // the taken pawn.
        Case{"8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5", "d6", -1, E},
        Case{"6B1/8/8/3pP3/8/8/k7/4K3 w - d6 0 1", "e5", "d6", -1, E},
        // On the taken pawn's file the capturing pawn closes the line again.
        Case{"3R4/8/8/3pP3/8/8/3k4/7K w - d6 0 1", "e5", "d6", -1, 0},
        Case{"3k4/8/8/3pP3/8/8/8/3R3K w - d6 0 1", "e5", "d6", -1, 0},
        // Pawn checks, with and without en passant.
        Case{"8/8/2k5/8/3P4/8/8/4K3 w - - 0 1", "d4", "d5", -1, D},
        Case{"8/2k5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", -1, D},
        // Promotions: next to the king, behind the pawn's own square, by knight.
        Case{"2kr4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", QUEEN, D | C},
        Case{"2kr4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", ROOK, D | C},
        Case{"2kr4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", BISHOP, 0},
        Case{"2kr4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", QUEEN, 0},
        Case{"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7", "e8", QUEEN, D},
        Case{"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7", "e8", ROOK, D},
        Case{"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7", "e8", BISHOP, 0},
        Case{"8/4P3/3k4/8/8/8/8/4K3 w - - 0 1", "e7", "e8", KNIGHT, D},
        Case{"8/4P3/3k4/8/8/8/8/4K3 w - - 0 1", "e7", "e8", QUEEN, 0},
        // Castling checks with the rook, never as contact.
        Case{"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", -1, D},
        Case{"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1", "c1", -1, D},
        Case{"2k5/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1", "c1", -1, 0},
        Case{"8/8/8/8/8/8/8/2k1K2R w K - 0 1", "e1", "g1", -1, D},
        // Black to move.
        Case{"4k3/8/8/8/8/8/r7/4K3 b - - 0 1", "a2", "e2", -1, D | C},
        Case{"4k3/8/8/8/4pP2/8/8/K7 b - f3 0 1", "e4", "f3", -1, 0},
        Case{"4k3/8/8/8/r3pP1K/8/8/8 b - f3 0 1", "e4", "f3", -1, E}));

TEST(CheckAttributes, ListWithoutChecksKeepsItsLinkOrder) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "7k/8/8/8/8/8/8/K7 w - - 0 1"));
    Movelist ml;
    ASSERT_TRUE(move_gen(&b, &ml));
    ASSERT_EQ(ml_count(&ml), 3);
    // a custom order: third, first, second
    ml.ml_first = &ml.ml_moves[2];
    ml.ml_moves[2].link = &ml.ml_moves[0];
    ml.ml_moves[0].link = &ml.ml_moves[1];
    ml.ml_moves[1].link = nullptr;
    ml_ck_attr(&b, &ml);
    EXPECT_EQ(ml.ml_first, &ml.ml_moves[2]);
    EXPECT_EQ(ml.ml_moves[2].link, &ml.ml_moves[0]);
    EXPECT_EQ(ml.ml_moves[0].link, &ml.ml_moves[1]);
    EXPECT_EQ(ml.ml_moves[1].link, nullptr);
    EXPECT_EQ(ml.ml_ckidx, 0u);
    EXPECT_EQ(ml.ml_flags, 1u);
}

TEST(CheckAttributes, SecondCallLeavesAProcessedListAlone) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/8/8/8/8/8/R5K1 w - - 0 1"));
    Movelist ml;
    move_gen(&b, &ml);
    ml.ml_flags = 1;
    ml_ck_attr(&b, &ml);
    for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m) EXPECT_EQ(m->m_ck, 0) << tu::sq_name(m->m_to);
    EXPECT_EQ(ml.ml_first, &ml.ml_moves[0]);
    EXPECT_EQ(ml.ml_ckidx, 0u);
}

TEST(CheckAttributes, KeepsTheSearchMark) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/8/8/8/8/8/8/R5K1 w - - 0 1"));
    Movelist ml;
    move_gen(&b, &ml);
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) m->m_ck = CK_SEARCH_MARK;
    ml_ck_attr(&b, &ml);
    const Move* m = tu::find(ml, "a1", "e1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_ck, CK_SEARCH_MARK | CK_DIRECT);
    EXPECT_EQ(ml.ml_first, m); // the search mark alone is no check
}

TEST(CheckAttributesDeath, BrokenMovesPanic) {
    Board b;
    ASSERT_TRUE(tu::load(&b, "4k3/4P3/8/8/8/8/8/K7 w - - 0 1"));
    Movelist ml;
    ml_init(&ml);
    Move m{};
    m.m_from = static_cast<int16_t>(sq("c3"));
    m.m_to = static_cast<int16_t>(sq("c4"));
    ml.ml_moves[0] = m;
    ml.ml_end = ml.ml_moves + 1;
    ml_link(&ml);
    EXPECT_DEATH(ml_ck_attr(&b, &ml), "Panic: ml_ck_attr: f_f");
    m.m_from = static_cast<int16_t>(sq("e7"));
    m.m_to = static_cast<int16_t>(sq("d8"));
    m.m_fig = KING;
    ml.ml_moves[0] = m;
    ml_link(&ml);
    EXPECT_DEATH(ml_ck_attr(&b, &ml), "Panic: ml_ck_attr: m_fig");
}

} // namespace
