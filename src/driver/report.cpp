/*
 * Turns the state of the current job into the records written under -J. report_of fills the common
 * members from the globals job and input, and the two refusal functions add status, message and
 * line before they write the record.
 */
#include "driver/report.h"

#include <cstring>

#include "base/settings.h"
#include "board/board_check.h"
#include "driver/job.h"
#include "formats/epd.h"
#include "formats/lex.h"
#include "formats/notation.h"

namespace {

// Each writer returns the end of its text, where the separating blank goes; the fields are board,
// side to move, castling and en passant.
std::string fen_of(const Board* b) {
    char text[96];
    char* p = fen_board_text(b, text);
    *p++ = ' ';
    p = fen_colour_text(b, p);
    *p++ = ' ';
    p = fen_castle_text(b, p);
    *p++ = ' ';
    fen_ep_text(b, p);
    return text;
}

// The id operand without its quotes.
std::string id_of(EpdRecord* rec) {
    // Without a record or outside bulk mode the id stays empty.
    if (!rec || settings.bulk_level == 0) return "";
    const char* id = epd_operand(rec, "id");
    if (!id) return "";
    std::string s = id;
    // The size test keeps a lone quote, which is both front and back, from being cut.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

} // namespace

JobReport report_of(const Board* b, int depth, EpdRecord* rec) {
    JobReport r;
    r.job = input.job_no;
    r.id = id_of(rec);
    r.comment = job.comment;
    if (b) r.fen = fen_of(b);
    r.type = jobtype_name(job.jobtype);
    r.moves = depth;
    return r;
}

void report_input_error(EpdRecord* rec, const char* fallback) {
    JobReport r = report_of(nullptr, 0, rec);
    // The type set by report_of is dropped, as the refused job is reported without position or
    // depth too.
    r.type = nullptr;
    r.status = JS_INPUT_ERROR;
    if (input_error_note.count > 0) {
        r.message = input_error_note.message;
        r.line = input_error_note.line;
    } else {
        r.message = fallback ? fallback : "";
        r.line = input.line_no;
    }
    job_json_write(r);
}

void report_illegal(const Board* b, int depth, EpdRecord* rec) {
    JobReport r = report_of(b, depth, rec);
    r.status = JS_ILLEGAL;
    r.message = board_input_errors();
    r.line = input.line_no;
    job_json_write(r);
}
