// Letter languages and the text of squares, figures and piece lists: what the
// board layer's own reports print, and what every reader and writer above
// builds on.
#pragma once

#include "board/board.h"

extern int in_lang;  // 0 either, 1 German, 2 English
extern int out_lang; // 1 German, 2 English
void set_in_lang(int lang);  // accepts only 1 or 2
void set_out_lang(int lang); // accepts only 1 or 2

// The six piece letters of a language in figure order.
const char* fig_letters(int lang, bool upper);
// Upper-case piece letter of a figure in a language ('?' outside 0..5).
char fig_letter(int lang, int fig);
// The two colour letters for input in a language ("ws" or "wb").
const char* colour_letters_in(int lang);
// Colour letter for input in a language ("w"/"s" or "w"/"b").
char colour_letter_in(int lang, int colour);
// Colour letter of the piece lists in the output language.
char colour_letter_out(int colour);

// File and rank characters of a square, '?' off the board.
char file_char(int sq);
char rank_char(int sq);
// The figure on a square, tolerating the broken boards that dumps show.
int fig_on(const Board* b, int sq);

void print_fig(int fig);
void print_square(int sq);
void print_piece_lists(const Board* b);
