/*
 * Interprets the job format one line at a time: after leading blanks the first character selects
 * what the line changes, and an unlisted one starts a piece line. read_job_line passes the line to
 * interpret, whose helpers report an error and return 0. On such a failure the depth is zeroed and
 * input.job_failed is set, which makes later calls skip lines until one starts with a dot. Job,
 * board and depth belong to the caller and fill up over many calls.
 */
#include "formats/jobfile.h"

#include <cstdio>

#include "base/job.h"
#include "formats/fen.h"
#include "formats/lex.h"

namespace {

// c1 of a "j" line: the job type, -1 when the letter is not one.
int job_type_of(char c) {
    // A bare "j" line ends in NUL here and counts as a mate job.
    switch (c) {
    case '\0': case 'n': case 'o': return JT_MATE;
    case 'N': case 'O': return JT_STALEMATE;
    case 's': return JT_SELFMATE;
    case 'S': return JT_SELFSTALEMATE;
    case 'h': return JT_HELPMATE;
    case 'H': return JT_HELPSTALEMATE;
    default: return -1;
    }
}

// Returns 0 so that a caller can report and give up in one return statement.
int fail(const char* msg) {
    input_error(msg);
    return 0;
}

int depth_line(const char* p, Board* b, int* depth) {
    if (*p < '0' || *p > '9') return fail("missing job-depth");
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value stays below 10000 and cannot overflow: 999 passes,
        // 1000 is refused.
        if (value > 999) return fail("job depth too large");
    }
    int colour;
    if (!read_colour(*p, &colour)) return fail("bad colour to move");
    *depth = value;
    b->tomove = static_cast<int8_t>(colour);
    return 1;
}

int castle_line(const char* p, Board* b) {
    int colour;
    if (!read_colour(p[0], &colour)) return fail("bad colour for castling");
    int right;
    switch (p[1]) {
    case 'k': case 's': right = 1; break;
    case 'l': right = 2; break;
    default: return fail("bad castling code");
    }
    // Or-ing lets several lines add up: one short and one long line for a colour give 3.
    b->castle[colour] |= static_cast<uint8_t>(right);
    return 1;
}

// 'I' sets the input language, 'O' the output language and 'L' both.
int lang_line(char kind, const char* p) {
    int lang = read_lang(*skip_blanks(p));
    if (lang == 0) return fail(kind == 'O' ? "bad output language" : "bad input language");
    if (kind != 'O') set_in_lang(lang);
    if (kind != 'I') set_out_lang(lang);
    return 1;
}

int piece_line(const char* p, Board* b) {
    int colour;
    if (!read_colour(p[0], &colour)) return fail("bad first character");
    int fig;
    if (!read_fig_lower(p[1], &fig) && !read_fig_upper(p[1], &fig)) return fail("bad figure code");
    int sq;
    if (!read_square_text(p + 2, &sq)) return fail("bad position for piece");
    // p + 4 lies within the line, because the square read before it proved that two characters
    // follow the figure.
    if (!expect_end(p + 4, "garbage after piece")) return 0;
    return place_piece(b, colour, fig, sq);
}

// Interprets one line; 1 when it was read without error.
int interpret(const char* p, Job* j, Board* b, int* depth, bool* complete) {
    switch (p[0]) {
    case '\0': case '#':
        return 1;
    case '%': case ';':
        std::printf("%s\n", p);
        job_add_comment(j, skip_blanks(p + 1));
        return 1;
    case '>': {
        const char* t = p + 1;
        // Drops one blank only, so deeper indentation stays in the comment.
        if (is_blank(*t)) ++t;
        std::printf("#\t%s\n", t);
        job_add_comment(j, t);
        return 1;
    }
    case '.':
        // Two dots end the job and the whole input.
        if (p[1] == '.') input.in_end = true;
        *complete = true;
        return 1;
    case 'j': {
        int type = job_type_of(p[1]);
        if (type < 0) return fail("bad job type");
        set_jobtype(j, type);
        return 1;
    }
    case 'z': return depth_line(p + 1, b, depth);
    case 'f': return read_forsyth(skip_blanks(p + 1), b);
    case 'F': return read_fen(skip_blanks(p + 1), b);
    case 'C': return read_fen_castle(skip_blanks(p + 1), b);
    case 'E': return read_fen_ep(skip_blanks(p + 1), b);
    case 'c': return castle_line(p + 1, b);
    case 'e': {
        int sq;
        if (!read_square_text(p + 1, &sq)) return fail("bad position");
        b->b_ep = static_cast<int16_t>(sq);
        return 1;
    }
    case 'I': case 'O': case 'L': return lang_line(p[0], p + 1);
    default: return piece_line(p, b);
    }
}

} // namespace

int read_job_line(const char* line, Job* j, Board* b, int* depth) {
    const char* p = skip_blanks(line);
    if (input.job_failed) {
        // The rest of a job with an error is skipped unread up to its end.
        if (*p != '.') return 0;
        // The end of the input must be noticed even while a refused job is skipped.
        if (p[1] == '.') input.in_end = true;
        return 1;
    }
    bool complete = false;
    if (interpret(p, j, b, depth, &complete)) return complete ? 1 : 0;
    // The job is dropped; reading goes on after its "." line.
    *depth = 0;
    input.job_failed = true;
    return 0;
}
