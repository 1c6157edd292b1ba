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
    std::string depths(const std::string& path, std::string* out = nullptr) {
        ::testing::internal::CaptureStdout();
        open_input(path.c_str());
        static EpdRecord rec;
        epd_clear(&rec);
        std::string r;
        for (int d; (d = read_job(&job, &job_board, &rec, 5)) != 0;) r += std::to_string(d) + ",";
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

TEST_F(ReadJobTest, JobWithoutDepthEndsInput) {
    EXPECT_EQ(depths(write("wKe1\nsKe8\n.\nz2w\n.\n")), "");
    EXPECT_EQ(input.line_no, 3);
}

TEST_F(ReadJobTest, LongLinesAreReadInPieces) {
    // 5000 characters: two pieces; exactly 4095: one line with its newline.
    const std::string text = std::string(5000, '#') + "\n" + std::string(4095, '#') + "\n" +
                             std::string(4094, '#') + "\r\n" + "z1w\n";
    EXPECT_EQ(depths(write(text)), "1,");
    EXPECT_EQ(input.line_no, 5);
}

TEST_F(ReadJobTest, NulBytesDoNotOverrun) {
    std::string text = "z2w\n#";
    text += std::string(3, '\0') + std::string(6000, '#') + "\n";
    text += std::string(1, '\0') + "\n.\n";
    EXPECT_EQ(depths(write(text)), "2,");
    EXPECT_EQ(input.line_no, 5);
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

TEST_F(ReadJobTest, MissingFile) {
    std::string out;
    EXPECT_EQ(depths("/nonexistent/tolvo.job", &out), "");
    EXPECT_EQ(out, "Cannot open '/nonexistent/tolvo.job' for reading, ignored.\n");
    EXPECT_EQ(input.in_file, nullptr);
}

} // namespace
