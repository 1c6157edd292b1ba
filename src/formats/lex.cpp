/*
 * Turns characters into colours, figures, languages and squares, reports input errors and places
 * pieces under checks. The readers return 1 and fill their output parameter, or return 0 and leave
 * the message to the caller; expect_end and place_piece report for themselves. Reports use the
 * line in the shared input state unless the thread has set its own line number, and the first one
 * is kept in input_error_note.
 */
#include "formats/lex.h"

#include <cstdio>

#include "base/out.h"
#include "base/settings.h"


InputState input;

namespace {

thread_local long thread_line = 0;  // the record line of this thread, 0: the input's

} // namespace

void set_thread_input_line(long line_no) { thread_line = line_no; }

namespace {

// Position of c in a 6-letter table, -1 when absent; NUL never matches.
int find_fig(const char* table, char c) {
    if (c == '\0') return -1;
    for (int f = 0; f < 6; ++f)
        if (table[f] == c) return f;
    return -1;
}

// Languages to try for input letters: lang alone, or German then English.
int input_langs(int* langs, int lang = in_lang) {
    // langs needs room for two entries. The default of lang is read at each call, so a changed
    // input language counts from the next lookup on.
    if (lang == 1 || lang == 2) {
        langs[0] = lang;
        return 1;
    }
    langs[0] = 1;
    langs[1] = 2;
    return 2;
}

int read_fig_in(bool upper, int lang, char c, int* fig) {
    int langs[2];
    int n = input_langs(langs, lang);
    // The first language that knows the letter wins, which decides letters that mean different
    // figures in the two.
    for (int i = 0; i < n; ++i) {
        int f = find_fig(fig_letters(langs[i], upper), c);
        if (f >= 0) {
            *fig = f;
            return 1;
        }
    }
    return 0;
}

} // namespace

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* text) {
    while (is_blank(*text)) ++text;
    return text;
}

int expect_end(const char* text, const char* msg) {
    if (*skip_blanks(text) == '\0') return 1;
    input_error(msg);
    return 0;
}

InputErrorNote input_error_note;

void input_error_reset() { input_error_note = InputErrorNote{}; }

void input_error(const char* msg) {
    // With a thread's own line number no text is quoted, since input.cur_line belongs to the
    // shared reader.
    if (thread_line != 0) input_error_at(thread_line, nullptr, msg);
    else input_error_at(input.line_no, input.cur_line, msg);
}

void input_error_at(long line_no, const char* text, const char* msg) {
    if (msg == nullptr || *msg == '\0') msg = "syntax error";
    std::fprintf(out_file(), "Input error in line %3ld: %s\n", line_no, msg);
    if (text != nullptr) std::fprintf(out_file(), "Input line = '%s'\n", text);
    // Later errors only raise the count; line and message stay those of the first.
    if (input_error_note.count++ == 0) {
        input_error_note.line = line_no;
        std::snprintf(input_error_note.message, sizeof input_error_note.message, "%s", msg);
    }
    // Standard output carries only the JSON objects then; the message is for the user.
    if (settings.json) std::fprintf(stderr, "Input error in line %ld: %s\n", line_no, msg);
}

int read_colour(char c, int* colour) {
    if (c == '\0') return 0;
    int langs[2];
    int n = input_langs(langs);
    for (int i = 0; i < n; ++i) {
        const char* t = colour_letters_in(langs[i]);
        // The position of the letter in the pair is the colour code.
        for (int k = 0; k < 2; ++k)
            if (t[k] == c) {
                *colour = k;
                return 1;
            }
    }
    return 0;
}

int read_fig_upper(char c, int* fig) { return read_fig_in(true, in_lang, c, fig); }

int read_fig_lower(char c, int* fig) { return read_fig_in(false, in_lang, c, fig); }

int read_fig_upper_in(int lang, char c, int* fig) { return read_fig_in(true, lang, c, fig); }

int read_fig_lower_in(int lang, char c, int* fig) { return read_fig_in(false, lang, c, fig); }

int fen_lang() { return in_lang == 0 ? 2 : in_lang; }

int read_square(char file, char rank, int* sq) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return 0;
    *sq = sq_index(rank - '1', file - 'a');
    return 1;
}

int read_lang(char c) {
    switch (c) {
    case 'D': case 'G': case 'd': case 'g': return 1;
    case 'E': case 'e': return 2;
    default: return 0;
    }
}

int place_piece(Board* b, int colour, int fig, int sq) {
    // Both checks come before board_place, so a refused piece leaves the board as it was.
    if (b->b_f[sq].f_c != FC_EMPTY) {
        input_error("duplicate piece");
        return 0;
    }
    if (b->max_piece[colour] >= 16) {
        input_error("too many pieces of one colour");
        return 0;
    }
    board_place(b, colour, fig, sq);
    return 1;
}

int read_square_text(const char* text, int* sq) {
    // Stops at an empty text before text[1] is read.
    if (text[0] < 'a' || text[0] > 'h') return 0;
    return read_square(text[0], text[1], sq);
}
