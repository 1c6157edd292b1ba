/*
 * Tests the readers for Forsyth boards and for the single FEN fields, the FEN printer, the placing
 * of pieces and the letter tables behind them. Most cases set the input language, run one reader
 * on the fixture's board with stdout captured, and compare the result, the board and the exact
 * message. Board and languages are shared by all cases of a test, so loops set them anew before
 * each read. The fixture restores the languages and the input state after each test.
 */
#include <string>

#include "formats/fen.h"
#include "formats_fixture.h"

namespace {

// One board text with its expected outcome. An out text ending in '#' is a shorthand: what stands
// before the mark is printed as it is, followed by the error line for an unrecognized character.
// Other texts are plain messages to be wrapped by err().
struct ForsythCase {
    int lang;
    const char* text;
    const char* field; // board field written back, or nullptr on failure
    const char* out;   // what the reader prints
};

} // namespace

// Adds nothing to the fixture; it gives the board tests a suite name of their own.
class ForsythTest : public FormatsTest {};

TEST_F(ForsythTest, BoardFields) {
    // Slashes between full ranks may be left out or doubled, but one inside a rank is an error, as
    // in "7/1". A digit must not run past the h-file: in "54" the 5 leaves three squares, too few
    // for the 4.
    const ForsythCase cases[] = {
        {0, "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {0, "88888888", "8/8/8/8/8/8/8/8", ""},
        {0, "8/8/8/8/8/8/8/8/", "8/8/8/8/8/8/8/8", ""},
        {0, "//8/8/8/8//8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {0, "  4k3/8/8/8/8/8/8/4K3  ", "4k3/8/8/8/8/8/8/4K3", ""},
        // German letters win with in_lang 0: B is a pawn.
        {0, "4k3/8/8/8/3B4/8/8/4K3", "4k3/8/8/8/3P4/8/8/4K3", ""},
        {2, "4k3/8/8/8/3B4/8/8/4K3", "4k3/8/8/8/3B4/8/8/4K3", ""},
        {1, "4k3/8/8/8/3DT3/8/8/4K3", "4k3/8/8/8/3QR3/8/8/4K3", ""},
        {0, "", nullptr, "Forsyth has <64 positions"},
        {0, "   ", nullptr, "Forsyth has <64 positions"},
        {0, "7/1", nullptr, "misplaced / in Forsyth"},
        {0, "54/8/8/8/8/8/8/8", nullptr, "spacing over line boundary"},
        {0, "K8/8/8/8/8/8/8/8", nullptr, "spacing over line boundary"},
        {0, "8/8/8/8/8/8/8/7", nullptr, "Forsyth has <64 positions"},
        {0, "8/8/8/8/8/8/8/81", nullptr, "Forsyth has <64 positions"},
        {0, "8/8/8/8/8/8/8/88", nullptr, "Forsyth has <64 positions"},
        {0, "8/8/8/8/8/8/8/8K", nullptr, "Forsyth has >64 positions"},
        {0, "8/8/8/8/8/8/8/8 x", nullptr, "garbage after Forsyth"},
        // One slash may close the last rank; more are garbage.
        {0, "8/8/8/8/8/8/8/8//", nullptr, "garbage after Forsyth"},
        {0, "4k3//8/8/8/8/8/8/6R1////", nullptr, "garbage after Forsyth"},
        {0, "88888888/", "8/8/8/8/8/8/8/8", ""},
        {2, "4k3/8/4K3/8/8/8/8/6R1/ w", nullptr, "garbage after Forsyth"},
        {2, "4k3/8/8/8/3D4/8/8/4K3", nullptr, "@D\n#"},
        {0, "8/8/8/8/8/8/8/9", nullptr, "@9\n#"},
        {0, "8/8/8/8/8/8/8/0", nullptr, "@0\n#"},
    };
    for (const auto& c : cases) {
        // Pieces of the case before would otherwise still occupy their squares.
        board_clear(&b);
        in_lang = c.lang;
        int ok = 0;
        std::string out = output_of([&] { ok = read_forsyth(c.text, &b); });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok != 0, c.field != nullptr);
        if (c.field != nullptr) {
            // The board is written back in one normal form, so "88888888" returns with its slashes
            // and a German D returns as Q.
            EXPECT_EQ(board_field(), c.field);
            EXPECT_EQ(out, "");
        } else if (std::string(c.out).back() == '#') {
            // Cuts off the '#' mark and keeps, for example, "@D" with its line break, which is
            // printed ahead of the error.
            std::string at(c.out, std::string(c.out).size() - 1);
            EXPECT_EQ(out, at + err("unrecognized char in Forsyth"));
        } else {
            EXPECT_EQ(out, err(c.out));
        }
    }
}

// Indices follow the placement order: figure K Q R B N P, white before black,
// files a..h, white from rank 1 up, black from rank 8 down.
TEST_F(ForsythTest, PlacementOrderGivesKingsTheirIndex) {
    // The queen on a8 is the first piece in the text, yet the king must get index 0: the board
    // check rejects a position whose white king is not the first white piece.
    ASSERT_TRUE(read_forsyth("Q2rk3/8/8/8/8/8/8/r1R1K1Rq", &b));
    EXPECT_EQ(b.piece[0], SQ_E1);
    EXPECT_EQ(b.piece[1], sq_index(7, 0)); // queen a8
    EXPECT_EQ(b.piece[2], sq_index(0, 2)); // rook c1
    EXPECT_EQ(b.piece[3], sq_index(0, 6)); // rook g1
    EXPECT_EQ(b.max_piece[WHITE], 4);
    // Black indices start at 16, so each colour has 16 places.
    EXPECT_EQ(b.piece[16], SQ_E8);
    EXPECT_EQ(b.piece[17], sq_index(0, 7)); // queen h1
    EXPECT_EQ(b.piece[18], sq_index(0, 0)); // rook a1 (file a first)
    EXPECT_EQ(b.piece[19], sq_index(7, 3)); // rook d8
    // Within a file black goes from rank 8 down.
    board_clear(&b);
    // Both rooks stand on the a-file, so the rank alone decides: a8 comes before a1.
    ASSERT_TRUE(read_forsyth("r3k3/8/8/8/8/8/8/r3K3", &b));
    EXPECT_EQ(b.piece[17], SQ_A8);
    EXPECT_EQ(b.piece[18], SQ_A1);
}

TEST_F(ForsythTest, SeventeenthPieceIsTheLastInPlacementOrder) {
    std::string out = output_of([&] {
        EXPECT_FALSE(read_forsyth("4k3/8/8/8/NNNNNNNN/8/PPPPPPPP/4K3", &b));
    });
    EXPECT_EQ(out, err("too many pieces of one colour"));
    // King, eight knights, then pawns a2..g2: the h-pawn is the seventeenth.
    EXPECT_EQ(b.max_piece[WHITE], 16);
    // A failed read does not take back what it has placed. Sixteen white pieces stay on the board,
    // so after an error it must not be used as a position.
    EXPECT_EQ(b.b_f[sq_index(1, 6)].f_f, PAWN);
    EXPECT_EQ(b.b_f[sq_index(1, 7)].f_c, FC_EMPTY);
}

class FenFieldTest : public FormatsTest {};

// Besides 'b' the German 's' is taken for black under language 0. Capitals are refused, while
// trailing blanks are allowed.
TEST_F(FenFieldTest, ColourField) {
    struct {
        const char* text;
        int tomove; // -1 on failure
        const char* msg;
    } cases[] = {
        {"w", 0, ""}, {"b", 1, ""}, {"s", 1, ""}, {"w  ", 0, ""},
        {"W", -1, "bad colour to move in FEN"},
        {"", -1, "bad colour to move in FEN"},
        {"wb", -1, "garbage after FEN colour to move"},
    };
    for (const auto& c : cases) {
        // 5 is neither colour, so a reader that reports success without writing the field is
        // noticed.
        b.tomove = 5;
        int ok = 0;
        std::string out = output_of([&] { ok = read_fen_colour(c.text, &b); });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok != 0, c.tomove >= 0);
        if (c.tomove >= 0) {
            EXPECT_EQ(b.tomove, c.tomove);
        }
        // An empty msg stands for no output at all, not for an error line without text.
        EXPECT_EQ(out, *c.msg ? err(c.msg) : "");
    }
}

TEST_F(FenFieldTest, CastleField) {
    // The rights are bits: 1 for the king's side, 2 for the queen's side, 3 for both. "Kq" thus
    // gives white 1 and black 2. The queen letter follows the language: D under 1, Q under 0 and
    // 2.
    struct {
        int lang;
        const char* text;
        int white, black; // -1 on failure
    } cases[] = {
        {0, "-", 0, 0},     {0, "KQkq", 3, 3}, {0, "Kq", 1, 2},  {0, "KQkq-", 3, 3},
        {0, "-K-k", 1, 1},  {0, "Qk", 2, 1},   {1, "KDkd", 3, 3}, {2, "KQkq", 3, 3},
        {0, "KQx", -1, -1}, {1, "KQ", -1, -1}, {0, "KDkd", -1, -1},
        // Each right once: a repeated letter is garbage.
        {0, "KKKK", -1, -1}, {0, "KQkqK", -1, -1}, {0, "K-K", -1, -1}, {1, "Kdkd", -1, -1},
    };
    for (const auto& c : cases) {
        in_lang = c.lang;
        // Starts with all rights set, so the cases also prove that the reader takes away those not
        // named; "-" must bring both colours from 3 to 0.
        b.castle[0] = b.castle[1] = 3;
        int ok = 0;
        std::string out = output_of([&] { ok = read_fen_castle(c.text, &b); });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok != 0, c.white >= 0);
        if (c.white >= 0) {
            EXPECT_EQ(b.castle[WHITE], c.white);
            EXPECT_EQ(b.castle[BLACK], c.black);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out, err("garbage after FEN castle info"));
        }
    }
}

// The field names the square passed over, but b_ep holds the square of the pawn itself: "a3" gives
// a4 and "h6" gives h5. Only ranks 3 and 6 are accepted. Since -1 is a valid result meaning no en
// passant, failure is marked by -2.
TEST_F(FenFieldTest, EpField) {
    struct {
        const char* text;
        int ep; // -2 on failure
        const char* msg;
    } cases[] = {
        {"-", -1, ""},
        {"e3", 184, ""},
        {"d6", 199, ""},
        {"a3 ", sq_index(3, 0), ""},
        {"h6", sq_index(4, 7), ""},
        {"e4", -2, "bad FEN e.p. info"},
        {"", -2, "bad FEN e.p. info"},
        {"e", -2, "bad FEN e.p. info"},
        {"i3", -2, "bad FEN e.p. info"},
        {"E3", -2, "bad FEN e.p. info"},
        {"-x", -2, "garbage after FEN ep info"},
        {"e3e", -2, "garbage after FEN ep info"},
    };
    for (const auto& c : cases) {
        b.b_ep = -1;
        int ok = 0;
        std::string out = output_of([&] { ok = read_fen_ep(c.text, &b); });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok != 0, c.ep != -2);
        if (c.ep != -2) {
            EXPECT_EQ(b.b_ep, c.ep);
        }
        EXPECT_EQ(out, *c.msg ? err(c.msg) : "");
    }
}

TEST_F(FenFieldTest, FenLine) {
    const char* start = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
    // FEN letters are English under the default language too, German only when chosen.
    ASSERT_TRUE(read_fen(start, &b));
    EXPECT_EQ(b.tomove, BLACK);
    EXPECT_EQ(b.b_ep, sq_index(3, 4));
    EXPECT_EQ(b.castle[WHITE], 3);
    EXPECT_EQ(b.castle[BLACK], 3);
    // Printing gives back the four fields exactly as read. The letters are English although the
    // output language is German here.
    EXPECT_EQ(output_of([&] { print_fen(&b); }), std::string("FEN: ") + start + "\n");

    board_clear(&b);
    in_lang = 1;
    ASSERT_TRUE(read_fen("4k3/8/8/8/3B4/8/8/4K3 w - -", &b));
    EXPECT_EQ(board_field(), "4k3/8/8/8/3P4/8/8/4K3");
    // German writes the knight as S, so N is unknown; the reader first prints the text from the
    // offending character on.
    EXPECT_EQ(output_of([&] { EXPECT_FALSE(read_fen("4k3/8/8/8/3N4/8/8/4K3 w - -", &b)); }),
              "@N\n" + err("unrecognized char in Forsyth"));
    in_lang = 0;

    // Move counters and anything after the fourth field are ignored unread.
    board_clear(&b);
    EXPECT_TRUE(read_fen("\t4k3/8/8/8/8/8/8/4K3  w  -  -  0 1 junk", &b));
    EXPECT_EQ(b.piece_cnt[WHITE] + b.piece_cnt[BLACK], 2);

    board_clear(&b);
    // All four fields are required; here the en passant field is missing.
    std::string out = output_of([&] { EXPECT_FALSE(read_fen("4k3/8/8/8/8/8/8/4K3 w -", &b)); });
    EXPECT_EQ(out, err("missing part in FEN"));
    // The first failing field stops the reading.
    board_clear(&b);
    // The castling and en passant fields are wrong as well, but a single message is expected.
    out = output_of([&] { EXPECT_FALSE(read_fen("4k3/8/8/8/8/8/8/4K3 W x y", &b)); });
    EXPECT_EQ(out, err("bad colour to move in FEN"));
}

TEST_F(FenFieldTest, InputErrorQuotesTheLineAndDefaultsTheMessage) {
    input.line_no = 1234;
    input.cur_line = "the line";
    // A line number is padded to three places but never cut, so 1234 is printed in full and 3 with
    // two blanks before it. The second row appears because cur_line is set.
    EXPECT_EQ(output_of([] { input_error("boom"); }),
              "Input error in line 1234: boom\nInput line = 'the line'\n");
    input.line_no = 3;
    input.cur_line = nullptr;
    // Without a current line there is no second row. An empty message and a null one both become
    // "syntax error".
    EXPECT_EQ(output_of([] { input_error(""); }), "Input error in line   3: syntax error\n");
    EXPECT_EQ(output_of([] { input_error(nullptr); }), "Input error in line   3: syntax error\n");
}

TEST_F(FenFieldTest, PlacePieceRefusesOccupiedSquareAndSeventeenthIndex) {
    ASSERT_TRUE(place_piece(&b, WHITE, KING, SQ_E1));
    // The square is taken whatever the colour of the new piece.
    EXPECT_EQ(output_of([&] { EXPECT_FALSE(place_piece(&b, BLACK, KING, SQ_E1)); }), err("duplicate piece"));
    for (int f = 0; f < 8; ++f) ASSERT_TRUE(place_piece(&b, WHITE, PAWN, sq_index(1, f)));
    // King, eight pawns and seven knights make sixteen, the most one colour can have.
    for (int f = 0; f < 7; ++f) ASSERT_TRUE(place_piece(&b, WHITE, KNIGHT, sq_index(3, f)));
    // h4 is still empty, so the refusal can come only from the count, which must stay at 16.
    EXPECT_EQ(output_of([&] { EXPECT_FALSE(place_piece(&b, WHITE, KNIGHT, sq_index(3, 7))); }),
              err("too many pieces of one colour"));
    EXPECT_EQ(b.max_piece[WHITE], 16);
}

TEST_F(FenFieldTest, LetterTables) {
    EXPECT_EQ(fig_letter(1, QUEEN), 'D');
    EXPECT_EQ(fig_letter(2, QUEEN), 'Q');
    EXPECT_EQ(fig_letter(0, KNIGHT), 'S'); // other languages count as German
    // Figures run from 0 to 5; a number on either side of that range gives '?' instead of reading
    // outside the table.
    EXPECT_EQ(fig_letter(2, 6), '?');
    EXPECT_EQ(fig_letter(2, -1), '?');
    EXPECT_EQ(colour_letter_in(2, BLACK), 'b');
    // As with figures, a language other than English falls back to the German letters, here s for
    // black.
    EXPECT_EQ(colour_letter_in(7, BLACK), 's');
    EXPECT_EQ(colour_letter_in(1, 2), '?');
    for (char c : std::string("DGdg")) EXPECT_EQ(read_lang(c), 1);
    for (char c : std::string("Ee")) EXPECT_EQ(read_lang(c), 2);
    // The explicit length keeps the NUL in the string; without it the text would end after the
    // blank and the NUL would go untested.
    for (char c : std::string("Fx \0", 4)) EXPECT_EQ(read_lang(c), 0);
    // Input may be 0, which accepts letters of both languages. Output needs one definite language,
    // so the unknown 3 becomes 1.
    set_in_lang(0);
    set_out_lang(3);
    EXPECT_EQ(in_lang, 0);
    EXPECT_EQ(out_lang, 1);
    int colour = -1;
    // A chosen language accepts its own letter for black and no other: 'b' fails in German, 's' in
    // English.
    in_lang = 1;
    EXPECT_FALSE(read_colour('b', &colour));
    in_lang = 2;
    EXPECT_FALSE(read_colour('s', &colour));
    in_lang = 0;
    EXPECT_TRUE(read_colour('s', &colour));
    EXPECT_EQ(colour, BLACK);
    int fig = -1;
    // The two readers differ in the case they accept, which lets a board text tell white figures
    // from black ones.
    EXPECT_FALSE(read_fig_upper('q', &fig));
    EXPECT_TRUE(read_fig_lower('q', &fig));
    EXPECT_EQ(fig, QUEEN);
}
