// The lower bounds: fixed answers on small positions, the trace, and on many
// random positions a bound never above the solution length that the search
// finds with the bounds switched off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "driver/job.h"
#include "formats/notation.h"
#include "moves/board_util.h"
#include "search/analysis.h"
#include "search/bounds.h"
#include "search/random_positions.h"
#include "search/reference_engine.h"
#include "search/worker.h"

namespace {

class Bounds : public ::testing::Test {
protected:
    Board b;
    void SetUp() override {
        settings = Settings{};
        bounds_off = false;
        bound_stats_reset();
    }
    void TearDown() override {
        bounds_off = false;
        settings = Settings{};
        set_jobtype(&job, JT_MATE);
    }
    void load(const char* fen, int jobtype = JT_MATE) {
        ASSERT_TRUE(tu::load(&b, fen)) << fen;
        set_jobtype(&job, jobtype);
    }
};

// Captures what a call prints to standard output.
template <class F>
std::string printed(F&& f) {
    std::fflush(stdout);
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    FILE* saved = stdout;
    stdout = mem;
    f();
    std::fflush(stdout);
    stdout = saved;
    std::fclose(mem);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

struct KpkCase {
    const char* fen;
    int jobtype;
    int bound;
};

TEST_F(Bounds, KpkTable) {
    const KpkCase cases[] = {
        // A minor piece never mates a lone king.
        {"8/8/8/3k4/8/8/8/N3K3 w - -", JT_MATE, 64},
        {"8/8/8/3k4/8/8/8/B3K3 w - -", JT_MATE, 64},
        // A knight stalemates only in a corner, a bishop only on an edge: the
        // defending king's walk there bounds the length.
        {"8/8/8/3k4/8/8/8/N3K3 w - -", JT_STALEMATE, 4},
        {"7k/8/8/8/8/8/8/N3K3 w - -", JT_STALEMATE, -1},
        {"8/8/8/7k/8/8/8/N3K3 w - -", JT_STALEMATE, 4},
        {"8/8/8/8/8/8/8/N3K1k1 w - -", JT_STALEMATE, 2},  // driven into the corner: Kg3 Kh1, Nc4-e3
        {"8/8/8/7k/8/8/8/B3K3 w - -", JT_STALEMATE, -1},
        {"8/8/8/3k4/8/8/8/B3K3 w - -", JT_STALEMATE, 4},
        // The queen stalemates on an edge without its king.
        {"7k/8/8/8/8/3Q4/8/5K2 w - -", JT_STALEMATE, 1},
        // The rook mate needs the king near the defending king on an edge.
        {"8/8/8/3k4/8/8/8/R3K3 w - -", JT_MATE, 4},
        {"8/8/8/3k4/8/8/8/R3K3 b - -", JT_MATE, 0},  // the lone king to move
        {"3k4/8/3K4/8/8/8/8/R7 w - -", JT_MATE, 1},
    };
    for (const KpkCase& c : cases) {
        load(c.fen, c.jobtype);
        EXPECT_EQ(kpk_bound(&b), c.bound) << c.fen << " jobtype " << c.jobtype;
    }
}

TEST_F(Bounds, MinorPieceNeverMatesAtAnyDepth) {
    load("8/8/8/3k4/8/8/8/N3K3 w - -");
    for (int depth = 1; depth <= 5; ++depth) EXPECT_EQ(do_ana(main_worker, &b, depth, nullptr), AV_NEVER) << depth;
}

TEST_F(Bounds, PawnBoundNeedsPlainKingAndPawns) {
    // e.p. pawn or castling rights: no bound; the call is counted at k.
    const char* none[] = {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "7k/8/8/8/8/8/P7/4K2R w K -",
                          "7k/8/8/8/8/8/P7/4KN2 w - -"};
    for (const char* fen : none) {
        load(fen);
        b.tomove = static_cast<int8_t>(fen[std::string(fen).find(' ') + 1] == 'w' ? WHITE : BLACK);
        EXPECT_EQ(a2b_bound(&b, 1, false), 0) << fen;
    }
    EXPECT_EQ(bstat.mdb_calls, 3u);
    EXPECT_EQ(bstat.mdb_done, 0u);
    EXPECT_EQ(bstat.mdb_in[1], 3u);
}

TEST_F(Bounds, DoubleStepCountsAsOneMove) {
    // The pawn on a2 attacks b4 (a hole list entry) after one double step.
    load("8/8/8/8/8/8/P7/7K w - -");
    const int list[2] = {tu::sq("b4"), tu::sq("c5")};
    EXPECT_EQ(a2b_path(&b, tu::sq("a2"), list, 2, -1, -1, 63), 1);
    // b5 is attacked after the double step as well, b6 a move later.
    const int mid[2] = {tu::sq("b5"), tu::sq("c6")};
    EXPECT_EQ(a2b_path(&b, tu::sq("a2"), mid, 2, -1, -1, 63), 1);
    const int far[2] = {tu::sq("b6"), tu::sq("c7")};
    EXPECT_EQ(a2b_path(&b, tu::sq("a2"), far, 2, -1, -1, 63), 2);
    EXPECT_EQ(a2b_path(&b, tu::sq("a2"), far, 2, -1, -1, 1), 1);  // capped by the limit
}

TEST_F(Bounds, PawnLostAndPawnReach) {
    // The d4 pawn hangs to the black king; with e2 behind it it is defended in one move.
    load("8/8/8/8/3Pk3/8/8/K7 w - -");
    EXPECT_TRUE(a2b_pawn_lost(&b, tu::sq("d4")));
    load("8/8/8/8/3Pk3/8/4P3/K7 w - -");
    EXPECT_TRUE(pawn_reach(&b, WHITE, tu::sq("e3")));
    EXPECT_FALSE(a2b_pawn_lost(&b, tu::sq("d4")));
    load("8/8/8/8/3Pk3/8/3K4/8 w - -");  // the king is near
    EXPECT_FALSE(a2b_pawn_lost(&b, tu::sq("d4")));
}

TEST_F(Bounds, TraceShowsHolesPawnsAndResult) {
    load("k7/8/8/8/8/8/7P/7K w - -");
    const std::string quiet = printed([&] { EXPECT_GT(a2b_bound(&b, 1, false), 1); });
    EXPECT_EQ(quiet, "");
    const int want = a2b_bound(&b, 1, false);
    const std::string t = printed([&] { EXPECT_EQ(a2b_bound(&b, 1, true), want); });
    EXPECT_NE(t.find("\n\t"), std::string::npos) << t;
    EXPECT_NE(t.find("\ta7 a8: h2="), std::string::npos) << t;
    EXPECT_EQ(t.substr(t.size() - (" -> " + std::to_string(want) + "\n").size()),
              " -> " + std::to_string(want) + "\n")
        << t;
}

// ---- soundness on random positions ----------------------------------------

// A position with the two kings, the attacker's extra pieces and optionally
// some defender pieces; false when it is illegal for the side to move.
bool random_board(std::mt19937& rng, Board* b, int mover, const int* figs, int nfigs, const int* dfigs, int ndfigs) {
    board_clear(b);
    rp::SquarePicker squares(rng);
    const int wk = squares.take(false);
    const int bk = squares.take(false);
    if (rp::kings_touch(wk, bk)) return false;
    board_place(b, WHITE, KING, sq_of_pos64[wk]);
    board_place(b, BLACK, KING, sq_of_pos64[bk]);
    for (int i = 0; i < nfigs; ++i) board_place(b, mover, figs[i], sq_of_pos64[squares.take(figs[i] == PAWN)]);
    for (int i = 0; i < ndfigs; ++i)
        board_place(b, mover ^ 1, dfigs[i], sq_of_pos64[squares.take(dfigs[i] == PAWN)]);
    b->tomove = static_cast<int8_t>(mover);
    return !board_in_check(b, mover ^ 1);
}

// The solution length within depth found by the search with the bounds off,
// or -1.
int solved_in(Board* b, int jobtype, int depth) {
    bounds_off = true;
    const ref::EngineResult r = ref::engine_solve(b, jobtype, depth);
    bounds_off = false;
    return (r.value & 1) ? static_cast<int>(r.value / 2) : -1;
}

TEST_F(Bounds, KpkNeverAboveTheSolutionLength) {
    std::mt19937 rng(4711);
    const int figs[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
    int checked = 0, informative = 0;
    for (int jobtype : {JT_MATE, JT_STALEMATE}) {
        for (int fig : figs) {
            for (int n = 0; n < 300; ++n) {
                if (!random_board(rng, &b, static_cast<int>(rng() % 2), &fig, 1, nullptr, 0)) continue;
                set_jobtype(&job, jobtype);
                const int bound = kpk_bound(&b);
                ++checked;
                if (bound < 2) continue;
                ++informative;
                const int depth = std::min(bound - 1, 4);
                const int got = solved_in(&b, jobtype, depth);
                EXPECT_EQ(got, -1) << jobtype_name(jobtype) << " bound " << bound
                                   << " solved in " << got << ": " << ref::sq_text(b.piece[0]) << " "
                                   << ref::sq_text(b.piece[16]) << " fig " << fig << " on "
                                   << ref::sq_text(b.piece[b.tomove * 16 + 1]) << " tomove " << int(b.tomove);
            }
        }
    }
    std::printf("[ bounds ] kpk: %d positions, %d with a bound of 2 or more\n", checked, informative);
}

// King and pawns against a king, alone or with a few pieces: the pawn bound
// at the first iteration against the search without bounds, and the search
// with the bounds (used at every level) against the search without.
TEST_F(Bounds, PawnBoundNeverAboveTheSolutionLength) {
    std::mt19937 rng(1913);
    const int dsets[][2] = {{-1, -1}, {-1, -1}, {PAWN, -1}, {KNIGHT, -1}, {PAWN, PAWN}, {BISHOP, PAWN}};
    int checked = 0, solved = 0;
    for (int n = 0; n < 3000; ++n) {
        const int npawns = 1 + static_cast<int>(rng() % 3);
        const int figs[3] = {PAWN, PAWN, PAWN};
        const auto& ds = dsets[rng() % 6];
        int dfigs[2], nd = 0;
        for (int f : ds)
            if (f >= 0) dfigs[nd++] = f;
        if (!random_board(rng, &b, static_cast<int>(rng() % 2), figs, npawns, dfigs, nd)) continue;
        set_jobtype(&job, JT_MATE);
        char text[100];
        fen_board_text(&b, text);
        const std::string what = std::string(text) + (b.tomove ? " b" : " w");
        const int bound = a2b_bound(&b, 1, false);
        ++checked;
        bounds_off = true;
        const ref::EngineResult off = ref::engine_solve(&b, JT_MATE, 3);
        bounds_off = false;
        const ref::EngineResult on = ref::engine_solve(&b, JT_MATE, 3);
        EXPECT_EQ(on.value & 1, off.value & 1) << what;
        if (off.value & 1) {
            ++solved;
            EXPECT_LE(bound, static_cast<int>(off.value / 2)) << what;
            EXPECT_EQ(on.value, off.value) << what;
            EXPECT_EQ(on.keys, off.keys) << what;
        } else if (bound > 4) {
            EXPECT_EQ(solved_in(&b, JT_MATE, 4), -1) << what << " bound " << bound;
        }
    }
    std::printf("[ bounds ] pawns: %d positions, %d mate in 3 or less\n", checked, solved);
}

// Positions of the mate files where a bound applies: never above the known
// mate length.
TEST_F(Bounds, KnownMatesNeverBelowTheBound) {
    int pawn_cases = 0, kpk_cases = 0;
    for (const char* name : {"mates2000.epd", "matetrack.epd"}) {
        bool opened = false;
        const auto mates = tu::epd_mates(std::string(TOLVO_DATA_DIR) + "/" + name, &opened);
        ASSERT_TRUE(opened) << name;
        for (const auto& [fen, moves] : mates) {
            if (moves <= 0) continue;
            load(fen.c_str());
            const int A = b.tomove, D = A ^ 1;
            if (b.fig_cnt[A][PAWN] == b.piece_cnt[A] - 1) {
                ++pawn_cases;
                EXPECT_LE(a2b_bound(&b, 1, false), moves) << fen;
            }
            if (b.piece_cnt[A] == 2 && b.piece_cnt[D] == 1) {
                ++kpk_cases;
                EXPECT_LE(kpk_bound(&b), moves) << fen;
            }
        }
    }
    EXPECT_GT(pawn_cases, 50);
    std::printf("[ bounds ] known mates: %d with king and pawns, %d king and piece against king\n", pawn_cases,
                kpk_cases);
}

} // namespace
