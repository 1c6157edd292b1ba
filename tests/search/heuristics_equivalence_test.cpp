// The heuristics only make the search faster: with the memory, the fac test,
// the reply ordering, the mate-in-two filter and the anti test each switched
// off alone, all off together or all on, with all on on four threads, and
// help play by the exhaustive search (-i) instead of the goal-directed one,
// every job keeps its value and its set of key moves, the board comes back
// unchanged and no memory entry stays held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "acm/acm_fixture.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "search/random_positions.h"
#include "search/reference_engine.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVO_SANITIZED 1
#endif
#endif
#ifndef TOLVO_SANITIZED
#define TOLVO_SANITIZED 0
#endif

namespace {

constexpr bool sanitized = TOLVO_SANITIZED != 0;

struct HeurConfig {
    const char* name;
    bool acm, fac, answer, m2, anti;
    int threads = 1;
    bool exhaustive_help = false;  // -i: help play without the goal-directed search
};

// All on first: the other rows are compared with it.
const HeurConfig configs[] = {
    {"all on", true, true, true, true, true},
    {"all off (-m -f -a -2 -A)", false, false, false, false, false},
    {"-m", false, true, true, true, true},
    {"-f", true, false, true, true, true},
    {"-a", true, true, false, true, true},
    {"-2", true, true, true, false, true},
    {"-A", true, true, true, true, false},
    {"-j 4", true, true, true, true, true, 4},
    {"-i", true, true, true, true, true, 1, true},
    {"-i -m", false, true, true, true, true, 1, true},
};

void apply(const HeurConfig& c) {
    settings = Settings{};
    settings.acm_enabled = c.acm;
    settings.heur_fac = c.fac;
    settings.heur_answer = c.answer;
    settings.heur_m2 = c.m2;
    settings.heur_anti_off = !c.anti;
    settings.threads = c.threads;
    settings.help_exhaustive = c.exhaustive_help;
}

int held_entries() {
    if (!acm_table) return 0;
    int n = 0;
    for (uint32_t i = 0; i < acm_size; ++i) n += acm_table[i].inuse != 0;
    return n;
}

struct Outcome {
    unsigned value = 0;
    std::vector<ref::MoveKey> keys;
};

// Solves the job under every configuration on the same board; checks the
// board and the memory's holds after each and returns the results in the
// order of configs.
std::vector<Outcome> solve_all(Board* b, int jobtype, int depth, const std::string& what) {
    std::vector<Outcome> out;
    const Board before = tu::snap(*b);
    for (const HeurConfig& c : configs) {
        apply(c);
        const ref::EngineResult r = ref::engine_solve(b, jobtype, depth);
        const bool memory_used = (job.acm_flags & ACM_LOOKUP) != 0;
        EXPECT_EQ(tu::diff(before, *b), "") << "board not restored under " << c.name << ": " << what;
        if (memory_used) {
            EXPECT_EQ(held_entries(), 0) << "entries still held under " << c.name << ": " << what;
        }
        if (!c.acm) {
            EXPECT_EQ(job.acm_flags, 0) << c.name << ": " << what;
        }
        job.acm_flags = 0;
        out.push_back({r.value, r.keys});
    }
    settings = Settings{};
    return out;
}

void expect_all_agree(const std::vector<Outcome>& got, const std::string& what, int depth) {
    for (size_t i = 1; i < got.size(); ++i) {
        // How far a failure is proved beyond the depth depends on which
        // refutation a thread finds first.
        if (configs[i].threads > 1 && !(got[0].value & 1)) {
            EXPECT_EQ(got[i].value & 1, 0u) << configs[i].name << " vs all on: " << what;
            EXPECT_GE(got[i].value / 2, static_cast<unsigned>(depth)) << configs[i].name << ": " << what;
        } else {
            EXPECT_EQ(got[i].value, got[0].value) << configs[i].name << " vs all on: " << what;
        }
        EXPECT_EQ(got[i].keys, got[0].keys) << configs[i].name << " vs all on: " << what << "\n keys:"
                                            << ref::keys_text(got[i].keys) << "\n want" << ref::keys_text(got[0].keys);
    }
}

std::string key_text(const ref::MoveKey& k, const Board* b) {
    const auto [from, to, fig] = k;
    std::string t = ref::sq_text(from) + ref::sq_text(to);
    if (b->b_f[from].f_f == PAWN && fig != PAWN) t += std::string("=") + "PNBRQK"[fig];
    return t;
}

// The key moves as text in alphabetical order.
std::string keys_of(const std::vector<ref::MoveKey>& keys, const Board* b) {
    std::vector<std::string> texts;
    for (const auto& k : keys) texts.push_back(key_text(k, b));
    std::sort(texts.begin(), texts.end());
    std::string t;
    for (const std::string& k : texts) t += (t.empty() ? "" : " ") + k;
    return t;
}

// No memory table before and after each test, default settings.
class HeuristicsEquivalence : public AcmTest {};

// ---- composed problems and known mates -------------------------------------

struct Problem {
    int jobtype;
    int depth;
    const char* fen;
    int moves;         // solution length, -1 for none
    const char* keys;  // sorted as the reference sorts them; null when not known
    bool heavy;        // left out under the sanitizers
};

// Direct mates #3 and #4 of bench-mates.tsv with the peer's keys, mates of
// mates2000.epd (bm #2..#4), one asked a move short, and problems of the
// other job types at depths where the memory takes part.
const Problem problems[] = {
    {JT_MATE, 3, "1K3RQ1/ppn3p1/r3N1pq/2pN4/2b1kPB1/b5r1/8/2BR4 w - -", 3, "d5f6", false},
    {JT_MATE, 3, "1N3B2/5p2/2R2p2/1p1kpp2/1P2rp2/2P1pB2/2P1P1K1/8 w - -", 3, "c6c8", false},
    {JT_MATE, 3, "1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", 3, "g4h6", false},
    {JT_MATE, 3, "2rB4/1b1n1pp1/pn4Rp/1Q2NB2/2pK1k1r/3RN1pr/4P3/8 w - -", 3, "f5h3", false},
    {JT_MATE, 3, "4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", 3, "b2h8", false},
    {JT_MATE, 4, "1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -", 4, "b8b1", false},
    {JT_MATE, 4, "2b5/1p1p4/1P1Kp3/4P3/1BPkP1pN/P2B2p1/4P1N1/8 w - -", 4, "g2f4", true},
    {JT_MATE, 4, "2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - -", 4, "e4g5", false},
    {JT_MATE, 4, "3B4/r7/7R/pb6/k1p4p/1N1pK2P/1P2P2p/3B4 w - -", 4, "b3c1", true},
    {JT_MATE, 4, "3R1B1K/5p2/2p2p2/b1rPNP1n/q1rkNP2/1Pp2Q1p/1n6/5B2 w - -", 4, "d8e8", true},
    {JT_MATE, 4, "4K2b/B3P2N/1Q1PP1N1/1R1p3r/1r1pk1B1/6P1/b1P1PP2/n7 w - -", 4, "b6c5", true},
    {JT_MATE, 4, "4Q2B/8/2p5/6R1/1p3p1p/1p1k1p2/8/1K6 w - -", 4, "g5e5 g5g1 g5g6 g5g7", false},
    {JT_MATE, 3, "4Q2B/8/2p5/6R1/1p3p1p/1p1k1p2/8/1K6 w - -", -1, "", false},
    {JT_MATE, 2, "8/5R2/2K1P3/4k3/8/b1PPpp1B/5p2/8 w - -", 2, nullptr, false},
    {JT_MATE, 2, "rn2N3/8/4R2b/B3R3/3kP1N1/K2n4/8/1q6 w - -", 2, nullptr, false},
    {JT_MATE, 2, "n1N3br/2p1Bpkr/1pP2R1b/pP3Pp1/P5P1/1P1p4/p2P4/K7 w - -", 2, nullptr, false},
    {JT_MATE, 3, "2k5/2N5/1PKP4/2P5/8/8/8/8 w - -", 3, nullptr, false},
    {JT_MATE, 3, "2q5/4B2p/7n/4p1pk/P2n1b2/R3P2P/2r3P1/1Q3R1K b - -", 3, nullptr, false},
    {JT_MATE, 4, "8/8/5pp1/6k1/6p1/6K1/8/7Q w - -", 4, nullptr, false},
    {JT_MATE, 4, "8/5N2/6r1/7k/1P5N/5P2/1P3Q2/K7 w - -", 4, nullptr, false},
    {JT_MATE, 4, "r3k3/2Qp3R/1p6/1b2K3/4p3/8/5p2/8 w q -", 4, nullptr, false},
    {JT_MATE, 4, "8/8/8/2ppp3/2pkp3/2ppp3/7K/5N1Q w - -", 4, nullptr, false},
    {JT_STALEMATE, 3, "7K/6p1/7Q/8/5q2/2b5/3k4/8 b - -", 2, "g7h6", false},
    {JT_STALEMATE, 4, "5R2/6Q1/3K4/2Q5/8/3k4/1B6/8 w - -", 1, "g7g2", false},
    {JT_SELFMATE, 4, "6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", 2, "c6c1", false},
    {JT_SELFMATE, 3, "5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -", 2, "a7h7", false},
    {JT_SELFMATE, 4, "1K6/5Q2/k1q5/8/8/8/3Q4/6N1 w - -", 1, "f7b7", false},
    {JT_SELFSTALEMATE, 4, "8/7Q/8/6k1/8/7r/q5b1/6K1 w - -", 2, "h7f5", false},
    {JT_SELFSTALEMATE, 3, "6r1/8/k7/8/8/3n4/8/1Q3Kn1 w - -", 1, "b1b6", false},
    {JT_HELPMATE, 4, "8/1r6/8/1n6/8/k7/5P2/6K1 w - -", 3, "g1f1 g1g2", false},
    {JT_HELPMATE, 3, "7K/1b3B2/8/7q/P7/8/8/2k5 w - -", 2, "h8g7 h8g8", false},
    {JT_HELPMATE, 3, "8/8/8/3k4/8/8/8/R3K3 b - -", -1, "", false},
    {JT_HELPSTALEMATE, 4, "8/8/K4b2/1Pp1qk2/8/8/8/8 w - -", 2, "a6a7 a6b7", false},
    {JT_HELPSTALEMATE, 3, "8/2rr2K1/8/8/8/4k3/8/3B2q1 w - -", 1, "g7h8", false},
};

TEST_F(HeuristicsEquivalence, KnownProblemsKeepValueAndKeys) {
    static Board b;
    int run = 0;
    for (const Problem& p : problems) {
        if (sanitized && p.heavy) continue;
        ASSERT_TRUE(tu::load(&b, p.fen)) << p.fen;
        const std::string what = std::string(p.fen) + " " + jobtype_name(p.jobtype) + " in " + std::to_string(p.depth);
        const std::vector<Outcome> got = solve_all(&b, p.jobtype, p.depth, what);
        expect_all_agree(got, what, p.depth);
        if (p.moves >= 0) {
            EXPECT_EQ(got[0].value, 2u * p.moves + 1) << what;
            if (p.keys) {
                EXPECT_EQ(keys_of(got[0].keys, &b), p.keys) << what;
            }
        } else {
            EXPECT_EQ(got[0].value & 1, 0u) << what;
            EXPECT_GE(got[0].value / 2, static_cast<unsigned>(p.depth)) << what;
        }
        ++run;
    }
    std::printf("[ heuristics ] %d problems under %zu configurations\n", run, std::size(configs));
}

// ---- random positions against the reference solver -------------------------

constexpr int SCALE_DIV = sanitized ? 8 : 1;

struct RandomConfig {
    int jobtype;
    int depth;
    int positions;
    int min_pieces, max_pieces;
    int tries_per_position;  // positions generated at most, per position wanted
};

// Self play rarely has a solution in a random position: its solved cases
// come from the table above, and its searches for them are kept short.
const RandomConfig random_configs[] = {
    {JT_MATE, 1, 120, 3, 8, 40},          {JT_MATE, 2, 120, 3, 8, 40},         {JT_MATE, 3, 40, 3, 6, 40},
    {JT_MATE, 4, 8, 3, 4, 40},            {JT_STALEMATE, 1, 80, 3, 8, 40},     {JT_STALEMATE, 2, 60, 3, 7, 40},
    {JT_STALEMATE, 3, 15, 3, 5, 40},      {JT_SELFMATE, 1, 60, 3, 8, 8},       {JT_SELFMATE, 2, 30, 3, 6, 6},
    {JT_SELFMATE, 3, 6, 3, 4, 4},         {JT_SELFSTALEMATE, 1, 60, 3, 8, 8},  {JT_SELFSTALEMATE, 2, 30, 3, 6, 6},
    {JT_SELFSTALEMATE, 3, 6, 3, 4, 4},    {JT_HELPMATE, 1, 80, 3, 8, 40},      {JT_HELPMATE, 2, 24, 3, 5, 40},
    {JT_HELPMATE, 3, 6, 3, 4, 40},        {JT_HELPSTALEMATE, 1, 60, 3, 8, 40}, {JT_HELPSTALEMATE, 2, 24, 3, 5, 40},
    {JT_HELPSTALEMATE, 3, 6, 3, 4, 40},
};

// Each position is solved under every configuration and each answer is
// checked against the reference solver, so that a heuristic that is wrong
// in all configurations where it is on is caught as well.
TEST_F(HeuristicsEquivalence, RandomPositionsAgreeWithTheReferenceUnderEveryConfiguration) {
    static Board board;
    Board* b = &board;
    int total = 0, total_solved = 0;
    for (const RandomConfig& cfg : random_configs) {
        std::mt19937 rng(7129u + 613u * static_cast<unsigned>(cfg.jobtype * 8 + cfg.depth));
        const int wanted = std::max(1, cfg.positions / SCALE_DIV);
        int checked = 0, solved = 0;
        // Solved positions are rare in random play: failures fill at most
        // half of the quota, the rest waits for solutions while the tries last.
        for (int tries = 0; checked < wanted && tries < wanted * cfg.tries_per_position; ++tries) {
            const int pieces = cfg.min_pieces + static_cast<int>(rng() % (cfg.max_pieces - cfg.min_pieces + 1));
            if (!rp::random_position(rng, b, pieces)) continue;
            ref::Solver reference(cfg.jobtype, 150000);
            const ref::Result want = reference.solve(b, cfg.depth);
            if (want.aborted) continue;
            if (!want.solved && checked - solved >= (wanted + 1) / 2) continue;
            const std::string what =
                tu::fen_of(b) + " " + jobtype_name(cfg.jobtype) + " in " + std::to_string(cfg.depth);
            const std::vector<Outcome> got = solve_all(b, cfg.jobtype, cfg.depth, what);
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(what + " under " + configs[i].name);
                ASSERT_EQ(got[i].value & 1, want.solved ? 1u : 0u) << "value " << got[i].value;
                if (want.solved) {
                    EXPECT_EQ(got[i].value, 2u * want.moves + 1);
                    EXPECT_EQ(got[i].keys, want.keys)
                        << "keys:" << ref::keys_text(got[i].keys) << " want" << ref::keys_text(want.keys);
                } else {
                    EXPECT_GE(got[i].value / 2, static_cast<unsigned>(cfg.depth));
                    // A failure may claim more than was asked, and how much
                    // more may depend on the heuristics (the reply ordering
                    // decides which refutation proves it): each claim must hold.
                    const unsigned claim = got[i].value / 2;
                    if (claim > static_cast<unsigned>(cfg.depth) && claim < 63) {
                        ref::Solver deeper(cfg.jobtype, 20000);
                        const bool holds = deeper.holds(b, static_cast<int>(claim));
                        if (!deeper.aborted()) {
                            EXPECT_FALSE(holds) << "value " << got[i].value;
                        }
                    }
                }
            }
            if (want.solved) expect_all_agree(got, what, cfg.depth);
            ++checked;
            solved += want.solved;
        }
        EXPECT_GE(checked, (wanted + 1) / 2) << jobtype_name(cfg.jobtype) << " in " << cfg.depth;
        total += checked;
        total_solved += solved;
    }
    std::printf("[ heuristics ] %d random positions (%d solved) under %zu configurations\n", total, total_solved,
                std::size(configs));
}

} // namespace
