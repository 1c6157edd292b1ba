// The program on problems in the problem-solver keyword format: chosen by
// the opening keyword or -y, every problem and twin solved as its own job,
// a refused problem reported and the next one read.
#include <gtest/gtest.h>

#include "scratch_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class ProblemsTest : public ScratchTest {
protected:
    ProblemsTest() : ScratchTest("problems") {}

    // Runs the program on the text, as the file in.txt (as_file) or on stdin.
    Outcome run(const std::string& args, const std::string& text, bool as_file = true) {
        std::ofstream(dir_ / "in.txt", std::ios::binary) << text;
        const std::string cmd = "cd '" + dir_.string() + "' && env -u TOLVO_OPTS '" TOLVO_BIN "' " + args +
                                (as_file ? " in.txt" : " < in.txt") + " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
    }

};

// Checks that the pieces come in this order in the text.
void expect_in_order(const std::string& text, const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& p : pieces) {
        const size_t found = text.find(p, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << p << "\n--- in:\n" << text;
        at = found + p.size();
    }
}

const std::string mate2 = "stipulation #2\npieces white Kg5 Rd8 Ra2 Bf3 Bf2 Se2 Pd2 black Kd1 Bb1 Pc5 Pc4 Pc2\n";
const std::string help2 = "stipulation h#2\npieces white Kb5 Rh1 Bg6 black Kd7 Sb4 Pd5\n";
const std::string self2 = "stipulation s#2\npieces white Ka1 Rh3 black Ka3 Pb3 Pa2 Pc5\n";

TEST_F(ProblemsTest, ProblemsTwinsAndARefusedOneInOneFile) {
    const std::string text = "BeginProblem\nauthor A. Composer\ntitle The key\n" + mate2 + "nextproblem\n" +
                             "stipulation #2 condition Circe\npieces white Ka1 black Kh8\nnextproblem\n" + help2 +
                             "twin move d5 d6\nnextproblem\n" + self2 + "endproblem\n";
    const Outcome r = run("-r", text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_in_order(r.out, {
        "Input file: 'in.txt'\n",
        "Problem 1 (line 2): #2\nAuthor: A. Composer\nTitle: The key\n",
        // English keywords: English letters in the output too.
        "FEN: 3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - -\nanalysing (mate in 2 moves):\n",
        "Solution (in 2 moves):\n\tPd2 - d4 \n",
        "Problem 2 (line 7):\nInput error in line   7: condition Circe is not orthodox\n"
        "Input line = 'stipulation #2 condition Circe'\n",
        // Help play: Black moves first and is mated.
        "Problem 3 (line 10): h#2\nTwin a)\n",
        "FEN: 8/3k4/6B1/1K1p4/1n6/8/8/7R b - -\nanalysing (helpmate in 2 moves):\nSolution (in 2 moves):\n\tKd7 - c8 \n",
        "Twin b) move d5 d6\n",
        "FEN: 8/3k4/3p2B1/1K6/1n6/8/8/7R b - -\nanalysing (helpmate in 2 moves):\n",
        // Self play: White moves first and forces Black to mate.
        "Problem 4 (line 14): s#2\n",
        "FEN: 8/8/8/2p5/8/kp5R/p7/K7 w - -\nanalysing (selfmate in 2 moves):\nSolution (in 2 moves):\n\tRh3 - h4 \n",
    });
    EXPECT_EQ(r.out.find("Reading job:"), std::string::npos);
}

TEST_F(ProblemsTest, GermanKeywordsFromStdinWithTheOption) {
    const std::string text = "anfangproblem\nforderung #2\n"
                             "steine weiss Kg5 Td8 Ta2 Lf3 Lf2 Se2 Bd2 schwarz Kd1 Lb1 Bc5 Bc4 Bc2\nendeproblem\n";
    Outcome r = run("-y -r", text, false);
    EXPECT_EQ(r.status, 0);
    expect_in_order(r.out, {"Input file: STDIN\n", "Problem 1 (line 2): #2\n", "W:  Kg5 Ta2 Td8 Lf2 Lf3 Se2 Bd2 (7)\n",
                            "Solution (in 2 moves):\n\tBd2 - d4 \n"});
    // -n chooses the output language whatever the keywords.
    r = run("-r -n e", text);
    expect_in_order(r.out, {"W:  Kg5 Ra2 Rd8 Bf2 Bf3 Ne2 Pd2 (7)\n", "\tPd2 - d4 \n"});
}

TEST_F(ProblemsTest, OptionsThatApplyToEveryJob) {
    const std::string text = "beginproblem\n" + mate2 + "endproblem\n";
    // -z replaces the depth, -c only checks the board.
    Outcome r = run("-z 1", text);
    expect_in_order(r.out, {"Problem 1 (line 2): #2\n", "analysing (mate in 1 moves):\nNo solution in 1 moves.\n"});
    r = run("-c", text);
    expect_in_order(r.out, {"Problem 1 (line 2): #2\nChecking board ...\nBoard is OK.\n"});
    EXPECT_EQ(r.out.find("analysing"), std::string::npos);
    // Bulk mode writes EPD records only: the two do not go together.
    r = run("-b -y", text);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Options -b and -y exclude each other\n"), std::string::npos) << r.out;
    // -y on the own job format says what it expected.
    r = run("-y", "z2w\nwKa1\nsKh8\n.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Input error in line   1: the problems must begin with beginproblem (German: anfangproblem), "
                         "not 'z2w'\nInput line = 'z2w'\n"),
              std::string::npos)
        << r.out;
}

// Reading the first line ahead to tell the formats apart changes nothing for
// the own job format: line numbers and comments stay as they were.
TEST_F(ProblemsTest, TheOwnJobFormatIsReadAsBefore) {
    const std::string text = "\n\n% begin with a comment\nz1w\nwKa1\nxKh8\n.\n";
    const Outcome r = run("", text);
    expect_in_order(r.out, {"Reading job:\n% begin with a comment\nInput error in line   6: "});
    const Outcome s = run("", "  \nbeginning\n.\n");
    expect_in_order(s.out, {"Reading job:\nInput error in line   2: bad figure code\n"});
}

} // namespace
