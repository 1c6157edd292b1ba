#include <cstring>
#include <string>
#include <vector>

#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/epd.h"
#include "formats/fen.h"
#include "formats_fixture.h"
#include "moves/movegen.h"

namespace {

// White mates in one with Rg8. The text stops after the four position fields, so cases append
// operations with a leading blank.
const std::string mate1 = "4k3/8/4K3/8/8/8/8/6R1 w - -";

// "opcode=operand|..." of a record, in stored order.
std::string ops_of(EpdRecord* rec) {
    // Operands are offsets into e_text, and offset 0 stands for "no operand". An operation without
    // one therefore shows as its bare name, as in "dm=1|c0".
    std::string s;
    for (int i = 0; i < rec->e_nops; ++i) {
        const EpdOp& op = rec->e_ops[i];
        if (i > 0) s += "|";
        s += op.opcode;
        if (op.operand > 0) s += std::string("=") + (rec->e_text + op.operand);
    }
    return s;
}

} // namespace

class EpdTest : public FormatsTest {
protected:
    void SetUp() override {
        FormatsTest::SetUp();
        // epd_depth writes this global, so the value found here is kept for TearDown; otherwise
        // one test's mode would leak into the next.
        saved_mode_ = job.ana_mode;
        epd_clear(&rec);
    }
    void TearDown() override {
        job.ana_mode = saved_mode_;
        FormatsTest::TearDown();
    }

    // Returns the parser's result and hands back the printed text through out. The result travels
    // through r because output_of returns the captured text, not the value of the lambda.
    int parse(const std::string& line, std::string* out) {
        epd_clear(&rec);
        int r = 0;
        *out = output_of([&] { r = epd_parse(&rec, line.c_str()); });
        return r;
    }

    std::string printed() {
        return output_of([&] { epd_print(&rec); });
    }

    EpdRecord rec;

private:
    int saved_mode_ = 0;
};

TEST_F(EpdTest, ParseRecords) {
    struct Case {
        std::string line;
        int result;
        // A null or empty string leaves the fields unchecked; "|||" demands that all four are
        // empty.
        const char* fields; // "board|side|castle|ep"
        const char* ops;
        std::string out;
    };
    // Five characters more than the board field keeps, which the check after the loop puts at 80.
    const std::string long_board = std::string(85, '8');
    const Case cases[] = {
        {mate1 + " dm 1;", 1, "4k3/8/4K3/8/8/8/8/6R1|w|-|-", "dm=1", ""},
        {"\t" + mate1 + "  dm  1 ;pv Rg8#; c0 ;", 1, "4k3/8/4K3/8/8/8/8/6R1|w|-|-", "dm=1|pv=Rg8#|c0", ""},
        {mate1, 1, "4k3/8/4K3/8/8/8/8/6R1|w|-|-", "", ""},
        // Tokens are joined by single blanks; quoted strings are kept whole with
        // their quotes, and a backslash protects the next character.
        {mate1 + " bm  e4   d4 ;id \"a  b\\\"; c\";", 1, "", "bm=e4 d4|id=\"a  b\\\"; c\"", ""},
        {mate1 + " c1 \"open", 0, "", "c1=\"open", err("missing ';' at end of EPD-op c1")},
        // A field longer than its room is an error; the side to move may be a word.
        {"8/8 white KQkq e3", 1, "8/8|w|KQkq|e3", "", ""},
        {"8/8 black - -", 1, "8/8|b|-|-", "", ""},
        {"8/8 white KQkqKQ e3x", 0, "8/8|w|KQkq|e3", "",
         err("too long EPD part: castle rights") + err("too long EPD part: ep target")},
        {"4k3/8/4K3/8/8/8/8/6R1 w QQQQjunk e6junk dm 1;", 0, nullptr, "dm=1",
         err("too long EPD part: castle rights") + err("too long EPD part: ep target")},
        {"8/8 wx - -", 0, nullptr, "", err("too long EPD part: side to move")},
        {long_board + " w - -", 0, nullptr, "", err("too long EPD part: board")},
        {"", 0, "|||", "", ""},
        {"   ", 0, "|||", "", ""},
        {"# " + mate1 + " dm 1;", 0, "|||", "", ""},
        {"  % remark; kept", 0, "|||", "", "  % remark; kept\n"},
        {"; another", 0, "|||", "", "; another\n"},
        {". rest", -1, "|||", "", ""},
        {"4k3/8 w", 0, "4k3/8|w||",
         "", err("missing EPD part: castle rights") + err("missing EPD part: ep target")},
        {"4k3/8 w ; dm 1;", 0, nullptr, "", err("missing EPD part: castle rights") +
                                                 err("missing EPD part: ep target") +
                                                 err("missing EPD part: opcode")},
        {mate1 + " dm 1", 0, nullptr, "dm=1", err("missing ';' at end of EPD-op dm")},
        {mate1 + " \"q\"x;", 1, nullptr, "\"q\"x", ""},
        {mate1 + " dm \"x\"y; ce 1;", 0, nullptr, "dm=\"x\"|y|ce=1", err("missing ';' at end of EPD-op dm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        EXPECT_EQ(parse(c.line, &out), c.result);
        EXPECT_EQ(out, c.out);
        if (c.fields != nullptr && *c.fields != '\0') {
            EXPECT_EQ(std::string(rec.e_board) + "|" + rec.e_side + "|" + rec.e_castle + "|" + rec.e_ep, c.fields);
        }
        // A failed record is compared only when the case lists operations, so an empty list on a
        // failure says nothing about what was stored.
        if (c.result == 1 || *c.ops != '\0') {
            EXPECT_EQ(ops_of(&rec), c.ops);
        }
    }
    std::string out;
    // An overlong board is cut rather than dropped: of 85 characters the first 80 stay in the
    // record, although the parse has failed.
    parse(long_board + " w - -", &out);
    EXPECT_EQ(std::strlen(rec.e_board), 80u);
    // The message quotes all 26 letters of the name, while the stored name is cut to its first 15.
    // A name of exactly 15 letters is no error.
    EXPECT_EQ(parse(mate1 + " abcdefghijklmnopqrstuvwxyz 1; dm 1;", &out), 0);
    EXPECT_EQ(out, err("too long EPD-op: abcdefghijklmnopqrstuvwxyz"));
    EXPECT_STREQ(rec.e_ops[0].opcode, "abcdefghijklmno");
    EXPECT_EQ(parse(mate1 + " abcdefghijklmno 1;", &out), 1) << "15 characters fit";
}

TEST_F(EpdTest, OperationLimit) {
    // Builds operations o0, o1 and so on, each with its own number as operand, until the record is
    // full. The literals o59 and 60 below hold for EPD_MAX_OPS of 60 and must change with it.
    std::string line = mate1;
    for (int i = 0; i < EPD_MAX_OPS; ++i) line += " o" + std::to_string(i) + " " + std::to_string(i) + ";";
    std::string out;
    EXPECT_EQ(parse(line, &out), 1);
    EXPECT_EQ(rec.e_nops, EPD_MAX_OPS);
    EXPECT_STREQ(epd_operand(&rec, "o59"), "59");
    // One operation more turns the same line into a failure with a message of its own.
    EXPECT_EQ(parse(line + " o60;", &out), 0);
    EXPECT_EQ(out, err("too many EPD-ops, max = 60"));
}

TEST_F(EpdTest, TextAreaLimit) {
    // Operand and NUL must take fewer bytes than the room left after the
    // reserved empty text at offset 0.
    std::string out;
    // The longest operand that fits: 1 reserved byte, EPD_TEXT_SIZE - 3 characters and the NUL
    // make EPD_TEXT_SIZE - 1. With one character more the area would be filled exactly, and that
    // is already refused.
    EXPECT_EQ(parse(mate1 + " c0 " + std::string(EPD_TEXT_SIZE - 3, 'x') + ";", &out), 1);
    EXPECT_EQ(rec.e_textlen, EPD_TEXT_SIZE - 1);
    EXPECT_EQ(parse(mate1 + " c0 " + std::string(EPD_TEXT_SIZE - 2, 'x') + ";", &out), 0);
    EXPECT_EQ(out, err("Too much text in EPD input"));

    // Reported only while fewer than two errors are counted; the later
    // operations are still read.
    const std::string big = std::string(3000, 'y');
    // The missing ';' after e1 is the first error and the text overflow the second, so further
    // overflows stay silent. The three big operands need 9003 bytes together.
    EXPECT_EQ(parse(mate1 + " e1 \"u\"v; c0 " + big + "; c1 " + big + "; c2 " + big + "; c3 x;", &out), 0);
    EXPECT_EQ(out, err("missing ';' at end of EPD-op e1") + err("Too much text in EPD input"));
    // A refused operand takes no room, so the short one behind it is still stored.
    EXPECT_STREQ(epd_operand(&rec, "c3"), "x");
    EXPECT_EQ(epd_operand(&rec, "c2"), nullptr);
    // Eleven characters reach just to the name c0; the long operands are left out of the
    // comparison.
    EXPECT_EQ(ops_of(&rec).substr(0, 11), "e1=\"u\"|v|c0");

    // A 5000-byte operand never fits, whatever the text area holds.
    EXPECT_EQ(parse(mate1 + " c0 \"" + std::string(5000, 'z') + "\";", &out), 0);
    EXPECT_EQ(out, err("Too much text in EPD input"));
    EXPECT_EQ(epd_operand(&rec, "c0"), nullptr);
}

TEST_F(EpdTest, RecordOperations) {
    // A new entry starts with operand 0, that is without text.
    EXPECT_EQ(epd_put(&rec, "a")->operand, 0);
    EXPECT_TRUE(epd_set_operand(&rec, epd_find(&rec, "a"), "one"));
    EXPECT_TRUE(epd_set_operand(&rec, epd_put(&rec, "b"), "two"));
    EXPECT_TRUE(epd_set_operand(&rec, epd_put(&rec, "c"), "three"));
    // The reserved byte, then "one", "two" and "three" with their NULs: 15 bytes in use.
    EXPECT_EQ(rec.e_textlen, 1 + 4 + 4 + 6);
    EXPECT_EQ(rec.e_text[0], '\0');

    // Deleting moves the later entries up and compacts the text area.
    epd_delete(&rec, "b");
    EXPECT_EQ(ops_of(&rec), "a=one|c=three");
    // The 4 bytes of "two" are given back, which takes the length from 15 to 11.
    EXPECT_EQ(rec.e_textlen, 1 + 4 + 6);

    // put keeps an existing entry in place and drops its operand.
    epd_put(&rec, "a");
    EXPECT_EQ(ops_of(&rec), "a|c=three");
    EXPECT_EQ(rec.e_textlen, 1 + 6);
    // Setting an empty operand succeeds but stores no text: the offset returns to 0. epd_operand
    // then gives null, just as it does for a name that is not in the record, so callers who must
    // tell the two apart need epd_find.
    EXPECT_TRUE(epd_set_operand(&rec, epd_find(&rec, "c"), ""));
    EXPECT_EQ(epd_find(&rec, "c")->operand, 0);
    EXPECT_EQ(epd_operand(&rec, "c"), nullptr);
    EXPECT_EQ(epd_operand(&rec, "zz"), nullptr);
    // Deleting an unknown name changes nothing; a and c remain.
    epd_delete(&rec, "zz");
    EXPECT_EQ(rec.e_nops, 2);

    // Lookup is exact and case-sensitive; a long name is cut to 15 characters.
    EXPECT_EQ(epd_find(&rec, "A"), nullptr);
    epd_put(&rec, "abcdefghijklmnopq");
    EXPECT_NE(epd_find(&rec, "abcdefghijklmno"), nullptr);

    // Numbers are stored as whole-number text, so the fraction of -12.4 is lost. The second put
    // replaces the operand of the same entry.
    EXPECT_TRUE(epd_put_number(&rec, "n", -12.4));
    EXPECT_STREQ(epd_operand(&rec, "n"), "-12");
    EXPECT_TRUE(epd_put_number(&rec, "n", 9e15));
    EXPECT_STREQ(epd_operand(&rec, "n"), "9000000000000000");
    // Numbers of this size are refused with either sign, and the refusal must not leave an empty
    // entry m behind.
    EXPECT_FALSE(epd_put_number(&rec, "m", 9.1e15));
    EXPECT_FALSE(epd_put_number(&rec, "m", -9.1e15));
    EXPECT_EQ(epd_find(&rec, "m"), nullptr);

    // Four entries exist here, so the names run from x4 upwards. Each must be new: putting a known
    // name adds no entry, and the loop would never end.
    while (rec.e_nops < EPD_MAX_OPS) {
        std::string name = std::to_string(rec.e_nops);
        name.insert(name.begin(), 'x');
        epd_put(&rec, name.c_str());
    }
    // A full record refuses new names, for plain entries and for numbers, but an existing name can
    // still be put because it needs no further slot.
    EXPECT_EQ(epd_put(&rec, "full"), nullptr);
    EXPECT_FALSE(epd_put_number(&rec, "full", 1));
    EXPECT_NE(epd_put(&rec, "n"), nullptr);

    // An operand taken from the record itself survives the move of the area.
    epd_clear(&rec);
    epd_set_operand(&rec, epd_put(&rec, "p"), "first");
    epd_set_operand(&rec, epd_put(&rec, "q"), "second");
    // "second" starts at offset 7, behind "first" and its NUL. Giving up the old text of p moves
    // the very bytes that are being copied.
    epd_set_operand(&rec, epd_find(&rec, "p"), epd_operand(&rec, "q"));
    EXPECT_EQ(ops_of(&rec), "p=second|q=second");
}

TEST_F(EpdTest, OutputTextAreaFull) {
    epd_clear(&rec);
    printed(); // errors after writing a record name the output side
    // With the reserved byte and the NUL this uses EPD_TEXT_SIZE - 8 bytes. Eight are left, too
    // few for the 11 that "0123456789" needs.
    const std::string big(EPD_TEXT_SIZE - 10, 'w');
    ASSERT_TRUE(epd_set_operand(&rec, epd_put(&rec, "c0"), big.c_str()));
    std::string out = output_of([&] { EXPECT_FALSE(epd_set_operand(&rec, epd_put(&rec, "c1"), "0123456789")); });
    EXPECT_EQ(out, err("Too much text in EPD output"));
    // The entry itself was made before its operand was refused, so c1 stays in the record without
    // text.
    EXPECT_EQ(epd_find(&rec, "c1")->operand, 0);
}

TEST_F(EpdTest, DepthAndMode) {
    // S is expected when the side to move wins, L when it loses, and ALL when the record gives no
    // hint.
    constexpr int S = AM_SOLVE, L = AM_LOST_ALWAYS, ALL = AM_SOLVE | AM_STOP_SOLVED | AM_DEPTH_LESS | AM_LOST_ALWAYS;
    struct Case {
        const char* ops;
        int depth;
        int mode;
    };
    // A ce near 32767 counts plies to mate: 32767 - 32764 = 3 plies are 2 moves. The winner needs
    // an odd distance and the loser an even one, else depth and mode are 0. A mate score goes
    // before dm, and a dm that is not positive gives way to a pv ending in '#', where three moves
    // mean a win in 2 and two moves a loss in 1. Scores beyond 600 either way choose the mode but
    // keep the default depth.
    const Case cases[] = {
        {"", 5, ALL},
        {"ce 32766;", 1, S},
        {"ce 32765;", 0, 0},
        {"ce 32764;", 2, S},
        {"ce 32767;", 0, 0},
        {"ce 99999;", 0, 0},
        {"ce -32765;", 1, L},
        {"ce -32766;", 0, 0},
        {"ce -32763;", 2, L},
        {"ce 32766; dm 4;", 1, S},
        {"dm 3;", 3, S},
        {"dm +3x;", 3, S},
        {"dm -2;", 5, ALL},
        {"dm x;", 5, ALL},
        {"dm 999999999;", 999999999, S},
        {"dm 4294967296;", 1000000000, S},
        {"dm 99999999999999999999;", 1000000000, S},
        {"ce -99999999999999999999;", 0, 0},
        {"pv e4 e5 Qh5#;", 2, S},
        {"pv Qh5#;", 1, S},
        {"pv e4 Qh4#;", 1, L},
        {"pv e4 e5 Qh5;", 5, ALL},
        {"dm 0; pv e4 e5 Qh5#;", 2, S},
        {"ce 601;", 5, S},
        {"ce 600;", 5, ALL},
        {"ce -601;", 5, L},
        {"ce -600; pv a3;", 5, ALL},
        {"CE 32766;", 5, ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        std::string out;
        ASSERT_EQ(parse(mate1 + " " + c.ops, &out), 1);
        // No case expects -1, so an epd_depth that left the mode untouched would fail.
        job.ana_mode = -1;
        EXPECT_EQ(epd_depth(&rec, 5), c.depth);
        EXPECT_EQ(job.ana_mode, c.mode);
    }
}

TEST_F(EpdTest, ReadLine) {
    Job j;
    Board jb;
    reset_job(&j, &jb);
    int depth = -1;
    in_lang = 1;
    out_lang = 1;
    // German letters would make B a pawn; EPD text is English.
    EXPECT_EQ(epd_read_line("4k3/8/8/8/3B4/8/8/4K3 b - - dm 2;", &j, &jb, &rec, 5, &depth), 1);
    EXPECT_EQ(depth, 2);
    // The call leaves both languages at English; the fixture's TearDown restores them.
    EXPECT_EQ(in_lang, 2);
    EXPECT_EQ(out_lang, 2);
    EXPECT_EQ(jb.tomove, BLACK);
    char text[96];
    fen_board_text(&jb, text);
    EXPECT_STREQ(text, "4k3/8/8/8/3B4/8/8/4K3");

    // Each line starts from an empty record.
    reset_job(&j, &jb);
    // Ke2 has no '#', so the depth is the default 4 passed in, not the 2 of the line before.
    EXPECT_EQ(epd_read_line("4k3/8/8/8/8/8/8/4K3 w - - pv Ke2;", &j, &jb, &rec, 4, &depth), 1);
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(epd_find(&rec, "dm"), nullptr);

    struct Skip {
        const char* line;
        // An empty text means that the message is not compared.
        std::string out;
    };
    const Skip skips[] = {
        {"4k3/8/4K3/8/8/8/8/6R1 w - - ce 32765;", err("no mate length in EPD-op ce")},
        {"4k3/8/4K3/8/8/8/8/6R1 w - - dm 1", err("missing ';' at end of EPD-op dm")},
        {"4k3/8/4K3/8/8/8/8/6R1 w - e4 dm 1;", err("bad FEN e.p. info")},
        {"4k3/8/4K3/8/8/8/8/6R1 x - - dm 1;", ""},
        {"# 4k3/8/4K3/8/8/8/8/6R1 w - - dm 1;", ""},
    };
    for (const Skip& s : skips) {
        SCOPED_TRACE(s.line);
        reset_job(&j, &jb);
        depth = -1;
        int r = -1;
        const std::string out = output_of([&] { r = epd_read_line(s.line, &j, &jb, &rec, 5, &depth); });
        EXPECT_EQ(r, 0);
        if (!s.out.empty()) {
            EXPECT_EQ(out, s.out);
        }
        // A skipped line may leave depth alone or set it to 0, so callers should test for a
        // positive value.
        EXPECT_LE(depth, 0);
        // The bad en passant field comes after a good board field, yet no piece may be left on the
        // board.
        EXPECT_EQ(jb.piece_cnt[WHITE] + jb.piece_cnt[BLACK], 0);
        EXPECT_FALSE(input.in_end);
    }

    // The end mark also returns 1, so the result alone does not promise a position; depth 0 and
    // in_end tell the difference.
    EXPECT_EQ(epd_read_line(".", &j, &jb, &rec, 5, &depth), 1);
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(input.in_end);
}

// The operations that give the depth must read whole and make sense, or the
// record is skipped with a message naming the operation; a repeated one is
// named and the first is used.
TEST_F(EpdTest, DepthOperationsAreChecked) {
    struct Case {
        const char* ops;
        int depth; // 0: skipped
        std::string out;
    };
    // epd_read_line is stricter than epd_depth: "dm -3" drops the record here, while a negative dm
    // alone makes epd_depth use its default. 32001 already counts as a mate score and fails for
    // its even distance; -32000 is still an ordinary score and gives the default 5.
    const Case cases[] = {
        {"ce 32767;", 0, err("no mate length in EPD-op ce")},
        {"ce 32001;", 0, err("no mate length in EPD-op ce")},
        {"ce -32766;", 0, err("no mate length in EPD-op ce")},
        {"ce 99999;", 0, err("no mate length in EPD-op ce")},
        {"ce 1e20;", 0, err("bad number in EPD-op ce")},
        {"ce;", 0, err("bad number in EPD-op ce")},
        {"dm -3;", 0, err("depth not positive in EPD-op dm")},
        {"dm 0;", 0, err("depth not positive in EPD-op dm")},
        {"dm abc;", 0, err("bad number in EPD-op dm")},
        {"dm 1.5;", 0, err("bad number in EPD-op dm")},
        {"dm \"2\";", 0, err("bad number in EPD-op dm")},
        {"dm 1; dm 5;", 1, err("duplicate EPD-op dm, the first one is used")},
        {"ce 32764; ce 32766;", 2, err("duplicate EPD-op ce, the first one is used")},
        {"dm  +2 ;", 2, ""},
        {"ce 32766;", 1, ""},
        {"ce -32765;", 1, ""},
        {"ce 150; dm 3;", 3, ""},
        {"ce -32000;", 5, ""},
    };
    Job j;
    Board jb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        reset_job(&j, &jb);
        int depth = -1;
        const std::string line = mate1 + " " + c.ops;
        // With a current line set, input errors print a second row quoting it, which err() does
        // not build.
        input.cur_line = nullptr;
        const std::string out = output_of([&] { epd_read_line(line.c_str(), &j, &jb, &rec, 5, &depth); });
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(EpdTest, PrintSortsOperationsAndMoveLists) {
    std::string out;
    ASSERT_EQ(parse("8/8/8/8/8/8/8/8 w KQ e3 pv  e4;  id \"z a\"; bm Nf3 \"b c\" Ba1 e4; am d4 c4; c0 ;"
                    " acs 0;",
                    &out),
              1);
    // Operations are ordered by name. The moves of am and bm are ordered by character code, so the
    // quote comes before capitals and "e4" comes last; a quoted text counts as one item.
    EXPECT_EQ(printed(), "8/8/8/8/8/8/8/8 w KQ e3 acs 0; am c4 d4; bm \"b c\" Ba1 Nf3 e4; c0; id \"z a\"; pv e4;\n");
    epd_clear(&rec);
    epd_set_operand(&rec, epd_put(&rec, "pv"), "  Kb8 Kd7");
    epd_set_operand(&rec, epd_put(&rec, "c1"), "   ");
    // Empty position fields print as "-". Leading blanks of an operand are dropped, and one made
    // of blanks alone prints like none.
    EXPECT_EQ(printed(), "- - - - c1; pv Kb8 Kd7;\n");
}

TEST_F(EpdTest, CopyForMove) {
    set_in_lang(2);
    ASSERT_TRUE(read_fen((mate1).c_str(), &b));
    Movelist ml;
    ASSERT_TRUE(move_gen(&b, &ml));
    Move* rg8 = nullptr;
    // The rook is the only piece that can reach g8, so the target square is enough to find the
    // move.
    for (Move* m = ml.ml_first; m; m = m->link)
        if (m->m_to == sq_index(7, 6)) rg8 = m;
    ASSERT_NE(rg8, nullptr);

    std::string out;
    ASSERT_EQ(parse(mate1 + " c0 x; id \"p 1\"; dm 1;", &out), 1);
    EpdRecord to;
    // The copy takes the operations but leaves the position fields empty; epd_put_board fills them
    // from a board in a separate step.
    epd_copy_for_move(&rec, &b, rg8, &to);
    EXPECT_STREQ(to.e_board, "");
    EXPECT_STREQ(to.e_ep, "");
    // The move is added behind the closing quote of the old id. It uses the English R, although
    // the fixture starts with German output.
    EXPECT_EQ(ops_of(&to), "c0=x|id=\"p 1\" & Rg8#|dm=1");
    epd_put_board(&b, &to);
    EXPECT_EQ(std::string(to.e_board) + " " + to.e_side + " " + to.e_castle + " " + to.e_ep, mate1);

    // Without an id operand the record is copied as it is.
    ASSERT_EQ(parse(mate1 + " id; dm 1;", &out), 1);
    epd_copy_for_move(&rec, &b, rg8, &to);
    EXPECT_EQ(ops_of(&to), "id|dm=1");

    // An id that cannot grow any more is emptied.
    ASSERT_EQ(parse(mate1 + " id " + std::string(EPD_TEXT_SIZE - 4, 'i') + ";", &out), 1);
    epd_copy_for_move(&rec, &b, rg8, &to);
    EXPECT_EQ(ops_of(&to), "id");
}
