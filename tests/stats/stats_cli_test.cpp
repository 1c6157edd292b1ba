// The statistics report through the built program: where it appears, that
// nothing is printed without -s, and that no count carries into the next job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& args, const std::string& input) {
    const fs::path dir = fs::temp_directory_path() / ("tolvo_stats_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    std::ofstream(dir / "in.job") << input;
    const std::string cmd = "cd '" + dir.string() + "' && env -u TOLVO_OPTS '" + std::string(TOLVO_BIN) + "' " +
                            args + " in.job >out.txt 2>err.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(dir / "out.txt");
    std::stringstream s;
    s << f.rdbuf();
    fs::remove_all(dir);
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The report of every job: the lines after its "Time" line up to the next job,
// without the clock readings.
std::vector<std::vector<std::string>> reports(const std::string& out) {
    std::vector<std::vector<std::string>> r;
    bool in_report = false;
    for (const std::string& l : lines_of(out)) {
        if (l.rfind("Time", 0) == 0) {
            r.emplace_back();
            in_report = true;
        } else if (l.rfind("Reading job", 0) == 0) {
            in_report = false;
        } else if (in_report && l.rfind("Total Time", 0) != 0) {
            r.back().push_back(l);
        }
    }
    return r;
}

const std::string mate2 = "jn\nF 8/2P3R1/1k4K1/6Q1/8/8/8/8 w - -\nz2w\n.\n";
// Deep enough for the transposition memory.
const std::string mate4 = "jn\nF 8/8/8/3k4/8/8/8/R3K3 w - -\nz4w\n.\n";

bool has_prefix(const std::vector<std::string>& lines, const std::string& p) {
    for (const std::string& l : lines)
        if (l.rfind(p, 0) == 0) return true;
    return false;
}

TEST(StatsCli, SecondJobCountsOnlyItsOwnWork) {
    for (const char* opts : {"-s", "-ss", "-sss"}) {
        const auto r = reports(run(opts, mate2 + mate2));
        ASSERT_EQ(r.size(), 2u) << opts;
        ASSERT_FALSE(r[0].empty());
        EXPECT_EQ(r[0][0].rfind("#  2 ", 0), 0u) << r[0][0];
        EXPECT_TRUE(has_prefix(r[0], "mvx  2:")) << opts;
        EXPECT_TRUE(has_prefix(r[0], "mg ")) << opts;
        // The same job again: every count, the seconds of the "#" line aside.
        ASSERT_EQ(r[0].size(), r[1].size()) << opts;
        for (size_t i = 1; i < r[0].size(); ++i) EXPECT_EQ(r[0][i], r[1][i]) << opts;
    }
}

TEST(StatsCli, MemoryBlockOnlyForJobsThatUseTheMemory) {
    const auto r = reports(run("-s", mate2 + mate4 + mate2));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FALSE(has_prefix(r[0], "acm statistics:"));
    EXPECT_TRUE(has_prefix(r[1], "acm statistics:"));
    EXPECT_TRUE(has_prefix(r[1], "end of acm statistics."));
    EXPECT_FALSE(has_prefix(r[2], "acm statistics:"));
    // The memory's counts of the deep job are not shown for the next one.
    EXPECT_EQ(r[2][0].substr(r[2][0].size() - 20), "         0-        0") << r[2][0];
    for (size_t i = 1; i < r[0].size(); ++i) EXPECT_EQ(r[0][i], r[2][i]);
}

TEST(StatsCli, NothingWithoutOption) {
    const std::string out = run("", mate2 + mate4);
    for (const std::string& l : lines_of(out)) {
        for (const char* p : {"# ", "mvx", "mate2:", "m1:", "mg ", "m1g", "m2", "acm statistics", "fac"})
            EXPECT_NE(l.rfind(p, 0), 0u) << l;
    }
    for (const auto& r : reports(out)) EXPECT_TRUE(r.empty());
}

TEST(StatsCli, TreeWorkIsNotCountedForTheNextJob) {
    // With -l the solution tree follows the report and executes moves of its
    // own; they must not show up in the next job's report.
    const auto r = reports(run("-s -l", mate2 + mate2));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(has_prefix(r[0], "end of solution tree"));
    ASSERT_EQ(r[0].size(), r[1].size());
    for (size_t i = 1; i < r[0].size(); ++i) EXPECT_EQ(r[0][i], r[1][i]);
}

// The two counts of a "searched" or "found" line of the memory block.
std::pair<unsigned long, unsigned long> counts_before(const std::vector<std::string>& lines, const std::string& word) {
    for (const std::string& l : lines) {
        const size_t w = l.find(word);
        if (w == std::string::npos || l.find('/') > w) continue;
        return {std::stoul(l.substr(0, l.find('/'))), std::stoul(l.substr(l.find('/') + 1))};
    }
    ADD_FAILURE() << "no line with" << word;
    return {0, 0};
}

std::vector<std::string> solution_lines(const std::string& out) {
    std::vector<std::string> s;
    for (const std::string& l : lines_of(out))
        if (l.rfind("Solution", 0) == 0 || l.rfind("\t", 0) == 0) s.push_back(l);
    return s;
}

const std::string mate4_en = "L E\nz4w\nF 8/5N2/6r1/7k/1P5N/5P2/1P3Q2/K7 w - -\n.\n";
const std::string selfmate4_en = "L E\njs\nz4w\nF 8/5N2/6r1/7k/1P5N/5P2/1P3Q2/K7 w - -\n.\n";

TEST(StatsCli, MemoryKeptWithinAJobTypeAndClearedWhenItChanges) {
    const std::string out = run("-s -D -r", mate4_en + mate4_en + selfmate4_en + mate4_en);
    const auto r = reports(out);
    ASSERT_EQ(r.size(), 4u);
    // The same job again finds every position it looks up.
    const auto searched = counts_before(r[1], " searched");
    const auto found = counts_before(r[1], " found");
    EXPECT_GT(searched.first, 0u);
    EXPECT_EQ(found, searched);
    // A new jobtype starts empty: nothing it looks up first can be there.
    const auto first = counts_before(r[0], " found");
    EXPECT_LT(first.first, counts_before(r[0], " searched").first);
    int clearings = 0;
    std::vector<std::string> before_clearing;
    for (const std::string& l : lines_of(out)) {
        if (l == "ACM: clearing...") ++clearings;
        if (l.rfind("analysing", 0) == 0 && clearings == 0) before_clearing.push_back(l);
    }
    EXPECT_EQ(clearings, 2);  // into the selfmate and back to the mate
    EXPECT_EQ(before_clearing.size(), 3u);
    EXPECT_NE(out.find("ACM: clearing...\nACM: clearing ready...\n"), std::string::npos);
}

TEST(StatsCli, HelpPlayProbesTheMemoryOnlyWithItsBit) {
    const std::string help3 = "L E\njh\nz3w\nF rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n.\n";
    // The memory of the exhaustive search: -i, which -E 8 implies.
    const std::string plain = run("-s -i", help3), probing = run("-s -E 8", help3);
    const auto r0 = reports(plain), r8 = reports(probing);
    ASSERT_EQ(r0.size(), 1u);
    ASSERT_EQ(r8.size(), 1u);
    EXPECT_EQ(counts_before(r0[0], " searched").second, 0u);
    EXPECT_GT(counts_before(r8[0], " searched").second, 0u);
    EXPECT_EQ(counts_before(r0[0], " searched").first, counts_before(r8[0], " searched").first);
    EXPECT_FALSE(solution_lines(plain).empty());
    EXPECT_EQ(solution_lines(plain), solution_lines(probing));
}

} // namespace

namespace {

// Black's only move at iteration 3 lets White mate at once, so the attacker
// can never win and the depths up to the job's depth are skipped: the
// execution table shows the skipped depth in its last column.
TEST(StatsCli, SkippedDepthIsCountedWhereTheIterationsJump) {
    const std::string out = run("-s -r", "Le\nF 6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - -\nz4b\n.\n");
    EXPECT_NE(out.find("No solution in 63 moves.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmvx  4:         0         0  [             ]      -       1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmvx  3:         1         1  [ 1.000  1.000]\n"), std::string::npos) << out;
}

} // namespace
