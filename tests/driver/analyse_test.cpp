// The job header and the choice of the transposition memory per job.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"

namespace {

// Returns what print_job_header prints for a fixed position. The job type goes into the global job
// and both levels into the global settings, and they stay set after the call, so each call passes
// all the values it depends on. Input language 2 has the English piece letters that the FEN uses.
std::string header(int jobtype, int depth, int restriction, int bulk = 0) {
    static Board b;
    set_in_lang(2);
    board_clear(&b);
    EXPECT_TRUE(read_fen("7k/8/6K1/8/8/8/8/Q7 w - -", &b));
    set_jobtype(&job, jobtype);
    settings.restriction_level = restriction;
    settings.bulk_level = bulk;
    testing::internal::CaptureStdout();
    print_job_header(&b, depth);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The line after the piece lists and the FEN line.
std::string last_line(const std::string& out) {
    // The search starts just before the final newline, or it would find that one and return an
    // empty string: for "a\nb\n" it starts at index 2, finds index 1 and returns "b\n".
    const size_t p = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return p == std::string::npos ? out : out.substr(p + 1);
}

TEST(JobHeader, RestrictionLevelShownBelow63) {
    const struct { int jobtype, depth, level; const char* line; } cases[] = {
        {JT_MATE, 2, 999, "analysing (mate in 2 moves):\n"},
        {JT_MATE, 2, 127, "analysing (mate in 2 moves):\n"},
        {JT_MATE, 2, 63, "analysing (mate in 2 moves):\n"},
        {JT_MATE, 2, 62, "analysing (mate in 2 moves) [restriction level 62]:\n"},
        {JT_HELPSTALEMATE, 30, 0, "analysing (helpstalemate in 30 moves) [restriction level 0]:\n"},
        {JT_SELFMATE, 1, 999, "analysing (selfmate in 1 moves):\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string out = header(c.jobtype, c.depth, c.level);
        EXPECT_NE(out.find("FEN: 7k/8/6K1/8/8/8/8/Q7 w - -\n"), std::string::npos) << out;
        EXPECT_EQ(last_line(out), c.line);
    }
    // Bulk mode silences the whole header, even with level 0, which would otherwise be shown.
    EXPECT_EQ(header(JT_MATE, 2, 0, 1), "");
}

TEST(JobHeader, MemoryFromDepthFourOrHelpPlayFromThree) {
    const struct { int jobtype, depth; bool enabled, used; } cases[] = {
        {JT_MATE, 3, true, false},          {JT_MATE, 4, true, true},
        {JT_SELFSTALEMATE, 3, true, false}, {JT_SELFMATE, 4, true, true},
        {JT_HELPMATE, 2, true, false},      {JT_HELPMATE, 3, true, true},
        {JT_HELPSTALEMATE, 3, true, true},  {JT_MATE, 9, false, false},
    };
    // The global job is reused, so a case that expects 0 right after one that expects both flags
    // also shows that no flags carry over from the job before. The last case is deep enough but
    // has the memory switched off, and the switch wins.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobtype << " in " << c.depth);
        set_jobtype(&job, c.jobtype);
        settings.acm_enabled = c.enabled;
        acm_job_setup(c.depth);
        EXPECT_EQ(job.acm_flags, c.used ? (ACM_LOOKUP | ACM_USE) : 0);
    }
    set_jobtype(&job, JT_MATE);
}

} // namespace
