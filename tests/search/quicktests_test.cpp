// The quick refutation tests: fixed positions for each answer, and a
// brute-force check over the rules layer that every refutation they claim is
// real; the solver keeps its values and key moves with the fac tests off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "driver/job.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "search/quicktests.h"
#include "search/random_positions.h"
#include "search/reference_engine.h"

namespace {

using tu::fen_of;

// ---- brute force over move_gen, move_exec and move_undo -------------------

// Side to move mates within n moves.
bool mates_in(Board* b, int n);

// The defender is to move: every reply leaves a mate within n - 1, or the
// defender is mated already.
bool forced_after(Board* b, int n) {
    Movelist ml;
    if (!move_gen(b, &ml)) return board_in_check(b, b->tomove);
    if (n <= 1) return false;
    for (Move* r = ml.ml_moves; r < ml.ml_end; ++r) {
        move_exec(b, r);
        const bool ok = mates_in(b, n - 1);
        move_undo(b);
        if (!ok) return false;
    }
    return true;
}

bool mates_in(Board* b, int n) {
    Movelist ml;
    if (n <= 0 || !move_gen(b, &ml)) return false;
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        move_exec(b, m);
        const bool ok = forced_after(b, n);
        move_undo(b);
        if (ok) return true;
    }
    return false;
}

// Selfmate: the side to move forces the other side to mate it within n.
bool self_in(Board* b, int n);

bool self_after(Board* b, int n) {
    Movelist ml;
    if (!move_gen(b, &ml)) return false;
    for (Move* r = ml.ml_moves; r < ml.ml_end; ++r) {
        move_exec(b, r);
        const bool ok = self_in(b, n - 1);
        move_undo(b);
        if (!ok) return false;
    }
    return true;
}

bool self_in(Board* b, int n) {
    Movelist ml;
    if (!move_gen(b, &ml)) return board_in_check(b, b->tomove);
    if (n <= 0) return false;
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        move_exec(b, m);
        const bool ok = self_after(b, n);
        move_undo(b);
        if (ok) return true;
    }
    return false;
}

int king_dist_sq(int x, int y) {
    const int f = std::abs(sq_file(x) - sq_file(y)), r = std::abs(sq_rank(x) - sq_rank(y));
    return f > r ? f : r;
}

bool same_move(const Move& a, const Move& b) { return a.m_from == b.m_from && a.m_to == b.m_to && a.m_fig == b.m_fig; }

std::string move_text(const Move& m) {
    char t[16];
    std::snprintf(t, sizeof t, "%s%s=%d", tu::sq_name(m.m_from).c_str(), tu::sq_name(m.m_to).c_str(), m.m_fig);
    return m.m_fig == PAWN ? std::string(t, 4) : std::string(t);
}

class QuickTests : public ::testing::Test {
protected:
    Board b;
    void SetUp() override {
        settings = Settings{};
        quick_stats_reset();
        set_jobtype(&job, JT_MATE);
    }
    void TearDown() override {
        settings = Settings{};
        quick_stats_reset();
        set_jobtype(&job, JT_MATE);
    }
    void load(const std::string& fen) { ASSERT_TRUE(tu::load(&b, fen)) << fen; }
    // Plays from..to of the side to move.
    void play(const char* from, const char* to) {
        Movelist ml;
        move_gen(&b, &ml);
        ml_link(&ml);
        const Move* m = tu::find(ml, from, to);
        ASSERT_NE(m, nullptr) << from << to;
        move_exec(&b, m);
    }
    Move* fac_on_replies(Movelist* ml) {
        move_gen(&b, ml);
        return fac_test(&b, ml);
    }
};

// ---- fixed answers ----------------------------------------------------------

TEST_F(QuickTests, FacTestFindsTheUnanswerableKnightCheckAndStoresIt) {
    // After Qa1-b1 black answers Nf2+: nothing white has can take the knight
    // or move with check.
    load("7k/8/8/8/8/3n4/6PP/Q5RK w - -");
    play("a1", "b1");
    Movelist ml;
    const Move* r = fac_on_replies(&ml);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(move_text(*r), "d3f2=1");
    EXPECT_TRUE(quick_main.fac_switch);
    EXPECT_EQ(quick_main.fac_countdown, 1);
    EXPECT_TRUE(same_move(quick_main.fac_move, *r));
    EXPECT_EQ(quick_main.stats.fac_calls, 1u);
    EXPECT_EQ(quick_main.stats.fac_succ, 1u);
}

TEST_F(QuickTests, FacTestNoneWhenTheKingShieldsADiscovery) {
    // White's rook, king and the black king on the first rank: any king move
    // of white gives check.
    load("8/8/8/8/8/5n2/8/R2K2k1 w - -");
    b.tomove = BLACK;
    Movelist ml;
    EXPECT_EQ(fac_on_replies(&ml), nullptr);
    EXPECT_EQ(quick_main.stats.fac_scans, 0u);
}

TEST_F(QuickTests, FacTestRejectsACheckTheBishopTakesWithCheck) {
    // Rd8-d1+ is taken by the bishop landing on the black king's diagonal.
    load("3r4/8/8/7k/8/8/2B5/6K1 b - -");
    Movelist ml;
    move_gen(&b, &ml);
    for (Move* r = ml.ml_first; r; r = r->link)
        if (move_text(*r) == "d8d1=3") {
            r->link = nullptr;
            ml.ml_first = r;
        }
    ASSERT_EQ(move_text(*ml.ml_first), "d8d1=3");
    EXPECT_EQ(fac_test(&b, &ml), nullptr);
    EXPECT_EQ(quick_main.stats.fac_checks, 1u);
}

TEST_F(QuickTests, FacKingSkipsEmptyOutOfCheck) {
    load("7k/8/8/8/8/8/6PP/r5RK w - -");
    EXPECT_EQ(fac_king_skips(&b), 0);
    EXPECT_EQ(quick_main.stats.fackm_calls, 1u);
    EXPECT_EQ(quick_main.stats.fackm_inchk, 0u);
}

TEST_F(QuickTests, AttNakedTable) {
    struct Case {
        const char* fen;  // defender to move
        bool naked;
    };
    const Case cases[] = {
        {"7k/8/8/3p4/4N3/4K3/8/8 b - -", true},   // a pawn takes the protected knight
        {"7k/8/8/8/4N3/3k4/8/7K b - -", true},    // the king takes the lone knight
        {"7k/8/8/8/4N3/3kK3/8/8 b - -", false},   // the king cannot take a protected knight
        {"3r4/8/8/8/3R4/2k5/8/1K6 b - -", true},   // the rook takes the rook
        {"r6k/8/8/8/8/8/8/KN6 b - -", false},     // nothing attacks the knight
        {"7k/8/8/q7/8/8/B7/KN6 b - -", false},    // knight not on a line with the king
    };
    for (const Case& c : cases) {
        load(c.fen);
        EXPECT_EQ(att_naked(&b), c.naked) << c.fen;
    }
}

TEST_F(QuickTests, AttNakedByPinningThePieceToItsKing) {
    // The queen goes to a8 and pins the knight on a3 to the king on a1.
    load("7q/8/8/8/8/N7/8/K6k b - -");
    EXPECT_TRUE(att_naked(&b));
    EXPECT_EQ(quick_main.stats.naked_indir, 1u);
}

TEST_F(QuickTests, SmHasTfacTable) {
    struct Case {
        const char* fen;  // defender (king and queen) to move
        bool fires;
    };
    const Case cases[] = {
        {"7k/8/8/8/3q4/8/8/K7 b - -", true},      // the queen reaches b2 and a2 next to the king
        {"7k/8/8/8/8/8/8/K1q5 b - -", true},
        {"4k3/8/8/8/4q3/8/8/K3R3 b - -", false},  // the queen is pinned
        {"7k/8/8/8/8/8/6q1/K7 b - -", true},
        {"7k/8/8/8/8/8/8/K6q b - -", true},
        {"q6k/8/8/8/8/8/8/4K3 b - -", false},     // no square next to the king is seen
    };
    for (const Case& c : cases) {
        load(c.fen);
        EXPECT_EQ(sm_has_tfac(&b), c.fires) << c.fen;
    }
}

TEST_F(QuickTests, SmHasTfacPanicsWithoutTheQueenOnTheBoard) {
    load("7k/8/8/8/8/8/8/K7 b - -");
    b.piece_cnt[BLACK] = 2;
    b.fig_cnt[BLACK][QUEEN] = 1;
    EXPECT_DEATH(sm_has_tfac(&b), "sm_has_tfac: can't find piece");
}


// ---- brute force: every claimed refutation is real --------------------------

struct Tally {
    int positions = 0, fac = 0, again = 0, kskip = 0, naked = 0, tfac = 0;
};

// The attacker to move at the mate-in-two iteration: the fac tests as the
// analysis runs them, each claim checked by brute force.
void check_fac_claims(Board* b, Tally* t, const std::string& what) {
    const int A = b->tomove, D = A ^ 1;
    if (b->piece_cnt[D] <= 1) return;
    ++t->positions;
    const uint8_t skips = fac_king_skips(b);
    Movelist att;
    move_gen(b, &att);
    const int ak = b->piece[king_idx(A)];
    for (Move* m = att.ml_first; m; m = m->link) {
        if (skips && m->m_from == ak && (skips >> dir_of_diff[m->m_to - m->m_from] & 1)) {
            ++t->kskip;
            move_exec(b, m);
            EXPECT_FALSE(forced_after(b, 2)) << what << ": king step " << move_text(*m) << " skipped but mates";
            move_undo(b);
            continue;
        }
        move_exec(b, m);
        if (b->piece_cnt[D] > 1) {
            if (quick_main.fac_switch) {
                const Move stored = quick_main.fac_move;
                if (fac_again(b)) {
                    ++t->again;
                    Movelist rep;
                    move_gen(b, &rep);
                    const Move* r = nullptr;
                    for (const Move* x = rep.ml_first; x; x = x->link)
                        if (same_move(*x, stored)) r = x;
                    if (r == nullptr) {
                        ADD_FAILURE() << what << " after " << move_text(*m) << ": fac again with the illegal "
                                      << move_text(stored);
                    } else {
                        move_exec(b, r);
                        EXPECT_FALSE(mates_in(b, 1))
                            << what << " after " << move_text(*m) << ": fac again " << move_text(stored);
                        move_undo(b);
                    }
                }
            }
            Movelist rep;
            if (move_gen(b, &rep)) {
                if (Move* r = fac_test(b, &rep)) {
                    ++t->fac;
                    const Move reply = *r;
                    move_exec(b, &reply);
                    EXPECT_FALSE(mates_in(b, 1)) << what << " after " << move_text(*m) << ": fac " << move_text(reply);
                    move_undo(b);
                }
            }
        }
        move_undo(b);
    }
}

std::vector<std::pair<std::string, int>> known_mates(int lo, int hi, size_t limit) {
    std::vector<std::pair<std::string, int>> out;
    for (const char* name : {"mates2000.epd", "matetrack.epd"})
        for (const auto& [fen, n] : tu::epd_mates(std::string(TOLVO_DATA_DIR) + "/" + name))
            if (out.size() < limit && n >= lo && n <= hi) out.push_back({fen, n});
    return out;
}

// Random middlegame-like positions; with in_check the side to move is in check.
bool random_position(std::mt19937& rng, Board* b, int pieces, bool in_check) {
    static const int figs[] = {PAWN, PAWN, PAWN, KNIGHT, KNIGHT, BISHOP, BISHOP, ROOK, ROOK, QUEEN};
    board_clear(b);
    rp::SquarePicker squares(rng);
    const int wk = squares.take(false), bk = squares.take(false);
    if (rp::kings_touch(wk, bk)) return false;
    board_place(b, WHITE, KING, sq_of_pos64[wk]);
    board_place(b, BLACK, KING, sq_of_pos64[bk]);
    for (int i = 2; i < pieces; ++i) {
        const int fig = figs[rng() % 10];
        board_place(b, static_cast<int>(rng() % 2), fig, sq_of_pos64[squares.take(fig == PAWN)]);
    }
    const int mover = static_cast<int>(rng() % 2);
    b->tomove = static_cast<int8_t>(mover);
    return !board_in_check(b, mover ^ 1) && board_in_check(b, mover) == in_check;
}

TEST_F(QuickTests, FacClaimsHoldOnKnownAndRandomPositions) {
    Tally t;
    for (const auto& [fen, n] : known_mates(2, 4, 400)) {
        load(fen);
        check_fac_claims(&b, &t, fen);
        // One ply deeper, where the search meets most of its mate-in-two iterations.
        Movelist att;
        move_gen(&b, &att);
        int k = 0;
        for (Move* m = att.ml_first; m && k < 6; m = m->link, ++k) {
            move_exec(&b, m);
            Movelist rep;
            move_gen(&b, &rep);
            int j = 0;
            for (Move* r = rep.ml_first; r && j < 3; r = r->link, ++j) {
                move_exec(&b, r);
                check_fac_claims(&b, &t, fen + " " + move_text(*m) + " " + move_text(*r));
                move_undo(&b);
            }
            move_undo(&b);
        }
    }
    std::mt19937 rng(2718);
    for (int n = 0; n < 3000; ++n) {
        if (!random_position(rng, &b, 6 + static_cast<int>(rng() % 10), n % 2 == 0)) continue;
        check_fac_claims(&b, &t, fen_of(&b));
    }
    std::printf("[ quick ] %d positions: %d fac, %d fac again, %d king steps skipped\n", t.positions, t.fac,
                t.again, t.kskip);
    EXPECT_GT(t.fac, 100);
    EXPECT_GT(t.again, 20);
    EXPECT_GT(t.kskip, 20);
}

TEST_F(QuickTests, FacAgainRepeatsTheStoredCheckUntilItFailsOnce) {
    load("7k/8/8/8/8/3n4/6PP/Q5RK w - -");
    play("a1", "b1");
    Movelist ml;
    ASSERT_NE(fac_on_replies(&ml), nullptr);
    move_undo(&b);
    play("a1", "a2");
    EXPECT_TRUE(fac_again(&b));
    move_undo(&b);
    play("a1", "f6");  // check: the knight move no longer answers
    EXPECT_FALSE(fac_again(&b));
    EXPECT_EQ(quick_main.fac_switch, 0);
    EXPECT_EQ(quick_main.fac_move.m_from, -1);
    EXPECT_EQ(quick_main.stats.fact_calls, 2u);
    EXPECT_EQ(quick_main.stats.fact_succ, 1u);
}

TEST_F(QuickTests, FacAgainRefusesAPinnedChecker) {
    // Nd3-f2 would be mate, but the rook on d1 pins the knight to its king.
    load("3k4/8/8/8/8/3n4/6PP/3R3K b - -");
    quick_main.fac_move = Move{static_cast<int16_t>(tu::sq("d3")), static_cast<int16_t>(tu::sq("f2")), KNIGHT,
                    b.b_f[tu::sq("d3")].f_idx, 0, 0, 0, nullptr};
    quick_main.fac_switch = 1;
    quick_main.fac_countdown = 1;
    EXPECT_FALSE(fac_again(&b));
    // Unpinned it refutes.
    load("k7/8/8/8/8/3n4/6PP/3R3K b - -");
    EXPECT_EQ(quick_main.fac_move.m_from, -1);  // the failure used up the countdown
    quick_main.fac_move = Move{static_cast<int16_t>(tu::sq("d3")), static_cast<int16_t>(tu::sq("f2")), KNIGHT,
                    b.b_f[tu::sq("d3")].f_idx, 0, 0, 0, nullptr};
    quick_main.fac_switch = 1;
    quick_main.fac_countdown = 1;
    EXPECT_TRUE(fac_again(&b));
}

// The attacker's last piece is lost, or the selfmate defender gives its
// queen away: no success within a few moves by brute force.
TEST_F(QuickTests, NakedAndTfacClaimsHold) {
    std::mt19937 rng(99);
    int naked = 0, tfac = 0;
    static const int pieces[] = {KNIGHT, BISHOP, ROOK, QUEEN, PAWN};
    for (int n = 0; n < 4000; ++n) {
        board_clear(&b);
        rp::SquarePicker squares(rng);
        auto take = [&](bool pawn) { return static_cast<int>(sq_of_pos64[squares.take(pawn)]); };
        const int wk = take(false), bk = take(false);
        if (king_dist_sq(wk, bk) <= 1) continue;
        board_place(&b, WHITE, KING, wk);
        board_place(&b, BLACK, KING, bk);
        const bool self = n % 2;
        if (!self) {
            // White: king and one piece; black: a few pieces.
            const int f = pieces[rng() % 5];
            board_place(&b, WHITE, f, take(f == PAWN));
            for (int i = 0, k = 1 + static_cast<int>(rng() % 3); i < k; ++i) {
                const int g = pieces[rng() % 5];
                board_place(&b, BLACK, g, take(g == PAWN));
            }
        } else {
            // White selfmates with a few pieces against king and queen.
            board_place(&b, BLACK, QUEEN, take(false));
            for (int i = 0, k = 1 + static_cast<int>(rng() % 3); i < k; ++i) {
                const int g = pieces[rng() % 5];
                board_place(&b, WHITE, g, take(g == PAWN));
            }
        }
        b.tomove = WHITE;
        if (board_in_check(&b, BLACK)) continue;
        Movelist att;
        move_gen(&b, &att);
        for (Move* m = att.ml_first; m; m = m->link) {
            move_exec(&b, m);
            const std::string what = fen_of(&b) + " after " + move_text(*m);
            if (!self && b.piece_cnt[WHITE] == 2 && att_naked(&b)) {
                ++naked;
                EXPECT_FALSE(forced_after(&b, 3)) << what;
            }
            if (self && b.piece_cnt[BLACK] == 2 && b.fig_cnt[BLACK][QUEEN] == 1 && sm_has_tfac(&b)) {
                ++tfac;
                EXPECT_FALSE(self_after(&b, 2)) << what;
            }
            move_undo(&b);
        }
    }
    std::printf("[ quick ] %d attacker-naked and %d selfmate queen claims checked\n", naked, tfac);
    EXPECT_GT(naked, 100);
    EXPECT_GT(tfac, 100);
}

// Direct mates of two to four moves: the value and the key moves are the
// same with the fac tests on and off.
TEST_F(QuickTests, FacKeepsValuesAndKeys) {
    std::vector<std::pair<std::string, int>> jobs = known_mates(2, 4, 200);
    for (const char* fen : {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", "1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -",
                            "1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -"})
        jobs.push_back({fen, 4});
    int n = 0;
    for (const auto& [fen, moves] : jobs) {
        load(fen);
        settings.heur_fac = true;
        const ref::EngineResult on = ref::engine_solve(&b, JT_MATE, moves);
        settings.heur_fac = false;
        const ref::EngineResult off = ref::engine_solve(&b, JT_MATE, moves);
        EXPECT_EQ(on.value, off.value) << fen;
        EXPECT_EQ(on.keys, off.keys) << fen << " keys" << ref::keys_text(on.keys) << " vs" << ref::keys_text(off.keys);
        n += (on.value & 1) != 0;
    }
    EXPECT_GT(n, 100);
}

} // namespace
