// Lexical layer shared by all job readers: blanks, letter languages, colours,
// squares, the input error reporter and the checked placement of a piece.
#pragma once

#include <cstdio>

#include "board/board.h"
#include "board/board_text.h"

inline constexpr int LINE_BUF = 4096; // a line holds at most 4095 characters

// The stream the jobs are read from; the error reporter quotes its line.
struct InputState {
    FILE* in_file = nullptr;
    bool in_owned = false;
    long line_no = 0;
    bool in_end = false;
    const char* cur_line = nullptr;
    long job_no = 0; // jobs (bulk: records) read so far, refused ones included
    // The job being read had an input error: its lines up to its "." line
    // are skipped, then the next job is read.
    bool job_failed = false;
    // The first line, read ahead to tell the input format; read first.
    bool has_pending = false;
    char pending[LINE_BUF] = {};
    bool pending_too_long = false;
};

extern InputState input;

// A thread that solves a record of a parallel collection run reports its
// errors in the record's line; 0 ends the override.
void set_thread_input_line(long line_no);

bool is_blank(char c);
const char* skip_blanks(const char* text);
int expect_end(const char* text, const char* msg);
void input_error(const char* msg);
// The same report for a given line number, quoting text when it is not null.
void input_error_at(long line_no, const char* text, const char* msg);

// The first input error since the last input_error_reset, for the reports
// that name it (the JSON object of a refused job).
struct InputErrorNote {
    int count = 0;
    long line = 0;
    char message[256] = {};
};
extern InputErrorNote input_error_note;
void input_error_reset();
int read_colour(char c, int* colour);
int read_fig_upper(char c, int* fig);
int read_fig_lower(char c, int* fig);
// The same lookups in a given language (0 either, German first).
int read_fig_upper_in(int lang, char c, int* fig);
int read_fig_lower_in(int lang, char c, int* fig);
// The language of FEN text: FEN letters are English by definition, so only
// an explicit choice of German reads them in German.
int fen_lang();
int read_square(char file, char rank, int* sq);
// The square named by the first two characters of text; never reads past a NUL.
int read_square_text(const char* text, int* sq);
int read_lang(char c);
int place_piece(Board* b, int colour, int fig, int sq);
