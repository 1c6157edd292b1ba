// The solution model: threats, zugzwang, variations, tries and help-play
// lines on known problems, and threats and tries against the reference
// solver on seeded random positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/solmodel.h"
#include "search/dispatch.h"
#include "search/random_positions.h"
#include "search/reference_solver.h"
#include "search/worker.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// An address-sanitizer build divides the random position counts by 4, so a case of 120 positions
// checks 30 and one of 60 checks 15.
constexpr int SCALE_DIV = 4;
#else
constexpr int SCALE_DIV = 1;
#endif

// Tests work on the process-wide settings, job and main_worker, so SetUp clears what an earlier
// test may have left there.
class SolModel : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        job.acm_flags = 0;
    }
    // build and check_with_reference change the job type in the global job; putting it back to
    // mate keeps that change from reaching later tests.
    void TearDown() override { set_jobtype(&job, JT_MATE); }

    // Solves fen as the job type in depth moves and builds its model.
    SolutionModel build(const char* fen, int jobtype, int depth, bool tries = true) {
        SolutionModel m;
        // EXPECT is needed here because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a model.
        EXPECT_TRUE(tu::load(&b_, fen)) << fen;
        set_jobtype(&job, jobtype);
        Movelist keys;
        ml_init(&keys);
        // Taken before the search, so the comparison below covers both ana_moves and model_build.
        // Each has to undo every move it plays, since tests go on playing moves on b_ afterwards.
        const Board before = tu::snap(b_);
        const unsigned v = ana_moves(main_worker, &b_, depth, &keys, nullptr, nullptr);
        model_build(main_worker, &b_, v, &keys, depth, false, 0, tries, &m);
        EXPECT_EQ(tu::diff(before, b_), "") << "board not restored: " << fen;
        return m;
    }

    // Still holds the root position after build returns, which lets a test play a key of the model
    // on it.
    Board b_;
};

std::string sans(const std::vector<SolMove>& moves) {
    std::string t;
    for (const SolMove& m : moves) {
        if (!t.empty()) t += ' ';
        t += m.san;
    }
    return t;
}

// One entry per try, the move followed by its refutations, entries parted by "; ". Two tries with
// one refutation each give "Qc5+ Kxc5; Qb5+ Kxb5". The order is that of the model, so a comparison
// with this text also fixes the order of the tries.
std::string tries_text(const SolutionModel& m) {
    std::string t;
    for (const SolTry& x : m.tries) {
        if (!t.empty()) t += "; ";
        t += x.move.san;
        t += ' ';
        t += sans(x.refutations);
    }
    return t;
}

TEST_F(SolModel, ThreatZugzwangAndCheckingKeys) {
    // 1.Kd7! threatens 2.Rf5#, and every defence allows it.
    SolutionModel m = build("8/5R2/2K1P3/4k3/8/b1PPpp1B/5p2/8 w - -", JT_MATE, 2);
    ASSERT_EQ(m.status, SOL_SOLVED);
    // The size checks before an index are ASSERTs: going on after a failed one would read past the
    // end of the vector.
    ASSERT_EQ(m.tree.size(), 1u);
    const SolAttack& key = m.tree[0];
    EXPECT_STREQ(key.move.san, "Kd7");
    ASSERT_EQ(key.threat_kind, THREAT);
    ASSERT_EQ(key.threat.size(), 1u);
    EXPECT_STREQ(key.threat[0].move.san, "Rf5#");
    EXPECT_TRUE(key.threat[0].move.mate);
    EXPECT_EQ(key.defences.size(), 13u);
    for (const SolDefence& d : key.defences) {
        ASSERT_EQ(d.next.size(), 1u) << d.move.san;
        EXPECT_STREQ(d.next[0].move.san, "Rf5#");
    }

    // 1.c8=R! is a waiting move: zugzwang, 1...Ka6 2.Rc6#.
    m = build("8/2P3R1/1k4K1/6Q1/8/8/8/8 w - -", JT_MATE, 2);
    ASSERT_EQ(m.tree.size(), 1u);
    EXPECT_STREQ(m.tree[0].move.coord, "c7c8r");
    EXPECT_EQ(m.tree[0].threat_kind, THREAT_ZUGZWANG);
    ASSERT_EQ(m.tree[0].defences.size(), 1u);
    EXPECT_STREQ(m.tree[0].defences[0].move.san, "Ka6");
    EXPECT_STREQ(m.tree[0].defences[0].next[0].move.san, "Rc6#");
    // The tries fail to one reply each; 1.c8=Q stalemates and is none.
    EXPECT_EQ(tries_text(m), "c8=N+ Kc6; Qc5+ Kxc5; Qb5+ Kxb5");

    // A checking key threatens nothing; the selfmate ends with Black's mate.
    m = build("6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", JT_SELFMATE, 2);
    ASSERT_EQ(m.tree.size(), 1u);
    EXPECT_STREQ(m.tree[0].move.san, "Rc1+");
    EXPECT_EQ(m.tree[0].threat_kind, THREAT_NONE);
    ASSERT_EQ(m.tree[0].defences.size(), 1u);
    const SolDefence& d = m.tree[0].defences[0];
    ASSERT_EQ(d.next.size(), 1u);
    EXPECT_STREQ(d.next[0].move.san, "Qg2+");
    ASSERT_EQ(d.next[0].defences.size(), 1u);
    EXPECT_STREQ(d.next[0].defences[0].move.san, "Qxg2#");
    // The mating reply ends the line, so this defence has no continuation although the tree is not
    // cut.
    EXPECT_TRUE(d.next[0].defences[0].next.empty());
}

TEST_F(SolModel, StalemateMarksShortSolutionsAndPrintDepth) {
    SolutionModel m = build("7K/6p1/7Q/8/5q2/2b5/3k4/8 b - -", JT_STALEMATE, 3);
    // length is the number of moves the solution takes, asked the depth searched: a stalemate in 2
    // is found although 3 moves were allowed.
    EXPECT_EQ(m.length, 2);
    EXPECT_EQ(m.asked, 3);
    ASSERT_EQ(m.tree.size(), 1u);
    EXPECT_STREQ(m.tree[0].move.san, "gxh6+"); // discovered check from c3
    for (const SolDefence& d : m.tree[0].defences) {
        ASSERT_EQ(d.next.size(), 1u);
        EXPECT_TRUE(d.next[0].move.stalemate) << d.next[0].move.san;
        EXPECT_FALSE(d.next[0].move.check);
    }

    // One level after the key: the last replies of the selfmate are cut.
    ASSERT_TRUE(tu::load(&b_, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -"));
    set_jobtype(&job, JT_SELFMATE);
    Movelist keys;
    ml_init(&keys);
    const unsigned v = ana_moves(main_worker, &b_, 2, &keys, nullptr, nullptr);
    SolutionModel cut;
    model_build(main_worker, &b_, v, &keys, 2, false, 1, false, &cut);
    ASSERT_EQ(cut.tree.size(), 1u);
    const SolAttack& cont = cut.tree[0].defences.at(0).next.at(0);
    // The flag tells a list of defences left empty by the print depth from one that is empty
    // because the play has ended.
    EXPECT_TRUE(cont.cut);
    EXPECT_TRUE(cont.defences.empty());
    EXPECT_TRUE(cut.tries.empty());
}

TEST_F(SolModel, HelpPlayHasEveryLine) {
    SolutionModel m = build("7K/1b3B2/8/7q/P7/8/8/2k5 w - -", JT_HELPMATE, 2);
    ASSERT_EQ(m.status, SOL_SOLVED);
    EXPECT_TRUE(m.help);
    std::set<std::string> lines;
    // Collected in a set, so the order in which the lines were generated does not matter.
    for (const auto& l : m.lines) lines.insert(sans(l));
    EXPECT_EQ(lines, (std::set<std::string>{"Kg8 Bd5 Kf8 Qxf7#", "Kg8 Qh6 Bd5 Bxd5#", "Kg7 Bd5 Kf8 Qxf7#"}));
    EXPECT_TRUE(m.tries.empty());
    EXPECT_TRUE(m.tree.empty());
}

// ---- against the reference solver -------------------------------------------

std::set<ref::MoveKey> threat_keys(const SolAttack& a) {
    // Moves are reduced to the reference solver's keys, the form in which both sides can be
    // compared. Without a threat the set is empty.
    std::set<ref::MoveKey> s;
    for (const SolAttack& t : a.threat) s.insert(ref::key_of(t.move.move));
    return s;
}

// The tries by the definition, found with the reference solver alone.
std::set<std::pair<ref::MoveKey, std::set<ref::MoveKey>>> reference_tries(Board* b, int jobtype, int n,
                                                                           const std::vector<ref::MoveKey>& keys,
                                                                           bool* aborted) {
    std::set<std::pair<ref::MoveKey, std::set<ref::MoveKey>>> out;
    ref::Solver s(jobtype, 4000000);
    Movelist first, replies;
    move_gen(b, &first);
    for (const Move* m = first.ml_first; m; m = m->link) {
        // A key solves the problem, so it can't be a try.
        if (std::find(keys.begin(), keys.end(), ref::key_of(*m)) != keys.end()) continue;
        move_exec(b, m);
        std::set<ref::MoveKey> refuting;
        int count = 0;
        // If there is no reply, count and refuting stay empty and the test below rejects the move.
        // A first move that mates or stalemates at once is therefore no try.
        if (move_gen(b, &replies)) {
            for (const Move* r = replies.ml_first; r; r = r->link) {
                ++count;
                move_exec(b, r);
                // The first move has used one of the n moves, so a reply refutes when the attacker
                // can't reach the goal in the n - 1 left.
                if (!s.holds(b, n - 1)) refuting.insert(ref::key_of(*r));
                move_undo(b);
            }
        }
        move_undo(b);
        // A try fails to at least one reply and at most TRY_REFUTATIONS_MAX, and some other reply
        // must still allow the goal. With 3 replies, 1 refutation makes a try, but 3 of 3 do not.
        if (!refuting.empty() && refuting.size() <= TRY_REFUTATIONS_MAX && static_cast<int>(refuting.size()) < count)
            out.insert({ref::key_of(*m), refuting});
    }
    *aborted = s.aborted();
    return out;
}

// Totals carried over several positions, so that a caller can report them or require that
// something was compared.
struct Counts {
    int tries = 0, threats = 0;
};

// Builds the model of b and compares its tries and threats with the
// reference; false when the reference ran out of nodes (nothing compared).
bool check_with_reference(Board* b, int jobtype, int depth, Counts* counts) {
    set_jobtype(&job, jobtype);
    ref::Solver reference(jobtype, 300000);
    const ref::Result want = reference.solve(b, depth);
    if (want.aborted) return false;

    Movelist keys;
    ml_init(&keys);
    const unsigned v = ana_moves(main_worker, b, depth, &keys, nullptr, nullptr);
    // Bit 0 of the result of ana_moves says whether the position is solved.
    EXPECT_EQ(v & 1, want.solved ? 1u : 0u);
    SolutionModel m;
    model_build(main_worker, b, v, &keys, depth, false, 0, true, &m);
    // Tries are measured against the real solution length, or the full depth if there is none. At
    // depth 2 a mate in 1 gives n = 1, an unsolved position n = 2.
    const int n = want.solved ? want.moves : depth;

    bool aborted = false;
    const bool self = jobtype == JT_SELFMATE || jobtype == JT_SELFSTALEMATE;
    std::set<std::pair<ref::MoveKey, std::set<ref::MoveKey>>> expected;
    // In direct play a single move leaves no room for a try, so for n = 1 the model must have
    // none. In self play the defender still replies to the last attacking move, so tries exist
    // from n = 1.
    if (n >= (self ? 1 : 2)) expected = reference_tries(b, jobtype, n, want.keys, &aborted);
    if (aborted) return false;
    std::set<std::pair<ref::MoveKey, std::set<ref::MoveKey>>> got;
    for (const SolTry& t : m.tries) {
        std::set<ref::MoveKey> r;
        for (const SolMove& x : t.refutations) r.insert(ref::key_of(x.move));
        got.insert({ref::key_of(t.move.move), r});
    }
    EXPECT_EQ(got, expected);
    counts->tries += static_cast<int>(got.size());

    // Threat of each key: the keys of the position with the defender passing.
    for (const SolAttack& k : m.tree) {
        // These keys have no threat to look for; a checking key is one, as the defender can't pass
        // while in check.
        if (k.threat_kind == THREAT_NONE) continue;
        move_exec(b, &k.move.move);
        EXPECT_FALSE(board_in_check(b, b->tomove));
        move_exec_null(b);
        ref::Solver ts(jobtype, 3000000);
        const ref::Result t = ts.solve(b, n - 1);
        // Two undos, the pass first and then the key. They come before the abort test so that the
        // board is restored on every path.
        move_undo(b);
        move_undo(b);
        // Only this key is skipped; the tries and the other keys still count as compared.
        if (t.aborted) continue;
        // A position that already meets the goal with 0 moves to play counts as solved but has no
        // threatening move, so it must not be marked THREAT.
        EXPECT_EQ(k.threat_kind == THREAT, t.solved && t.moves > 0) << k.move.san;
        if (t.solved) {
            EXPECT_EQ(threat_keys(k), std::set<ref::MoveKey>(t.keys.begin(), t.keys.end())) << k.move.san;
            ++counts->threats;
        }
    }
    return true;
}

struct RandomCase {
    int jobtype;
    int depth;
    int positions;
    int min_pieces, max_pieces;
};

class SolModelRandom : public SolModel, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(SolModelRandom, ThreatsAndTriesAgreeWithTheReference) {
    const RandomCase c = GetParam();
    // The seed depends only on job type and depth, so a failing position comes up again on the
    // next run.
    std::mt19937 rng(7331u + 31u * static_cast<unsigned>(c.jobtype * 8 + c.depth));
    const int wanted = c.positions / SCALE_DIV;
    int checked = 0;
    Counts counts;
    // Positions that can't be built and those the reference gives up on use an attempt without
    // being checked. The limit of 40 per wanted position, 4800 for 120, keeps the loop finite.
    for (int attempt = 0; checked < wanted && attempt < wanted * 40; ++attempt) {
        // Both bounds are included: for 4 to 7 pieces the remainder is 0 to 3.
        const int pieces = c.min_pieces + static_cast<int>(rng() % (c.max_pieces - c.min_pieces + 1));
        if (!rp::random_position(rng, &b_, pieces)) continue;
        SCOPED_TRACE(tu::fen_of(&b_));
        if (check_with_reference(&b_, c.jobtype, c.depth, &counts)) ++checked;
        if (HasFailure()) return;
    }
    // Falling short of the wanted number is allowed down to half, for example 60 of 120.
    EXPECT_GE(checked, wanted / 2);
    std::printf("[ model ] %s in %d: %d positions, %d tries, %d threats\n", jobtype_name(c.jobtype), c.depth, checked,
                counts.tries, counts.threats);
}

INSTANTIATE_TEST_SUITE_P(Random, SolModelRandom,
                         ::testing::Values(RandomCase{JT_MATE, 2, 120, 4, 7}, RandomCase{JT_STALEMATE, 2, 60, 4, 6}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                             // gtest needs a distinct suffix for each case; job type and depth
                             // together provide it.
                             return std::string(jobtype_name(info.param.jobtype)) + std::to_string(info.param.depth);
                         });

// Self play hardly occurs in random positions: known problems instead.
TEST_F(SolModel, SelfPlayProblemsAgreeWithTheReference) {
    const struct {
        int jobtype, depth;
        const char* fen;
    } problems[] = {
        {JT_SELFMATE, 2, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -"},
        {JT_SELFMATE, 2, "5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -"},
        {JT_SELFMATE, 2, "8/8/8/2p5/8/kp5R/p7/K7 w - -"},
        {JT_SELFMATE, 2, "8/8/8/2p5/8/kpR5/p7/K7 w - -"},
        {JT_SELFMATE, 1, "1K6/5Q2/k1q5/8/8/8/3Q4/6N1 w - -"},
        {JT_SELFSTALEMATE, 2, "8/7Q/8/6k1/8/7r/q5b1/6K1 w - -"},
        {JT_SELFSTALEMATE, 2, "3Q4/8/8/8/1p6/k7/p7/K7 w - -"},
        {JT_SELFSTALEMATE, 1, "6r1/8/k7/8/8/3n4/8/1Q3Kn1 w - -"},
    };
    Counts counts;
    for (const auto& p : problems) {
        SCOPED_TRACE(p.fen);
        ASSERT_TRUE(tu::load(&b_, p.fen));
        // Unlike in the random test, a reference that runs out of nodes is a failure here.
        EXPECT_TRUE(check_with_reference(&b_, p.jobtype, p.depth, &counts));
    }
    // Two empty sets also compare equal, so the totals must show that the problems really produced
    // tries and threats.
    EXPECT_GT(counts.tries, 0);
    EXPECT_GT(counts.threats, 0);
}

// Known two-movers: the threat of every key against the reference.
TEST_F(SolModel, ThreatsOfKnownTwoMovers) {
    const auto mates = tu::epd_mates(std::string(TOLVO_DATA_DIR) + "/mates2000.epd");
    int checked = 0;
    for (const auto& [fen, moves] : mates) {
        if (moves != 2) continue;
        SCOPED_TRACE(fen);
        const SolutionModel m = build(fen.c_str(), JT_MATE, 2, false);
        ASSERT_EQ(m.status, SOL_SOLVED);
        for (const SolAttack& k : m.tree) {
            if (k.threat_kind == THREAT_NONE) continue;
            move_exec(&b_, &k.move.move);
            move_exec_null(&b_);
            ref::Solver ts(JT_MATE, 5000000);
            // The key has used one of the two moves, so the threat must mate in 1.
            const ref::Result t = ts.solve(&b_, 1);
            move_undo(&b_);
            move_undo(&b_);
            ASSERT_FALSE(t.aborted);
            EXPECT_EQ(k.threat_kind == THREAT, t.solved);
            EXPECT_EQ(threat_keys(k), std::set<ref::MoveKey>(t.keys.begin(), t.keys.end()));
            ++checked;
        }
    }
    // Guards against passing with hardly anything compared, for instance when the file yields few
    // two-movers or their keys all give check.
    EXPECT_GE(checked, 3);
}

} // namespace
