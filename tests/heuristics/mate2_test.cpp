// Mate-in-two filter: its tables, the cases where it must keep every move,
// a soundness sweep that checks every rejected move against a brute-force
// mate-in-two search, and equal results of the solver with and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "board/board_check.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "moves/move1gen_tables.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/search_fixture.h"
#include "search/worker.h"

namespace {

using tu::fen_of;
using tu::move_text;

#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SCALE = 8;
#else
constexpr int SCALE = 1;
#endif
#else
constexpr int SCALE = 1;
#endif

uint64_t sqbit(const char* s) { return uint64_t{1} << (8 * (s[1] - '1') + (s[0] - 'a')); }
int p64(const char* s) { return 8 * (s[1] - '1') + (s[0] - 'a'); }

// The filter as do_ana uses it at iteration 2: m2_enter with the attacker
// list, then every move in list order through the A-set/B-set rule.
struct Filter {
    uint32_t sets[2];
    Movelist att;

    explicit Filter(Board* b) {
        move_gen(b, &att);
        m2_enter(m2_main, sets, &att);
    }
    ~Filter() { m2_leave(m2_main); }

    // Whether the move is kept.
    bool keeps(const Board* b, const Move* m) {
        const uint32_t bit = 1u << m->m_idx;
        if (sets[1] & bit) return true;
        if (!(sets[0] & bit)) return false;
        return m2_cand(m2_main, b, m, sets);
    }

    // The rejected moves of the whole list.
    std::vector<const Move*> rejected(const Board* b) {
        std::vector<const Move*> out;
        for (const Move* m = att.ml_first; m; m = m->link)
            if (!keeps(b, m)) out.push_back(m);
        return out;
    }
};

// ---- brute force ------------------------------------------------------------

bool has_mate_in_1(Board* b) {
    Movelist ml;
    move_gen(b, &ml);
    for (const Move* m = ml.ml_moves; m < ml.ml_end; ++m)
        if (tu::mates_after(b, *m)) return true;
    return false;
}

// Whether the attacker's move forces mate in at most two moves. King
// replies are tried first: they refute most moves at once.
bool forces_mate_in_2(Board* b, const Move& m) {
    move_exec(b, &m);
    Movelist rep;
    bool forced = true;
    if (!move_gen(b, &rep)) {
        forced = board_in_check(b, b->tomove);
    } else {
        std::vector<const Move*> order;
        for (const Move* r = rep.ml_moves; r < rep.ml_end; ++r)
            if (r->m_idx == king_idx(b->tomove)) order.push_back(r);
        for (const Move* r = rep.ml_moves; r < rep.ml_end; ++r)
            if (r->m_idx != king_idx(b->tomove)) order.push_back(r);
        for (const Move* r : order) {
            move_exec(b, r);
            const bool mated = has_mate_in_1(b);
            move_undo(b);
            if (!mated) {
                forced = false;
                break;
            }
        }
    }
    move_undo(b);
    return forced;
}

// ---- positions ----------------------------------------------------------------

struct Sweep {
    long positions = 0;
    long moves = 0;
    long rejected = 0;
    long sampled = 0;  // kept moves proved or refuted by brute force
    long mating = 0;   // of those, the moves forcing mate in two
    std::vector<std::string> faults;

    // The filter at this position, attacker to move. Every rejected move is
    // checked by brute force; the kept moves of every fourth position too,
    // to show that the sweep meets mates in two.
    void check(Board* b) {
        if (board_in_check(b, b->tomove ^ 1)) return;
        const Board before = snapshot(*b);
        Filter flt(b);
        if (ml_count(&flt.att) == 0) return;
        const bool sample = positions++ % 4 == 0;
        for (const Move* m = flt.att.ml_first; m; m = m->link) {
            ++moves;
            const bool kept = flt.keeps(b, m);
            if (kept && !sample) continue;
            const bool mates = forces_mate_in_2(b, *m);
            if (kept) {
                ++sampled;
                mating += mates;
            } else {
                ++rejected;
                if (mates && faults.size() < 20) faults.push_back(fen_of(b) + " rejects " + move_text(*m));
            }
        }
        if (!same_position(before, *b)) faults.push_back(fen_of(b) + " board changed");
    }
};

std::vector<std::string> epd_lines(const char* name) {
    std::vector<std::string> out;
    std::ifstream in(std::string(TOLVO_DATA_DIR) + "/" + name);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool on_board(int s) { return sq_rank(s) >= 0 && sq_rank(s) < 8 && sq_file(s) >= 0 && sq_file(s) < 8; }

// A random legal position with 6 to 14 pieces, the attacker (to move)
// stronger and the defending king mostly near the edge, where mates in two
// are frequent.
bool random_position(Board* b, std::mt19937& rng) {
    board_clear(b);
    auto rnd = [&](int n) { return static_cast<int>(rng() % n); };
    const int A = rnd(2);
    int r = rnd(8), f = rnd(8);
    if (rnd(4)) (rnd(2) ? r : f) = rnd(3) ? 7 * rnd(2) : 1 + 5 * rnd(2);
    const int kd = sq_index(r, f);
    int ka;
    do ka = sq_index(rnd(8), rnd(8));
    while (ka == kd || (std::abs(sq_rank(ka) - sq_rank(kd)) <= 1 && std::abs(sq_file(ka) - sq_file(kd)) <= 1));
    board_place(b, WHITE, KING, A == WHITE ? ka : kd);
    board_place(b, BLACK, KING, A == WHITE ? kd : ka);
    const int total = 6 + rnd(9);
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    for (int tries = 0; b->piece_cnt[0] + b->piece_cnt[1] < total && tries < 100; ++tries) {
        const int colour = rnd(3) < 2 ? A : A ^ 1;
        const int fig = figs[rnd(10)];
        int s = sq_index(rnd(8), rnd(8));
        if (rnd(2)) s = kd + 16 * (rnd(7) - 3) + rnd(7) - 3;  // crowd the defender's king
        if (!on_board(s) || b->b_f[s].f_c != FC_EMPTY || (fig == PAWN && (sq_rank(s) == 0 || sq_rank(s) == 7)))
            continue;
        if (b->fig_cnt[colour][PAWN] >= 8 && fig == PAWN) continue;
        board_place(b, colour, fig, s);
    }
    if (rnd(3) == 0) {
        // A battery: a line piece behind another attacker piece, aimed at a
        // square of the king's area, so that moves discover attacks.
        const int d = rnd(8);
        const int aim = kd + dir_off[rnd(8)];
        const int near = aim - (1 + rnd(2)) * dir_off[d];
        const int far = near - (1 + rnd(3)) * dir_off[d];
        bool free = on_board(aim) && on_board(near) && on_board(far);
        for (int s = near; free && s != far - dir_off[d]; s -= dir_off[d])
            free = on_board(s) && b->b_f[s].f_c == FC_EMPTY;
        if (free && b->piece_cnt[A] < 15) {
            board_place(b, A, rnd(2) ? (d < 4 ? ROOK : BISHOP) : QUEEN, far);
            static const int nfigs[] = {KNIGHT, BISHOP, ROOK, PAWN};
            const int nf = nfigs[rnd(4)];
            if (nf != PAWN || (sq_rank(near) > 0 && sq_rank(near) < 7)) board_place(b, A, nf, near);
        }
    }
    b->tomove = static_cast<int8_t>(A);
    if (rnd(6) == 0) {
        // Keep a double step of the defender possible to capture en passant.
        for (int s = SQ_A1; s <= SQ_H8; ++s) {
            const Square& q = b->b_f[s];
            if (on_board(s) && q.f_c == (A ^ 1) && q.f_f == PAWN && sq_rank(s) == (A == WHITE ? 4 : 3) &&
                b->b_f[s + pawn_dir[A]].f_c == FC_EMPTY && b->b_f[s + 2 * pawn_dir[A]].f_c == FC_EMPTY) {
                b->b_ep = static_cast<int16_t>(s);
                break;
            }
        }
    }
    return !board_in_check(b, A ^ 1) && board_input_check(b);
}

// A random walk of up to `plies` moves from the position, checking every
// position with the original side to move; all moves are taken back.
void walk(Board* b, Sweep& sw, std::mt19937& rng, int plies) {
    const int A = b->tomove;
    int done = 0;
    for (; done < plies; ++done) {
        if (b->tomove == A) sw.check(b);
        Movelist ml;
        if (!move_gen(b, &ml)) break;
        move_exec(b, &ml.ml_moves[rng() % ml_count(&ml)]);
    }
    if (done == plies && b->tomove == A) sw.check(b);
    while (done-- > 0) move_undo(b);
}

void report(const char* what, const Sweep& sw) {
    std::printf("%s: %ld positions, %ld moves, %ld rejected (none mates in two), %ld kept moves sampled, %ld of "
                "them mating in two\n",
                what, sw.positions, sw.moves, sw.rejected, sw.sampled, sw.mating);
}

void expect_sound(const Sweep& sw) {
    for (const auto& f : sw.faults) ADD_FAILURE() << f;
    EXPECT_GT(sw.rejected, 0);
    EXPECT_GT(sw.mating, 0);
}

class Mate2Test : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        m2_stats_reset(m2_main);
    }
};

// ---- tables -------------------------------------------------------------------

TEST(Mate2Tables, ShadowEntries) {
    EXPECT_EQ(m2_shadow_entry(p64("e4"), p64("c3")), sqbit("a1") | sqbit("b2") | sqbit("a3"));
    EXPECT_EQ(m2_shadow_entry(p64("e4"), p64("e2")), sqbit("e1"));
    EXPECT_EQ(m2_shadow_entry(p64("e4"), p64("d3")), 0u);  // inside the area
    // A corner flight square: the area is a1, a2, b1, b2.
    EXPECT_EQ(m2_shadow_entry(p64("a1"), p64("a3")), sqbit("a4") | sqbit("a5") | sqbit("a6") | sqbit("a7") | sqbit("a8"));
    // The blocker's own square is never in its entry.
    for (int e = 0; e < 64; ++e)
        for (int x = 0; x < 64; ++x) EXPECT_EQ(m2_shadow_entry(e, x) >> x & 1, 0u);
}

// ---- the filter at one position -----------------------------------------------

TEST_F(Mate2Test, PanicWithoutRegistration) {
    load("6k1/8/6K1/8/8/8/8/R7 w - -", JT_MATE);
    Movelist ml;
    move_gen(&b, &ml);
    uint32_t sets[2] = {~0u, 0};
    EXPECT_DEATH(m2_cand(m2_main, &b, ml.ml_moves, sets), "m2_cand without m2_enter");
    Filter flt(&b);
    uint32_t other[2] = {~0u, 0};
    EXPECT_DEATH(m2_cand(m2_main, &b, ml.ml_moves, other), "m2_cand without m2_enter");
}

// Positions where every attacker move is kept, and the counter that says why.
TEST_F(Mate2Test, KeepsEveryMove) {
    struct Case {
        const char* fen;
        uint32_t* counter;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3P4/4K2R w K -", &m2_main.fail_castle},   // O-O possible at once
        {"7k/5Q2/8/8/8/8/8/K7 w - -", &m2_main.fail_noesc},       // no flight square for the king
    };
    for (const auto& c : cases) {
        m2_stats_reset(m2_main);
        load(c.fen, JT_MATE);
        Filter flt(&b);
        EXPECT_TRUE(flt.rejected(&b).empty()) << c.fen;
        EXPECT_EQ(*c.counter, 1u) << c.fen;
    }
}

// One move through the filter, with the counter its answer must land in.
TEST_F(Mate2Test, SingleMoveOutcomes) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        bool kept;
        int outcome;
    };
    const Case cases[] = {
        // en passant capture
        {"8/8/8/3Pp3/8/3k4/8/3K3R w - e6", "d5", "e6", true, M2C_EP},
        // the rook then attacks the only flight square g1
        {"8/8/8/8/8/6K1/R7/7k w - -", "a2", "a1", true, M2C_ILLT},
        // the bishop leaves the queen's line onto h2
        {"7Q/8/8/7B/8/8/5K2/7k w - -", "h5", "e8", true, M2C_ILLF},
        // a wide flight square: the rook move neither attacks it nor opens a line
        {"8/8/8/8/4k3/8/8/R3K3 w - -", "a1", "b1", false, M2C_SUCC},
    };
    for (const auto& c : cases) {
        m2_stats_reset(m2_main);
        load(c.fen, JT_MATE);
        Filter flt(&b);
        const Move* m = tu::find(flt.att, c.from, c.to);
        ASSERT_NE(m, nullptr) << c.fen;
        EXPECT_EQ(flt.keeps(&b, m), c.kept) << c.fen << " " << c.from << c.to;
        EXPECT_EQ(m2_main.c_cnt[c.outcome], 1u) << c.fen << " " << c.from << c.to;
    }
}

// A flight square with all eight neighbours free and un-x-rayed: every move
// that neither attacks it nor opens a line onto it is rejected.
TEST_F(Mate2Test, WideFlightSquareRejects) {
    load("8/8/8/8/4k3/8/8/R3K3 w - -", JT_MATE);
    Filter flt(&b);
    const auto rej = flt.rejected(&b);
    EXPECT_EQ(m2_esc_square(m2_main), tu::sq("f4"));
    EXPECT_EQ(m2_esc_area(m2_main), AREA_ALL);
    EXPECT_EQ(static_cast<int>(rej.size()), ml_count(&flt.att) - 1);
    EXPECT_EQ(std::find(rej.begin(), rej.end(), tu::find(flt.att, "a1", "a4")), rej.end());
    EXPECT_EQ(m2_main.c_cnt[M2C_ILLT], 1u);
    EXPECT_EQ(m2_main.c_cnt[M2C_SUCC], rej.size());
}

// ---- soundness sweeps ---------------------------------------------------------

TEST_F(Mate2Test, SoundOnRandomPositions) {
    std::mt19937 rng(20260611);
    Sweep sw;
    for (int made = 0; made < 4000 / SCALE;) {
        if (!random_position(&b, rng)) continue;
        ++made;
        sw.check(&b);
        walk(&b, sw, rng, 4);
    }
    report("random", sw);
    expect_sound(sw);
}

// Positions from the mate collections: the records themselves, and for a
// mate in 2 or 3 every position after an attacker move and a reply, where
// the mate in two is often still on.
TEST_F(Mate2Test, SoundOnMatePositions) {
    Sweep sw;
    std::mt19937 rng(31337);
    int records = 0;
    for (const char* file : {"mates2000.epd", "matetrack.epd"}) {
        for (const auto& line : epd_lines(file)) {
            const std::string fen = tu::epd_fen(line);
            const int n = tu::epd_mate_moves(line);
            if (fen.empty() || n <= 0) continue;
            if (!tu::load(&b, fen)) continue;
            if (n > 3 && (++records % (3 * SCALE)) != 0) continue;
            sw.check(&b);
            if (n > 3) continue;
            Movelist att;
            move_gen(&b, &att);
            for (int i = 0; i < ml_count(&att); i += 2 * SCALE) {
                move_exec(&b, &att.ml_moves[i]);
                Movelist rep;
                move_gen(&b, &rep);
                for (const Move* r = rep.ml_moves; r < rep.ml_end; r += SCALE > 1 ? 2 : 1) {
                    move_exec(&b, r);
                    sw.check(&b);
                    move_undo(&b);
                }
                move_undo(&b);
            }
            walk(&b, sw, rng, 4);
        }
    }
    report("mate positions", sw);
    expect_sound(sw);
}

// ---- the solver with and without the filter -----------------------------------

TEST_F(Mate2Test, SameSolutionsWithAndWithoutFilter) {
    struct Case {
        const char* fen;
        int depth;
    };
    const Case cases[] = {
        {"3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - -", 2},
        {"8/5R2/2K1P3/4k3/8/b1PPpp1B/5p2/8 w - -", 2},
        {"8/7B/2R5/4Nr1p/4kb1Q/8/1B6/4K2R w K -", 2},
        {"r5r1/1R4b1/1Q6/4nk1p/2p1R3/2P3PK/2BB4/q7 w - -", 2},
        {"2brrb2/8/p7/7Q/1p1kpPp1/1P1pN1K1/3P4/8 w - -", 2},
        {"5R2/1N3p2/3pk3/6PR/3Q4/B3K3/8/8 w - -", 2},
        {"7B/5R2/3p3N/3P4/1K2k2r/4N3/4Q3/8 w - -", 2},
        {"8/8/8/8/8/8/4QRb1/R3K2k w Q -", 2},
        {"n7/2r5/1r4R1/4n3/2R1Q1P1/3P1pK1/4N3/7k w - -", 2},
        {"1N3B2/5p2/2R2p2/1p1kpp2/1P2rp2/2P1pB2/2P1P1K1/8 w - -", 3},
        {"1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", 3},
        {"2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", 3},
        {"2k5/K7/8/8/8/4QR2/8/8 w - -", 2},
        {"2b5/1p1p4/1P1Kp3/4P3/1BPkP1pN/P2B2p1/4P1N1/8 w - -", 4},
        {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - -", 4},
        {"k7/8/8/1K6/8/8/8/7R w - -", 2},
        {"k7/8/8/8/2K5/8/8/7R w - -", 2},  // no mate in two: the value must agree too
        {"6k1/8/8/8/8/8/1B6/R3K2R w KQ -", 2},
    };
    using Key = std::tuple<int, int, int>;
    auto solve = [&](const Case& c, bool m2, std::vector<Key>* keys) {
        settings.heur_m2 = m2;
        load(c.fen, JT_MATE);
        Movelist kl;
        keys_reset(&kl);
        const unsigned v = ana_moves(main_worker, &b, c.depth, &kl, nullptr, nullptr);
        keys->clear();
        for (const Move* m = kl.ml_moves; m < kl.ml_end; ++m) keys->emplace_back(m->m_from, m->m_to, m->m_fig);
        std::sort(keys->begin(), keys->end());
        return v;
    };
    uint32_t asked = 0;
    for (const auto& c : cases) {
        if (SCALE > 1 && c.depth > 3) continue;
        std::vector<Key> with, without;
        m2_stats_reset(m2_main);
        const unsigned v1 = solve(c, true, &with);
        for (auto n : m2_main.c_cnt) asked += n;
        m2_stats_reset(m2_main);
        const unsigned v0 = solve(c, false, &without);
        uint32_t asked_off = m2_main.fail_castle + m2_main.fail_noesc;
        for (auto n : m2_main.c_cnt) asked_off += n;
        EXPECT_EQ(asked_off, 0u) << c.fen;  // -2: the filter is never entered
        EXPECT_EQ(v1, v0) << c.fen;
        EXPECT_EQ(with, without) << c.fen;
    }
    EXPECT_GT(asked, 0u);
    settings.heur_m2 = true;
}

} // namespace
