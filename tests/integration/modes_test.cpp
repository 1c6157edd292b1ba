// The program run with -J (JSON Lines) and -X (time limit): every line of
// standard output a strict JSON object, one per job, refused jobs included;
// a stopped job claims nothing and the next job is read.
#include <gtest/gtest.h>

#include "scratch_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/json_check.h"

namespace {

namespace fs = std::filesystem;

const std::string data_dir = std::string(TOLVO_SOURCE_DIR) + "/tests/integration/data";
const std::string examples_dir = std::string(TOLVO_SOURCE_DIR) + "/examples";

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

// The objects of a JSON Lines text; a line that is not one strict JSON
// object fails the test.
std::vector<jc::Value> objects_of(const std::string& out) {
    std::vector<jc::Value> v;
    for (const std::string& line : lines_of(out)) {
        jc::Value o;
        const std::string error = jc::parse(line, &o);
        EXPECT_EQ(error, "") << line;
        EXPECT_EQ(o.kind, jc::Value::OBJ) << line;
        v.push_back(std::move(o));
    }
    return v;
}

// A long job (about 8 s unbounded) and a short one of the same job type after it.
const std::string long_job = "Le\nF 8/r7/p7/1b1N2q1/k7/8/K1R5/1RbB4 w - -\nz7w\n.\n";
const std::string short_job = "F 4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -\nz3w\n.\n";

class ModesTest : public ScratchTest {
protected:
    ModesTest() : ScratchTest("modes") {}

    // Runs the program in the scratch directory; TOLVO_OPTS only when env is given.
    Result run(const std::string& args, const std::string& env = "", const std::string& redirect = ">out.txt") {
        std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS ";
        if (!env.empty()) cmd += "TOLVO_OPTS='" + env + "' ";
        cmd += "'" TOLVO_BIN "' " + args + " </dev/null " + redirect + " 2>err.txt";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
    }

};

// The keys of an object as "san/coord" words.
std::string keys_of(const jc::Value& o) {
    std::string t;
    if (const jc::Value* k = o.get("keys"))
        for (const jc::Value& m : k->arr) {
            if (!t.empty()) t += ' ';
            t += m.str("san");
            t += '/';
            t += m.str("coord");
        }
    return t;
}

TEST_F(ModesTest, JsonLinesForEveryJobType) {
    // solve_direct: zugzwang key with tries, a cook by a short solution, no solution.
    Result r = run("-J '" + data_dir + "/solve_direct.job'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<jc::Value> o = objects_of(r.out);
    ASSERT_EQ(o.size(), 3u) << r.out;
    for (size_t i = 0; i < o.size(); ++i) {
        EXPECT_EQ(o[i].get("job")->n, static_cast<double>(i + 1));
        EXPECT_EQ(o[i].str("type"), "mate");
        EXPECT_TRUE(o[i].has("fen") && o[i].has("time") && o[i].has("work") && o[i].has("moves"));
    }
    EXPECT_EQ(o[0].str("status"), "solved");
    EXPECT_EQ(o[0].str("comment").substr(0, 13), "direct mates:");
    EXPECT_EQ(o[0].str("fen"), "8/2P3R1/1k4K1/6Q1/8/8/8/8 w - -");
    EXPECT_EQ(keys_of(o[0]), "c8=R/c7c8r");
    const jc::Value& key = o[0].get("tree")->arr.at(0);
    EXPECT_TRUE(key.get("zugzwang")->b);
    const jc::Value& defence = key.get("defences")->arr.at(0);
    EXPECT_EQ(defence.get("move")->str("san"), "Ka6");
    EXPECT_EQ(defence.get("next")->arr.at(0).get("move")->str("san"), "Rc6#");
    ASSERT_EQ(o[0].get("tries")->arr.size(), 3u);
    EXPECT_EQ(o[0].get("tries")->arr[0].get("refutations")->arr.at(0).str("san"), "Kc6");
    EXPECT_TRUE(o[1].get("short")->b);
    EXPECT_EQ(o[1].get("length")->n, 1);
    EXPECT_EQ(o[2].str("status"), "no_solution");
    EXPECT_EQ(o[2].get("length")->kind, jc::Value::NUL);

    // solve_indirect: self, help and stalemate play.
    r = run("-J '" + data_dir + "/solve_indirect.job'");
    EXPECT_EQ(r.status, 0);
    o = objects_of(r.out);
    ASSERT_EQ(o.size(), 6u) << r.out;
    const char* types[] = {"selfmate", "selfstalemate", "helpmate", "helpstalemate", "stalemate", "selfmate"};
    for (size_t i = 0; i < o.size(); ++i) {
        EXPECT_EQ(o[i].str("type"), types[i]);
        EXPECT_EQ(o[i].str("status"), "solved");
    }
    const jc::Value& self_key = o[0].get("tree")->arr.at(0);
    EXPECT_FALSE(self_key.has("threat") || self_key.has("zugzwang")); // a checking key
    const jc::Value& lines = *o[2].get("lines");
    ASSERT_EQ(lines.arr.size(), 3u);
    EXPECT_EQ(lines.arr[0].arr.size(), 6u);
    EXPECT_EQ(lines.arr[0].arr[5].str("san"), "Rd1#");
    EXPECT_FALSE(o[2].has("tries"));
    EXPECT_EQ(o[3].get("lines")->arr.size(), 6u);
    EXPECT_EQ(o[5].get("length")->n, 0);

    // Every bundled example and golden job file, -x included.
    int jobs = 0;
    for (const std::string& dir : {data_dir, examples_dir}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".job") continue;
            for (const char* opts : {"-J", "-J -x -l"}) {
                SCOPED_TRACE(entry.path().string() + " " + opts);
                r = run(std::string(opts) + " '" + entry.path().string() + "'");
                for (const jc::Value& v : objects_of(r.out)) {
                    EXPECT_TRUE(v.has("status"));
                    ++jobs;
                }
                EXPECT_EQ(r.out.find("TOLVO"), std::string::npos);
            }
        }
    }
    EXPECT_GE(jobs, 30);
}

TEST_F(ModesTest, RefusedJobsHaveObjectsAndStatusTwo) {
    // A bad piece line stops the job file; an illegal board and a depth too
    // large are refused job by job.
    const std::string jobs = "Le\nF 8/8/8/8/8/8/8/K6k w - -\nz1w\n.\n"  // no rook: legal, no solution
                             "F k7/8/8/8/8/8/8/K6K w - -\nz1w\n.\n"      // two white kings
                             "F 7k/8/8/8/8/8/8/K5R1 w - -\nz31w\n.\n"    // depth too large
                             "wKa1\nbKh8\nwXg1\nz1w\n.\n"                // bad figure on line 13
                             "F 4k3/8/4K3/8/8/8/8/6R1 w - -\nz1w\n.\n";  // read after the error
    file("in.job", jobs);
    const Result r = run("-J in.job");
    EXPECT_EQ(r.status, 2);
    const std::vector<jc::Value> o = objects_of(r.out);
    ASSERT_EQ(o.size(), 5u) << r.out;
    EXPECT_EQ(o[0].str("status"), "no_solution");
    EXPECT_EQ(o[1].str("status"), "illegal_position");
    EXPECT_NE(o[1].str("message").find("need 1 white king, but got 2"), std::string::npos) << o[1].str("message");
    EXPECT_EQ(o[2].str("status"), "input_error");
    EXPECT_EQ(o[2].str("message"), "depth 31 is too large (max 30)");
    EXPECT_EQ(o[3].str("status"), "input_error");
    EXPECT_EQ(o[3].str("message"), "bad figure code");
    EXPECT_EQ(o[3].get("line")->n, 13);
    EXPECT_EQ(o[3].get("job")->n, 4);
    EXPECT_EQ(o[4].str("status"), "solved");
    EXPECT_EQ(o[4].get("job")->n, 5);
    // The messages go to standard error.
    EXPECT_NE(r.err.find("Illegal board:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Input error in line 13: bad figure code"), std::string::npos) << r.err;

    // Problems in the problem-solver format: one refused, one solved.
    file("in.txt", "beginproblem\ntitle fairy\ncondition circe\nstipulation #2\npieces white Kg5 Rd8 black Kd1\n"
                   "nextproblem\ntitle good\nstipulation #1\npieces white Ke6 Rg1 black Ke8\nendproblem\n");
    const Result problems = run("-J in.txt");
    EXPECT_EQ(problems.status, 2);
    const std::vector<jc::Value> p = objects_of(problems.out);
    ASSERT_EQ(p.size(), 2u) << problems.out;
    EXPECT_EQ(p[0].str("status"), "input_error");
    EXPECT_EQ(p[0].str("comment"), "Title: fairy");
    EXPECT_EQ(p[0].get("line")->n, 3);
    EXPECT_EQ(p[1].str("status"), "solved");
    EXPECT_EQ(keys_of(p[1]), "Rg8#/g1g8");

    // A missing file is refused as well.
    const Result missing = run("-J none.job");
    EXPECT_EQ(missing.status, 2);
    ASSERT_EQ(objects_of(missing.out).size(), 1u);
}

TEST_F(ModesTest, OnlyJsonOnStandardOutput) {
    file("in.job", "Le\n" + short_job);
    // -J from the environment and grouped with other letters, with options
    // that print text (statistics, trees, the option line).
    for (const auto& [args, env] : std::vector<std::pair<std::string, std::string>>{
             {"-s -l in.job", "-J"}, {"-sJL in.job", ""}, {"-M 8 -J in.job", "-s"}}) {
        SCOPED_TRACE(args + " / " + env);
        const Result r = run(args, env);
        EXPECT_EQ(r.status, 0);
        const std::vector<jc::Value> o = objects_of(r.out);
        ASSERT_EQ(o.size(), 1u) << r.out;
        EXPECT_EQ(keys_of(o[0]), "Bh8/b2h8");
    }
    // -c gives the verdict of the board check; -V its banner on standard error.
    Result r = run("-J -c in.job");
    const std::vector<jc::Value> checked = objects_of(r.out);
    ASSERT_EQ(checked.size(), 1u) << r.out;
    EXPECT_EQ(checked[0].str("status"), "legal_position");
    r = run("-J -V");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("TOLVO ", 0), 0u) << r.err;
    // Combinations that have no object to give are refused.
    EXPECT_EQ(run("-J -g in.job").status, 1);
    // A failed write is an error.
    const Result full = run("-J in.job", "", ">/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
}

TEST_F(ModesTest, JsonBulkGivesEveryRecordAnObject) {
    file("in.epd",
         "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1; id \"mate1\";\n"
         "% a comment line is no record\n"
         "4k3/8/8/4K3/8/8/8/6R1 w - - dm 1; id \"none\";\n"      // no mate in 1
         "4k3/8/4K3/8/8/8/8/6R1 w - - ce 32767;\n"               // no depth to solve for
         "x7/8 w - - dm 1;\n"                                   // a bad board
         "7k/8/6K1/8/8/8/8/R7 b - - ce -32765;\n"               // Black is mated in 1 whatever he plays
         "8/8/8/8/8/8/8/K6K w - - dm 1;\n");                     // illegal
    const Result r = run("-b -J in.epd");
    EXPECT_EQ(r.status, 2);
    const std::vector<jc::Value> o = objects_of(r.out);
    ASSERT_EQ(o.size(), 6u) << r.out;
    EXPECT_EQ(o[0].str("id"), "mate1");
    EXPECT_EQ(o[0].str("status"), "solved");
    EXPECT_EQ(o[0].str("pv"), "Rg8#");
    EXPECT_EQ(keys_of(o[0]), "Rg8#/g1g8");
    EXPECT_EQ(o[1].str("id"), "none");
    EXPECT_EQ(o[1].str("status"), "no_solution");
    EXPECT_EQ(o[2].str("status"), "input_error");
    EXPECT_EQ(o[2].get("line")->n, 4);
    EXPECT_EQ(o[3].str("status"), "input_error");
    EXPECT_EQ(o[3].get("line")->n, 5);
    EXPECT_EQ(o[4].str("status"), "solved");
    EXPECT_TRUE(o[4].get("lost")->b);
    EXPECT_EQ(o[4].get("length")->n, 1);
    EXPECT_FALSE(o[4].get("defences")->arr.empty());
    EXPECT_EQ(o[5].str("status"), "illegal_position");
    for (size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i].get("job")->n, static_cast<double>(i + 1));
}

TEST_F(ModesTest, TimeLimitStopsTheJobAndTheNextIsRead) {
    file("in.job", long_job + short_job);
    Result r = run("-X 1 in.job");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("analysing (mate in 7 moves):\nTime limit reached after 1 s: no result.\nTime ("),
              std::string::npos)
        << r.out;
    // The next job, with the memory the stopped one left, is solved right.
    EXPECT_NE(r.out.find("Solution (in 3 moves):\n\tBb2 - h8"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Solution (in 7"), std::string::npos);

    // On several threads the stop ends the parallel part of every thread.
    r = run("-j 4 -X 1 in.job");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Time limit reached after 1 s: no result."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Solution (in 3 moves):\n\tBb2 - h8"), std::string::npos) << r.out;

    r = run("-J -X 1 in.job");
    EXPECT_EQ(r.status, 0);
    const std::vector<jc::Value> o = objects_of(r.out);
    ASSERT_EQ(o.size(), 2u) << r.out;
    EXPECT_EQ(o[0].str("status"), "time_limit");
    EXPECT_FALSE(o[0].has("keys") || o[0].has("length") || o[0].has("tree"));
    EXPECT_EQ(o[1].str("status"), "solved");
    EXPECT_EQ(keys_of(o[1]), "Bh8/b2h8");
}

TEST_F(ModesTest, TimeLimitInBulkWritesTheRecordWithoutAResult) {
    file("in.epd", "8/r7/p7/1b1N2q1/k7/8/K1R5/1RbB4 w - - dm 7; id \"long\";\n"
                   "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1;\n");
    const Result r = run("-b -X 1 in.epd");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("8/r7/p7/1b1N2q1/k7/8/K1R5/1RbB4 w - - acn ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" c0 \"time limit reached after 1 s\"; id \"long\";"), std::string::npos) << lines[0];
    for (const char* op : {" dm ", " bm ", " pv ", " ce "}) EXPECT_EQ(lines[0].find(op), std::string::npos) << op;
    EXPECT_NE(lines[1].find("bm Rg8#;"), std::string::npos) << lines[1];
    // Records solved at once on several threads each have their own limit,
    // and come out in input order.
    const Result parallel = run("-b -j 4 -X 1 in.epd");
    EXPECT_EQ(parallel.status, 0);
    const std::vector<std::string> plines = lines_of(parallel.out);
    ASSERT_EQ(plines.size(), 2u) << parallel.out;
    EXPECT_NE(plines[0].find(" c0 \"time limit reached after 1 s\"; id \"long\";"), std::string::npos) << plines[0];
    EXPECT_NE(plines[1].find("bm Rg8#;"), std::string::npos) << plines[1];
    // Negative limits are refused.
    EXPECT_EQ(run("-X -1 in.epd").status, 1);
}

} // namespace
