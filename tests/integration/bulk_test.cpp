// Bulk mode as a whole: EPD records in, solved records out.
#include <gtest/gtest.h>

#include "scratch_test.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class BulkTest : public ScratchTest {
protected:
    BulkTest() : ScratchTest("bulk") {}

    // Runs the program on the records with the options; stdout and stderr.
    std::string run(const std::string& options, const std::string& records, int* status = nullptr) {
        const fs::path in = dir_ / "in.epd";
        std::ofstream(in, std::ios::binary) << records;
        const std::string cmd =
            "env -u TOLVO_OPTS '" TOLVO_BIN "' " + options + " '" + in.string() + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int rc = p != nullptr ? pclose(p) : -1;
        if (status) *status = rc;
        return out;
    }

};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

// Operand of an operation in a printed record, or "<none>".
std::string op_of(const std::string& line, const std::string& name) {
    const std::regex re("(?:^| )" + name + "(?: ([^;]*))?;");
    std::smatch m;
    if (!std::regex_search(line, m, re)) return "<none>";
    return m[1].str();
}

int word_count(const std::string& text) {
    std::istringstream s(text);
    int n = 0;
    for (std::string w; s >> w;) ++n;
    return n;
}

const std::string mate1 = "4k3/8/4K3/8/8/8/8/6R1 w - -";

TEST_F(BulkTest, SolvedRecordIsWrittenSorted) {
    int status = -1;
    const std::string out = run("-b", mate1 + " dm 1;\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::regex_match(out, std::regex("4k3/8/4K3/8/8/8/8/6R1 w - - acn [0-9]+; acs [0-9]+; bm Rg8#; "
                                                 "ce 32766; dm 1; pv Rg8#;\n")))
        << out;
}

TEST_F(BulkTest, StreamOfRecords) {
    const std::string input =
        "# silent\n"
        "  % echoed\n"
        + mate1 + " dm 1\n"                                      // reported and skipped
        + mate1 + " ce 32765;\n"                                 // no mate length: reported
        "8/8/8/8/8/8/8/k1K5 w - - dm 1;\n"                        // no solution: nothing
        "4k3/8/4K3/8/8/8/8/6R1 w - - c0 \"a  b\"; bm Rg7; am Rg2 Ra1; pm x; dm 1;\n"
        "6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - - ce -32765; id \"l\";\n"
        "4k3/8/4K3/8/8/8/8/6R1 white - -\n"                      // default depth
        ".\n"
        + mate1 + " dm 1;\n";
    const auto lines = lines_of(run("-b", input));
    ASSERT_EQ(lines.size(), 8u) << run("-b", input);
    EXPECT_EQ(lines[0], "  % echoed");
    EXPECT_EQ(lines[1], "Input error in line   3: missing ';' at end of EPD-op dm");
    EXPECT_EQ(lines[2], "Input line = '" + mate1 + " dm 1'");
    EXPECT_EQ(lines[3], "Input error in line   4: no mate length in EPD-op ce");
    EXPECT_EQ(lines[4], "Input line = '" + mate1 + " ce 32765;'");
    // The result operations are replaced; other ones are kept.
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(mate1 + " acn [0-9]+; acs [0-9]+; bm Rg8#; c0 \"a  b\"; "
                                                              "ce 32766; dm 1; pv Rg8#;")))
        << lines[5];
    // The proof that the side to move loses: no dm and no bm.
    EXPECT_TRUE(std::regex_match(lines[6], std::regex("6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - - acn [0-9]+; "
                                                      "acs [0-9]+; ce -32765; id \"l\"; pv Kxg8 e8=Q#;")))
        << lines[6];
    EXPECT_EQ(op_of(lines[7], "dm"), "1") << lines[7];
    EXPECT_EQ(lines[7].substr(0, mate1.size()), mate1);
}

TEST_F(BulkTest, DefaultDepthAndModeForRecordsWithoutDepth) {
    // A mate in 2 is found with -Z 2 and not with -Z 1.
    const std::string rec = "3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - -\n";
    EXPECT_EQ(op_of(run("-b -Z 2", rec), "dm"), "2");
    EXPECT_EQ(run("-b -Z 1", rec), "");
    // -z overrides the depth a record gives.
    EXPECT_EQ(run("-b -z 1", "3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - - dm 2;\n"), "");
    // Mode 15: after the failed solve the proof runs one move shorter.
    EXPECT_EQ(op_of(run("-b -Z 2", "6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - -\n"), "ce"), "-32765");
    // A pv of three plies ending in a mate asks for a mate in 2.
    EXPECT_EQ(op_of(run("-b -Z 1", "3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - - pv a1 a2 a3#;\n"), "dm"), "2");
}

TEST_F(BulkTest, DefenderFirstWritesOneRecordPerMove) {
    const auto lines = lines_of(run("-b -x", "7k/8/6K1/8/8/8/p7/1R6 b - - dm 1; id \"t\";\n"));
    const std::vector<std::string> moves = {"a1=Q", "a1=N", "a1=R", "a1=B", "Kg8"};
    ASSERT_EQ(lines.size(), moves.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(op_of(lines[i], "id"), "\"t\" & " + moves[i]);
        EXPECT_EQ(op_of(lines[i], "dm"), "1");
        EXPECT_EQ(op_of(lines[i], "bm"), "Rb8#");
        EXPECT_NE(lines[i].find(" w - - "), std::string::npos);
    }
    EXPECT_EQ(lines[0].substr(0, 26), "7k/8/6K1/8/8/8/8/qR6 w - -");
    EXPECT_EQ(lines[4].substr(0, 26), "6k1/8/6K1/8/8/8/p7/1R6 w -");
}

// The records of known mate length with |N| <= 4, each tagged with its line.
struct Known {
    int n;
    std::string record;
};

std::vector<Known> known_mates(int max_len) {
    std::ifstream f(TOLVO_DATA_DIR "/mates2000.epd");
    std::vector<Known> v;
    const std::regex bm(" bm #(-?[0-9]+);");
    int line_no = 0;
    for (std::string l; std::getline(f, l);) {
        ++line_no;
        std::smatch m;
        if (!std::regex_search(l, m, bm)) continue;
        const int n = std::stoi(m[1].str());
        if (std::abs(n) <= max_len) v.push_back({n, l + " id \"r" + std::to_string(line_no) + "\";"});
    }
    return v;
}

// Every written dm and ce agrees with the known length: a mate in N is
// found within depth z exactly when N <= z, the proof that the side to move
// is mated in N (mode 15, one move shorter) exactly when N <= z - 1.
TEST_F(BulkTest, KnownMateLengths) {
    const auto known = known_mates(4);
    ASSERT_GT(known.size(), 100u);
    for (int z : {3, 4}) {
        SCOPED_TRACE(z);
        std::string input;
        std::map<std::string, int> expect;
        for (const Known& k : known) {
            if (z == 4 && std::abs(k.n) > 3) continue; // keeps the run short
            input += k.record + "\n";
            expect[op_of(k.record, "id")] = k.n;
        }
        const std::string out = run("-b -z " + std::to_string(z), input);
        int solved = 0, lost = 0;
        std::map<std::string, bool> seen;
        for (const std::string& line : lines_of(out)) {
            SCOPED_TRACE(line);
            const std::string id = op_of(line, "id");
            ASSERT_TRUE(expect.count(id)) << "unexpected line";
            seen[id] = true;
            const int n = expect[id];
            const std::string pv = op_of(line, "pv");
            if (n > 0) {
                ++solved;
                EXPECT_EQ(op_of(line, "dm"), std::to_string(n));
                EXPECT_EQ(op_of(line, "ce"), std::to_string(32767 - (2 * n - 1)));
                EXPECT_EQ(word_count(pv), 2 * n - 1);
                EXPECT_EQ(pv.back(), '#');
                const std::string bm = op_of(line, "bm");
                EXPECT_TRUE(bm != "<none>" && bm[0] != '#') << "the known bm must be replaced";
            } else {
                ++lost;
                EXPECT_EQ(op_of(line, "dm"), "<none>");
                EXPECT_EQ(op_of(line, "bm"), "<none>");
                EXPECT_EQ(op_of(line, "ce"), std::to_string(-2 * n - 32767));
                // Every solved record carries its variation, the longest defence first.
                EXPECT_EQ(word_count(pv), -2 * n);
                EXPECT_EQ(pv.back(), '#');
            }
        }
        for (const auto& [id, n] : expect) {
            const bool want = n > 0 ? n <= z : -n <= z - 1;
            EXPECT_EQ(seen.count(id) == 1, want) << id << " #" << n;
        }
        std::printf("[ figures  ] -z %d: %zu records, %d mates, %d lost written\n", z, expect.size(), solved, lost);
    }
}

// Records that once were misread or skipped without a word: each is now
// refused with one message naming its line and what is wrong, or solved.
TEST_F(BulkTest, FaultyRecordsAreNamed) {
    struct Case {
        const char* name;
        std::string record;
        std::string message; // "" when the record is solved without one
        bool solved;
    };
    const std::string long_record = mate1 + " c0 \"" + std::string(5000, 'x') + "sLh7\"; dm 1;";
    const Case cases[] = {
        {"long line", long_record, "line too long (max 4095 characters)", false},
        {"field cut", "4k3/8/4K3/8/8/8/8/6R1 w QQQQjunk e6junk dm 1;", "too long EPD part: castle rights", false},
        {"opcode cut", mate1 + " abcdefghijklmnopq 1; dm 1;", "too long EPD-op: abcdefghijklmnopq", false},
        {"ce 32767", mate1 + " ce 32767;", "no mate length in EPD-op ce", false},
        {"ce 32001", mate1 + " ce 32001;", "no mate length in EPD-op ce", false},
        {"ce 1e20", mate1 + " ce 1e20;", "bad number in EPD-op ce", false},
        {"dm -3", mate1 + " dm -3;", "depth not positive in EPD-op dm", false},
        {"dm 0", mate1 + " dm 0;", "depth not positive in EPD-op dm", false},
        {"dm abc", mate1 + " dm abc;", "bad number in EPD-op dm", false},
        {"dm 1.5", mate1 + " dm 1.5;", "bad number in EPD-op dm", false},
        {"dm twice", mate1 + " dm 1; dm 5;", "duplicate EPD-op dm, the first one is used", true},
        {"pawn on rank 8", "1P2k3/8/4K3/8/8/8/8/6R1 w - - dm 1;",
         "Illegal board: white pawn on b8 (first or last rank)", false},
        {"castling repeated", "4k3/8/4K3/8/8/8/8/6R1 w KK - dm 1;", "garbage after FEN castle info", false},
        {"board slashes", "4k3/8/4K3/8/8/8/8/6R1// w - - dm 1;", "garbage after Forsyth", false},
        {"side as a word", "4k3/8/4K3/8/8/8/8/6R1 white - - dm 1;", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good record before and after: the line numbers stay right and
        // nothing of the faulty line is read as a record of its own.
        const std::string before = mate1 + " id \"a\"; dm 1;\n";
        const std::string after = mate1 + " id \"b\"; dm 1;\n";
        const auto lines = lines_of(run("-b", before + c.record + "\n" + after));
        std::vector<std::string> records, messages;
        for (const std::string& l : lines) (l.rfind(mate1, 0) == 0 ? records : messages).push_back(l);
        ASSERT_EQ(records.size(), c.solved ? 3u : 2u) << lines.size();
        EXPECT_EQ(op_of(records.front(), "id"), "\"a\"");
        EXPECT_EQ(op_of(records.back(), "id"), "\"b\"");
        for (const std::string& r : records) EXPECT_EQ(op_of(r, "dm"), "1") << r;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else if (c.message.rfind("Illegal board", 0) == 0) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
        } else {
            ASSERT_GE(messages.size(), 2u);
            EXPECT_EQ(messages[0], "Input error in line   2: " + c.message);
            EXPECT_EQ(messages[1].rfind("Input line = '", 0), 0u) << messages[1];
        }
    }
}

// The proof that the side to move is mated writes the variation of a
// longest defence, not only of the first move tried.
TEST_F(BulkTest, LostAlwaysRecordsHaveTheirVariation) {
    const std::string out = run("-b -z 4", "2b5/1p1p4/1P1Kp3/4P3/1BPkPNpN/P2B2p1/4P3/8 b - - bm #-3;\n");
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(op_of(lines[0], "ce"), "-32761");
    const std::string pv = op_of(lines[0], "pv");
    EXPECT_EQ(word_count(pv), 6) << pv;
    EXPECT_EQ(pv.back(), '#') << pv;
}

// Records written by the program read back as jobs of the same length.
TEST_F(BulkTest, WrittenRecordsReadBack) {
    std::string input;
    for (const Known& k : known_mates(2)) input += k.record + "\n";
    const std::string first = run("-b -z 3", input);
    const auto a = lines_of(first);
    ASSERT_FALSE(a.empty());
    const auto b = lines_of(run("-b", first));
    ASSERT_EQ(a.size(), b.size()) << first;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(op_of(a[i], "id"), op_of(b[i], "id"));
        EXPECT_EQ(op_of(a[i], "ce"), op_of(b[i], "ce"));
        EXPECT_EQ(op_of(a[i], "dm"), op_of(b[i], "dm"));
    }
}

} // namespace

// A collection on four threads writes what one thread writes, record for
// record and in input order; only the executed moves and the seconds (acn,
// acs) may differ. Faulty records and their messages keep their places.
TEST_F(BulkTest, FourThreadsWriteWhatOneWrites) {
    std::string input = "not a record\n";
    for (const Known& k : known_mates(3)) input += k.record + "\n";
    input += "8/8/8/8/8/8/8/8 w - - dm 2;\n";
    const std::regex cost(" acn [0-9]+; acs [0-9.]+;");
    for (const std::string options : {"-b -z 4", "-b -z 2 -x", "-b"}) {
        SCOPED_TRACE(options);
        int one_status = -1, four_status = -1;
        const std::string one = run(options, input, &one_status);
        const std::string four = run(options + " -j 4", input, &four_status);
        EXPECT_EQ(one_status, 0);
        EXPECT_EQ(four_status, 0);
        EXPECT_GT(lines_of(one).size(), 20u);
        EXPECT_EQ(std::regex_replace(four, cost, ""), std::regex_replace(one, cost, ""));
    }
}
