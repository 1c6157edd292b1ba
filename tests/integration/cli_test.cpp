// The built program run as a whole: start-up, options, environment, input selection.
#include <gtest/gtest.h>

#include "scratch_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Must be a string literal with an absolute path, because the commands first change into the
// scratch directory. It stands between single quotes in the shell, so it must hold no single
// quote. The expected messages repeat it as the program's name, since the program is started by
// exactly this path.
const std::string bin = TOLVO_BIN;
// The newline at the end is part of the text: joined with a following message, it demands that the
// message comes directly after the banner. A new version of the program needs a change here.
const std::string banner = "TOLVO version 3.19, 18-Dec-1999\n";

// What one run left behind: the exit status, or -1 if the command did not end by a normal exit,
// and the two output streams kept apart.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Moves on by one character after a match, so overlapping matches count as well: "aa" occurs twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Starts the program through a shell inside the scratch directory, so that each run gets its own
// streams and environment. The output files are overwritten by the next run, but a Result holds
// their text and stays valid.
class CliTest : public ScratchTest {
protected:
    CliTest() : ScratchTest("cli") {}

    // Runs the program with the arguments (already shell-quoted where needed),
    // TOLVO_OPTS set only when env is given, and stdin from a file or empty.
    Result run(const std::string& args, std::optional<std::string> env = std::nullopt,
               const std::string& stdin_text = "") {
        return run_with("", args, env, stdin_text);
    }

    // The same with further environment assignments ("NAME=value ...").
    Result run_with(const std::string& assignments, const std::string& args, std::optional<std::string> env,
                    const std::string& stdin_text) {
        // Called for the file it writes, not for the path it returns: the shell opens stdin.txt by
        // its relative name. It is written even for empty text, so that the program meets the end
        // of input instead of waiting on a terminal.
        const std::string in = file("stdin.txt", stdin_text);
        // The variable is removed first, so that a setting in the developer's own shell cannot
        // change the results. The assignments have to stand before the program's name, where env
        // reads them.
        std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS " + assignments + " ";
        // No value leaves the variable unset, which is different from an empty string. The single
        // quotes keep tabs and repeated blanks as they are, so the value itself must not contain a
        // single quote.
        if (env) cmd += "TOLVO_OPTS='" + *env + "' ";
        // The arguments are left unquoted for the shell to split: "-M ''" arrives as two
        // arguments, the second one empty. The "?" of "-?" is a shell pattern too, and stays as
        // written because no file in the scratch directory matches it.
        cmd += "'" + bin + "' " + args + " <stdin.txt >out.txt 2>err.txt";
        // system() returns a wait status, not an exit code, so it has to be taken apart before it
        // is compared.
        const int rc = std::system(cmd.c_str());
        (void)in;
        // A program killed by a signal gives neither 0 nor 1: the shell reports 128 plus the
        // signal number, or the status is -1 if the shell was itself replaced by the program. No
        // row can therefore take a crash for an expected error exit.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
    }

};

// A legal position that is never solved in these tests.
const std::string kings = "wKa1\nsKh8\nwTg1\n";

// One row of the start-up table. The texts are looked for one by one and in no fixed order; where
// the order matters, it is written into a single string, such as the banner followed by its
// message.
struct Case {
    const char* name;
    std::string args;
    // An empty pair of braces in a row means no value, so the variable stays unset.
    std::optional<std::string> env;
    int status;
    std::vector<std::string> out_has;
    std::vector<std::string> err_has;
    // Mostly "Input file", whose absence shows that the program stopped before it chose an input.
    std::vector<std::string> out_lacks;
};

TEST_F(CliTest, StartupAndOptionErrors) {
    // TOLVO_OPTS of 1024 and 1023 characters.
    std::string big(1024, 's');
    // Turns the text into one long option word, "-sss...". Without the dash the row at the limit
    // would be refused as a non-option, and its length would not be tested.
    big[0] = '-';
    // The longest value accepted: the dash and 1022 letters, 1023 characters in all. One character
    // more, as in big, has to be refused.
    const std::string fits = big.substr(0, 1023);
    const std::string usage_line = "Usage: " + bin + " [options] [--] [file]\n";
    // The number in the overflow row is 2^32 + 64: cut to 32 bits it would become 64 and look like
    // a valid size. In the hex row the leading 0 of "0X1F" selects base 8, as only a small x marks
    // base 16, and so the X is the character named in the message.
    const Case cases[] = {
        {"version", "-V", {}, 0, {banner}, {}, {"Input file"}},
        {"usage requested", "-s -?", {}, 0, {banner}, {usage_line}, {"Input file"}},
        {"unknown option", "-sq", {}, 1, {banner + "Unknown option -q\n"}, {usage_line}, {"Options ="}},
        {"long help", "-s --help", {}, 0, {banner}, {usage_line}, {"Input file", "Unknown option"}},
        {"long version", "--version -s", {}, 0, {banner}, {}, {"Input file", "Unknown option"}},
        {"bad language", "-n x", {}, 1, {}, {"(" + bin + ":) not a letter language: 'x'", usage_line}, {"Input file"}},
        {"digit option", "-3", {}, 1, {"Unknown option -3\n"}, {usage_line}, {}},
        {"missing argument", "-s -M", {}, 1, {banner + "Missing argument for option -M\n"}, {usage_line}, {}},
        {"bad digit", "-Mx", {}, 1, {}, {"(" + bin + ":) not a base-10-digit: 'x'\n" + usage_line}, {}},
        {"upper-case hex", "-z 0X1F", {}, 1, {}, {"not a base-8-digit: 'X'\n"}, {}},
        {"overflow", "-M 4294967360", {}, 1, {}, {"(" + bin + ":) number too large: '4294967360'\n" + usage_line}, {}},
        {"thousand digits", "-z " + std::string(1000, '7'), {}, 1, {}, {"number too large"}, {}},
        {"two files", "a.job b.job", {}, 1, {banner}, {usage_line}, {"Input file", "Cannot open"}},
        {"env too long", "", big, 1, {}, {"(" + bin + ":) Env-Var TOLVO_OPTS too long (max 1023)\n"}, {"Input file"}},
        {"env at limit", "", fits, 0, {"Options = " + fits + "\n", "Input file: STDIN\n"}, {}, {}},
        {"env non-option", "", "-s  foo", 1, {}, {"(" + bin + ":) non-option in Env-Var TOLVO_OPTS: foo\n"},
         {"Input file"}},
        {"env ends with --", "", "\t-s --  ", 0, {"Options = -s --\n"}, {}, {}},
        {"env blanks only", "", " \t ", 0, {"Input file: STDIN\n"}, {}, {"Options ="}},
        {"missing file", "-m /nonexistent/none.job", {}, 0,
         {"Options = -m\nCannot open '/nonexistent/none.job' for reading (no such file or directory), ignored.\n"},
         {}, {"Input file"}},
        // Only -1 is a special memory size; an empty number is named as missing.
        {"negative memory size", "-M -5", {}, 1, {},
         {"(" + bin + ":) memory size must be -1 (default) or at least 0: '-5'\n" + usage_line}, {"Input file"}},
        {"default memory size", "-M -1 -c", {}, 0, {"Input file: STDIN\n"}, {}, {}},
        {"empty number", "-M ''", {}, 1, {}, {"(" + bin + ":) missing number: ''\n" + usage_line}, {}},
        {"hex prefix only", "-M 0x", {}, 1, {}, {"(" + bin + ":) missing number: '0x'\n" + usage_line}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        // At most once rather than exactly once, because several rows say nothing about the
        // banner. This still catches a second banner where more than one option asks for it.
        EXPECT_LE(count_of(r.out, banner), 1u);
        for (const std::string& s : c.out_has) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n--- got:\n" << r.out;
        for (const std::string& s : c.err_has) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n--- got:\n" << r.err;
        for (const std::string& s : c.out_lacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
        // The search is for a character, not a string: the literal "\0" would count as an empty
        // string, which is found in any text, and the check would fail each time.
        EXPECT_EQ(r.err.find('\0'), std::string::npos) << "no raw NUL in a message";
    }
}

// Both streams are compared as a whole, so an option that is added, reworded or moved in the
// program's usage needs the same change here. Usage asked for by the user ends with status 0,
// unlike usage shown after an error.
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
                     "\t-j N\tuse N search threads (0: one per hardware thread)\n"
                     "\t-G N\tcount tree width N plies deep\n"
                     "\t-i\thelp play by exhaustive search only\n"
                     "\t-J\tresults as JSON lines (one object per job)\n"
                     "\t-l -L\tincrement solution print depth / complete\n"
                     "\t-m\tdo not use adaptive memory\n"
                     "\t-M N\tuse N MB memory (transposition table) (-1==dft)\n"
                     "\t-n L\tletter language of input and output: e English, g German\n"
                     "\t-p\tincrement: print positive partial solutions\n"
                     "\t-P\tprint the solution in problem notation\n"
                     "\t-r\tsuppress refutation table\n"
                     "\t-s\tincrement statistics level\n"
                     "\t-S\toptimize long solution\n"
                     "\t-t\tlevel increment of move execution trace\n"
                     "\t-T\ttrace all move executions\n"
                     "\t-u\tincrement dual suppression level\n"
                     "\t-U\tdual suppression except at top\n"
                     "\t-v\tshow a progress line on stderr (default: when a terminal)\n"
                     "\t-V\tjust print version info\n"
                     "\t-x\tfirst execute a defender move\n"
                     "\t-X N\tstop a job after N seconds (wall clock)\n"
                     "\t-y\tread problems in the problem-solver keyword format\n"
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
    // The "-Mx" row differs in order: its message goes to standard error and comes before the
    // banner. In the other rows the banner leads, which holds only if the program flushes standard
    // output before it writes the usage, since output to a file is normally buffered.
    const struct { const char* args; std::string head; } cases[] = {
        {"-q", banner + "Unknown option -q\n" + usage_line},
        {"-s -M", banner + "Missing argument for option -M\n" + usage_line},
        {"-Mx", "(" + bin + ":) not a base-10-digit: 'x'\n" + banner + usage_line},
        {"a.job b.job", banner + usage_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The order of the redirections matters: 2>&1 after >both.txt makes both streams share one
        // open file and one write position, so the file shows the order of the writes.
        const std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS '" + bin + "' " + c.args +
                                " </dev/null >both.txt 2>&1";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
        const std::string both = slurp(dir_ / "both.txt");
        // rfind with position 0 tries only the start of the text, so this means "begins with". The
        // option list that follows the usage line is left to the usage test.
        EXPECT_EQ(both.rfind(c.head, 0), 0u) << both;
    }
}

// FEN letters are English unless German was chosen explicitly; Forsyth and
// piece lines keep German first; -n chooses for input and output at once.
TEST_F(CliTest, LetterLanguages) {
    // The B on g3 tells the languages apart. Read as English it is a bishop, listed as Lg3 in
    // German output; read as German it is a pawn and stays Bg3.
    const std::string fen = "z1w\nF 4k3/8/4K3/8/8/6B1/8/8 w - -\n.\n";
    const std::string forsyth = "z1w\nf 4k3/8/4K3/8/8/6B1/8/8\n.\n";
    const std::string pieces = "z1w\nwKe6\nwBg3\nbKe8\n.\n";
    struct Lang { const char* name; std::string args; std::optional<std::string> env; std::string job; std::string lists; };
    // With -n e a bishop is listed as Bg3 too, just like a German pawn. Those rows therefore also
    // check the line of the other side, which starts with "B:" in English and "S:" in German.
    const Lang cases[] = {
        {"FEN, default", "", {}, fen, "W:  Ke6 Lg3 (2)\nS:  Ke8 (1)\n"},
        {"FEN after a German line", "", {}, "L D\n" + fen, "W:  Ke6 Bg3 (2)\n"},
        {"FEN after an input line", "", {}, "I g\n" + fen, "W:  Ke6 Bg3 (2)\n"},
        {"FEN, -n g", "-n g", {}, fen, "W:  Ke6 Bg3 (2)\n"},
        {"FEN, -n e", "-n e", {}, fen, "W:  Ke6 Bg3 (2)\nB:  Ke8 (1)\n"},
        {"Forsyth, default", "", {}, forsyth, "W:  Ke6 Bg3 (2)\n"},
        {"Forsyth, -n english", "-n english", {}, forsyth, "W:  Ke6 Bg3 (2)\nB:  Ke8 (1)\n"},
        {"pieces, default", "", {}, pieces, "W:  Ke6 Bg3 (2)\nS:  Ke8 (1)\n"},
        {"pieces, TOLVO_OPTS -n e", "", "-n e", pieces, "W:  Ke6 Bg3 (2)\nB:  Ke8 (1)\n"},
        {"a job line wins over -n", "-n e", {}, "L d\nz1w\nwKe6\nwBg3\nsKe8\n.\n", "W:  Ke6 Bg3 (2)\nS:  Ke8 (1)\n"},
    };
    for (const Lang& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.env, c.job);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.lists), std::string::npos) << r.out;
        // Needed beside the status, because a job with an input error is skipped and the program
        // still ends with 0.
        EXPECT_EQ(r.out.find("Input error"), std::string::npos) << r.out;
    }
    // English output from the option: the key in English letters.
    const Result r = run("-n e", std::nullopt, "z1w\nwKe6\nwRa1\nbKe8\n.\n");
    EXPECT_NE(r.out.find("Solution (in 1 moves):\n\tRa1 - a8 \n"), std::string::npos) << r.out;
}

// The progress line goes to standard error only and leaves standard output
// as it is; without -v a stderr that is no terminal gets nothing.
TEST_F(CliTest, ProgressLineOnStderrOnly) {
    // Matches a label and the number after it, and keeps only the label: "acs 12" becomes "acs *".
    // Times differ from run to run and would spoil the comparison of the two outputs.
    const std::regex times(R"((Time \([a-z]+\) =|acs) [0-9.]+)");
    // The extra -v changes the echoed options, so these lines are removed from both outputs. The
    // dot does not match a newline, so each match ends with its own line.
    const std::regex echo("Options = .*\n");
    auto masked = [&](const std::string& out) { return std::regex_replace(std::regex_replace(out, times, "$1 *"), echo, ""); };
    const struct { const char* name; std::string args; std::string job; const char* result; } cases[] = {
        {"direct", "-l", "jn\nF 1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -\nz3w\n.\n", "Solution (in 3 moves)"},
        {"help", "", "jh\nF 8/1r6/8/1n6/8/k7/5P2/6K1 w - -\nz3w\n.\n", "Solution (in 3 moves)"},
        {"self, defender first", "-x", "js\nF 6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -\nz2w\n.\n", "After "},
        {"bulk, lost always", "-b", "4k3/8/4K3/8/8/8/8/R7 b - - ce -32763;\n", "ce -32763; pv Kf8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result plain = run(c.args, std::nullopt, c.job);
        // The variable set to 0 takes away the delay before the first progress line. Without it
        // these short searches would show nothing, as the last check of this test expects.
        const Result shown = run_with("TOLVO_PROGRESS_AFTER=0", "-v " + c.args, std::nullopt, c.job);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(shown.status, 0);
        // Standard error is redirected to a file here, so it is no terminal and the progress line
        // stays off without -v.
        EXPECT_EQ(plain.err, "");
        EXPECT_NE(plain.out.find(c.result), std::string::npos) << plain.out;
        EXPECT_EQ(masked(shown.out), masked(plain.out));
        // Updates start with a carriage return and the line ends with the search.
        EXPECT_EQ(shown.err.rfind("\rdepth ", 0), 0u) << shown.err;
        EXPECT_NE(shown.err.find(" of "), std::string::npos) << shown.err;
        EXPECT_EQ(shown.err.back(), '\n');
        // Two newlines in a row would mean that a progress line was ended twice or that an empty
        // one was ended.
        EXPECT_EQ(shown.err.find("\n\n"), std::string::npos);
    }
    // Delayed by default: a short job shows nothing.
    EXPECT_EQ(run("-v", std::nullopt, cases[0].job).err, "");
}

TEST_F(CliTest, BannerOnceAndOptionEchoes) {
    // Depth 31 is one above the maximum of 30, so the job is read and refused at once. The test
    // sees the start-up lines without waiting for a search.
    const std::string job = file("k.job", "z31w\n" + kings + ".\n");
    Result r = run("-m " + job, "-s");
    EXPECT_EQ(r.status, 0);
    // The options from the environment are echoed first and on a line of their own, before those
    // of the command line.
    EXPECT_EQ(r.out.rfind(banner + "Options = -s\nOptions = -m\nInput file: '" + job + "'\n", 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, banner), 1u);

    // Bulk mode from the command line silences its own echo and the input
    // line, but not what the environment printed before.
    const std::string empty = file("empty.job", "");
    // The empty file holds no position, so whatever is printed comes from the start-up alone and
    // can be compared as a whole.
    r = run("-b " + empty, "-s");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Options = -s\n");

    r = run("-b " + empty);
    // With nothing in the environment, bulk mode prints no banner either.
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, InputSelection) {
    // The file asks for depth 31 and standard input for 32. Both are refused, and the depth named
    // in the refusal tells which input was really read, whatever the "Input file" line claims.
    const std::string job = file("k.job", "z31w\n" + kings + ".\n");
    const std::string stdin_job = "z32w\n" + kings + ".\n";
    struct Sel { const char* name; std::string args; std::string input_line; std::string depth; };
    // A lone "-" before a file name does not select standard input, the file is still read; after
    // "--" it does stand for standard input.
    const Sel cases[] = {
        {"no file", "", "Input file: STDIN\n", "depth 32"},
        {"-- and -", "-- -", "Input file: STDIN\n", "depth 32"},
        {"lone - among options", "- " + job, "Input file: '" + job + "'\n", "depth 31"},
        {"-- then file", "-s -- " + job, "Input file: '" + job + "'\n", "depth 31"},
    };
    for (const Sel& c : cases) {
        SCOPED_TRACE(c.name);
        // Standard input holds a job in each row, also where the file should win, so reading the
        // wrong source shows up as depth 32.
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
    // One unbroken text, so nothing else may be printed between the two jobs, and the refusal of
    // the first must not stop the second.
    EXPECT_NE(r.out.find("Reading job:\ndepth 31 is too large (max 30)\nReading job:\n"
                         "depth 999 is too large (max 30)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // -z overrides the depth of every job.
    r = run("-z 33 " + job);
    // Both jobs report 33, so the option replaces 31 as well as 999, and the limit is applied to
    // the replaced value.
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
    // One depth lies below the limit of 30 and one above it, so that a limit applied by mistake
    // would show in the second job.
    const std::string job = file("c.job", "z2w\n" + kings + ".\nz40w\n" + kings + ".\n");
    Result r = run("-c " + job);
    EXPECT_EQ(r.status, 0);
    // The depth limit does not apply: both boards are checked.
    EXPECT_EQ(count_of(r.out, "Reading job:\nChecking board ...\nBoard is OK.\n"), 2u) << r.out;
    EXPECT_EQ(r.out.find("too large"), std::string::npos);
}

TEST_F(CliTest, InputErrorSkipsOnlyItsJob) {
    const std::string job = file("e.job", "z2w\nwKa1\nxKh8\n.\nz31w\n" + kings + ".\n");
    const Result r = run(job);
    EXPECT_EQ(r.status, 0);
    // The number is padded to three places, hence the blanks before the 3. The text then goes
    // straight on to the next job, which shows that the rest of the faulty one, up to its "."
    // line, was passed over.
    EXPECT_NE(r.out.find("Input error in line   3: bad first character\nInput line = 'xKh8'\nReading job:\n"
                         "depth 31 is too large (max 30)\n"),
              std::string::npos)
        << r.out;
}

// Inputs that were once misread, cut or dropped without a word, on the real
// program: each is refused with a message naming its line (or, where the
// input is right, solved), and the job after it is still read.
TEST_F(CliTest, FaultyJobsAreNamedAndSkipped) {
    // A correct job placed after most faulty ones: its solution proves that reading went on. Its
    // own z line gives the depth, so it needs no option.
    const std::string mate1 = "z1w\nwKe6\nwTg1\nsKe8\n.\n";
    const std::string solved = "Solution (in 1 moves):\n\tTg1 - g8 \n";
    struct JobCase {
        const char* name;
        std::string text;
        std::string args;
        std::optional<std::string> env;
        std::vector<std::string> out_has;
        std::vector<std::string> out_lacks;
        // An exact count, not a minimum. A faulty job followed by a good one expects 1, and 2
        // would mean that the faulty job was solved as well; the rows with -z 1 or -Z 1 expect 2,
        // as there the job without a depth gets one.
        int solved; // solutions expected in the whole output
    };
    // In the first row "% " and 4093 letters make exactly 4095 characters. A reader that cut the
    // line at its limit would take the remaining "sLh7" for a piece line and put a bishop on the
    // board, so the row also demands that "Lh7" does not appear. A missing depth is noticed only
    // when the job ends, so its message names the "." line: 4 without a z line, 5 after "z0w".
    const JobCase cases[] = {
        {"comment longer than a line",
         "z1w\nwKe6\nwTg1\nsKe8\n% " + std::string(4093, 'x') + "sLh7\n.\n" + mate1, "", {},
         {"Input error in line   5: line too long (max 4095 characters)\n"}, {"No solution", "Lh7"}, 1},
        {"pawn on b1 with -c", "z1w\nwKe1\nsKe8\nwBb1\n.\n", "-c", {},
         {"Illegal board: white pawn on b1 (first or last rank)\n"}, {"Board is OK."}, 0},
        {"pawn on h8 in Forsyth", "f 4k2p/8/8/8/8/8/8/4K3\nz1w\n.\n" + mate1, "", {},
         {"Illegal board: black pawn on h8 (first or last rank)\n"}, {}, 1},
        {"pawn on a1 in FEN", "F 4k3/8/4K3/8/8/8/8/P5R1 w - -\nz1w\n.\n" + mate1, "", {},
         {"Illegal board: white pawn on a1 (first or last rank)\n"}, {}, 1},
        {"garbage after a piece", "z1w\nwKe6\nwTg1xyz\nsKe8\n.\n" + mate1, "", {},
         {"Input error in line   3: garbage after piece\nInput line = 'wTg1xyz'\n"}, {}, 1},
        {"castling letters repeated", "F 4k3/8/4K3/8/8/8/8/6R1 w KKKK -\nz1w\n.\n" + mate1, "", {},
         {"Input error in line   1: garbage after FEN castle info\n"}, {}, 1},
        {"slashes after the board", "f 4k3//8/4K3/8/8/8/8/6R1////\nz1w\n.\n" + mate1, "", {},
         {"Input error in line   1: garbage after Forsyth\n"}, {}, 1},
        {"CR line ends", "z1w\rwKe6\rwTg1\rsKe8\r.\r", "", {}, {}, {"Input error"}, 1},
        {"no depth", "wKe6\nwTg1\nsKe8\n.\n" + mate1, "", {},
         {"Input error in line   4: no depth for this job (z line, -z or -Z)\nInput line = '.'\n"}, {}, 1},
        {"depth 0", "z0w\nwKe6\nwTg1\nsKe8\n.\n" + mate1, "", {}, {"Input error in line   5: no depth"}, {}, 1},
        {"no depth, -z", "wKe6\nwTg1\nsKe8\n.\n" + mate1, "-z 1", {}, {}, {"Input error"}, 2},
        {"no depth, -Z", "wKe6\nwTg1\nsKe8\n.\n" + mate1, "-Z 1", {}, {}, {"Input error"}, 2},
        {"no depth, -Z from the environment", "wKe6\nwTg1\nsKe8\n.\n" + mate1, "", "-Z 1", {}, {"Input error"}, 2},
        {"an empty job ends the input", ".\n" + mate1, "-z 1", {}, {}, {"Input error"}, 0},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for each row, so a row depends on nothing that an earlier one
        // left there.
        const Result r = run(c.args + " " + file("in.job", c.text), c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(count_of(r.out, solved), static_cast<size_t>(c.solved)) << r.out;
        for (const std::string& s : c.out_has) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n---\n" << r.out;
        for (const std::string& s : c.out_lacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n---\n" << r.out;
    }
}

// A directory or a path that cannot be opened is reported with the reason.
TEST_F(CliTest, InputThatCannotBeReadNamesTheReason) {
    const std::string job = file("k.job", "z31w\n" + kings + ".\n");
    struct Case { std::string path; std::string reason; };
    // The second path goes on below a regular file, so opening it fails with "not a directory" and
    // not with "no such file". The list is not const because a third case may be added.
    std::vector<Case> cases = {
        {dir_.string(), "is a directory"},
        {job + "/x", "not a directory"},
    };
    // The effective user counts, since that is the one checked when a file is opened.
    if (::geteuid() != 0) {
        // Root reads any file: the permission case needs another user.
        fs::permissions(job, fs::perms::none);
        cases.push_back({job, "permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result r = run("'" + c.path + "'");
        // An input that cannot be opened is reported and ignored, so the status stays 0.
        EXPECT_EQ(r.status, 0);
        const std::string message = "Cannot open '" + c.path + "' for reading (" + c.reason + "), ignored.\n";
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        // The program must not turn to standard input instead, which would print an "Input file"
        // line.
        EXPECT_EQ(r.out.find("Input file"), std::string::npos) << r.out;
    }
}

// Output that cannot be written ends the program with status 1 and one
// message on standard error: a full device and a closed standard output.
TEST_F(CliTest, WriteFailuresEndWithStatusOne) {
    const std::string epd =
        file("c.epd", "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1;\n6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - -\n");
    const std::string job = file("m.job", "z1w\nwKe6\nwTg1\nsKe8\n.\n");
    // /dev/full opens normally and each write to it fails, so the error may appear only when
    // buffered output is flushed; the short version text covers that. With ">&-" descriptor 1 is
    // closed, and a file opened for reading may take its number, but a write to it fails with the
    // same reason.
    const struct { const char* name; std::string args; std::string redirect; std::string reason; } cases[] = {
        {"bulk to a full device", "-b -z 3 " + epd, ">/dev/full", "No space left on device"},
        {"job to a full device", job, ">/dev/full", "No space left on device"},
        {"version to a full device", "-V", ">/dev/full", "No space left on device"},
        {"bulk to a closed stdout", "-b -z 3 " + epd, ">&-", "Bad file descriptor"},
        {"job to a closed stdout", job, ">&-", "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // run() cannot be used because it sends standard output to out.txt, and here that stream
        // is the thing under test.
        const std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS '" + bin + "' " + c.args +
                                " </dev/null " + c.redirect + " 2>err.txt";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
        const std::string err = slurp(dir_ / "err.txt");
        // Compared as a whole: a second message, for instance one per failed write, would fail the
        // test.
        EXPECT_EQ(err, "(" + bin + ":) cannot write to standard output: " + c.reason + "\n");
    }
}

// The jobs run on a thread with a stack of their own: a small hard stack
// limit of the process no longer ends a deep search with a crash.
TEST_F(CliTest, DeepJobUnderASmallStackLimit) {
    // A mate in 6 recurses six moves deep, about 100 KB in an optimised build.
    const std::string job = file("deep.job", "z6w\nwKf5\nwTa1\nsKf7\n.\n");
    // The shell counts these in kilobytes. The first is below the need named above and the second
    // is above it.
    for (const char* limit : {"64", "256"}) {
        SCOPED_TRACE(limit);
        // The limit is set in the shell started for this command, before the program, which
        // inherits it. The test process keeps its own stack.
        const std::string cmd = "cd '" + dir_.string() + "' && ulimit -s " + limit + " && env -u TOLVO_OPTS '" + bin +
                                "' -r " + job + " </dev/null >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        // A stack overflow would end the program by a signal and so could not give status 0; the
        // solution text then shows that the search really went to its full depth.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
        EXPECT_NE(slurp(dir_ / "out.txt").find("Solution (in 6 moves):"), std::string::npos);
    }
}

} // namespace
