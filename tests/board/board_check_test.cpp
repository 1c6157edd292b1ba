/*
 * Tests the two board validators, the panic path and the text dump. board_input_check judges a
 * position given as a problem, prints readable complaints and returns a verdict, while board_check
 * looks for internal inconsistencies and ends the process when it finds one. Most cases build a
 * board with position(), alter a field or two and compare the printed text exactly. Calls that end
 * the process run in a death test's child, which sends stdout to a file where the parent needs to
 * read it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/panic.h"
#include "board/board.h"
#include "board/board_check.h"
#include "board/board_dump.h"
#include "board_fixture.h"

using namespace boardtest;

namespace {

// List order is significant, since position() places the entries in turn and piece indices follow
// placement: a king must precede the other pieces of its colour.
struct Placed { int colour, fig; const char* at; };

// Leaves White to move with no castling rights and no e.p. square, as board_clear sets them; cases
// that need something else change the fields afterwards.
Board position(std::initializer_list<Placed> pieces) {
    Board b;
    board_clear(&b);
    for (const Placed& p : pieces) board_place(&b, p.colour, p.fig, sq(p.at));
    return b;
}

// A file of this process's own: test suites of several builds may run at once.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

std::string slurp(const std::string& path) {
    // A file that cannot be opened yields an empty string, which then shows up as a mismatch in
    // the caller.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

} // namespace

// ---- input check ------------------------------------------------------------

TEST(BoardInputCheck, MessagesForIllegalProblems) {
    struct Case {
        const char* name;
        std::function<void(Board&)> setup;
        // The exact stdout text, all lines in order. The expected return value is derived from
        // whether there is any.
        const char* out;
    };
    const Case cases[] = {
        {"legal", [](Board& b) { b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}}); }, ""},
        {"no black piece", [](Board& b) { b = position({{WHITE, KING, "e1"}, {WHITE, QUEEN, "d1"}}); },
         "Illegal board: too few black pieces (need >= 1)\n"},
        {"two white kings",
         [](Board& b) { b = position({{WHITE, KING, "e1"}, {WHITE, KING, "e3"}, {BLACK, KING, "e8"}}); },
         "Illegal board: need 1 white king, but got 2\n"},
        {"black king missing",
         [](Board& b) { b = position({{WHITE, KING, "e1"}, {BLACK, QUEEN, "e8"}}); },
         "Illegal board: need 1 black king, but got 0\n"},
        {"queen before king",
         [](Board& b) { b = position({{WHITE, QUEEN, "d1"}, {WHITE, KING, "e1"}, {BLACK, KING, "e8"}}); },
         "Illegal board: white king is not first white piece\n"},
        {"can beat king",
         [](Board& b) { b = position({{WHITE, KING, "e1"}, {WHITE, ROOK, "a8"}, {BLACK, KING, "e8"}}); },
         "Illegal board: can beat black king\n"},
        {"black to move can beat",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}, {BLACK, KNIGHT, "f3"}});
             // The f3 knight attacks e1. With White to move that would be an ordinary check; it is
             // illegal because Black could take the king now.
             b.tomove = BLACK;
         },
         "Illegal board: can beat white king\n"},
        {"pawns on the first and last rank",
         [](Board& b) {
             // The c7 and d2 pawns are legal and must not be reported. Black's h8 comes before a1
             // because reports follow piece index, not square order.
             b = position({{WHITE, KING, "e1"}, {WHITE, PAWN, "b1"}, {WHITE, PAWN, "c7"}, {BLACK, KING, "e8"},
                           {BLACK, PAWN, "h8"}, {BLACK, PAWN, "a1"}, {BLACK, PAWN, "d2"}});
         },
         "Illegal board: white pawn on b1 (first or last rank)\n"
         "Illegal board: black pawn on h8 (first or last rank)\n"
         "Illegal board: black pawn on a1 (first or last rank)\n"},
        {"pawn on the last rank hides the later checks",
         [](Board& b) {
             // The a7 rook also attacks the king on a8, yet just the pawn is reported: an error in
             // this step ends the check before the king test.
             b = position({{WHITE, KING, "e1"}, {WHITE, PAWN, "e8"}, {WHITE, ROOK, "a7"}, {BLACK, KING, "a8"}});
         },
         "Illegal board: white pawn on e8 (first or last rank)\n"},
        {"castling rook missing",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {WHITE, ROOK, "g1"}, {BLACK, KING, "e8"}});
             // Bit 1 stands for O-O and bit 2 for O-O-O. The rook on g1 does not count, as O-O
             // needs it on h1.
             b.castle[WHITE] = 1;
         },
         "Illegal board: missing white rook for O-O\n"},
        {"castling king and rook missing",
         [](Board& b) {
             // The king and the rook are tested separately, so one call reports both.
             b = position({{WHITE, KING, "d1"}, {WHITE, ROOK, "g1"}, {BLACK, KING, "e8"}});
             b.castle[WHITE] = 1;
         },
         "Illegal board: missing white king for castling\nIllegal board: missing white rook for O-O\n"},
        {"black long castling",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}, {BLACK, ROOK, "h8"}, {WHITE, ROOK, "a8"}});
             b.castle[BLACK] = 3;
             // Needed because the white rook on a8 attacks e8 along the empty rank; with White to
             // move the case would end with a king that can be taken. That rook also shows that
             // the colour on the corner square matters.
             b.tomove = BLACK;
         },
         "Illegal board: missing black rook for O-O-O\n"},
        {"castling legal",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {WHITE, ROOK, "h1"}, {WHITE, ROOK, "a1"}, {BLACK, KING, "e8"}});
             b.castle[WHITE] = 3;
         },
         ""},
        {"e.p. legal",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {WHITE, PAWN, "e5"}, {BLACK, KING, "e8"}, {BLACK, PAWN, "d5"}});
             // b_ep holds the square of the pawn that just advanced two squares, not the square it
             // passed over.
             b.b_ep = static_cast<int16_t>(sq("d5"));
         },
         ""},
        {"e.p. on own pawn",
         [](Board& b) {
             // The target must be a pawn of the side not on move; here White is to move and the
             // pawn is white.
             b = position({{WHITE, KING, "e1"}, {WHITE, PAWN, "e4"}, {BLACK, KING, "e8"}});
             b.b_ep = static_cast<int16_t>(sq("e4"));
         },
         "Illegal board: missing e.p. target\n"},
        {"e.p. path blocked",
         [](Board& b) {
             // A black pawn on d5 came from d7 over d6, so both squares have to be empty.
             b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}, {BLACK, PAWN, "d5"}, {BLACK, BISHOP, "d7"}});
             b.b_ep = static_cast<int16_t>(sq("d5"));
         },
         "Illegal board: bad e.p. target\n"},
        {"e.p. off the array",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}});
             b.b_ep = 400;
         },
         "Illegal board: illegal b_ep\n"},
        // Near the array's low end the squares the pawn passed lie outside
        // it; they count as occupied instead of being read.
        {"e.p. on a low border square",
         [](Board& b) {
             b = position({{WHITE, KING, "e1"}, {BLACK, KING, "e8"}});
             b.b_ep = 5;
             // With Black to move the target would be a white pawn, whose passed squares lie
             // towards lower indices, here below the start of the array.
             b.tomove = BLACK;
         },
         "Illegal board: missing e.p. target\nIllegal board: bad e.p. target\n"},
    };
    for (const Case& c : cases) {
        Board b;
        c.setup(b);
        testing::internal::CaptureStdout();
        const int ok = board_input_check(&b);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.name;
        // The result must be exactly 1 or 0, since it is compared with a bool.
        EXPECT_EQ(ok, c.out[0] == '\0') << c.name;
    }
}

// ---- full check -------------------------------------------------------------

namespace {

// White's king, rook and queen get indices 0, 1 and 2, Black's king, pawn and knight 16, 17 and
// 18. The a-file gives the rook a direct target on a3 and an x-ray one on a5, which the corruption
// cases build on.
Board base_position() {
    return position({{WHITE, KING, "e1"},
                     {WHITE, ROOK, "a1"},
                     {WHITE, QUEEN, "d1"},
                     {BLACK, KING, "e8"},
                     {BLACK, PAWN, "a3"},
                     {BLACK, KNIGHT, "a5"}});
}

} // namespace

TEST(BoardCheck, ConsistentBoardPassesSilently) {
    Board b = base_position();
    b.castle[BLACK] = 0;
    testing::internal::CaptureStdout();
    // Returning at all is part of the test, because any finding would end the process here.
    board_check(&b, "tolvo", 1, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(BoardCheckDeathTest, CorruptFieldIsReportedDumpedAndPanics) {
    struct Case {
        const char* name;
        std::function<void(Board&)> corrupt;
        // Report texts without the common prefix, in the order they are printed.
        std::vector<std::string> reports;
    };
    // Must match the caller name and line number passed to board_check below.
    const std::string from = "Board PANIC: from 'move' line 77: ";
    const Case cases[] = {
        {"black piece count", [](Board& b) { ++b.piece_cnt[BLACK]; }, {"current black piece count"}},
        {"border", [](Board& b) { b.b_f[3].f_c = FC_EMPTY; }, {"destroyed border"}},
        {"occupancy map", [](Board& b) { b.b_fig[4] ^= 1; }, {"bad b_fig"}},
        {"king index",
         [](Board& b) {
             // One wrong index breaks three rules: the queen's square claims the king's index,
             // piece[0] is e1 and not d1, and piece[2] is d1, whose f_idx is no longer 2.
             b.b_f[sq("d1")].f_idx = 0;
         },
         {"non-king with KING_IDX", "pos <-> piece[idx]", "idx <-> b_f[piece[idx]].f_idx"}},
        {"packed image", [](Board& b) { b.b_packed[0] ^= 0x10; }, {"bad b_packed"}},
        {"pawn map", [](Board& b) { b.b_bau[BLACK][2] = 0; }, {"black b_bau"}},
        {"missing x-ray", [](Board& b) { b.b_f[sq("a4")].iatt &= ~(1u << 1); /* the a1 rook */ }, {"missing iatt"}},
        {"stray direct bit", [](Board& b) { b.b_f[sq("h5")].datt |= 1u << 20; }, {"too many datt"}},
        {"figure count", [](Board& b) { ++b.fig_cnt[WHITE][QUEEN]; }, {"bad white fig_cnt"}},
        {"castle bit", [](Board& b) { b.castle[BLACK] = 4; }, {"stray castle bit"}},
        {"king en prise", [](Board& b) { board_place(&b, WHITE, ROOK, sq("e4")); }, {"can beat king"}},
        // The first phase with an error is the last one run.
        {"two phases",
         [](Board& b) {
             // Both the count and the packed image are wrong, but the check stops after the phase
             // that finds the count.
             --b.piece_cnt[BLACK];
             b.b_packed[0] ^= 0x10;
         },
         {"current black piece count"}},
    };
    const std::string path = temp_path("board_check_death.txt");
    for (const Case& c : cases) {
        Board b = base_position();
        c.corrupt(b);
        // The child redirects stdout because the reports go there, while the death test matches
        // stderr. Mode "w" empties the file for each case, and if reopening fails, the abort lacks
        // the panic message and fails the match.
        EXPECT_DEATH(
            {
                if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
                board_check(&b, "move", 77, true);
            },
            "Panic: illegal board")
            << c.name;
        const std::string out = slurp(path);
        std::vector<std::string> expect;
        for (const std::string& r : c.reports) expect.push_back(from + r);
        // Comparing whole lists also catches surplus reports, not just missing ones.
        EXPECT_EQ(lines_starting(out, "Board PANIC"), expect) << c.name;
        // The reports come first, then the piece lists and the dump.
        const size_t dump = out.find("tomove=");
        // Needed beside the next check, which would pass trivially if the dump were absent, since
        // npos is larger than any position.
        EXPECT_NE(dump, std::string::npos) << c.name;
        EXPECT_LT(out.rfind("Board PANIC"), dump) << c.name;
    }
    std::remove(path.c_str());
}

// The last argument selects the ending: false gives a plain exit with status 1 where true gives a
// panic.
TEST(BoardCheckDeathTest, WithoutPanicExitsWithStatusOne) {
    Board b = base_position();
    ++b.piece_cnt[WHITE];
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "w", stdout)) std::abort();
            board_check(&b, "tolvo", 5, false);
        },
        testing::ExitedWithCode(1), "");
}

TEST(BoardCheck, InputCheckLeavesPanicFormatBehind) {
    // Black has no piece, so the input check takes its failing path and prints with its own
    // "Illegal board" prefix. board_err called afterwards must be back to the panic prefix.
    Board b = position({{WHITE, KING, "e1"}});
    testing::internal::CaptureStdout();
    board_input_check(&b);
    board_err("probe");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Board PANIC: from '"), std::string::npos) << out;
}

// ---- panic and dump ---------------------------------------------------------

TEST(PanicDeathTest, FlushesStdoutBeforeTheMessage) {
    const std::string path = temp_path("panic_order.txt");
    // Stdout redirected to a file is normally fully buffered, so the printed line could be lost if
    // panic ended the process without flushing. The anchored pattern also requires that stderr
    // holds nothing but the message.
    EXPECT_DEATH(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) std::abort();
            std::printf("before the end\n");
            panic("Movelist overflow (%d > %d)", 223, 222);
        },
        "^Panic: Movelist overflow \\(223 > 222\\)\n$");
    EXPECT_EQ(slurp(path), "before the end\n");
    std::remove(path.c_str());
}

TEST(BoardDump, InitialPosition) {
    Board b;
    board_clear(&b);
    const int back[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int c = 0; c < 2; ++c) {
        // The king goes first to get index 0 or 16. The other back-rank pieces then take offsets 1
        // to 7 from the a-file on, and the pawns 8 to 15.
        board_place(&b, c, KING, sq_index(c * 7, 4));
        for (int f = 0; f < 8; ++f)
            if (f != 4) board_place(&b, c, back[f], sq_index(c * 7, f));
        for (int f = 0; f < 8; ++f) board_place(&b, c, PAWN, sq_index(c == WHITE ? 1 : 6, f));
    }
    b.castle[WHITE] = b.castle[BLACK] = 3;
    remove_piece(b, sq("h7"));  // a captured piece and an empty square with stale index

    testing::internal::CaptureStdout();
    board_dump(&b);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 7u + 8 * 3);
    EXPECT_EQ(lines[0], "tomove=0 ep=-1 castle=(3;3)");
    EXPECT_EQ(lines[1], "w [16] 16( 0x88 0x84 0x85 0x86 0x87 0x89 0x8a 0x8b 0x94 0x95 0x96 0x97 0x98 0x99 "
                        "0x9a 0x9b)");
    // 15 pieces remain of 16 indices handed out; the h7 pawn had index 31, hence NIL in the last
    // place.
    EXPECT_EQ(lines[2], "b [15] 16( 0xf8 0xf4 0xf5 0xf6 0xf7 0xf9 0xfa 0xfb 0xe4 0xe5 0xe6 0xe7 0xe8 0xe9 "
                        "0xea  NIL)");
    // One byte per rank, lowest rank first, with bit 7 for the h file: removing h7 turns ff into
    // 7f.
    EXPECT_EQ(lines[3], "\tfig ff ff 00 00 00 00 7f ff");
    EXPECT_EQ(lines[4], "\twB  00 ff 00 00 00 00 00 00\tbB  00 00 00 00 00 00 7f 00");
    // One group per rank with the h file leftmost, so the empty h7 is the leading 0 of 03333333.
    EXPECT_EQ(lines[5], "pacb  846ca648 22222222 00000000 00000000 00000000 00000000 03333333 957db759");
    EXPECT_EQ(lines[6], "wBSLTDK:  8  2  2  2  1  1\tbBSLTDK:  7  2  2  2  1  1");
    EXPECT_EQ(lines[7], " 7:  1/3 /17 1/1 /18 1/2 /19 1/4 /20 1/5 /16 1/2 /21 1/1 /22 1/3 /23");
    // Each entry is colour, figure and index. The emptied h7 keeps its old index 31, while squares
    // that held no piece show 0.
    EXPECT_EQ(lines[10], " 6:  1/0 /24 1/0 /25 1/0 /26 1/0 /27 1/0 /28 1/0 /29 1/0 /30 2/-1/31");
    // a6 is seen by the b7 pawn and the b8 knight; a3 by the b2 pawn and the b1 knight.
    EXPECT_EQ(lines[14].substr(0, 12), "    " + std::string(" 2040000"));
    // The b2 pawn has index 9 and the b1 knight index 2, giving 0x200 + 0x4 = 0x204. For a6 the
    // black indices 25 and 18 give 0x2000000 + 0x40000 = 0x2040000.
    EXPECT_EQ(lines[23].substr(0, 12), "    " + std::string("     204"));
    EXPECT_EQ(lines[13], " 5:  2/-1/ 0 2/-1/ 0 2/-1/ 0 2/-1/ 0 2/-1/ 0 2/-1/ 0 2/-1/ 0 2/-1/ 0");
}
