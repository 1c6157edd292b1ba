// The input stream and the loop over the jobs of one input.
#include "driver/job.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "base/output_check.h"
#include "base/settings.h"
#include "driver/bulk.h"
#include "driver/jobdriver.h"
#include "driver/problems.h"
#include "driver/report.h"
#include "formats/epd.h"
#include "formats/jobfile.h"
#include "formats/lex.h"
#include "formats/problem_input.h"

Board job_board;

namespace {

// The system's reason for a failed call, starting in lower case as the rest
// of the message does.
const char* reason_text(int err) {
    static char text[128];
    std::snprintf(text, sizeof text, "%s", std::strerror(err));
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool has_pieces(const Board* b) { return b->max_piece[WHITE] + b->max_piece[BLACK] > 0; }

enum class LineRead { ok, end, too_long };

// Reads one line of at most LINE_BUF-1 characters into buf, without its line
// end (LF, CR LF or a lone CR). A longer line is consumed whole and reported
// as too_long, with its first LINE_BUF-1 characters in buf.
LineRead read_line(FILE* f, char* buf) {
    size_t n = 0;
    bool any = false;
    bool too_long = false;
    for (;;) {
        const int c = std::getc(f);
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF is one line end; a lone CR (old Mac files) ends a line too.
            const int d = std::getc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
            break;
        }
        if (n < static_cast<size_t>(LINE_BUF - 1))
            buf[n++] = static_cast<char>(c);
        else
            too_long = true;
    }
    buf[n] = '\0';
    if (!any) return LineRead::end;
    return too_long ? LineRead::too_long : LineRead::ok;
}

} // namespace

void trim_line(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && std::strchr(" \t\r\n", text[n - 1]) != nullptr) --n;
    text[n] = '\0';
}

void reset_job(Job* j, Board* b) {
    board_clear(b);
    set_jobtype(j, JT_MATE);
    j->depth = 0;
    j->comment.clear();
}

void open_input(const char* path) {
    if (input.in_file != nullptr && input.in_owned) std::fclose(input.in_file);
    input.in_file = nullptr;
    input.in_owned = false;
    input.line_no = 0;
    input.cur_line = nullptr;
    input.in_end = false;
    input.job_failed = false;
    input.has_pending = false;
    const bool use_stdin = path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0;
    if (use_stdin) {
        input.in_file = stdin;
    } else {
        input.in_file = std::fopen(path, "r");
        int err = errno;
        // A directory opens like a file and fails only at the first read.
        struct stat st {};
        if (input.in_file != nullptr && fstat(fileno(input.in_file), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(input.in_file);
            input.in_file = nullptr;
            err = EISDIR;
        }
        if (input.in_file == nullptr) {
            input.in_end = true;
            std::printf("Cannot open '%s' for reading (%s), ignored.\n", path, reason_text(err));
            std::fflush(stdout);
            if (settings.json) {
                std::fprintf(stderr, "Cannot open '%s' for reading (%s), ignored.\n", path, reason_text(err));
                JobReport r;
                r.status = JS_INPUT_ERROR;
                r.message = std::string("cannot open '") + path + "' for reading (" + reason_text(err) + ")";
                job_json_write(r);
            }
            return;
        }
        input.in_owned = true;
    }
    if (settings.bulk_level == 0) {
        std::printf("Input file: ");
        if (use_stdin) std::printf("STDIN\n");
        else std::printf("'%s'\n", path);
        std::fflush(stdout);
    }
}

// A line of a collection that is a record (not blank, a comment or the end).
static bool is_record_line(const char* line) {
    const char c = *skip_blanks(line);
    return c != '\0' && std::strchr("#%;.", c) == nullptr;
}

int read_job(Job* j, Board* b, EpdRecord* rec, int default_depth) {
    // One buffer for the whole run: error messages quote it through cur_line.
    static char line[LINE_BUF];
    const bool bulk = settings.bulk_level != 0;
    // A job of the own format without a depth line is solved only when the
    // user named a depth for it: -z, or -Z given explicitly.
    const int own_default = (settings.depth_override > 0 || settings.depth_default_set) ? default_depth : 0;
    for (;;) {
        reset_job(j, b);
        input.job_failed = false;
        input_error_reset();
        int depth = 0;
        if (input.in_end) return 0;
        if (input.in_file == nullptr) {
            open_input("-");
            if (input.in_file == nullptr) return 0;
        }
        input.cur_line = line;
        if (!bulk) {
            std::printf("Reading job:\n");
            std::fflush(stdout);
        }
        bool at_stream_end = false;
        for (;;) {
            LineRead r;
            if (input.has_pending) {
                std::memcpy(line, input.pending, LINE_BUF);
                input.has_pending = false;
                r = input.pending_too_long ? LineRead::too_long : LineRead::ok;
            } else {
                r = read_line(input.in_file, line);
            }
            if (r == LineRead::end) {
                if (std::ferror(input.in_file)) {
                    std::printf("Cannot read input after line %ld (%s), rest ignored.\n", input.line_no,
                                reason_text(errno));
                    std::fflush(stdout);
                }
                input.in_end = true;
                at_stream_end = true;
                break;
            }
            ++input.line_no;
            if (r == LineRead::too_long) {
                // Nothing of the line is read; in bulk mode that is one record.
                if (bulk) {
                    ++input.job_no;
                    input_error_reset();
                }
                if (!input.job_failed) {
                    char msg[64];
                    std::snprintf(msg, sizeof msg, "line too long (max %d characters)", LINE_BUF - 1);
                    input_error(msg);
                }
                if (!bulk) {
                    input.job_failed = true;
                    depth = 0;
                } else if (settings.json) {
                    report_input_error(rec, nullptr);
                }
                continue;
            }
            trim_line(line);
            if (!bulk) {
                if (read_job_line(line, j, b, &depth) != 0) break;
                continue;
            }
            // Every record is a job of its own, solved or refused.
            const bool record = is_record_line(line);
            if (record) {
                ++input.job_no;
                input_error_reset();
            }
            if (epd_read_line(line, j, b, rec, default_depth, &depth) != 0) break;
            if (record && settings.json) report_input_error(rec, "no depth to solve for in the record");
        }
        if (!bulk && !input.job_failed && depth == 0 && has_pieces(b)) {
            if (own_default > 0) {
                depth = own_default;
            } else {
                // At the end of the stream there is no line to quote.
                if (at_stream_end) input.cur_line = nullptr;
                input_error("no depth for this job (z line, -z or -Z)");
                input.job_failed = true;
            }
        }
        input.cur_line = nullptr;
        if (input.job_failed) {
            depth = 0;
            // A refused job has its object; the next job is read.
            ++input.job_no;
            if (settings.json) report_input_error(rec, nullptr);
            if (!input.in_end) continue;
        }
        if (!bulk && depth > 0) ++input.job_no;
        j->depth = depth;
        return depth;
    }
}

bool input_opens_problems() {
    if (input.in_file == nullptr || input.in_end || input.has_pending) return false;
    // Blank lines mean nothing in either format; only their count matters.
    for (LineRead r; (r = read_line(input.in_file, input.pending)) != LineRead::end;) {
        char* p = input.pending;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '\0' || r == LineRead::too_long) {
            input.has_pending = true;
            input.pending_too_long = r == LineRead::too_long;
            return pi_opens(p);
        }
        ++input.line_no;
    }
    return false;
}

bool input_next_line(std::string* line) {
    line->clear();
    if (input.has_pending) {
        input.has_pending = false;
        *line = input.pending;
    } else {
        if (input.in_file == nullptr || input.in_end) return false;
        int c;
        while ((c = std::getc(input.in_file)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
        if (c == EOF && line->empty()) {
            input.in_end = true;
            return false;
        }
    }
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    ++input.line_no;
    return true;
}

void process_file(const char* path) {
    const int default_depth = settings.depth_override > 0 ? settings.depth_override : settings.depth_default;
    open_input(path);
    // The problem-solver format by option, or by its opening keyword in a file
    // or pipe; lines typed at a terminal are not read ahead.
    if (settings.bulk_level == 0 && input.in_file != nullptr && !input.in_end &&
        (settings.problem_input || (isatty(fileno(input.in_file)) == 0 && input_opens_problems()))) {
        process_problems();
        return;
    }
    if (bulk_parallel_wanted()) {
        process_bulk_parallel(default_depth);
        return;
    }
    EpdRecord record;
    epd_clear(&record);
    EpdRecord* rec = &record;
    for (;;) {
        const int d = read_job(&job, &job_board, rec, default_depth);
        if (d == 0) break;
        solve_job(&job_board, settings.depth_override > 0 ? settings.depth_override : d, rec);
        check_output();
    }
}
