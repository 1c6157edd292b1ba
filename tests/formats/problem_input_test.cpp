// The problem-solver keyword format: each input and the problems, jobs and
// messages read from it, written out one per line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "board/board.h"
#include "driver/job.h"
#include "formats/notation.h"
#include "formats/problem_input.h"

namespace {

// "job <label> <type> <depth> <FEN>" for a job, "error <line>: <text>",
// "note: <text>", "problem <n> line <l>" and "<Label>: <text>" for the rest.
std::string read_all(const std::string& text) {
    // The reader's callback refers to this stream, so the stream must live as long as the reader
    // does.
    std::istringstream in(text);
    // The reader pulls its input line by line through this function; false tells it that the input
    // has ended. getline has already removed the newline.
    ProblemReader reader([&](std::string* line) { return static_cast<bool>(std::getline(in, *line)); });
    std::string out;
    // One object serves all the calls, so next has to replace its whole content. A text or job
    // left over from the problem before would be written twice and spoil the comparison.
    PiProblem p;
    while (reader.next(&p)) {
        // The number stays 0 when the input is refused before any problem has begun; then only the
        // error line is written, without a problem line.
        if (p.number > 0) out += "problem " + std::to_string(p.number) + " line " + std::to_string(p.line) + "\n";
        // The order of output is fixed as texts, notes, errors, jobs, wherever they stood in the
        // input. The error of a late twin therefore appears ahead of the job for a).
        for (const auto& [label, t] : p.texts) out += label + ": " + t + "\n";
        for (const std::string& n : p.notes) out += "note: " + n + "\n";
        for (const PiMessage& m : p.errors) out += "error " + std::to_string(m.line) + ": " + m.text + "\n";
        for (const PiJob& j : p.jobs) {
            Board b;
            // Each job is turned into a board and then written as FEN, so the expected strings
            // test the position that pi_board delivers and not just the words that were read.
            EXPECT_TRUE(pi_board(j, &b));
            // The sizes cover the longest texts: a board has at most 64 letters, 7 slashes and the
            // final zero, 72 in all; castling needs 5 for KQkq and its zero, en passant 3 and the
            // colour 2.
            char board[96], colour[4], castle[8], ep[4];
            fen_board_text(&b, board);
            fen_colour_text(&b, colour);
            fen_castle_text(&b, castle);
            fen_ep_text(&b, ep);
            // A problem without twins has one job with an empty label, shown as -. As soon as a
            // twin follows, the original position is labelled a) and the twins b), c) and so on.
            out += "job " + (j.label.empty() ? std::string("-") : j.label) + " " + jobtype_name(j.jobtype) + " " +
                   std::to_string(j.depth) + " " + board + " " + colour + " " + castle + " " + ep;
            // The changes that made a twin are added in brackets; the original position has none.
            if (!j.changes.empty()) out += " (" + j.changes + ")";
            out += "\n";
        }
    }
    return out;
}

// The expected text is the entire output for the input, so an unforeseen note or a missing job
// fails the case as well. Input and expected text are std::string so that rows can be put together
// from shared parts with +.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void check(const Case& c) {
    // The name identifies the row of a table in a failure message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.input), c.expected) << c.input;
}

TEST(ProblemInput, ProblemsStipulationsAndBoards) {
    // Castling rights follow from king and rook on their home squares, and nocastling then strikes
    // some out: a1 takes away Q, h8 takes k, and e8 takes both of Black's. A king on d1 or a
    // bishop on h8 yields no right to begin with. The enpassant option names the start and end of
    // the step just played, so with White to move only a Black step such as d7 d5 is accepted, and
    // the board then shows d6.
    const Case cases[] = {
        {"two problems, a twin, who moves first",
         "beginproblem\nauthor   Unknown\nstipulation #2\npieces white Ka3 Ra8 black Kb1\nnextproblem\n"
         "stipulation h#2\npieces white Kc1 Rg3 Bf1 black Kc4 Pb5 Pb2 Sf7\ntwin move f1 a7\nendproblem\n",
         "problem 1 line 2\nAuthor: Unknown\njob - mate 2 R7/8/8/8/8/K7/8/1k6 w - -\n"
         "problem 2 line 6\njob a) helpmate 2 8/5n2/8/1p6/2k5/6R1/1p6/2K2B2 b - -\n"
         "job b) helpmate 2 8/B4n2/8/1p6/2k5/6R1/1p6/2K5 b - - (move f1 a7)\n"},
        {"abbreviations in any case; several squares per piece; the rest after endproblem unread",
         "BEGIN STIP S#3 PIE WHITE Ke1 Pb2c3 B Kh8 Pa7\nEND\nstipulation junk",
         "problem 1 line 1\njob - selfmate 3 7k/p7/8/8/8/2P5/1P6/4K3 w - -\n"},
        {"stipulations of the subset and the side to move",
         "beginproblem stip =2 pieces white Ka1 black Kh8 next stip s=4 pieces white Ka1 black Kh8\n"
         "next stip H=3 pieces white Ka1 black Kh8 next stip h#2 option whitetoplay pieces white Ka1 black Kh8 end",
         "problem 1 line 1\njob - stalemate 2 7k/8/8/8/8/8/8/K7 w - -\n"
         "problem 2 line 1\njob - selfstalemate 4 7k/8/8/8/8/8/8/K7 w - -\n"
         "problem 3 line 2\njob - helpstalemate 3 7k/8/8/8/8/8/8/K7 b - -\n"
         "problem 4 line 2\njob - helpmate 2 7k/8/8/8/8/8/8/K7 w - -\n"},
        {"forsyth with the knight as S, pieces added to it",
         "beginproblem forsyth 4k3/8/8/8/8/8/8/R3K1S1 stip #1 pieces black Pa7 endproblem",
         "problem 1 line 1\njob - mate 1 4k3/p7/8/8/8/8/8/R3K1N1 w Q -\n"},
        {"German keywords and letters",
         "anfangproblem\nautor Niemand\nforderung #2\nsteine weiss Kc1 Dd1 Tg3 Lf1 Sb1 Bb2 schwarz Kc4\n"
         "zwilling versetze f1 a7\nendeproblem",
         "problem 1 line 2\nAuthor: Niemand\njob a) mate 2 8/8/8/8/2k5/6R1/1P6/1NKQ1B2 w - -\n"
         "job b) mate 2 8/B7/8/8/2k5/6R1/1P6/1NKQ4 w - - (versetze f1 a7)\n"},
        {"castling from the home squares, minus nocastling",
         "beginproblem stip #2 pieces white Ke1 Ra1 Rh1 black Ke8 Ra8 Rh8 option nocastling a1 e8 next "
         "stip #2 pieces white Ke1 Ra1 Rh1 black Ke8 Ra8 Rh8 Pa7 option nocastling h8 next "
         "stip #2 pieces white Kd1 Ra1 Rh1 black Ke8 Ra8 Bh8 end",
         "problem 1 line 1\njob - mate 2 r3k2r/8/8/8/8/8/8/R3K2R w K -\n"
         "problem 2 line 1\njob - mate 2 r3k2r/p7/8/8/8/8/8/R3K2R w KQq -\n"
         "problem 3 line 1\njob - mate 2 r3k2b/8/8/8/8/8/8/R2K3R w q -\n"},
        {"en passant: the double step just played, by the side not to move",
         "beginproblem stip #1 pieces white Ke1 Pe5 black Ke8 Pd5 option enpassant d7 d5 next "
         "stip h#1 pieces white Ke1 Pe4 black Ke8 Pd4 option enpassant e2e4 next "
         "stip #1 pieces white Ke1 Pe4 black Ke8 option enpassant e2 e4 next "
         "stip h#1 pieces white Ke1 Pe4 black Ke8 option enpassant e3 d3 end",
         "problem 1 line 1\njob - mate 1 4k3/8/8/3pP3/8/8/8/4K3 w - d6\n"
         "problem 2 line 1\njob - helpmate 1 4k3/8/8/8/3pP3/8/8/4K3 b - e3\n"
         "problem 3 line 1\nerror 1: enpassant e2 e4: not a double step of Black\n"
         "problem 4 line 1\nerror 1: enpassant e3 d3: not a double step of White\n"},
        {"text lines run to the end of their line, keywords in them included",
         "beginproblem\ntitle  A nextproblem in a title \nremark\norigin Feenschach 1950, 2nd Prize\n"
         "stipulation #1 pieces white Kb6 Qa1 black Kb8\nendproblem",
         "problem 1 line 2\nTitle: A nextproblem in a title\nRemark: \nOrigin: Feenschach 1950, 2nd Prize\n"
         "job - mate 1 1k6/8/1K6/8/8/8/8/Q7 w - -\n"},
        {"empty problems are passed over; the end of the input ends the last",
         "\n  beginproblem\nnextproblem\nnextproblem stip #1 pieces white Kb6 Qa1 black Kb8\nnextproblem",
         "problem 1 line 4\njob - mate 1 1k6/8/1K6/8/8/8/8/Q7 w - -\n"},
    };
    // Every case gets a reader of its own, so no state passes from one to the next.
    for (const Case& c : cases) check(c);
}

// A refused problem gives its message and no job, and it must not disturb the problem behind it.
// The rejected one still uses up number 1, so the good one is number 2.
TEST(ProblemInput, RefusedProblemsAndTheNextOneRead) {
    const std::string next = "nextproblem stip #1 pieces white Kb6 Qa1 black Kb8 endproblem";
    const std::string solved = "problem 2 line 3\njob - mate 1 1k6/8/1K6/8/8/8/8/Q7 w - -\n";
    // Some rows miss the rule by exactly one. The forsyth text ending in 7 describes 7 times 8
    // plus 7, that is 63 squares, and the king with sixteen pawns makes 17 white pieces. The
    // keyword t is ambiguous because both title and twin begin with it, whereas stip is long
    // enough to be unique.
    const struct { const char* name; std::string problem; std::string message; } cases[] = {
        {"condition", "stip #2 condition Circe pieces white Ka1 black Kh8", "error 1: condition Circe is not orthodox"},
        {"fairy piece", "stip #2 pieces white Ka1 Gd5 black Kh8", "error 1: piece Gd5 is not orthodox"},
        {"two-letter fairy piece", "stip #2 pieces white Ka1 NRd5 black Kh8", "error 1: piece NRd5 is not orthodox"},
        {"nightrider", "stip #2 pieces white Ka1 Nd5 black Kh8",
         "error 1: piece Nd5 is not orthodox (N is the nightrider; the knight is S)"},
        {"neutral", "stip #2 pieces white Ka1 neutral Pd5 black Kh8", "error 1: neutral pieces are not orthodox"},
        {"attribute", "stip #2 pieces white royal Qa1 black Kh8", "error 1: 'royal' among the pieces is not an orthodox piece"},
        {"piece before a colour", "stip #2 pieces Ka1 black Kh8", "error 1: piece Ka1 without a colour (white or black before it)"},
        {"two pieces on a square", "stip #2 pieces white Ka1 black Ka1", "error 1: two pieces on a1"},
        {"series", "stip ser-h#3 pieces white Ka1 black Kh8",
         "error 1: stipulation ser-h#3 is outside the orthodox subset (#n =n s#n s=n h#n h=n)"},
        {"half a move", "stip h#2.5", "error 1: stipulation h#2.5 is outside the orthodox subset (#n =n s#n s=n h#n h=n)"},
        {"reflex", "stip r#2", "error 1: stipulation r#2 is outside the orthodox subset (#n =n s#n s=n h#n h=n)"},
        {"no moves", "stip #0", "error 1: stipulation #0 is outside the orthodox subset (#n =n s#n s=n h#n h=n)"},
        {"second stipulation", "stip #2 stip #3", "error 1: a second stipulation: #3"},
        {"no stipulation", "pieces white Ka1 black Kh8", "error 1: no stipulation"},
        {"unknown keyword", "stip #2 protocol out.txt", "error 1: unknown keyword 'protocol'"},
        {"ambiguous keyword", "stip #2 t", "error 1: ambiguous keyword 't'"},
        {"forsyth", "stip #2 forsyth 8/8/8/8/8/8/8/7", "error 1: forsyth 8/8/8/8/8/8/8/7: fewer than 64 squares"},
        {"forsyth fairy", "stip #2 forsyth 8/8/8/8/8/8/8/6Kn", "error 1: forsyth 8/8/8/8/8/8/8/6Kn: 'n' is not an orthodox piece"},
        {"option without its number", "stip #2 option maxsolutions pieces white Ka1 black Kh8",
         "error 1: option maxsolutions needs a number"},
        {"more than 16", "stip #2 pieces white Ka1 Pa2b2c2d2e2f2g2h2a3b3c3d3e3f3g3h3 black Kh8",
         "error 1: more than 16 white pieces"},
        {"twin without a change", "stip #2 pieces white Ka1 black Kh8 twin", "error 1: twin without a change"},
        {"rotation", "stip #2 pieces white Ka1 black Kh8 twin rotate 45", "error 1: rotate needs 90, 180 or 270"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = "beginproblem " + c.problem + "\n\n" + next;
        // The message has to be the only one for the refused problem, since the whole output is
        // compared.
        EXPECT_EQ(read_all(input), "problem 1 line 1\n" + c.message + "\n" + solved) << input;
    }
    // A file that does not open with the keyword is refused as a whole.
    EXPECT_EQ(read_all("\nstipulation #2 pieces white Ka1 black Kh8"),
              "error 2: the problems must begin with beginproblem (German: anfangproblem), not 'stipulation'\n");
}

TEST(ProblemInput, Options) {
    // Three kinds of option meet here: try, intelligent, noboard and movenumbers leave no note,
    // known but unused ones are noted under their full name (maxsol as maxsolutions), and an
    // unknown one is noted as ignored. The words that belong to them, such as 60 after maxtime or
    // 7 a1 after frobnicate, produce no line of their own. None of this refuses the problem; its
    // job is still made.
    check({"used, noted and unknown options; numbers and squares taken with them",
           "beginproblem stip #2 option try defence 2 setplay Variation threat 1 intelligent noboard movenumbers "
           "maxtime 60 maxsol 3 noshort frobnicate 7 a1 pieces white Kb6 Qa1 black Kb8 endproblem",
           "problem 1 line 1\nnote: option defence is not used\nnote: option setplay is not used\n"
           "note: option variation is not used\nnote: option threat is not used\nnote: option maxtime is not used\n"
           "note: option maxsolutions is not used\nnote: option noshortvariations is not used\n"
           "note: option frobnicate is not known here and is ignored\n"
           "job - mate 2 1k6/8/1K6/8/8/8/8/Q7 w - -\n"});
    // Both options take effect and so leave no note: weissbeginnt gives White the move in a
    // helpmate, and keinerochade e1 removes the right that Ke1 and Th1 would otherwise have.
    check({"German options",
           "anfangproblem forderung h#1 option weissbeginnt keinerochade e1 steine weiss Ke1 Th1 schwarz Ke8 ende",
           "problem 1 line 1\njob - helpmate 1 4k3/8/8/8/8/8/8/4K2R w - -\n"});
}

TEST(ProblemInput, Twins) {
    // The common start of most rows. King e1 and rook h1 stand at home, so a) has the right K, and
    // the rows show how a change keeps or loses it. No endproblem follows; the end of the input
    // closes the problem.
    const std::string head = "beginproblem stip #2 pieces white Ke1 Rh1 Pb2 black Ka8 Sc6\n";
    // The unchanged position, expected as the first job in each row that starts with head.
    const std::string a = "job a) mate 2 k7/8/2n5/8/8/8/1P6/4K2R w K -\n";
    // A twin starts again from a), and only continued builds on the twin before it: d) adds the
    // queen on d1 and e) takes her off again, keeping the new pawns. Side to move and castling are
    // worked out anew, so the twin with h#3 has Black to move and the exchange of e1 and c6 loses
    // K. The shift c2 b3 moves each piece one file left and one rank up, so d3 goes to c4 and e5
    // to d6.
    const Case cases[] = {
        {"exchange, remove, add, continued",
         head + "twin exchange e1 c6 twin remove b2 c6 twin add white Qd1 black Pa7b7 twin continued remove d1",
         "problem 1 line 1\n" + a + "job b) mate 2 k7/8/2K5/8/8/8/1P6/4n2R w - - (exchange e1 c6)\n"
         "job c) mate 2 k7/8/8/8/8/8/8/4K2R w K - (remove b2 c6)\n"
         "job d) mate 2 k7/pp6/2n5/8/8/8/1P6/3QK2R w K - (add white Qd1 black Pa7 Pb7)\n"
         "job e) mate 2 k7/pp6/2n5/8/8/8/1P6/4K2R w K - (continued remove d1)\n"},
        {"stipulation, polish type",
         head + "twin stipulation h#3 twin polishtype",
         "problem 1 line 1\n" + a + "job b) helpmate 3 k7/8/2n5/8/8/8/1P6/4K2R b K - (stipulation h#3)\n"
         "job c) mate 2 K7/8/2N5/8/8/8/1p6/4k2r w - - (polishtype)\n"},
        {"rotations (a quarter turn counter-clockwise: a1 to h1), mirrors",
         head + "twin rotate 90 twin rotate 180 twin mirror a1<-->h1 twin mirror a1<-->a8 twin mirror a1<-->h8 "
                "twin mirror h1<-->a8",
         "problem 1 line 1\n" + a + "job b) mate 2 7R/8/8/7K/8/2n5/6P1/k7 w - - (rotate 90)\n"
         "job c) mate 2 R2K4/6P1/8/8/8/5n2/8/7k w - - (rotate 180)\n"
         "job d) mate 2 7k/8/5n2/8/8/8/6P1/R2K4 w - - (mirror a1<-->h1)\n"
         "job e) mate 2 4K2R/1P6/8/8/8/2n5/8/k7 w - - (mirror a1<-->a8)\n"
         "job f) mate 2 k7/6P1/2n5/8/7K/8/8/7R w - - (mirror a1<-->h8)\n"
         "job g) mate 2 R7/8/8/K7/8/5n2/1P6/7k w - - (mirror h1<-->a8)\n"},
        {"shift",
         "beginproblem stip #2 pieces white Kc2 Rd3 black Ke5 twin shift c2 b3",
         "problem 1 line 1\njob a) mate 2 8/8/8/4k3/8/3R4/2K5/8 w - -\n"
         "job b) mate 2 8/8/3k4/8/2R5/1K6/8/8 w - - (shift c2 b3)\n"},
        {"a refused twin; the others solved",
         head + "twin remove d4 twin move b2 b3 twin continued move b3 c6 twin continued remove h1 twin shift a8 a7",
         "problem 1 line 1\nerror 1: twin b) remove d4: no piece on d4\nerror 1: twin d) move b3 c6: c6 is occupied\n"
         "error 1: twin e) continues a twin that was refused\nerror 1: twin f) shift a8 a7: the piece on e1 leaves the board\n" +
             a + "job c) mate 2 k7/8/2n5/8/8/1P6/8/4K2R w K - (move b2 b3)\n"},
    };
    for (const Case& c : cases) check(c);
}

} // namespace
