#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/settings.h"
#include "driver/job.h"
#include "formats/epd.h"
#include "formats/lex.h"

namespace {

TEST(JobType, FlagsAndNames) {
    struct Case { int type; int flags; const char* name; };
    const Case cases[] = {
        {0, 9, "mate"}, {1, 17, "stalemate"}, {2, 44, "selfmate"}, {3, 52, "selfstalemate"},
        {4, 42, "helpmate"}, {5, 50, "helpstalemate"}, {6, 0, "undefined"}, {-1, 0, "undefined"},
    };
    Job j;
    for (const Case& c : cases) {
        set_jobtype(&j, c.type);
        EXPECT_EQ(j.jobtype, c.type);
        EXPECT_EQ(j.job_flags, c.flags) << c.type;
        EXPECT_STREQ(jobtype_name(c.type), c.name);
    }
}

TEST(TrimLine, RemovesTrailingBlanksOnly) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"wKe1 \t\r\n", "wKe1"}, {"  z2w", "  z2w"}, {" \t\r\n", ""}, {"", ""}, {"a b", "a b"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        trim_line(buf);
        EXPECT_STREQ(buf, c.out);
    }
}

// Reads jobs from files written to a scratch directory, with output captured.
class ReadJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        saved_in_ = in_lang;
        saved_out_ = out_lang;
        settings = Settings{};
        dir_ = std::filesystem::temp_directory_path() /
               ("tolvo_job_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The EPD reader switches both letter languages to English.
        in_lang = saved_in_;
        out_lang = saved_out_;
        ::testing::internal::CaptureStdout();
        open_input(""); // closes the scratch file
        ::testing::internal::GetCapturedStdout();
        input = InputState{};
        settings = saved_;
        std::filesystem::remove_all(dir_);
    }

    std::string write(const std::string& text) {
        const std::string path = (dir_ / "in.job").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens path and returns the depths of all jobs read, as "d1,d2,", plus the output.
    std::string depths(const std::string& path, std::string* out = nullptr, int default_depth = 5) {
        ::testing::internal::CaptureStdout();
        open_input(path.c_str());
        static EpdRecord rec;
        epd_clear(&rec);
        std::string r;
        for (int d; (d = read_job(&job, &job_board, &rec, default_depth)) != 0;) r += std::to_string(d) + ",";
        std::string o = ::testing::internal::GetCapturedStdout();
        if (out) *out = o;
        return r;
    }

private:
    Settings saved_;
    int saved_in_ = 0;
    int saved_out_ = 1;
    std::filesystem::path dir_;
};

TEST_F(ReadJobTest, JobsEndedByDotAndByEndOfStream) {
    std::string out;
    const std::string path = write("jh\nz2b\nwKe1\nsKe8\n.\n% second\nz3w\nwKa1\nsKh8\n");
    EXPECT_EQ(depths(path, &out), "2,3,");
    EXPECT_EQ(out, "Input file: '" + path + "'\nReading job:\nReading job:\n% second\n");
    EXPECT_EQ(input.line_no, 9);
    EXPECT_TRUE(input.in_end);
    EXPECT_EQ(input.cur_line, nullptr);
    // The job of the last call was reset to an empty mate job.
    EXPECT_EQ(job.jobtype, 0);
    EXPECT_EQ(job.job_flags, 9);
}

// A job with pieces and no depth is an error unless -z or an explicit -Z
// names one; an empty job (no pieces) still ends the input.
TEST_F(ReadJobTest, JobWithoutDepth) {
    const std::string no_depth = "no depth for this job (z line, -z or -Z)";
    struct Case {
        const char* name;
        std::string text;
        int override_depth; // -z
        bool default_set;   // -Z given
        const char* depths;
        long line_no;
        std::string out_has;
    };
    const Case cases[] = {
        {"error, next job read", "wKe1\nsKe8\n.\nz2w\nwKa1\n.\n", 0, false, "2,", 6,
         "Input error in line   3: " + no_depth + "\nInput line = '.'\nReading job:\n"},
        {"depth 0 is no depth", "z0w\nwKe1\n.\n", 0, false, "", 3, "Input error in line   3: " + no_depth},
        {"end of stream: no line to quote", "wKe1\nsKe8\n", 0, false, "", 2,
         "Input error in line   2: " + no_depth + "\n"},
        {"empty job ends the input", ".\nz2w\nwKa1\n.\n", 0, false, "", 1, ""},
        {"only a comment: empty", "% c\n.\nz2w\nwKa1\n.\n", 4, false, "", 2, ""},
        {"-z gives it", "wKe1\nsKe8\n.\nz0w\nwKa1\n.\n", 4, false, "4,4,", 6, ""},
        {"-Z given gives it", "wKe1\nsKe8\n.\n", 0, true, "4,", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.depth_override = c.override_depth;
        settings.depth_default_set = c.default_set;
        std::string out;
        EXPECT_EQ(depths(write(c.text), &out, 4), c.depths);
        EXPECT_EQ(input.line_no, c.line_no);
        EXPECT_NE(out.find(c.out_has), std::string::npos) << out;
        if (c.out_has.empty()) {
            EXPECT_EQ(out.find("Input error"), std::string::npos) << out;
        }
        // At the end of the stream there is no line to quote.
        if (c.text.find(".\n") == std::string::npos) {
            EXPECT_EQ(out.find("Input line"), std::string::npos) << out;
        }
    }
}

// After an input error the rest of the job is skipped up to its "." line;
// ".." and the end of the stream still end the input.
TEST_F(ReadJobTest, InputErrorDropsOnlyItsJob) {
    struct Case {
        const char* name;
        std::string text;
        const char* depths;
        long line_no;
        int lang_after;
    };
    const Case cases[] = {
        {"next job read", "z2w\nwXe1\nwKe1\n% not echoed\n.\nz3w\nwKa1\n.\n", "3,", 8, 0},
        // The English letters of the failed job's language line read the queen.
        {"language lines stay", "L e\nz2w\nwDd1\n.\nz3w\nwQd1\n.\n", "3,", 7, 2},
        {".. ends the input", "z2w\nwXe1\n..\nz3w\nwKa1\n.\n", "", 3, 0},
        {"end of stream", "z2w\nwXe1\nz3w\n", "", 3, 0},
        {"error in the last job", "z2w\nwKa1\n.\nz3w\nf 9\n.\n", "2,", 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_lang = 0;
        std::string out;
        EXPECT_EQ(depths(write(c.text), &out), c.depths);
        EXPECT_EQ(input.line_no, c.line_no);
        EXPECT_EQ(in_lang, c.lang_after);
        EXPECT_EQ(out.find("not echoed"), std::string::npos) << out;
        EXPECT_NE(out.find("Input error in line "), std::string::npos) << out;
    }
}

// A line longer than the buffer is one input error, never read as lines of
// its own; the line numbers after it stay right.
TEST_F(ReadJobTest, LongLinesAreInputErrors) {
    const std::string text = std::string(5000, '#') + "\n.\n" + std::string(4095, '#') + "\n" +
                             std::string(4094, '#') + "\r\n" + "z1w\nwKe1\n% " + std::string(4093, 'x') +
                             "sLh7\n";
    std::string out;
    EXPECT_EQ(depths(write(text), &out), "");
    EXPECT_EQ(input.line_no, 7);
    EXPECT_NE(out.find("Input error in line   1: line too long (max 4095 characters)\n"), std::string::npos);
    EXPECT_NE(out.find("Input error in line   7: line too long (max 4095 characters)\n"), std::string::npos);
    EXPECT_EQ(out.find("sLh7"), std::string::npos) << "nothing of the long line is read";

    // In bulk mode the long line is one skipped record.
    settings.bulk_level = 1;
    const std::string mate1 = "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1;\n";
    const std::string long_record = "4k3/8/4K3/8/8/8/8/6R1 w - - c0 \"" + std::string(5000, 'x') + "\"; dm 2;\n";
    EXPECT_EQ(depths(write(mate1 + long_record + mate1), &out), "1,1,");
    EXPECT_EQ(input.line_no, 3);
    EXPECT_NE(out.find("Input error in line   2: line too long"), std::string::npos) << out;
}

// LF, CR LF and a lone CR all end a line.
TEST_F(ReadJobTest, LineEnds) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end);
        const std::string e = end;
        EXPECT_EQ(depths(write("z1w" + e + "wKe1" + e + "sKe8" + e + "." + e + "z2w" + e + "wKe1" + e)), "1,2,");
        EXPECT_EQ(input.line_no, 6);
    }
}

TEST_F(ReadJobTest, NulBytesDoNotOverrun) {
    // The second line is too long with or without its NUL bytes.
    std::string text = "z2w\n#";
    text += std::string(3, '\0') + std::string(6000, '#') + "\n";
    text += std::string(1, '\0') + "\n.\nz3w\n#" + std::string(2, '\0') + "\nwKe1\n";
    EXPECT_EQ(depths(write(text)), "3,");
    EXPECT_EQ(input.line_no, 7);
}

TEST_F(ReadJobTest, BulkModeReadsRecordsQuietly) {
    settings.bulk_level = 1;
    std::string out;
    // A faulty record is skipped; the one without a depth gets the default.
    const std::string path = write("z2w\n4k3/8/8/8/8/8/8/R3K3 w Q -\n");
    EXPECT_EQ(depths(path, &out), "5,");
    EXPECT_EQ(out.find("Input file"), std::string::npos) << out;
    EXPECT_EQ(out.find("Reading job"), std::string::npos) << out;
    EXPECT_NE(out.find("Input error in line   1: "), std::string::npos) << out;
    EXPECT_EQ(input.line_no, 2);
}

TEST_F(ReadJobTest, InputThatCannotBeOpened) {
    std::string out;
    EXPECT_EQ(depths("/nonexistent/tolvo.job", &out), "");
    EXPECT_EQ(out, "Cannot open '/nonexistent/tolvo.job' for reading (no such file or directory), ignored.\n");
    EXPECT_EQ(input.in_file, nullptr);
    // A directory opens like a file; it is refused with the reason.
    const std::string dir = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(depths(dir, &out), "");
    EXPECT_EQ(out, "Cannot open '" + dir + "' for reading (is a directory), ignored.\n");
    EXPECT_EQ(input.in_file, nullptr);
}

} // namespace
