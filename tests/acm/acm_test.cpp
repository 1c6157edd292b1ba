// The table itself: sizes, allocation, hashing, probing, replacement, values,
// the partial solution print and the trace forms.
#include <climits>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "acm_fixture.h"

namespace {

// Bare kings with White to move, no castling rights and no en passant square. Most table tests use
// this one position, and the hash below belongs to it with White to move; the same board with
// Black to move has another key and hash.
const char* const KINGS = "4k3/8/8/8/8/8/8/4K3 w - -";
// The entry of KINGS in an empty table of 26209 (-M 1): its hash and slot.
constexpr uint32_t KINGS_HASH = 0x9adff610u;
// 0x9adff610 is 2598368784 = 99140 * 26209 + 8524. The slot holds only for a table of 26209
// entries, so a test that relies on it must set acm_mb to 1 before the table is opened.
constexpr uint32_t KINGS_HOME = 8524;

// The six slots of a hash as the probe sequence visits them.
std::vector<uint32_t> probe_slots(uint32_t h, uint32_t n) {
    // For KINGS in 26209 entries the home slot is 8524. The quotient 99140 gives the jump: (8524 +
    // 99140) % 26209 = 2828. Steps of 1, 2, 3 and 4 then lead to 2829, 2831, 2834 and 2838. This
    // repeats the table's own probe order, so both must change together.
    std::vector<uint32_t> s{h % n};
    s.push_back((s[0] + h / n) % n);
    for (uint32_t i = 1; i <= 4; ++i) s.push_back((s.back() + i) % n);
    return s;
}

// A foreign occupant of a slot: a hash no probed position here has.
void occupy(uint32_t slot, uint8_t info, uint8_t inuse) {
    // The hash is nonzero, because zero marks an empty slot, and in a 1 MB table it is at most
    // 0x1000 + 26208, far from KINGS_HASH. The slot number in it lets a test check later that the
    // occupant is still the one put there.
    AcmNode& e = acm_table[slot];
    e = AcmNode{};
    e.hash = 0x1000u + slot;
    e.pos[3] = 0x2222;
    e.info = info;
    e.inuse = inuse;
}

// Sizes asked of the allocators below, in order. An allocator receives nothing but a size, so the
// record lives at file scope and each test clears it before use.
std::vector<uint32_t> tried;
AcmNode* refuse_all(uint32_t n) {
    tried.push_back(n);
    return nullptr;
}
// Lets the halving run for a while and then succeed, so that a test can see which size is kept.
AcmNode* refuse_above_30000(uint32_t n) {
    tried.push_back(n);
    return n > 30000 ? nullptr : acm_alloc_zeroed(n);
}

} // namespace

// ---- sizes ---------------------------------------------------------------------

TEST(AcmSize, RuleGivesLargestOddWithoutSmallOddDivisor) {
    // From 26214 the rule passes 26213 = 11 * 2383 and 26211 = 3 * 8737 and stops at 26209. A
    // number that is itself one of the small divisors is passed over too: 1000 falls through the
    // prime 997 down to 1, while 1009 stays. 0 and 2 come back unchanged.
    const struct { uint32_t n, want; } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 1}, {5, 1}, {999, 1}, {1000, 1}, {1009, 1009},
        {26214, 26209}, {1101004, 1100977}, {214748364, 214748363}, {UINT32_MAX, 4294967293u},
    };
    for (const auto& c : cases) EXPECT_EQ(acm_size_rule(c.n), c.want) << c.n;
}

// An entry takes 40 bytes and the quotient is cut off: 1 MB gives 1048576 / 40 = 26214. Of the
// negative budgets -1 means the default, while -5 gives no entries at all.
TEST(AcmSize, RequestIsComputedWithoutWrapping) {
    const struct { int mb; uint32_t want; } cases[] = {
        {-1, 1101004},          // the default of 42 MB
        {1, 26214},
        {0, 0},
        {4096, 107374182},      // 4096 * 2^20 is 2^32: a 32-bit product wraps to 0 here
        {8192, 214748364},
        {163839, 4294941081u},
        {163840, UINT32_MAX},   // 2^32 entries: one more than acm_size can count
        {INT_MAX, UINT32_MAX},
        {-5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(acm_request(c.mb), c.want) << c.mb;
}

TEST_F(AcmTest, OpenAllocatesTheRuleSizeOfTheBudget) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    EXPECT_EQ(acm_size, 26209u);
    // The budget is read only when there is no table, so the old one has to go before the new
    // setting can count.
    acm_discard();
    settings.acm_mb = -1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    EXPECT_EQ(acm_size, 1100977u);
    // The size is fixed once the table exists.
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    EXPECT_EQ(acm_size, 1100977u);
}

// Each new try halves the size tried before, not the request, and applies the size rule again:
// 52391 / 2 = 26195 becomes 26189, where halving the request would have led to 26209. After 1627
// the half is 813, below 1000, and the search for a size ends.
TEST_F(AcmTest, FailedAllocationsHalveDownTo1000AndThenGiveUp) {
    acm_alloc = refuse_all;
    tried.clear();
    settings.acm_mb = 8192;
    EXPECT_FALSE(acm_open(WHITE, JT_MATE));
    const std::vector<uint32_t> want = {214748363, 107374181, 53687087, 26843543, 13421767, 6710863,
                                        3355423,   1677707,   838853,   419423,   209707,   104851,
                                        52391,     26189,     13093,    6529,     3259,     1627};
    EXPECT_EQ(tried, want);
    // After a failure the size must be zero along with the null table, so that loops up to
    // acm_size do not touch it.
    EXPECT_EQ(acm_table, nullptr);
    EXPECT_EQ(acm_size, 0u);

    // A budget beyond what can be counted asks for the capped size first.
    tried.clear();
    settings.acm_mb = INT_MAX;
    EXPECT_FALSE(acm_open(WHITE, JT_MATE));
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front(), 4294967293u);

    // A later job tries again and takes the first size that can be had.
    acm_alloc = refuse_above_30000;
    tried.clear();
    settings.acm_mb = 8192;
    EXPECT_TRUE(acm_open(WHITE, JT_MATE));
    // 52391 is still refused and 26189 is the first size under 30000.
    EXPECT_EQ(acm_size, 26189u);
    EXPECT_EQ(tried.back(), 26189u);
}

// One MB already makes 26214 entries, so in whole megabytes only 0 and negative budgets other than
// -1 fall below the limit. The allocator must not even be asked.
TEST_F(AcmTest, BudgetBelow1000EntriesAllocatesNothing) {
    acm_alloc = refuse_all;
    tried.clear();
    for (int mb : {0, -7}) {
        settings.acm_mb = mb;
        EXPECT_FALSE(acm_open(WHITE, JT_MATE)) << mb;
    }
    EXPECT_TRUE(tried.empty());
}

// Three opens, but only the first allocates. The second changes just the side and prints nothing;
// the third changes the jobtype and clears the table it finds.
TEST_F(AcmTest, OpenTraceReportsSizesAndClearing) {
    acm_trace = 1;
    settings.acm_mb = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    ASSERT_TRUE(acm_open(BLACK, JT_MATE));
    ASSERT_TRUE(acm_open(WHITE, JT_HELPMATE));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ACM: 1 MB requested\n"
              "ACM: 26214 nodes requested\n"
              "ACM: try allo 26209 nodes\n"
              "ACM: did allo 26209 nodes (1.0MB)\n"
              "ACM: clearing...\n"
              "ACM: clearing ready...\n");
}

// ---- key, hash and probing -----------------------------------------------------------

TEST_F(AcmTest, EntryHoldsPackedWordsKeyAndHashAtItsHomeSlot) {
    // A position word holds one rank, rank 1 first, with file a in the lowest hex digit. In the
    // starting position w0 is 0x846ca648: 8 is the rook on a1 and c the king on e1. A black piece
    // has the digit of the white one plus 1, so the king on e8 is d.
    const struct { const char* fen; uint16_t key; uint32_t hash; uint32_t w0, w1, w6, w7; } cases[] = {
        {KINGS, 0xfff0, KINGS_HASH, 0x000c0000, 0, 0, 0x000d0000},
        {"4k3/8/8/8/8/8/8/4K3 b - -", 0x00f0, 0x9adf0910, 0x000c0000, 0, 0, 0x000d0000},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0xffff, 0xb828c087, 0x846ca648, 0x22222222,
         0x33333333, 0x957db759},
    };
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    for (const auto& c : cases) {
        load(c.fen);
        AcmNode* e = acm_search(&b);
        ASSERT_NE(e, nullptr) << c.fen;
        EXPECT_EQ(e->key, c.key) << c.fen;
        EXPECT_EQ(e->hash, c.hash) << c.fen;
        EXPECT_EQ(e->pos[0], c.w0) << c.fen;
        EXPECT_EQ(e->pos[1], c.w1) << c.fen;
        EXPECT_EQ(e->pos[6], c.w6) << c.fen;
        EXPECT_EQ(e->pos[7], c.w7) << c.fen;
        EXPECT_EQ(e - acm_table, c.hash % acm_size) << c.fen;
        EXPECT_EQ(e->info, 0);
        EXPECT_EQ(e->inuse, 1);
        acm_release(e);
    }
    // The first two positions have the same eight words and differ in the side to move alone,
    // which is enough to give each its own entry.
    EXPECT_EQ(astat.created, 3u);
}

TEST(AcmKey, EnPassantSquareAndRightsEnterTheKey) {
    const uint8_t none[2] = {0, 0}, some[2] = {1, 2};
    EXPECT_EQ(acm_key(BLACK, 184, none), 0x0c80);  // (16 + 184) * 16
    EXPECT_EQ(acm_key(WHITE, 199, some), 0x0c79);  // 199 * 16 | 2 * 4 | 1
    // No en passant square is -1, so Black gets (16 - 1) * 16 = 0xf0, and the rights add 2 * 4 + 1
    // = 9. For White -1 * 16 cut to 16 bits is 0xfff0, the key of KINGS.
    EXPECT_EQ(acm_key(BLACK, -1, some), 0x00f9);
}

TEST_F(AcmTest, LookupsHoldTheEntryUntilEachIsReleased) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    AcmNode* e1 = acm_search(&b);
    AcmNode* e2 = acm_search(&b);
    ASSERT_EQ(e1, e2);
    // Every successful lookup adds a holder, whether it found or created the entry, and needs its
    // own release. An entry with a holder is never replaced.
    EXPECT_EQ(e1->inuse, 2);
    EXPECT_EQ(astat.searched, 2u);
    EXPECT_EQ(astat.found, 1u);
    EXPECT_EQ(astat.created, 1u);
    acm_release(e1);
    EXPECT_EQ(e1->inuse, 1);
    acm_release(e2);
    EXPECT_EQ(e1->inuse, 0);
    // A lookup can fail and return null, so release has to accept null.
    acm_release(nullptr);
}

// The six slots of KINGS occupied by other positions with the given info and
// inuse: which slot the new entry replaces (-1: none, the lookup fails).
TEST_F(AcmTest, FullProbeSequenceReplacesAnUnheldEntry) {
    // The first unheld slot gives way, except that the last slot is taken instead when it is
    // unheld and has strictly less info. Slots in between are not compared: in last_with_less_info
    // slots 1 to 4 hold 4 against the 9 at home, yet slot 5 with its 3 is chosen. A high info does
    // not protect an entry if it is the only one unheld.
    const struct {
        const char* name;
        uint8_t info[6], inuse[6];
        int want;
    } cases[] = {
        {"home_first", {4, 4, 4, 4, 4, 4}, {0, 0, 0, 0, 0, 0}, 0},
        {"held_home_skipped", {4, 4, 4, 4, 4, 4}, {1, 0, 0, 0, 0, 0}, 1},
        {"first_unheld_probe", {4, 4, 4, 4, 4, 4}, {2, 1, 1, 0, 0, 0}, 3},
        {"last_with_less_info", {9, 4, 4, 4, 4, 3}, {0, 0, 0, 0, 0, 0}, 5},
        {"last_with_equal_info", {5, 4, 4, 4, 4, 5}, {0, 0, 0, 0, 0, 0}, 0},
        {"last_held", {9, 4, 4, 4, 4, 3}, {0, 0, 0, 0, 0, 1}, 0},
        {"only_last_unheld", {4, 4, 4, 4, 4, 7}, {1, 1, 1, 1, 1, 0}, 5},
        {"all_held", {4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 1}, -1},
    };
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    const auto slots = probe_slots(KINGS_HASH, acm_size);
    // Two equal slots would let one occupant overwrite the other, and the table of cases would no
    // longer describe what is probed.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < i; ++j) ASSERT_NE(slots[i], slots[j]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All six are set anew for each case, since the case before has put KINGS into one of
        // them.
        for (int i = 0; i < 6; ++i) occupy(slots[i], c.info[i], c.inuse[i]);
        acm_stats_reset();
        AcmNode* e = acm_search(&b);
        if (c.want < 0) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(astat.created, 0u);
            EXPECT_EQ(astat.replaced, 0u);
            // A failed lookup must leave all six occupants where they were.
            for (int i = 0; i < 6; ++i) EXPECT_EQ(acm_table[slots[i]].hash, 0x1000u + slots[i]);
            continue;
        }
        ASSERT_EQ(e, &acm_table[slots[c.want]]);
        EXPECT_EQ(e->hash, KINGS_HASH);
        // The value of the replaced position must not pass to the new one; it would count as a
        // proven result there.
        EXPECT_EQ(e->info, 0);
        EXPECT_EQ(e->inuse, 1);
        EXPECT_EQ(astat.created, 1u);
        EXPECT_EQ(astat.replaced, 1u);
        // forg is indexed by the info that was lost, so last_with_less_info counts in forg[3].
        EXPECT_EQ(astat.forg[c.info[c.want]], 1u);
        acm_release(e);
    }
}

TEST_F(AcmTest, EmptySlotInTheSequenceTakesTheEntryAndIsFoundThere) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    const auto slots = probe_slots(KINGS_HASH, acm_size);
    occupy(slots[0], 3, 0);
    occupy(slots[1], 3, 0);
    AcmNode* e = acm_search(&b);
    // Both occupants are unheld and could be replaced, but an empty slot further along the
    // sequence is preferred and nothing is lost.
    ASSERT_EQ(e, &acm_table[slots[2]]);
    EXPECT_EQ(astat.replaced, 0u);
    acm_release(e);
    acm_trace = 2;
    testing::internal::CaptureStdout();
    AcmNode* again = acm_search(&b);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(again, e);
    // rfind from position 0 tests for a prefix. The 2 is the index in the probe sequence; a hit in
    // the home slot prints no number.
    EXPECT_EQ(out.rfind("acm_search FOUND 2:\n", 0), 0u) << out;
    acm_trace = 0;
    acm_release(again);
}

TEST_F(AcmTest, CollidingPositionIsReportedAndNeverTaken) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    AcmNode* home = &acm_table[KINGS_HOME];
    // Same hash and key, one word of the position differs.
    *home = AcmNode{};
    home->hash = KINGS_HASH;
    home->key = 0xfff0;
    home->pos[0] = 0x000c0000;
    // b is the digit of the black queen, as on d8 in the starting position, so this entry has a
    // queen on e8 where KINGS has the king. The trace shows it as d.
    home->pos[7] = 0x000b0000;
    home->info = 9;
    acm_trace = 1;
    testing::internal::CaptureStdout();
    AcmNode* e = acm_search(&b);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(e, nullptr);
    // Equal hash and key are not enough for a hit: all the words must agree. Otherwise the search
    // would take over the 9 of a different position.
    EXPECT_NE(e, home);
    EXPECT_EQ(e->info, 0);
    EXPECT_EQ(astat.compared, 1u);
    // The line with ? is the position looked for, the one with B the entry that differs. Below it
    // stand hash, slot, info (i) and holders (r).
    EXPECT_EQ(out,
              "acm_search COLL: h=9adff610 cmp=1\n"
              "? fff0,----K---,--------,--------,--------,--------,--------,--------,----k---\n"
              "B fff0,----K---,--------,--------,--------,--------,--------,--------,----d---\n"
              "h=9adff610/  8524, i= 9, r= 0\n");
    acm_release(e);
}

TEST_F(AcmTest, SnoopFindsWithoutCreating) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load("4k3/8/8/8/8/8/8/3K4 w - -");
    const Move to_e1{135, 136, KING, 0, 0, 0, 0, nullptr};  // Kd1-e1 gives KINGS with black to move
    acm_trace = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(acm_snoop(&b, &to_e1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "acm_snoop NOT found.\n");
    acm_trace = 0;
    EXPECT_EQ(astat.created, 0u);
    // A miss must leave the table as it was, with no slot claimed for the position.
    for (uint32_t i = 0; i < acm_size; ++i) ASSERT_EQ(acm_table[i].hash, 0u);

    Board after;
    board_clear(&after);
    ASSERT_TRUE(read_fen("4k3/8/8/8/8/8/8/4K3 b - -", &after));
    AcmNode* e = acm_search(&after);
    acm_release(e);
    // The board still stands before the move; the snoop works out the position after it and finds
    // what the search stored from the board after it.
    AcmNode* s = acm_snoop(&b, &to_e1);
    EXPECT_EQ(s, e);
    // A snoop that finds an entry holds it just as a search does, so it has to be released too.
    EXPECT_EQ(e->inuse, 1);
    EXPECT_EQ(astat.snooped, 2u);
    EXPECT_EQ(astat.snoop_found, 1u);
    acm_release(s);
}

// ---- memory kept between jobs ---------------------------------------------------------

TEST_F(AcmTest, JobsOfOneJobtypeShareTheMemoryAnotherJobtypeEmptiesIt) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    AcmNode* e = acm_search(&b);
    acm_note(e, 7, 10);
    acm_release(e);

    acm_stats_reset();
    ASSERT_TRUE(acm_open(BLACK, JT_MATE));
    e = acm_search(&b);
    EXPECT_EQ(astat.found, 1u);
    EXPECT_EQ(e->info, 7);
    acm_release(e);

    ASSERT_TRUE(acm_open(WHITE, JT_SELFMATE));
    e = acm_search(&b);
    // The lookup before was a hit and created nothing, so the single creation since the reset is
    // this one: the entry with its 7 is gone.
    EXPECT_EQ(astat.created, 1u);
    EXPECT_EQ(e->info, 0);
    acm_release(e);
}

TEST_F(AcmTest, MappingInAheadKeepsEveryEntryAndHappensOncePerTable) {
    settings.acm_mb = 8;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    EXPECT_FALSE(acm_prefaulted());
    load(KINGS);
    AcmNode* e = acm_search(&b);
    acm_note(e, 7, 10);
    acm_release(e);
    // Shares that meet or leave a part empty, as more members than pages do.
    for (int part = 0; part < 7; ++part) acm_prefault(part, 7);
    // This share covers a part of the table that the loop has already gone over. Going over it
    // again must not change an entry either.
    acm_prefault(3, 40);
    acm_mark_prefaulted();
    EXPECT_TRUE(acm_prefaulted());
    acm_stats_reset();
    e = acm_search(&b);
    EXPECT_EQ(astat.found, 1u);
    EXPECT_EQ(e->info, 7);
    acm_release(e);
    // Any hash besides zero and that of KINGS would mean that mapping in had written into the
    // entries.
    for (uint32_t i = 0; i < acm_size; ++i)
        if (acm_table[i].hash != 0 && acm_table[i].hash != e->hash) ADD_FAILURE() << "entry " << i << " appeared";
    // A new table is mapped in anew.
    acm_discard();
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    EXPECT_FALSE(acm_prefaulted());
}

// ---- values and counters ---------------------------------------------------------------

TEST_F(AcmTest, NoteOnlyRaisesTheValueAndCountsWhatItRaised) {
    AcmNode e{};
    e.hash = 1;
    acm_note(&e, 4, 10);
    EXPECT_EQ(e.info, 4);
    EXPECT_EQ(astat.made[4], 1u);
    EXPECT_EQ(astat.cnt[4], 1u);
    EXPECT_DOUBLE_EQ(astat.cost[4], 10);
    // The whole block of counters is compared, so a note that raises nothing may not touch a
    // single one, not even the cost of 99 it was given.
    const AcmStats before = astat;
    for (unsigned v : {4u, 3u, 0u}) {
        acm_note(&e, v, 99);
        EXPECT_EQ(e.info, 4) << v;
    }
    EXPECT_EQ(std::memcmp(&before, &astat, sizeof astat), 0);
    acm_note(&e, 7, 30);
    EXPECT_EQ(e.info, 7);
    // upgr is indexed by the value that was left behind, here 4. The first note rose from 0, which
    // is no upgrade, so upgr[0] stays 0.
    EXPECT_EQ(astat.upgr[4], 1u);
    EXPECT_EQ(astat.upgr[0], 0u);
    EXPECT_EQ(astat.made[7], 1u);
    // A caller whose lookup failed may note its result without testing for null.
    acm_note(nullptr, 9, 1);
}

TEST_F(AcmTest, HitsAddTheMeanCostOfTheirValue) {
    AcmNode e{};
    acm_note(&e, 4, 10);
    // A second entry is needed: another note of 4 on the first one would raise nothing and its
    // cost would not be counted.
    AcmNode f{};
    acm_note(&f, 4, 30);
    // acm_saved is not cleared by acm_stats_reset and may hold a sum from earlier tests, so only
    // differences are checked.
    const double s0 = acm_saved;
    acm_hit(&e, 4);
    // The mean is (10 + 30) / 2 = 20. A value without any recorded cost adds 1 instead, which
    // makes 21 after the next hit.
    EXPECT_DOUBLE_EQ(acm_saved - s0, 20);
    acm_hit(&e, 9);  // nothing proven at 9 yet
    EXPECT_DOUBLE_EQ(acm_saved - s0, 21);
    EXPECT_EQ(astat.used[4], 1u);
    EXPECT_EQ(astat.used[9], 1u);
    acm_stats_reset();
    EXPECT_EQ(astat.used[4], 0u);
    EXPECT_DOUBLE_EQ(acm_saved - s0, 21);
}

TEST_F(AcmTest, StatsResetRaisesTheTraceLevelButNeverLowersIt) {
    settings.special_debug_level = 2;
    acm_stats_reset();
    EXPECT_EQ(acm_trace, 2);
    settings.special_debug_level = 1;
    acm_stats_reset();
    EXPECT_EQ(acm_trace, 2);
}

// ---- partial solutions (-p) -------------------------------------------------------------

TEST_F(AcmTest, PartialSolutionsPrintUpToPPositionsPerLength) {
    // An odd value v prints as length (v - 1) / 2, so 5 is 2+ and 11 is 5+. Once a longer length
    // has been printed the shorter ones stay silent: after the 9 in longer_win_jumps the 7 and the
    // 5 print nothing, while the next 9 is the second of its length. The 4 that ends the first
    // case prints nothing either.
    const struct {
        const char* name;
        int p;
        std::vector<unsigned> values;
        std::string want;
    } cases[] = {
        {"once", 1, {5, 5, 7, 9, 9, 4},
         "PPP   2+ [ 1] for\nB fff0,L\nPPP   3+ [ 1] for\nB fff0,L\nPPP   4+ [ 1] for\nB fff0,L\n"},
        {"twice", 2, {5, 5, 5, 7},
         "PPP   2+ [ 1] for\nB fff0,L\nPPP   2+ [ 2] for\nB fff0,L\nPPP   3+ [ 1] for\nB fff0,L\n"},
        {"longer_win_jumps", 2, {9, 7, 5, 9, 11},
         "PPP   4+ [ 1] for\nB fff0,L\nPPP   4+ [ 2] for\nB fff0,L\nPPP   5+ [ 1] for\nB fff0,L\n"},
        {"off", 0, {5, 7}, ""},
    };
    const std::string line = "----K---,--------,--------,--------,--------,--------,--------,----k---";
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.partial_level = c.p;
        // The reset also starts the lengths over. Without it the 5s of the second case would come
        // after the 9s of the first and stay silent.
        acm_stats_reset();
        testing::internal::CaptureStdout();
        for (unsigned v : c.values) {
            AcmNode* e = acm_search(&b);
            // All values go to the same entry, and a note only raises. Without going back to 0, a
            // repeated 5 would be ignored and never reach the print.
            e->info = 0;
            acm_note(e, v, 1);
            acm_release(e);
        }
        std::string want = c.want;
        // L stands for the position line. The inserted text has no ",L" of its own, so the loop
        // ends.
        for (size_t at; (at = want.find(",L")) != std::string::npos;) want.replace(at, 2, "," + line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    }
}

// ---- trace forms ------------------------------------------------------------------------

TEST_F(AcmTest, TraceLevelsShapeTheEntryPrint) {
    settings.acm_mb = 1;
    ASSERT_TRUE(acm_open(WHITE, JT_MATE));
    load(KINGS);
    acm_trace = 2;
    testing::internal::CaptureStdout();
    AcmNode* e = acm_search(&b);
    acm_release(e);
    // Both prints come after the count has changed: r is 1 once the entry is created and 0 once it
    // is released.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "acm_search CREATED:\n"
              "B fff0,----K---,--------,--------,--------,--------,--------,--------,----k---\n"
              "h=9adff610/  8524, i= 0, r= 1\n"
              "acm_release:\n"
              "B fff0,----K---,--------,--------,--------,--------,--------,--------,----k---\n"
              "h=9adff610/  8524, i= 0, r= 0\n");

    acm_trace = 3;
    testing::internal::CaptureStdout();
    e = acm_search(&b);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string empty_rank = "\t- - - - - - - - \n";
    // The board form of level 3 runs from rank 8 down to rank 1, the opposite of the single line,
    // which starts with rank 1.
    std::string board = "B fff0\t- - - - k - - - \n";
    for (int i = 0; i < 6; ++i) board += empty_rank;
    board += "\t- - - - K - - - \n";
    EXPECT_EQ(out, "acm_search FOUND:\n" + board + "h=9adff610/  8524, i= 0, r= 1\n");

    // The driver's form after it has given the entry back itself.
    acm_trace = 0;
    // The count is taken down by hand, so the release with true must only print, even at trace
    // level 0. Counting down again would take it below zero, which the last check of inuse rules
    // out.
    --e->inuse;
    testing::internal::CaptureStdout();
    acm_release(e, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "acm_release:\nB fff0,----K---,--------,--------,--------,--------,--------,--------,----k---\n"
              "h=9adff610/  8524, i= 0, r= 0\n");
    EXPECT_EQ(e->inuse, 0);

    acm_trace = 2;
    testing::internal::CaptureStdout();
    acm_note(e, 3, 12);
    // The entry is printed before the value is stored, so i is still 0 although 3 is being noted.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "acm_note: [0] (3,12)\n"
              "B fff0,----K---,--------,--------,--------,--------,--------,--------,----k---\n"
              "h=9adff610/  8524, i= 0, r= 0\n");
}
