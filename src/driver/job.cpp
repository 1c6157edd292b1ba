// The input stream and the loop over the jobs of one input.
#include "driver/job.h"

#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "driver/jobdriver.h"
#include "driver/report.h"
#include "formats/epd.h"
#include "formats/jobfile.h"
#include "formats/lex.h"

Board job_board;

namespace {

// Reads one line of at most LINE_BUF-1 characters into buf; false at the end
// of the stream. A longer line comes back in pieces on the following calls.
bool read_line(FILE* f, char* buf) {
    if (std::fgets(buf, LINE_BUF, f) == nullptr) return false;
    // fgets stops at a full buffer; when exactly the newline was left behind,
    // the line fitted and that newline belongs to it.
    const size_t n = std::strlen(buf);
    if (n == LINE_BUF - 1 && buf[n - 1] != '\n') {
        const int c = std::getc(f);
        if (c != '\n' && c != EOF) std::ungetc(c, f);
    }
    return true;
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
    const bool use_stdin = path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0;
    if (use_stdin) {
        input.in_file = stdin;
    } else {
        input.in_file = std::fopen(path, "r");
        if (input.in_file == nullptr) {
            input.in_end = true;
            std::printf("Cannot open '%s' for reading, ignored.\n", path);
            std::fflush(stdout);
            if (settings.json) {
                std::fprintf(stderr, "Cannot open '%s' for reading, ignored.\n", path);
                JobReport r;
                r.status = JS_INPUT_ERROR;
                r.message = std::string("cannot open '") + path + "' for reading";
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
    reset_job(j, b);
    input_error_reset();
    int depth = 0;
    if (input.in_end) return 0;
    if (input.in_file == nullptr) {
        open_input("-");
        if (input.in_file == nullptr) return 0;
    }
    input.cur_line = line;
    const bool bulk = settings.bulk_level != 0;
    if (!bulk) {
        std::printf("Reading job:\n");
        std::fflush(stdout);
    }
    for (;;) {
        if (!read_line(input.in_file, line)) {
            input.in_end = true;
            break;
        }
        ++input.line_no;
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
    input.cur_line = nullptr;
    j->depth = depth;
    if (!bulk && (depth > 0 || input_error_note.count > 0)) ++input.job_no;
    return depth;
}

void process_file(const char* path) {
    const int default_depth = settings.depth_override > 0 ? settings.depth_override : settings.depth_default;
    open_input(path);
    EpdRecord record;
    epd_clear(&record);
    EpdRecord* rec = &record;
    for (;;) {
        const int d = read_job(&job, &job_board, rec, default_depth);
        if (d == 0) {
            // A refused job has its object; reading goes on where the input allows.
            if (settings.json && settings.bulk_level == 0 && input_error_note.count > 0) {
                report_input_error(rec, nullptr);
                continue;
            }
            break;
        }
        solve_job(&job_board, settings.depth_override > 0 ? settings.depth_override : d, rec);
    }
}
