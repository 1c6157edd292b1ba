// The built program run as a whole: start-up, options, environment, input selection.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string bin = TOLVO_BIN;
const std::string banner = "TOLVO version 3.19, 18-Dec-1999\n";

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tolvo_cli_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a file into the scratch directory and returns its path.
    std::string file(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Runs the program with the arguments (already shell-quoted where needed),
    // TOLVO_OPTS set only when env is given, and stdin from a file or empty.
    Result run(const std::string& args, std::optional<std::string> env = std::nullopt,
               const std::string& stdin_text = "") {
        const std::string in = file("stdin.txt", stdin_text);
        std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS ";
        if (env) cmd += "TOLVO_OPTS='" + *env + "' ";
        cmd += "'" + bin + "' " + args + " <stdin.txt >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        (void)in;
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
    }

    fs::path dir_;
};

// A legal position that is never solved in these tests.
const std::string kings = "wKa1\nsKh8\nwTg1\n";

struct Case {
    const char* name;
    std::string args;
    std::optional<std::string> env;
    int status;
    std::vector<std::string> out_has;
    std::vector<std::string> err_has;
    std::vector<std::string> out_lacks;
};

TEST_F(CliTest, StartupAndOptionErrors) {
    // TOLVO_OPTS of 1024 and 1023 characters.
    std::string big(1024, 's');
    big[0] = '-';
    const std::string fits = big.substr(0, 1023);
    const std::string usage_line = "Usage: " + bin + " [options] [--] [file]\n";
    const Case cases[] = {
        {"version", "-V", {}, 0, {banner}, {}, {"Input file"}},
        {"usage requested", "-s -?", {}, 0, {banner}, {usage_line}, {"Input file"}},
        {"unknown option", "-sy", {}, 1, {banner + "Unknown option -y\n"}, {usage_line}, {"Options ="}},
        {"digit option", "-3", {}, 1, {"Unknown option -3\n"}, {usage_line}, {}},
        {"missing argument", "-s -M", {}, 1, {banner + "Missing argument for option -M\n"}, {usage_line}, {}},
        {"bad digit", "-Mx", {}, 1, {}, {"(" + bin + ":) not a base-10-digit: 'x'\n" + usage_line}, {}},
        {"upper-case hex", "-z 0X1F", {}, 1, {}, {"not a base-8-digit: 'X'\n"}, {}},
        {"overflow", "-M 4294967360", {}, 1, {}, {"(" + bin + ":) number too large: '4294967360'\n" + usage_line}, {}},
        {"thousand digits", "-z " + std::string(1000, '7'), {}, 1, {}, {"number too large"}, {}},
        {"two files", "a.job b.job", {}, 1, {banner}, {usage_line}, {"Input file", "Cannot open"}},
        {"env too long", "", big, 1, {}, {"(" + bin + ":) Env-Var TOLVO_OPTS too long (max 1023)"}, {"Input file"}},
        {"env at limit", "", fits, 0, {"Options = " + fits + "\n", "Input file: STDIN\n"}, {}, {}},
        {"env non-option", "", "-s  foo", 1, {}, {"(" + bin + ":) non-option in Env-Var TOLVO_OPTS: foo"}, {"Input file"}},
        {"env ends with --", "", "\t-s --  ", 0, {"Options = -s --\n"}, {}, {}},
        {"env blanks only", "", " \t ", 0, {"Input file: STDIN\n"}, {}, {"Options ="}},
        {"missing file", "-m /nonexistent/none.job", {}, 0,
         {"Options = -m\nCannot open '/nonexistent/none.job' for reading, ignored.\n"}, {}, {"Input file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_LE(count_of(r.out, banner), 1u);
        for (const std::string& s : c.out_has) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n--- got:\n" << r.out;
        for (const std::string& s : c.err_has) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n--- got:\n" << r.err;
        for (const std::string& s : c.out_lacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    }
}

TEST_F(CliTest, UsageText) {
    const Result r = run("-?");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Usage: " + bin + " [options] [--] [file]\n"
                     "\t-2 -A\tdisable #2/anti heuristic\n"
                     "\t-a -f\tdisable answer/fac heuristic\n"
                     "\t-b\tbulk mode operation\n"
                     "\t-c\tjust check input board\n"
                     "\t-d\tincrement debug level\n"
                     "\t-D\tincrement special debug level\n"
                     "\t-g\tmove generator test\n"
                     "\t-G N\tcount tree width N plies deep\n"
                     "\t-i\thelp play by exhaustive search only\n"
                     "\t-l -L\tincrement solution print depth / complete\n"
                     "\t-m\tdo not use adaptive memory\n"
                     "\t-M N\tuse N MB memory (transposition table) (-1==dft)\n"
                     "\t-p\tincrement: print positive partial solutions\n"
                     "\t-r\tsuppress refutation table\n"
                     "\t-s\tincrement statistics level\n"
                     "\t-S\toptimize long solution\n"
                     "\t-t\tlevel increment of move execution trace\n"
                     "\t-T\ttrace all move executions\n"
                     "\t-u\tincrement dual suppression level\n"
                     "\t-U\tdual suppression except at top\n"
                     "\t-V\tjust print version info\n"
                     "\t-x\tfirst execute a defender move\n"
                     "\t-z N\tdepth of job (overrides file input)\n"
                     "\t-Z N\tdefault depth of job (if missing in input)\n"
                     "\t-eE\tspecial for rEnvik\n"
                     "\t-hH\tspecial for sHalto\n"
                     "\t-oO\tspecial for mOrl\n"
                     "\t-?\tprint this usage\n");
}

TEST_F(CliTest, MessagesPrecedeTheUsageOnOneStream) {
    // Both streams into one file: the banner and the message of the bad
    // option are on standard output, the usage on standard error.
    const std::string usage_line = "Usage: " + bin + " [options] [--] [file]\n";
    const struct { const char* args; std::string head; } cases[] = {
        {"-q", banner + "Unknown option -q\n" + usage_line},
        {"-s -M", banner + "Missing argument for option -M\n" + usage_line},
        {"-Mx", "(" + bin + ":) not a base-10-digit: 'x'\n" + banner + usage_line},
        {"a.job b.job", banner + usage_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS '" + bin + "' " + c.args +
                                " </dev/null >both.txt 2>&1";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
        const std::string both = slurp(dir_ / "both.txt");
        EXPECT_EQ(both.rfind(c.head, 0), 0u) << both;
    }
}

TEST_F(CliTest, BannerOnceAndOptionEchoes) {
    const std::string job = file("k.job", "z31w\n" + kings + ".\n");
    Result r = run("-m " + job, "-s");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(banner + "Options = -s\nOptions = -m\nInput file: '" + job + "'\n", 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, banner), 1u);

    // Bulk mode from the command line silences its own echo and the input
    // line, but not what the environment printed before.
    const std::string empty = file("empty.job", "");
    r = run("-b " + empty, "-s");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Options = -s\n");

    r = run("-b " + empty);
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, InputSelection) {
    const std::string job = file("k.job", "z31w\n" + kings + ".\n");
    const std::string stdin_job = "z32w\n" + kings + ".\n";
    struct Sel { const char* name; std::string args; std::string input_line; std::string depth; };
    const Sel cases[] = {
        {"no file", "", "Input file: STDIN\n", "depth 32"},
        {"-- and -", "-- -", "Input file: STDIN\n", "depth 32"},
        {"lone - among options", "- " + job, "Input file: '" + job + "'\n", "depth 31"},
        {"-- then file", "-s -- " + job, "Input file: '" + job + "'\n", "depth 31"},
    };
    for (const Sel& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, std::nullopt, stdin_job);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.input_line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.depth + " is too large"), std::string::npos) << r.out;
    }
}

TEST_F(CliTest, DepthLimitSkipsOnlyThatJob) {
    // The second job ends with the stream, without a "." line.
    const std::string job = file("d.job", "z31w\n" + kings + ".\nz999b\n" + kings);
    Result r = run(job);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Reading job:\ndepth 31 is too large (max 30)\nReading job:\n"
                         "depth 999 is too large (max 30)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // -z overrides the depth of every job.
    r = run("-z 33 " + job);
    EXPECT_EQ(count_of(r.out, "depth 33 is too large (max 30)\n"), 2u) << r.out;

    // The test modes replace solving and ignore the limit.
    for (const char* mode : {"-g ", "-G 1 "}) {
        r = run(mode + job);
        EXPECT_EQ(r.status, 0) << mode;
        EXPECT_EQ(count_of(r.out, "Reading job:\n"), 2u) << mode;
        EXPECT_EQ(r.out.find("too large"), std::string::npos) << mode << r.out;
    }
}

TEST_F(CliTest, CheckOnly) {
    const std::string job = file("c.job", "z2w\n" + kings + ".\nz40w\n" + kings + ".\n");
    Result r = run("-c " + job);
    EXPECT_EQ(r.status, 0);
    // The depth limit does not apply: both boards are checked.
    EXPECT_EQ(count_of(r.out, "Reading job:\nChecking board ...\nBoard is OK.\n"), 2u) << r.out;
    EXPECT_EQ(r.out.find("too large"), std::string::npos);
}

TEST_F(CliTest, InputErrorStopsReading) {
    const std::string job = file("e.job", "z2w\nwKa1\nxKh8\n.\nz31w\n" + kings + ".\n");
    const Result r = run(job);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Input error in line   3: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("too large"), std::string::npos) << r.out;
}

} // namespace
