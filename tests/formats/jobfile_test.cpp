#include <string>
#include <vector>

#include "board/board_check.h"
#include "formats/jobfile.h"
#include "formats_fixture.h"

namespace {

struct Outcome {
    int complete = 0;   // the reader's result for the last line given
    size_t lines = 0;   // lines read up to the first nonzero result
    int depth = -1;
    std::string out;
};

} // namespace

class JobLineTest : public FormatsTest {
protected:
    void SetUp() override {
        FormatsTest::SetUp();
        reset_job(&j, &jb);
    }

    // Feeds lines until the reader reports the job complete.
    Outcome run(const std::vector<std::string>& lines) {
        Outcome o;
        o.out = output_of([&] {
            for (const auto& l : lines) {
                ++o.lines;
                input.cur_line = l.c_str();
                o.complete = read_job_line(l.c_str(), &j, &jb, &o.depth);
                if (o.complete) break;
            }
        });
        input.cur_line = nullptr;
        return o;
    }

    Job j;
    Board jb;
};

TEST_F(JobLineTest, GermanHelpmateJob) {
    Outcome o = run({"jh", "z2b", "wKe1", "sKe8", "."});
    EXPECT_EQ(o.complete, 1);
    EXPECT_EQ(o.lines, 5u);
    EXPECT_EQ(o.depth, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(j.jobtype, JT_HELPMATE);
    EXPECT_EQ(j.job_flags, 42);
    EXPECT_EQ(jb.tomove, BLACK);
    EXPECT_EQ(jb.piece[0], SQ_E1);
    EXPECT_EQ(jb.piece[16], SQ_E8);
    EXPECT_FALSE(input.in_end);
}

TEST_F(JobLineTest, JobTypeLetters) {
    struct {
        const char* line;
        int type;
    } cases[] = {
        {"j", JT_MATE},          {"jn", JT_MATE},          {"jo", JT_MATE},
        {"jN", JT_STALEMATE},    {"jO", JT_STALEMATE},     {"js", JT_SELFMATE},
        {"jS", JT_SELFSTALEMATE}, {"jh", JT_HELPMATE},     {"jhelp", JT_HELPMATE},
        {"  jH", JT_HELPSTALEMATE},
    };
    for (const auto& c : cases) {
        reset_job(&j, &jb);
        set_jobtype(&j, c.type == JT_HELPSTALEMATE ? JT_SELFMATE : JT_HELPSTALEMATE);
        Outcome o = run({c.line});
        SCOPED_TRACE(c.line);
        EXPECT_EQ(o.complete, 0);
        EXPECT_EQ(j.jobtype, c.type);
    }
}

// Every line kind's error, with the job dropped: depth 0, the rest of the
// job to be skipped, the input not ended.
TEST_F(JobLineTest, ErrorsDropTheJob) {
    struct {
        const char* line;
        const char* msg;
    } cases[] = {
        {"j h", "bad job type"},
        {"jx", "bad job type"},
        {"z", "missing job-depth"},
        {"zw", "missing job-depth"},
        {"z1000w", "job depth too large"},
        {"z0000000000000000000000000000001000w", "job depth too large"},
        {"z3", "bad colour to move"},
        {"z3 w", "bad colour to move"},
        {"c", "bad colour for castling"},
        {"cx", "bad colour for castling"},
        {"cw", "bad castling code"},
        {"cwK", "bad castling code"},
        {"e", "bad position"},
        {"ee", "bad position"},
        {"ee9", "bad position"},
        {"I", "bad input language"},
        {"L x", "bad input language"},
        {"O  q", "bad output language"},
        {"xKe1", "bad first character"},
        {"Wke1", "bad first character"},
        {"w", "bad figure code"},
        {"wXe1", "bad figure code"},
        {"wK", "bad position for piece"},
        {"wKe", "bad position for piece"},
        {"wKE1", "bad position for piece"},
        {"f 8/8/8/8/8/8/8/7", "Forsyth has <64 positions"},
        {"f 8/8/8/8/8/8/8/8 x", "garbage after Forsyth"},
        {"F 8/8/8/8/8/8/8/8 w", "missing part in FEN"},
        {"C KQx", "garbage after FEN castle info"},
        {"E e4", "bad FEN e.p. info"},
        // Nothing may follow a piece, a board or a castling field.
        {"wTg1xyz", "garbage after piece"},
        {"wKe1 x", "garbage after piece"},
        {"F 4k3/8/8/8/8/8/8/4K3 w KKKK -", "garbage after FEN castle info"},
        {"C KQkqK", "garbage after FEN castle info"},
        {"f 4k3/8/8/8/8/8/8/6R1//", "garbage after Forsyth"},
        {"f 4k3//8/8/8/8/8/8/6R1////", "garbage after Forsyth"},
    };
    for (const auto& c : cases) {
        reset_job(&j, &jb);
        input.in_end = false;
        input.job_failed = false;
        int depth = 5;
        std::string out = output_of([&] {
            input.cur_line = c.line;
            EXPECT_EQ(read_job_line(c.line, &j, &jb, &depth), 0);
        });
        SCOPED_TRACE(c.line);
        EXPECT_EQ(out, err(c.msg) + "Input line = '" + c.line + "'\n");
        EXPECT_EQ(depth, 0);
        EXPECT_TRUE(input.job_failed);
        EXPECT_FALSE(input.in_end);
    }
    input.job_failed = false;
}

// After an error only the end of the job is looked at: other lines are
// neither read nor echoed, "." completes the dropped job, ".." also ends the input.
TEST_F(JobLineTest, RestOfAFailedJobIsSkipped) {
    for (const char* end : {".", " ..", "."}) {
        SCOPED_TRACE(end);
        reset_job(&j, &jb);
        input.in_end = false;
        input.job_failed = false;
        Outcome o = run({"z2w", "wXe1", "% quiet", "wKe1", "L d", "z3w", end, "never read"});
        EXPECT_EQ(o.lines, 7u);
        EXPECT_EQ(o.complete, 1);
        EXPECT_EQ(o.depth, 0);
        EXPECT_EQ(o.out, err("bad figure code") + "Input line = 'wXe1'\n");
        EXPECT_EQ(jb.max_piece[WHITE], 0);
        EXPECT_EQ(in_lang, 0);
        EXPECT_EQ(input.in_end, end[1] == '.');
    }
    input.job_failed = false;
}

TEST_F(JobLineTest, DepthLine) {
    Outcome o = run({"z999w"});
    EXPECT_EQ(o.depth, 999);
    EXPECT_EQ(jb.tomove, WHITE);
    o = run({"z12sjunk"});
    EXPECT_EQ(o.depth, 12);
    EXPECT_EQ(jb.tomove, BLACK);
    in_lang = 1;
    o = run({"z2b"});
    EXPECT_EQ(o.complete, 0);
    EXPECT_EQ(o.depth, 0);
    EXPECT_TRUE(input.job_failed);
    input.job_failed = false;
}

// The line reader completes a job without a depth silently; read_job
// decides whether that is an error (pieces) or the end of the input (none).
TEST_F(JobLineTest, JobWithoutDepthEndsSilently) {
    Outcome o = run({"wKe1", "sKe8", "z0w", "."});
    EXPECT_EQ(o.complete, 1);
    EXPECT_EQ(o.depth, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(input.in_end);
}

TEST_F(JobLineTest, DoubleDotEndsTheInputAfterTheJob) {
    Outcome o = run({"z1w", "..", "never read"});
    EXPECT_EQ(o.complete, 1);
    EXPECT_EQ(o.lines, 2u);
    EXPECT_EQ(o.depth, 1);
    EXPECT_TRUE(input.in_end);
}

TEST_F(JobLineTest, PieceLines) {
    // The case of the piece letter is free; the colour comes from the first character.
    Outcome o = run({"wke1", "bKe8", "wBd4", "sbd5"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(jb.b_f[SQ_E1].f_f, KING);
    EXPECT_EQ(jb.b_f[SQ_E1].f_c, WHITE);
    EXPECT_EQ(jb.b_f[SQ_E8].f_c, BLACK);
    EXPECT_EQ(jb.b_f[sq_index(3, 3)].f_f, PAWN); // German B first
    EXPECT_EQ(jb.b_f[sq_index(4, 3)].f_f, PAWN);
    // Under English input the same letter is a bishop.
    o = run({"I e", "wBd2", "bbd7"});
    EXPECT_EQ(in_lang, 2);
    EXPECT_EQ(jb.b_f[sq_index(1, 3)].f_f, BISHOP);
    EXPECT_EQ(jb.b_f[sq_index(6, 3)].f_f, BISHOP);
    // Placement errors of the lexical layer stop the input too.
    o = run({"wQe1"});
    EXPECT_EQ(o.out, err("duplicate piece") + "Input line = 'wQe1'\n");
    EXPECT_TRUE(input.job_failed);
    input.job_failed = false;
}

TEST_F(JobLineTest, QueenBeforeKingIsReadButRejectedByTheBoardCheck) {
    Outcome o = run({"wDd1", "wKe1", "sKe8", "z1w", "."});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.depth, 1);
    std::string out = output_of([&] { EXPECT_EQ(board_input_check(&jb), 0); });
    EXPECT_EQ(out, "Illegal board: white king is not first white piece\n");
}

TEST_F(JobLineTest, CastlingCodes) {
    Outcome o = run({"cwk", "cwl", "css", "cbl"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(jb.castle[WHITE], 3);
    EXPECT_EQ(jb.castle[BLACK], 3);
    // A later C line replaces both colours' rights.
    run({"C -"});
    EXPECT_EQ(jb.castle[WHITE], 0);
    EXPECT_EQ(jb.castle[BLACK], 0);
    run({"C\tKq"});
    EXPECT_EQ(jb.castle[WHITE], 1);
    EXPECT_EQ(jb.castle[BLACK], 2);
    // The e line names the pawn's own square, the E field the square passed over.
    run({"ee4"});
    EXPECT_EQ(jb.b_ep, sq_index(3, 4));
    run({"E  d6"});
    EXPECT_EQ(jb.b_ep, sq_index(4, 3));
}

TEST_F(JobLineTest, ForsythAndFenLines) {
    Outcome o = run({"f  4k3/8/8/8/8/8/8/4K3"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(jb.piece[0], SQ_E1);
    reset_job(&j, &jb);
    o = run({"F 4k3/8/8/8/8/8/8/R3K3 b Q - 0 1"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(jb.tomove, BLACK);
    EXPECT_EQ(jb.castle[WHITE], 2);
    EXPECT_EQ(jb.b_ep, -1);
}

TEST_F(JobLineTest, CommentsRemarksAndLanguages) {
    Outcome o = run({"", "   ", "# silent", "% shown  as is", "  ; also", ">  remark", ">x", "> "});
    EXPECT_EQ(o.complete, 0);
    EXPECT_EQ(o.out, "% shown  as is\n; also\n#\t remark\n#\tx\n#\t\n");
    run({"L e"});
    EXPECT_EQ(in_lang, 2);
    EXPECT_EQ(out_lang, 2);
    run({"O d", "Ig"});
    EXPECT_EQ(in_lang, 1);
    EXPECT_EQ(out_lang, 1);
}
