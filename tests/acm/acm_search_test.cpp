// The memory inside the analysis: the position a snoop computes is the one
// the move produces, and solving with the memory gives the results of
// solving without it, with every held entry given back.
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "acm_fixture.h"
#include "driver/analyse.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "search/dispatch.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace {

using KeySet = std::vector<std::tuple<int, int, int>>;

KeySet key_set(const Movelist& keys) {
    KeySet s;
    for (const Move* m = keys.ml_moves; m < keys.ml_end; ++m) s.emplace_back(m->m_from, m->m_to, m->m_fig);
    std::sort(s.begin(), s.end());
    return s;
}

int held_entries() {
    int n = 0;
    for (uint32_t i = 0; i < acm_size; ++i) n += acm_table[i].inuse != 0;
    return n;
}

} // namespace

// Castling rights lost by king and rook moves and by captures on a rook home
// square, en passant captures and double steps beside an enemy pawn, castling
// and promotions with and without capture all occur on these walks.
TEST_F(AcmTest, SnoopComputesThePositionTheMoveProduces) {
    const char* seeds[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
        "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6",
    };
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    std::mt19937 rng(20240611);
    int checked = 0, with_ep = 0, rights_changed = 0;
    for (const char* fen : seeds) {
        for (int walk = 0; walk < 30; ++walk) {
            load(fen);
            for (int ply = 0; ply < 40; ++ply) {
                Movelist ml;
                if (move_gen(&b, &ml) == 0) break;
                for (const Move* m = ml.ml_first; m; m = m->link) {
                    uint32_t pos[8];
                    int16_t ep;
                    uint8_t castle[2];
                    acm_key_after(&b, m, pos, &ep, castle);
                    move_exec(&b, m);
                    uint32_t want[8];
                    acm_pos_words(b.b_packed, want);
                    EXPECT_TRUE(std::equal(pos, pos + 8, want)) << fen << " ply " << ply;
                    EXPECT_EQ(ep, b.b_ep) << fen << " ply " << ply;
                    EXPECT_EQ(castle[WHITE], b.castle[WHITE]) << fen << " ply " << ply;
                    EXPECT_EQ(castle[BLACK], b.castle[BLACK]) << fen << " ply " << ply;
                    with_ep += b.b_ep != -1;
                    AcmNode* e = acm_search(&b);
                    ASSERT_NE(e, nullptr);
                    acm_release(e);
                    move_undo(&b);
                    rights_changed += castle[WHITE] != b.castle[WHITE] || castle[BLACK] != b.castle[BLACK];
                    AcmNode* s = acm_snoop(&b, m);
                    EXPECT_EQ(s, e) << fen << " ply " << ply;
                    acm_release(s);
                    ++checked;
                }
                int pick = static_cast<int>(rng() % static_cast<unsigned>(ml_count(&ml)));
                const Move* m = ml.ml_first;
                while (pick-- > 0) m = m->link;
                move_exec(&b, m);
            }
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(with_ep, 50);
    EXPECT_GT(rights_changed, 50);
    EXPECT_EQ(held_entries(), 0);
}

namespace {

struct Case {
    const char* fen;
    int jobtype;
    int depth;
    unsigned value;  // with the memory off; checked to keep the table honest
};

// Direct mates of bench-mates.tsv with 8 to 14 pieces, one of them asked one
// move short, and self and help play whose depths reach the memory.
const Case cases[] = {
    {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", JT_MATE, 3, 7},
    {"1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", JT_MATE, 3, 7},
    {"1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -", JT_MATE, 4, 9},
    {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - -", JT_MATE, 4, 9},
    {"4Q2B/8/2p5/6R1/1p3p1p/1p1k1p2/8/1K6 w - -", JT_MATE, 4, 9},
    {"4Q2B/8/2p5/6R1/1p3p1p/1p1k1p2/8/1K6 w - -", JT_MATE, 3, 6},
    {"6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", JT_SELFMATE, 3, 5},
    {"5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -", JT_SELFMATE, 3, 5},
    {"8/1r6/8/1n6/8/k7/5P2/6K1 w - -", JT_HELPMATE, 3, 7},
    {"8/1r6/8/1n6/8/k7/5P2/6K1 w - -", JT_HELPMATE, 4, 7},
    {"8/8/K4b2/1Pp1qk2/8/8/8/8 w - -", JT_HELPSTALEMATE, 3, 5},
};

struct Result {
    unsigned value;
    KeySet keys;
};

Result solve(Board* b, const Case& c) {
    static RefuTab refu;
    static Movelist keys;
    ml_init(&keys);
    const bool help = c.jobtype == JT_HELPMATE || c.jobtype == JT_HELPSTALEMATE;
    const unsigned v = ana_moves(main_worker, b, c.depth, &keys, nullptr, help ? nullptr : &refu);
    return {v, key_set(keys)};
}

} // namespace

// Each case is solved without the memory, then twice with it: the second
// time the memory holds the first one's values, as for the next job of the
// same jobtype. A table of -M 1 makes the probe sequences overflow.
TEST_F(AcmTest, MemoryChangesNoValueAndNoKeySet) {
    // Help play reaches this memory only in the exhaustive search.
    settings.help_exhaustive = true;
    for (int mb : {-1, 1}) {
        acm_discard();
        settings.acm_mb = mb;
        int last_type = -1;
        uint32_t lookups = 0, found = 0, replaced = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.fen << " type " << c.jobtype << " depth " << c.depth
                                              << " -M " << mb);
            load(c.fen);
            set_jobtype(&job, c.jobtype);
            job.acm_flags = 0;
            const Result off = solve(&b, c);
            EXPECT_EQ(off.value, c.value);

            for (int round = 0; round < 2; ++round) {
                job.acm_flags = ACM_LOOKUP | ACM_USE;
                acm_stats_reset();
                ASSERT_TRUE(acm_open(b.tomove, c.jobtype));
                if (c.jobtype != last_type && round == 0) {
                    for (uint32_t i = 0; i < acm_size; ++i) ASSERT_EQ(acm_table[i].hash, 0u);
                }
                last_type = c.jobtype;
                const Result on = solve(&b, c);
                EXPECT_EQ(on.value, off.value) << "round " << round;
                EXPECT_EQ(on.keys, off.keys) << "round " << round;
                EXPECT_EQ(held_entries(), 0) << "round " << round;
                lookups += astat.searched + astat.snooped;
                found += astat.found + astat.snoop_found;
                replaced += astat.replaced;
            }
        }
        EXPECT_GT(lookups, 1000u);
        EXPECT_GT(found, 100u);
        if (mb == 1) {
            EXPECT_GT(replaced, 0u);
        }
    }
    job.acm_flags = 0;
}

// When no table can be had the job driver switches the memory off and the
// job is solved by search alone.
TEST_F(AcmTest, JobRunsWithoutMemoryWhenNoTableCanBeAllocated) {
    acm_alloc = [](uint32_t) -> AcmNode* { return nullptr; };
    settings.acm_mb = 8192;
    const Case& c = cases[2];
    load(c.fen);
    set_jobtype(&job, c.jobtype);
    acm_job_setup(c.depth);
    ASSERT_EQ(job.acm_flags, ACM_LOOKUP | ACM_USE);
    acm_prepare(&b, 0);
    EXPECT_EQ(job.acm_flags, 0);
    const Result r = solve(&b, c);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(astat.searched, 0u);
}
