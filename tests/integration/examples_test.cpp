// The bundled example jobs stay readable and solvable as described.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the program through a shell on the bundled example files and searches its printed text for
// expected fragments. One test takes the files one at a time from a table, the other pipes the job
// files in as a single input. Both check the exit status as well as the text, which includes
// standard error because each command ends in 2>&1.
std::string run_command(const std::string& cmd, int* status) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = p != nullptr ? pclose(p) : -1;
    return out;
}

std::string run_example(const std::string& name, int* status) {
    // Unsetting TOLVO_OPTS keeps options from the caller's environment out of the run.
    return run_command("env -u TOLVO_OPTS '" TOLVO_BIN "' -r '" TOLVO_SOURCE_DIR "/examples/" + name + "' 2>&1",
                       status);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Stepping by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(Examples, SolveAsDescribed) {
    // Both strings are plain substrings, each searched from the start of the output, so their
    // relative order is not checked. Text that must be adjacent has to sit in one string, as in
    // the quick_start.txt rows.
    struct Case { const char* file; const char* header; const char* solution; };
    const Case cases[] = {
        {"mate2_pieces_de.job", "analysing (mate in 2 moves):\n", "Solution (in 2 moves):\n"},
        {"mate2_forsyth_de.job", "analysing (mate in 2 moves):\n", "Solution (in 2 moves):\n"},
        {"mate2_fen_en.job", "analysing (mate in 2 moves):\n", "Solution (in 2 moves):\n"},
        {"helpmate2_fen_en.job", "analysing (helpmate in 2 moves):\n", "Solution (in 2 moves):\n"},
        {"selfmate1_pieces_en.job", "analysing (selfmate in 1 moves):\n", "Solution (in 1 moves):\n\tRa5 - a4 \n"},
        // The three problems of the README's quick start, in the problem-solver format.
        {"quick_start.txt", "analysing (mate in 2 moves):\nSolution (in 2 moves):\n\tPd2 - d4 \n",
         "analysing (helpmate in 2 moves):\nSolution (in 2 moves):\n\tKd7 - c8 \n"},
        {"quick_start.txt", "analysing (helpmate in 2 moves):\n",
         "analysing (selfmate in 2 moves):\nSolution (in 2 moves):\n\tRh3 - h4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int status = 0;
        const std::string out = run_example(c.file, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find(c.header), std::string::npos) << out;
        EXPECT_NE(out.find(c.solution), std::string::npos) << out;
        EXPECT_EQ(out.find("Input error"), std::string::npos) << out;
    }
}

// All examples in one input: each file names its letter language, so the
// jobs of the joined input are solved as they are one by one.
TEST(Examples, JoinedIntoOneInput) {
    int status = 0;
    const std::string out = run_command("cat '" TOLVO_SOURCE_DIR "'/examples/*.job | env -u TOLVO_OPTS '" TOLVO_BIN
                                        "' -r 2>&1",
                                        &status);
    EXPECT_EQ(status, 0);
    // These totals depend on which .job files the directory holds, so adding an example can change
    // them.
    EXPECT_EQ(count_of(out, "Reading job:\n"), 6u) << out;
    EXPECT_EQ(count_of(out, "Input error in line"), 0u) << out;
    EXPECT_EQ(count_of(out, "Solution (in 2 moves):\n"), 4u) << out;
    EXPECT_NE(out.find("analysing (selfmate in 1 moves):\nSolution (in 1 moves):\n\tRa5 - a4 \n"), std::string::npos)
        << out;
}

} // namespace
