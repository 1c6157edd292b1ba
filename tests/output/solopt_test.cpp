// The compact solution tree: node pool, merges, printer cursor, counters,
// and whole compact trees printed in-process and by the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/solopt.h"
#include "output/tree.h"
#include "search/dispatch.h"
#include "search/search_fixture.h"
#include "search/worker.h"

namespace {

class SolOpt : public ::testing::Test {
protected:
    void SetUp() override {
        so_reset();
        so_stats = SoStats{};
        settings = Settings{};
    }
    void TearDown() override {
        so_reset();
        so_stats = SoStats{};
        settings = Settings{};
    }

    static solnode rec(const char* text, int value, uint16_t child = SO_NONE) {
        solnode r{};
        r.hnext = r.hprev = r.next = SO_NONE;
        r.child = child;
        r.value = static_cast<uint8_t>(value);
        so_set_text(&r, text);
        return r;
    }
    // A pool node with the given text, no child and no sibling.
    static uint16_t leaf(const char* text, int value = 3) {
        const solnode t = rec(text, value);
        return so_node(&t, SO_NONE);
    }
    // Links records 0..n-1 in buffer order.
    static void chain(solnode* buf, int n) {
        for (int i = 0; i < n; ++i) buf[i].next = i + 1 < n ? static_cast<uint16_t>(i + 1) : SO_NONE;
    }
    static std::vector<std::string> texts(const solnode* buf, uint16_t head) {
        std::vector<std::string> v;
        for (uint16_t i = head; i != SO_NONE; i = buf[i].next) v.emplace_back(buf[i].text, strnlen(buf[i].text, SO_TEXT));
        return v;
    }
};

using Texts = std::vector<std::string>;

TEST_F(SolOpt, EqualTemplatesShareOneNodeAndDifferencesDoNot) {
    const uint16_t kid = leaf("Qh1#");
    const solnode t = rec("Kd5", 3, kid);
    const uint16_t a = so_node(&t, SO_NONE);
    const uint16_t b = so_node(&t, SO_NONE);
    EXPECT_EQ(a, b);
    EXPECT_EQ(so_at(a).refs, 2);
    EXPECT_EQ(so_at(kid).refs, 2);  // the caller's reference and the node's
    EXPECT_EQ(so_stats.found, 1u);

    const solnode other_value = rec("Kd5", 5, kid);
    const solnode other_child = rec("Kd5", 3);
    const solnode other_text = rec("Kd4", 3, kid);
    for (const solnode* t2 : {&other_value, &other_child, &other_text}) {
        const uint16_t c = so_node(t2, SO_NONE);
        EXPECT_NE(c, a);
        so_free(c);
    }
    const uint16_t with_next = so_node(&t, leaf("Ke3"));
    EXPECT_NE(with_next, a);

    so_free(with_next);
    so_free(a);
    so_free(b);
    so_free(kid);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, FreeingCascadesAndSlotsAreReused) {
    // Shared child below two siblings: the child goes only with its last holder.
    const uint16_t kid = leaf("Qe1#");
    const solnode first = rec("Ke3", 3, kid), second = rec("Kd5", 3, kid);
    const uint16_t tail = so_node(&second, SO_NONE);
    const uint16_t head = so_node(&first, tail);  // takes over the reference to tail
    so_free(kid);
    EXPECT_EQ(so_live(), 3);
    const int hw = so_high_water();
    so_free(head);
    EXPECT_EQ(so_live(), 0);
    so_free(SO_NONE);  // ignored

    // Freed nodes are unchained from their buckets and come back from the free list.
    const uint16_t again = leaf("Ke3");
    EXPECT_EQ(so_stats.found, 0u);
    EXPECT_EQ(so_high_water(), hw);
    so_free(again);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, FreeingAFreeNodePanics) {
    const uint16_t n = leaf("Ke3");
    so_free(n);
    EXPECT_DEATH(so_free(n), "Panic: freeing free solnode");
}

TEST_F(SolOpt, FullPoolKeepsTheCallersReferences) {
    so_reserve(SO_POOL - 2);
    const uint16_t tail = leaf("a5");
    const uint16_t kid = leaf("Rc8#");
    const solnode t = rec("b5", 3, kid);
    EXPECT_EQ(so_node(&t, tail), SO_NONE);
    EXPECT_EQ(so_at(tail).refs, 1);
    EXPECT_EQ(so_at(kid).refs, 1);
    so_free(tail);
    so_free(kid);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, CommitSharesEqualTailsAndUndoesAFailedList) {
    solnode one[3] = {rec("Kd5", 3), rec("Ke3", 3), rec("Kf5", 3)};
    solnode two[3] = {rec("Kc4", 3), rec("Ke3", 3), rec("Kf5", 3)};
    chain(one, 3);
    chain(two, 3);
    uint16_t r1 = SO_NONE, r2 = SO_NONE;
    ASSERT_TRUE(so_commit(one, 0, &r1));
    ASSERT_TRUE(so_commit(two, 0, &r2));
    EXPECT_NE(r1, r2);
    EXPECT_EQ(so_at(r1).next, so_at(r2).next);  // the tail "Ke3" "Kf5" exists once
    EXPECT_EQ(so_high_water(), 4);
    EXPECT_EQ(so_stats.found, 2u);
    so_free(r1);
    so_free(r2);
    EXPECT_EQ(so_live(), 0);

    // Room for two of four nodes: the list fails, nothing stays referenced,
    // the out index is untouched and the records keep their children.
    so_reset();
    const uint16_t kid = leaf("Qh1#");
    solnode four[4] = {rec("a", 3, kid), rec("b", 3, kid), rec("c", 3, kid), rec("d", 3, kid)};
    chain(four, 4);
    so_reserve(SO_POOL - 3);
    uint16_t out = 4711;
    EXPECT_FALSE(so_commit(four, 0, &out));
    EXPECT_EQ(out, 4711);
    EXPECT_EQ(so_live(), 1);
    EXPECT_EQ(so_at(kid).refs, 1);
    so_free(kid);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, LeafAndRecordTexts) {
    uint16_t n = SO_NONE;
    ASSERT_TRUE(so_leaf(101, 201, &n));
    EXPECT_EQ(std::string(so_at(n).text, 6), std::string("..+100", 6));
    EXPECT_EQ(so_at(n).value, 201);
    EXPECT_EQ(so_at(n).child, SO_NONE);
    so_free(n);

    struct Case {
        const char* in;
        const char* want;  // 6 characters, NUL padded
    } cases[] = {
        {"  Kd5  ", "Kd5\0\0\0"},
        {"cd3ep", "cd3ep\0"},
        {"Td4:+xy", "Td4:+x"},
        {"Rc4 ", "Rc4\0\0\0"},
        {"", "\0\0\0\0\0\0"},
    };
    for (const Case& c : cases) {
        solnode r{};
        std::memset(r.text, 'z', SO_TEXT);
        so_set_text(&r, c.in);
        EXPECT_EQ(std::memcmp(r.text, c.want, SO_TEXT), 0) << '"' << c.in << '"';
    }

    so_reset();  // the freed leaf would otherwise come back from the free list
    so_reserve(SO_POOL);
    n = 7;
    EXPECT_FALSE(so_leaf(3, 5, &n));
    EXPECT_EQ(n, SO_NONE);
}

TEST_F(SolOpt, SortOrdersByValueTextAndChildAndIsStable) {
    // Larger values first; equal values by signed text (a high-bit character
    // comes before every ASCII letter); equal texts by the smaller child.
    const uint16_t k1 = leaf("x1"), k2 = leaf("x2");
    solnode buf[7] = {rec("b5", 3),       rec("Kg8", 3),  rec("a5", 5), rec("\xe4h", 3),
                      rec("Kg8", 3, k2), rec("Kg8", 3, k1), rec("g2#", 1)};
    const uint16_t head = so_sort(buf, 7);
    EXPECT_EQ(texts(buf, head), (Texts{"a5", "\xe4h", "Kg8", "Kg8", "Kg8", "b5", "g2#"}));
    // The child-less "Kg8" has child index none, the largest: it comes last of the three.
    uint16_t i = buf[buf[head].next].next;
    EXPECT_EQ(buf[i].child, k1);
    EXPECT_EQ(buf[buf[i].next].child, k2);
    EXPECT_EQ(buf[buf[buf[i].next].next].child, SO_NONE);
    EXPECT_EQ(so_stats.lists, 1u);

    // Equal records keep their buffer order.
    solnode same[3] = {rec("Rc1", 4), rec("Rc1", 4), rec("Rc1", 4)};
    EXPECT_EQ(so_sort(same, 3), 0);
    EXPECT_EQ(same[0].next, 1);
    EXPECT_EQ(same[1].next, 2);
    EXPECT_EQ(same[2].next, SO_NONE);

    EXPECT_EQ(so_sort(same, 1), 0);
    EXPECT_EQ(so_sort(same, 0), SO_NONE);
    EXPECT_EQ(so_stats.lists, 2u);
    so_free(k1);
    so_free(k2);
}

TEST_F(SolOpt, AnyMergesOnlyALevelWithOneContinuation) {
    const uint16_t c = leaf("Rc8#"), d = leaf("Rd8#");
    {
        // Each record holds its own reference, as in the level builders.
        solnode buf[3] = {rec("b5", 3, leaf("Rc8#")), rec("a5", 3, leaf("Rc8#")), rec("Kg8", 3, leaf("Rc8#"))};
        uint16_t head = so_sort(buf, 3);
        ASSERT_EQ(head, 2);  // the merged line moves to record 0
        int count = 3;
        so_combi_any(buf, &head, &count);
        EXPECT_EQ(head, 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(texts(buf, head), (Texts{"=*="}));
        EXPECT_EQ(buf[0].child, c);
        EXPECT_EQ(buf[0].value, 3);
        EXPECT_EQ(so_at(c).refs, 2);  // ours and the merged line's
        so_drop_children(buf, head);
    }
    {
        solnode buf[2] = {rec("a5", 3, c), rec("b5", 3, d)};
        chain(buf, 2);
        uint16_t head = 0;
        int count = 2;
        so_combi_any(buf, &head, &count);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(texts(buf, head), (Texts{"a5", "b5"}));
    }
    {
        // A head without continuation (the final forced moves) is never merged.
        solnode buf[2] = {rec("g2#", 1), rec("g1Q", 1)};
        chain(buf, 2);
        uint16_t head = 0;
        int count = 2;
        so_combi_any(buf, &head, &count);
        EXPECT_EQ(count, 2);
    }
    EXPECT_EQ(so_stats.any, 2u);
    EXPECT_EQ(so_stats.any_succ, 1u);
    so_free(c);
    so_free(d);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, ElseMergesTheMostSharedContinuationAsTheLastLine) {
    // Continuations named by letter; kid() hands out one more reference.
    const uint16_t p = leaf("Sf4+", 2), q = leaf("dc5+", 2), big = leaf("Sc3+", 6);
    auto kid = [](char k) -> uint16_t {
        if (k == 'p') return leaf("Sf4+", 2);
        if (k == 'q') return leaf("dc5+", 2);
        if (k == 'B') return leaf("Sc3+", 6);
        return SO_NONE;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, char>> recs;
        Texts want;
        char merged;  // child of the "-*-" line, '-' without merge
    } cases[] = {
        {"two lines are never merged", {{"a", 'p'}, {"b", 'p'}}, {"a", "b"}, '-'},
        {"no continuation shared", {{"a", 'p'}, {"b", 'q'}, {"c", 'B'}}, {"a", "b", "c"}, '-'},
        {"two of three", {{"a", 'p'}, {"b", 'q'}, {"c", 'p'}}, {"b", "-*-"}, 'p'},
        {"tie: the larger first node wins", {{"a", 'p'}, {"b", 'B'}, {"c", 'p'}, {"d", 'B'}}, {"a", "c", "-*-"}, 'B'},
        {"tie of equal values: the first met", {{"a", 'q'}, {"b", 'p'}, {"c", 'q'}, {"d", 'p'}}, {"b", "d", "-*-"}, 'q'},
        {"lines without continuation stay", {{"g2#", '-'}, {"a", 'q'}, {"h", '-'}, {"b", 'q'}}, {"g2#", "h", "-*-"}, 'q'},
    };
    for (const Case& c : cases) {
        solnode buf[8];
        const int n = static_cast<int>(c.recs.size());
        for (int i = 0; i < n; ++i) {
            buf[i] = rec(c.recs[i].first, 3, kid(c.recs[i].second));
        }
        chain(buf, n);
        uint16_t head = 0;
        int count = n;
        so_combi_else(buf, &head, &count);
        EXPECT_EQ(texts(buf, head), c.want) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.want.size())) << c.what;
        uint16_t last = head;
        while (buf[last].next != SO_NONE) last = buf[last].next;
        if (c.merged != '-') {
            EXPECT_EQ(buf[last].child, c.merged == 'p' ? p : c.merged == 'q' ? q : big) << c.what;
        }
        so_drop_children(buf, head);
        EXPECT_EQ(so_at(p).refs + so_at(q).refs + so_at(big).refs, 3) << c.what;
    }
    EXPECT_EQ(so_stats.els, 5u);
    EXPECT_EQ(so_stats.else_succ, 4u);
    so_free(p);
    so_free(q);
    so_free(big);
    EXPECT_EQ(so_live(), 0);
}

TEST_F(SolOpt, CursorMovesWithTabsBlanksAndNewLines) {
    struct Case {
        int cur, target;
        const char* want;
    } cases[] = {
        {0, 0, ""},       {3, 7, "    "},        {0, 9, "\t "},          {0, 16, "\t\t"},
        {0, 7, "       "}, {9, 4, "\n    "},     {12, 12, ""},           {14, 0, "\n"},
    };
    for (const Case& c : cases) {
        col_cur = c.cur;
        col_target = c.target;
        ::testing::internal::CaptureStdout();
        col_goto();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.want) << c.cur << "->" << c.target;
        EXPECT_EQ(col_cur, c.target);
    }
    col_cur = 0;
    ::testing::internal::CaptureStdout();
    col_put6("Td4:+\0");
    const char full[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    col_put6(full);  // no terminator after 6 characters
    col_putc('\0');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Td4:+abcdef");
    EXPECT_EQ(col_cur, 11);
    ::testing::internal::CaptureStdout();
    col_putc('\n');
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(col_cur, 0);
}

TEST_F(SolOpt, StatisticsLinesAndReset) {
    so_stats = SoStats{3, 2, 24, 9, 5, 5, 0, 0, 6, 20, 29};
    ::testing::internal::CaptureStdout();
    solopt_stats();  // stat level 0: nothing, counters zeroed all the same
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(so_stats.tries, 0u);

    settings.stat_level = 1;
    so_reserve(15);
    so_stats = SoStats{3, 2, 24, 9, 5, 5, 0, 0, 6, 20, 29};
    ::testing::internal::CaptureStdout();
    solopt_stats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "SolOpt : 3 tries, 2 succ (66.7%)\n"
              "SOnode : 24 searched, 9 found (37.5%), 15 needed, 30000 max\n"
              "SOcombi: 5 any, 5 succ (100.0%) 0 else, 0 succ (0.0%)\n"
              "SOsort : 6 lists, 20 cmpT, 29 cmpMv\n");
    EXPECT_EQ(so_stats.searched, 0u);
    EXPECT_EQ(so_stats.cmp_mv, 0u);

    // Lines whose counters are 0 are left out; no tries, no report.
    so_stats = SoStats{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ::testing::internal::CaptureStdout();
    solopt_stats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SolOpt : 1 tries, 1 succ (100.0%)\n");
    so_stats = SoStats{0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    ::testing::internal::CaptureStdout();
    solopt_stats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Whole compact trees built from the real analysis, in-process.
class SolOptTree : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        so_reset();
        so_stats = SoStats{};
    }
    void TearDown() override {
        so_reset();
        so_stats = SoStats{};
        SearchTest::TearDown();
    }
    // The compact tree below the solving first moves, with the pool reduced
    // to `room` free slots.
    std::string tree(int depth, int budget, int room = SO_POOL) {
        Movelist keys;
        keys_reset(&keys);
        EXPECT_EQ(ana_moves(main_worker, &b, depth, &keys, nullptr, nullptr) & 1, 1u);
        const Board before = snapshot(b);
        so_reset();
        so_reserve(SO_POOL - room);
        ::testing::internal::CaptureStdout();
        so_tree(&b, depth, false, &keys, budget);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(same_position(b, before));
        EXPECT_EQ(so_live(), 0) << "nodes left referenced";
        EXPECT_EQ(col_cur, 0);
        return out;
    }
};

// Every defence of each key is answered by the same mate.
constexpr const char* all_same = "7k/8/pp4K1/8/8/8/8/R7 w - -";
constexpr const char* compact_all_same =
    " Kf7  =*= Rh1#\n"
    " Rc1  =*= Rc8#\n"
    " Rd1  =*= Rd8#\n"
    " Re1  =*= Re8#\n"
    " Rxa6 =*= Ra8#\n";

TEST_F(SolOptTree, EveryDefenceWithOneMateIsOneLine) {
    load(all_same, JT_MATE);
    EXPECT_EQ(tree(2, 64), compact_all_same);
    EXPECT_EQ(so_stats.any_succ, 5u);
}

TEST_F(SolOptTree, FullPoolPrintsMoveByMoveAndRetriesBelow) {
    // 15 nodes make the compact tree; with 14 only the top level fails and the
    // mates below are again compact; with none every level prints move by move.
    // Both give the plain layout in generation order, without trailing blanks.
    const std::string by_move =
        " Rc1    b5     Rc8#\n"
        "        a5     Rc8#\n"
        "        Kg8    Rc8#\n"
        " Rd1    b5     Rd8#\n"
        "        a5     Rd8#\n"
        "        Kg8    Rd8#\n"
        " Re1    b5     Re8#\n"
        "        a5     Re8#\n"
        "        Kg8    Re8#\n"
        " Rxa6   b5     Ra8#\n"
        "        Kg8    Ra8#\n"
        " Kf7    b5     Rh1#\n"
        "        a5     Rh1#\n"
        "        Kh7    Rh1#\n";
    load(all_same, JT_MATE);
    EXPECT_EQ(tree(2, 64, 15), compact_all_same);
    EXPECT_EQ(tree(2, 64, 14), by_move);
    EXPECT_EQ(tree(2, 64, 0), by_move);
}

TEST_F(SolOptTree, BudgetEndsWithTheMovesLeftLeaf) {
    // Selfmate in 2: with one attacker level printed below the key the
    // defender's forced mate becomes the leaf "...+0", shared by every line.
    load("8/p7/8/8/PR6/6pk/8/6BK w - -", JT_SELFMATE);
    settings.dual_level = 999;
    EXPECT_EQ(tree(2, 2),
              " Rc4 a5  Rd4 ...+0\n"
              "     a6  a5  ...+0\n"
              "     g2#\n"
              " Rd4 a5  Re4 ...+0\n"
              "     a6  a5  ...+0\n"
              "     g2#\n"
              " Re4 a5  Rf4 ...+0\n"
              "     a6  a5  ...+0\n"
              "     g2#\n"
              " Rf4 a5  Re4 ...+0\n"
              "     a6  a5  ...+0\n"
              "     g2#\n"
              " a5  a6  Rc4 ...+0\n"
              "     g2#\n");
}

// The program itself with -S.
struct ProgramRun {
    int status;
    std::string out;
};

ProgramRun run_job(const std::string& args, const std::string& job_text) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolvo_solopt_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path job = dir / "job.txt";
    std::ofstream(job, std::ios::binary) << job_text;
    const std::string cmd = std::string(TOLVO_BIN) + " " + args + " " + job.string() + " 2>/dev/null";
    ProgramRun r{-1, {}};
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    fs::remove_all(dir);
    return r;
}

// The tree block: from the blank line after the time line to the line
// after "end of solution tree".
std::string tree_block(const std::string& out) {
    const size_t t = out.find("sec\n\n");
    const size_t e = out.find("end of solution tree");
    if (t == std::string::npos || e == std::string::npos) return "<no tree>\n" + out;
    return out.substr(t + 5, out.find('\n', e) + 1 - (t + 5));
}

TEST(SolOptProgram, CompactTreesOfDirectAndSelfPlay) {
    struct Case {
        const char* what;
        const char* args;
        const char* job;
        const char* want;
    } cases[] = {
        {"mate in 2, every defence answered alike", "-S -L -r", "L E\nz2w\nF 7k/8/pp4K1/8/8/8/8/R7 w - -\n.\n",
         " Kf7  =*= Rh1#\n"
         " Rc1  =*= Rc8#\n"
         " Rd1  =*= Rd8#\n"
         " Re1  =*= Re8#\n"
         " Rxa6 =*= Ra8#\n"
         "\nend of solution tree\n"},
        // The plain tree of this job lists after d4 the defences c1D+ c1L+ c1S
        // c1T c3 cd3ep cd4 La2: Kd2; three of them (c3, La2:, Kd2) are answered
        // by dc5+ alone and become the last line "-*-".
        {"mate in 2, three defences merged", "-S -L -r",
         "j\nz2w\nf 3T4/8/8/2b3K1/2b5/5L2/T1bBSL2/1l1k4\n.\n",
         " d4 c1D+  Sf4+\n"
         "    c1L+  Sf4+\n"
         "    c1S   Sc3+\n"
         "    c1T   Sc3+\n"
         "\t  Sf4+\n"
         "\t  Sg1+\n"
         "\t  Sg3+\n"
         "    cd3ep Td3:+\n"
         "    cd4   Td4:+\n"
         "    -*-   dc5+\n"
         "\nend of solution tree\n"},
        {"selfmate in 2, the forced mate as last column", "-S -U -L -r",
         "L E\njs\nz2w\nF 8/p7/8/8/PR6/6pk/8/6BK w - -\n.\n",
         " Rc4 a5  Rd4 g2#\n"
         "     a6  a5  g2#\n"
         "     g2#\n"
         " Rd4 a5  Re4 g2#\n"
         "     a6  a5  g2#\n"
         "     g2#\n"
         " Re4 a5  Rf4 g2#\n"
         "     a6  a5  g2#\n"
         "     g2#\n"
         " Rf4 a5  Re4 g2#\n"
         "     a6  a5  g2#\n"
         "     g2#\n"
         " a5  a6  Rc4 g2#\n"
         "     g2#\n"
         "\nend of solution tree (no duals except at top)\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run_job(c.args, c.job);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(tree_block(r.out), c.want) << c.what;
    }
}

TEST(SolOptProgram, StatisticsFollowTheEndLine) {
    // 14 defences each with one mate node (9 of them found again), 5 "=*="
    // lines and 5 first moves.
    const ProgramRun r = run_job("-S -L -r -s", "L E\nz2w\nF 7k/8/pp4K1/8/8/8/8/R7 w - -\n.\n");
    const size_t e = r.out.find("end of solution tree\n");
    ASSERT_NE(e, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(e + 21, r.out.find("Total") - (e + 21)),
              "SolOpt : 15 tries, 15 succ (100.0%)\n"
              "SOnode : 24 searched, 9 found (37.5%), 15 needed, 30000 max\n"
              "SOcombi: 5 any, 5 succ (100.0%) 0 else, 0 succ (0.0%)\n"
              "SOsort : 6 lists, 20 cmpT, 29 cmpMv\n");
}

TEST(SolOptProgram, HelpPlayAndNoOptionKeepThePlainTree) {
    const std::string help = "L E\njh\nz2w\nF rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n.\n";
    EXPECT_EQ(tree_block(run_job("-S -L -r", help).out), tree_block(run_job("-L -r", help).out));
    const ProgramRun plain = run_job("-L -r", "L E\nz2w\nF 7k/8/pp4K1/8/8/8/8/R7 w - -\n.\n");
    EXPECT_NE(tree_block(plain.out).find(" Rc1    b5     Rc8#  \n"), std::string::npos) << plain.out;
}

} // namespace
