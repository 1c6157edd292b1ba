// The program on job files of every job type and analysis mode, compared
// with golden output in which only the time figures are masked; the same
// files with the readable solution of -P.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string data_dir = std::string(TOLVO_SOURCE_DIR) + "/tests/integration/data";

std::string run(const std::string& args, const std::string& job, int* status) {
    // Relative file name: the echoed input file name is then the same everywhere.
    const std::string cmd = "cd '" + data_dir + "' && env -u TOLVO_OPTS '" + TOLVO_BIN + "' " + args + " " + job;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

std::string mask_times(const std::string& text) {
    static const std::regex time_line(R"(^((Total )?Time) \([a-z]+\) = .*$)", std::regex::multiline);
    return std::regex_replace(text, time_line, "$1 (*) = *");
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct GoldenCase {
    const char* name;
    const char* args;
    const char* job;
};

class SolveGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SolveGolden, OutputMatches) {
    const GoldenCase& c = GetParam();
    int status = -1;
    const std::string got = mask_times(run(c.args, c.job, &status));
    EXPECT_EQ(status, 0);
    const std::string golden_path = data_dir + "/" + c.name + ".out";
    const std::string want = read_file(golden_path);
    ASSERT_FALSE(want.empty()) << "missing " << golden_path;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SolveGolden,
    ::testing::Values(GoldenCase{"solve_direct", "-l", "solve_direct.job"},
                      GoldenCase{"solve_indirect", "-L -r", "solve_indirect.job"},
                      GoldenCase{"solve_defender_first", "-x -l -Q", "solve_modes.job"},
                      GoldenCase{"solve_duals", "-L -r", "solve_duals.job"},
                      GoldenCase{"solve_no_duals", "-L -r -U", "solve_duals.job"},
                      GoldenCase{"solve_budget", "-l -r -e", "solve_budget.job"},
                      GoldenCase{"readable_direct", "-P", "solve_direct.job"},
                      GoldenCase{"readable_indirect", "-P", "solve_indirect.job"},
                      GoldenCase{"readable_depth", "-P -l", "solve_indirect.job"},
                      GoldenCase{"readable", "-P", "readable.job"},
                      GoldenCase{"readable_defender_first", "-P -x -l -Q", "solve_modes.job"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// Several threads print the same results and trees: the golden outputs hold
// with -j 4 once the options line and the refutation table, in which another
// thread may name another refutation, are left out.
std::string without_thread_variation(const std::string& text) {
    static const std::regex varies(R"(^(Options = .*|refu .*|solu .*|Refu tab: .*)\n)", std::regex::multiline);
    return std::regex_replace(text, varies, "");
}

TEST_P(SolveGolden, SameOnFourThreads) {
    const GoldenCase& c = GetParam();
    int status = -1;
    const std::string got = mask_times(run(std::string(c.args) + " -j 4", c.job, &status));
    EXPECT_EQ(status, 0);
    const std::string want = read_file(data_dir + "/" + c.name + ".out");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(without_thread_variation(got), without_thread_variation(want));
}

// Longer jobs of every kind, whose iterations are split between the threads,
// with their full solution trees: one thread and four print the same.
TEST(SolveThreads, FourThreadsPrintWhatOnePrints) {
    int status1 = -1, status4 = -1;
    const std::string one = mask_times(run("-L -j 1", "threads.job", &status1));
    const std::string four = mask_times(run("-L -j 4", "threads.job", &status4));
    EXPECT_EQ(status1, 0);
    EXPECT_EQ(status4, 0);
    EXPECT_NE(one.find("Solution (in 5 moves):"), std::string::npos);
    EXPECT_NE(one.find("No solution in 3 moves."), std::string::npos);
    EXPECT_EQ(without_thread_variation(four), without_thread_variation(one));
}

TEST(SolveGolden, TimesAreMaskedOnly) {
    EXPECT_EQ(mask_times("Time (virt) = 75.500 sec (ca. 1.3 min)\nTotal Time (mixed) = 2 sec\nTime to go\n"),
              "Time (*) = *\nTotal Time (*) = *\nTime to go\n");
}

} // namespace
