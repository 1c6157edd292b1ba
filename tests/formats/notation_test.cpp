/*
 * Positions are read from FEN into the shared board b, moves are built on it by hand, and the
 * printed or returned text is compared with exact strings. The order matters: setup loads the
 * board first, and only then can make_move copy a piece's index and figure from it. Long text,
 * lists, squares and FEN lines are captured from the output, whereas move_short and the
 * fen_..._text calls hand their text back. One test feeds in a deliberately inconsistent board,
 * and another compares the board before and after the call.
 */
#include <cstddef>
#include <cstring>
#include <string>

#include "formats/fen.h"
#include "formats/notation.h"
#include "formats_fixture.h"

namespace {

// Turns a square name into its index, rank first and both counted from zero: "e4" becomes
// sq_index(3, 4). The name is not checked, so it must be a file a to h followed by a rank 1 to 8.
int sq(const char* name) { return sq_index(name[1] - '1', name[0] - 'a'); }

// Builds a move without the generator, so nothing checks that it is legal. The origin must be
// occupied on b, since index and figure come from there. A promo of -1 means no promotion, and ck
// goes unchanged into the stored check bits.
Move make_move(const Board& b, const char* from, const char* to, int promo = -1, int ck = 0) {
    Move m{};
    m.m_from = static_cast<int16_t>(sq(from));
    m.m_to = static_cast<int16_t>(sq(to));
    m.m_idx = b.b_f[m.m_from].f_idx;
    // m_fig is the figure that arrives on the target. For e7 e8 with QUEEN it is the queen while
    // the board still has the pawn on e7, which is how "Be7 - e8D" can name both.
    m.m_fig = static_cast<int8_t>(promo >= 0 ? promo : b.b_f[m.m_from].f_f);
    m.m_ck = static_cast<uint8_t>(ck);
    return m;
}

// The board up to its undo log, without the stale piece index of empty squares.
bool same_position(Board x, Board y) {
    // Both boards are passed by value, so clearing the indices here leaves the caller's boards
    // alone.
    for (int i = 0; i < BOARD_SIZE; ++i) {
        if (x.b_f[i].f_c == FC_EMPTY) x.b_f[i].f_idx = 0;
        if (y.b_f[i].f_c == FC_EMPTY) y.b_f[i].f_idx = 0;
    }
    // The comparison is bytewise and stops where dd_log begins. A member declared after dd_log
    // takes no part in it.
    return std::memcmp(&x, &y, offsetof(Board, dd_log)) == 0;
}

// An origin of -1 marks the absence of a move; move_long writes it as "(no move)" and move_short
// as "--".
Move null_move() {
    Move m{};
    m.m_from = -1;
    m.m_to = -1;
    return m;
}

} // namespace

class NotationTest : public FormatsTest {
protected:
    void setup(const char* fen) {
        // The board is cleared before every read because table rows load one position after
        // another into the same b.
        board_clear(&b);
        in_lang = 2;
        // ASSERT_TRUE returns from this function only, and the calling test runs on; the message
        // therefore names the FEN that failed.
        ASSERT_TRUE(read_fen(fen, &b)) << fen;
    }
    std::string long_text(const Move& m) {
        return output_of([&] { move_long(&b, &m); });
    }
};

// Language 1 prints German letters (S knight, B pawn, D queen), language 2 English ones. The sign
// between the squares is - for a quiet move, : for a capture and * for en passant. Each expected
// text is nine characters wide: the last column holds the promotion piece or a blank, and castling
// is padded on both sides.
TEST_F(NotationTest, LongNotation) {
    struct {
        const char* fen;
        const char* from;
        const char* to;
        int promo;
        int lang;
        const char* text;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w - -", "g1", "f3", -1, 1, "Sg1 - f3 "},
        {"4k3/8/8/8/8/8/8/4K1N1 w - -", "g1", "f3", -1, 2, "Ng1 - f3 "},
        {"4k3/8/8/8/8/8/3p4/1N2K3 w - -", "b1", "d2", -1, 1, "Sb1 : d2 "},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 1, "Be5 * d6 "},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2", "e4", -1, 1, "Be2 - e4 "},
        {"8/4P3/8/8/8/8/8/k3K3 w - -", "e7", "e8", QUEEN, 1, "Be7 - e8D"},
        {"5r2/4P3/8/8/8/8/8/k3K3 w - -", "e7", "f8", KNIGHT, 2, "Pe7 : f8N"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "g1", -1, 1, "  O - O  "},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "c1", -1, 1, "  O-O-O  "},
        {"r3k3/8/8/8/8/8/8/4K3 b q -", "e8", "c8", -1, 2, "  O-O-O  "},
        {"4k3/8/8/8/8/8/8/4K3 w - -", "e1", "f1", -1, 2, "Ke1 - f1 "},
    };
    for (const auto& c : cases) {
        setup(c.fen);
        out_lang = c.lang;
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(long_text(make_move(b, c.from, c.to, c.promo)), c.text);
    }
    EXPECT_EQ(long_text(null_move()), "(no move)");
}

TEST_F(NotationTest, MovelistInLinkedOrder) {
    setup("4k3/8/8/8/8/8/8/4K1N1 w - -");
    out_lang = 1;
    Movelist ml;
    ml_init(&ml);
    *ml.ml_end++ = make_move(b, "g1", "f3");
    *ml.ml_end++ = make_move(b, "e1", "d1");
    // Linking comes after both moves are stored, as ml_end is advanced by hand above.
    ml_link(&ml);
    // Relinked: the second move first.
    ml.ml_first = &ml.ml_moves[1];
    ml.ml_moves[1].link = &ml.ml_moves[0];
    // Move 0 has to end the list now; a link from it back to move 1 would close a circle and the
    // printing would not stop.
    ml.ml_moves[0].link = nullptr;
    EXPECT_EQ(output_of([&] { print_movelist(&b, &ml); }), "\tKe1 - d1 \n\tSg1 - f3 \n");
}

// Flag sets without 0x0010 and 0x0008, so the stored check bits decide.
constexpr int PV_STORED = 0x3E7F & ~0x0018;     // limit 7
// Differs from PV_STORED only in bit 0x0040, which lifts the limit from 6 to 7 characters.
constexpr int PV6_STORED = 0x3E3F & ~0x0018;    // limit 6

TEST_F(NotationTest, ShortNotation) {
    struct {
        const char* fen;
        const char* from;
        const char* to;
        int promo;
        // Goes into m_ck. Both 1 and 2 print as a plain +, since without 0x0008 no replies are
        // tried and no # can appear.
        int ck;
        // Bit 0x2000 forces English letters whatever the language: 0x1E00 gives Sbd2: and with
        // 0x2000 added Nbd2:. Texts over the limit lose marks first: exd6ep+ has seven characters
        // and fits limit 7, but under limit 6 it becomes exd6+. In the same way exf8=Q+ shrinks to
        // exf8Q+.
        int flags;
        int lang;
        const char* text;
    } cases[] = {
        // Rival knight on f3 shares neither file nor rank: the origin file.
        {"4k3/8/8/8/8/5N2/3p4/1N2K3 w - -", "b1", "d2", -1, 0, PV_STORED, 1, "Nbxd2"},
        {"4k3/8/8/8/8/5N2/3p4/1N2K3 w - -", "b1", "d2", -1, 0, 0x1E00, 1, "Sbd2:"},
        {"4k3/8/8/8/8/5N2/3p4/1N2K3 w - -", "b1", "d2", -1, 0, 0x1E00 | 0x2000, 1, "Nbd2:"},
        {"4k3/8/8/8/8/8/3p4/1N2K3 w - -", "b1", "d2", -1, 0, PV_STORED, 2, "Nxd2"},
        // A rival of another kind does not count.
        {"4k3/8/8/8/8/4B3/3p4/1N2K3 w - -", "b1", "d2", -1, 0, PV_STORED, 2, "Nxd2"},
        // Same rank: the file; same file: the rank.
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "b1", "d2", -1, 0, PV_STORED, 2, "Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1", "a3", -1, 0, PV_STORED, 2, "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a5", "a3", -1, 0, 0x1E00, 1, "T5a3"},
        // Rivals on the file and on the rank: file and rank, then the mark goes.
        {"k3Q3/8/8/4r3/3QQ3/8/8/K7 w - -", "e4", "e5", -1, 1, 0x1E00, 1, "De4e5+"},
        {"k3Q3/8/8/4r3/3QQ3/8/8/K7 w - -", "e4", "e5", -1, 1, PV_STORED, 2, "Qe4xe5+"},
        // Pawns.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 1, PV_STORED, 2, "exd6ep+"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 1, PV6_STORED, 2, "exd6+"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 0, PV_STORED | 0x0080, 2, "exd6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 0, 0x0002 | 0x0100, 2, "e*d6ep"},
        // Nothing may be removed: cut to the limit.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 1, 0x0005, 2, "ed6xep"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", -1, 1, 0, 2, "ed6ep+"},
        {"4k3/8/8/8/3p4/4P3/8/4K3 w - -", "e3", "d4", -1, 0, PV_STORED, 2, "exd4"},
        {"4k3/8/8/8/3p4/4P3/8/4K3 w - -", "e3", "d4", -1, 0, 0x1E00, 1, "ed4"},
        {"4k3/8/8/8/3p4/4P3/8/4K3 w - -", "e3", "e4", -1, 0, PV_STORED, 2, "e4"},
        {"5r2/4P3/8/8/8/8/8/k3K3 w - -", "e7", "f8", QUEEN, 1, PV_STORED, 2, "exf8=Q+"},
        {"5r2/4P3/8/8/8/8/8/k3K3 w - -", "e7", "f8", QUEEN, 1, PV6_STORED, 2, "exf8Q+"},
        {"5r2/4P3/8/8/8/8/8/k3K3 w - -", "e7", "e8", ROOK, 0, 0x1E40, 1, "e8T"},
        {"5r2/4P3/8/8/8/8/8/k3K3 w - -", "e7", "e8", ROOK, 0, 0x1E40 | 0x2000, 1, "e8R"},
        // Castling.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "g1", -1, 0, PV_STORED, 2, "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "c1", -1, 2, PV_STORED, 2, "O-O-O+"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "c1", -1, 2, 0x1E00, 2, "O-O-O+"},
    };
    for (const auto& c : cases) {
        setup(c.fen);
        out_lang = c.lang;
        Move m = make_move(b, c.from, c.to, c.promo, c.ck);
        SCOPED_TRACE(std::string(c.fen) + " " + c.from + c.to);
        const char* text = move_short(&b, &m, c.flags);
        EXPECT_STREQ(text, c.text);
        // Seven is the larger of the two limits, so the bound also covers the rows with limit 6.
        EXPECT_LE(std::strlen(text), 7u);
    }
    Move none = null_move();
    EXPECT_STREQ(move_short(&b, &none, 0x3E7F), "--");
}

// The flags 0x0010 and 0x0008 compute the check and try the replies; the
// board must come back unchanged.
TEST_F(NotationTest, ShortNotationComputesCheckAndMate) {
    // No row supplies check bits, so a + or # must come from the computation. In the first row the
    // pawns g7 and h7 shut the king in and Ra8 is mate; without the h7 pawn the king escapes there
    // and only + remains.
    struct {
        const char* fen;
        const char* from;
        const char* to;
        int flags;
        const char* text;
    } cases[] = {
        {"7k/6pp/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0x3E7F, "Ra8#"},
        {"7k/6pp/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0x3E7F & ~0x0008, "Ra8+"},
        {"7k/6p1/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0x3E7F, "Ra8+"},
        {"7k/6pp/8/8/8/8/8/R3K3 w - -", "a1", "a7", 0x3E7F, "Ra7"},
        // Discovered check by the moving knight.
        {"4k3/8/8/8/4N3/8/8/K3R3 w - -", "e4", "c5", 0x3E7F, "Nc5+"},
        {"5k2/8/8/8/8/8/8/4K2R w K -", "e1", "g1", 0x3E7F, "O-O+"},
    };
    for (const auto& c : cases) {
        setup(c.fen);
        out_lang = 1;
        // Taken before move_short, which has to play the move and the replies on b itself and take
        // them back.
        Board before = b;
        Move m = make_move(b, c.from, c.to);
        SCOPED_TRACE(c.fen);
        EXPECT_STREQ(move_short(&b, &m, c.flags), c.text);
        EXPECT_TRUE(same_position(before, b));
    }
}

TEST_F(NotationTest, PieceLists) {
    setup("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(output_of([&] { print_piece_lists(&b); }), "W:  Ke1 (1)\nS:  Ke8 (1)\n");
    setup("3qk3/8/8/8/8/8/8/R3K3 w - -");
    out_lang = 2;
    // The king leads the list although the FEN names the queen on d8 first. The number in brackets
    // counts the pieces printed.
    EXPECT_EQ(output_of([&] { print_piece_lists(&b); }), "W:  Ke1 Ra1 (2)\nB:  Ke8 Qd8 (2)\n");
    // A captured piece keeps its index and leaves an extra space.
    b.piece[1] = -1;
    EXPECT_EQ(output_of([&] { print_piece_lists(&b); }), "W:  Ke1  (1)\nB:  Ke8 Qd8 (2)\n");
}

// The full board check prints the piece lists of boards whose counts and
// squares it has just found broken; the lists must stay inside the board.
TEST_F(NotationTest, PieceListsOfABrokenBoard) {
    setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    // A count of 40 must be cut to the 16 indices there are, and -3 must print no piece at all,
    // although the black king is still on e8.
    b.max_piece[WHITE] = 40;
    b.max_piece[BLACK] = -3;
    b.piece[1] = 500;
    b.piece[2] = SQ_H8; // an empty square
    std::string out = output_of([&] { print_piece_lists(&b); });
    // Indices 3..15 are unused: one space each.
    EXPECT_EQ(out, "W:  Ke1 (-1)?? (-1)h8" + std::string(13, ' ') + " (3)\nS:  (0)\n");
}

TEST_F(NotationTest, SquaresAndFigures) {
    out_lang = 1;
    EXPECT_EQ(output_of([] {
                  print_square(SQ_A1);
                  print_square(SQ_H8);
                  print_square(-1);
                  print_square(128);  // border column
                  print_square(300);
                  print_fig(QUEEN);
                  print_fig(7);
              }),
              "a1h8???1??D(7)");
}

TEST_F(NotationTest, FenText) {
    setup("r3k2r/8/8/3pP3/8/8/8/4K3 w kq d6");
    // The board keeps the square of the pawn that made the double step, d5, while FEN names the
    // square behind it, d6; print_fen has to convert back.
    EXPECT_EQ(b.b_ep, sq("d5"));
    EXPECT_EQ(output_of([&] { print_fen(&b); }), "FEN: r3k2r/8/8/3pP3/8/8/8/4K3 w kq d6\n");
    setup("4k3/8/8/8/8/8/8/4K3 b - -");
    char text[16];
    // The result points at the terminating zero, one past the single character written, so a
    // caller can go on writing there.
    EXPECT_EQ(fen_castle_text(&b, text), text + 1);
    EXPECT_STREQ(text, "-");
    EXPECT_EQ(fen_ep_text(&b, text), text + 1);
    EXPECT_STREQ(text, "-");
    EXPECT_EQ(fen_colour_text(&b, text), text + 1);
    EXPECT_STREQ(text, "b");
}
