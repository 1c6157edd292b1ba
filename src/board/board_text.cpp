/*
 * Turns figure codes, colours and square numbers into German or English letters and prints the
 * piece lists from them. Two globals hold the input and output language, and the lookups turn a
 * language into a table row. Codes outside their range give '?' instead of an index into a table,
 * so a damaged board can still be printed.
 */
#include "board/board_text.h"

#include <cstdio>

int in_lang = 0;
int out_lang = 1;

void set_in_lang(int lang) {
    if (lang == 1 || lang == 2) in_lang = lang;
}

void set_out_lang(int lang) {
    if (lang == 1 || lang == 2) out_lang = lang;
}

namespace {

// Indexed by figure code; [0] German, [1] English.
const char fig_upper[2][7] = {"BSLTDK", "PNBRQK"};
const char fig_lower[2][7] = {"bsltdk", "pnbrqk"};
const char colour_in[2][3] = {"ws", "wb"};

// Only 2 selects the English row; any other value, including the initial 0 of in_lang, falls back
// to German.
int lang_row(int lang) { return lang == 2 ? 1 : 0; }

bool on_board_range(int sq) { return sq >= 128 && sq <= 255; }

} // namespace

const char* fig_letters(int lang, bool upper) { return upper ? fig_upper[lang_row(lang)] : fig_lower[lang_row(lang)]; }

char fig_letter(int lang, int fig) {
    if (fig < 0 || fig > 5) return '?';
    return fig_upper[lang_row(lang)][fig];
}

const char* colour_letters_in(int lang) { return colour_in[lang_row(lang)]; }

char colour_letter_in(int lang, int colour) {
    if (colour < 0 || colour > 1) return '?';
    return colour_in[lang_row(lang)][colour];
}

char colour_letter_out(int colour) {
    if (colour < 0 || colour > 1) return '?';
    return out_lang == 2 ? "WB"[colour] : "WS"[colour];
}

char file_char(int sq) {
    if (!on_board_range(sq)) return '?';
    int f = sq_file(sq);
    // The range test admits 128 numbers for 64 squares, so the file needs its own check.
    return f >= 0 && f < 8 ? static_cast<char>('a' + f) : '?';
}

char rank_char(int sq) {
    if (!on_board_range(sq)) return '?';
    return static_cast<char>('1' + sq_rank(sq));
}

int fig_on(const Board* b, int sq) {
    if (sq < 0 || sq >= BOARD_SIZE) return FIG_NONE;
    return b->b_f[sq].f_f;
}

// A '?' from fig_letter means a code outside 0..5; the number is then shown instead, 9 as "(9)".
void print_fig(int fig) {
    char c = fig_letter(out_lang, fig);
    if (c == '?')
        std::printf("(%d)", fig);
    else
        std::putchar(c);
}

void print_square(int sq) { std::printf("%c%c", file_char(sq), rank_char(sq)); }

void print_piece_lists(const Board* b) {
    for (int c = 0; c < 2; ++c) {
        std::printf("%c: ", colour_letter_out(c));
        // Clamped so that a corrupt count in a board dump cannot walk off the list.
        int n = b->max_piece[c];
        if (n > 16) n = 16;
        int printed = 0;
        for (int idx = c * 16; idx < c * 16 + n; ++idx) {
            std::putchar(' ');
            int sq = b->piece[idx];
            // An empty slot leaves just its blank and is not counted: three slots with one empty
            // end in "(2)".
            if (sq == -1) continue;
            print_fig(fig_on(b, sq));
            print_square(sq);
            ++printed;
        }
        std::printf(" (%d)\n", printed);
    }
}
