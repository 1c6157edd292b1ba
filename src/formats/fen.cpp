#include "formats/fen.h"

#include <cstdio>
#include <cstring>

#include "formats/lex.h"

namespace {

// Figures in the order in which a board field places them.
constexpr int place_order[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};

// The board field with the piece letters of lang (0: either, German first).
int forsyth_in(int lang, const char* text, Board* b) {
    const char* p = skip_blanks(text);
    if (*p == '\0') {
        input_error("Forsyth has <64 positions");
        return 0;
    }
    GridSquare grid[8][8];
    for (auto& rank : grid)
        for (auto& g : rank) g = {FC_EMPTY, FIG_NONE};
    int row = 7;
    int col = 0;
    bool closed = false; // the one slash allowed after the last rank
    for (; *p != '\0' && !is_blank(*p); ++p) {
        char c = *p;
        if (c == '/') {
            if (col != 0) {
                input_error("misplaced / in Forsyth");
                return 0;
            }
            // More slashes after the 64th square are garbage, reported below.
            if (row < 0) {
                if (closed) break;
                closed = true;
            }
            continue;
        }
        int count = 1;
        int colour = WHITE;
        int fig = FIG_NONE;
        if (c >= '1' && c <= '8') {
            count = c - '0';
        } else if (read_fig_upper_in(lang, c, &fig)) {
            colour = WHITE;
        } else if (read_fig_lower_in(lang, c, &fig)) {
            colour = BLACK;
        } else {
            std::printf("@%c\n", c);
            input_error("unrecognized char in Forsyth");
            return 0;
        }
        if (col + count > 8) {
            input_error("spacing over line boundary");
            return 0;
        }
        if (fig != FIG_NONE) {
            if (row < 0) {
                input_error("Forsyth has >64 positions");
                return 0;
            }
            grid[row][col] = {static_cast<int8_t>(colour), static_cast<int8_t>(fig)};
        }
        col += count;
        if (col == 8) {
            --row;
            col = 0;
        }
    }
    if (row != -1 || col != 0) {
        input_error("Forsyth has <64 positions");
        return 0;
    }
    if (!place_grid(grid, b)) return 0;
    return expect_end(p, "garbage after Forsyth");
}

} // namespace

// Kings first, so each king takes its colour's first index, and the indices
// do not depend on how the text was written.
int place_grid(const GridSquare grid[8][8], Board* b) {
    for (int fig : place_order)
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < 8; ++f)
                for (int k = 0; k < 8; ++k) {
                    int r = c == WHITE ? k : 7 - k;
                    const GridSquare& g = grid[r][f];
                    if (g.colour == c && g.fig == fig && !place_piece(b, c, fig, sq_index(r, f)))
                        return 0;
                }
    return 1;
}

int read_forsyth(const char* text, Board* b) { return forsyth_in(in_lang, text, b); }

int read_fen_colour(const char* text, Board* b) {
    int colour;
    if (!read_colour(text[0], &colour)) {
        input_error("bad colour to move in FEN");
        return 0;
    }
    b->tomove = static_cast<int8_t>(colour);
    return expect_end(text + 1, "garbage after FEN colour to move");
}

int read_fen_castle(const char* text, Board* b) {
    const int lang = fen_lang();
    char king = fig_letter(lang, KING);
    char queen = fig_letter(lang, QUEEN);
    char king_lc = static_cast<char>(king - 'A' + 'a');
    char queen_lc = static_cast<char>(queen - 'A' + 'a');
    b->castle[WHITE] = 0;
    b->castle[BLACK] = 0;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (*p == '-') continue;
        int colour, right;
        if (*p == king) colour = WHITE, right = 1;
        else if (*p == queen) colour = WHITE, right = 2;
        else if (*p == king_lc) colour = BLACK, right = 1;
        else if (*p == queen_lc) colour = BLACK, right = 2;
        else break;
        // A letter given twice is garbage like any other.
        if (b->castle[colour] & right) break;
        b->castle[colour] |= static_cast<uint8_t>(right);
    }
    return expect_end(p, "garbage after FEN castle info");
}

int read_fen_ep(const char* text, Board* b) {
    if (text[0] == '-') return expect_end(text + 1, "garbage after FEN ep info");
    int sq;
    if (read_square_text(text, &sq)) {
        int rank = sq_rank(sq);
        if (rank == 2 || rank == 5) {
            b->b_ep = static_cast<int16_t>(rank == 2 ? sq + 16 : sq - 16);
            return expect_end(text + 2, "garbage after FEN ep info");
        }
    }
    input_error("bad FEN e.p. info");
    return 0;
}

int read_fen(const char* text, Board* b) {
    constexpr int BUF = 4096;
    char buf[BUF];
    const char* word[4];
    int n = 0;
    int out = 0;
    const char* p = text;
    // Each word is copied with its NUL; the text's own length bounds the
    // total, but the buffer limit is kept for texts from elsewhere.
    while (n < 4) {
        p = skip_blanks(p);
        if (*p == '\0') break;
        word[n++] = buf + out;
        while (*p != '\0' && !is_blank(*p) && out < BUF - 1) buf[out++] = *p++;
        buf[out++] = '\0';
        if (out >= BUF) break;
        while (*p != '\0' && !is_blank(*p)) ++p; // a word cut at the buffer end
    }
    if (n < 4) {
        input_error("missing part in FEN");
        return 0;
    }
    return forsyth_in(fen_lang(), word[0], b) && read_fen_colour(word[1], b) && read_fen_castle(word[2], b) &&
           read_fen_ep(word[3], b);
}
