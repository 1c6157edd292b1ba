// The input stream and the loop over the jobs of one input.
#include "driver/job.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "base/settings.h"
#include "driver/jobdriver.h"
#include "driver/problems.h"
#include "formats/epd.h"
#include "formats/jobfile.h"
#include "formats/lex.h"
#include "formats/problem_input.h"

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
}

void open_input(const char* path) {
    if (input.in_file != nullptr && input.in_owned) std::fclose(input.in_file);
    input.in_file = nullptr;
    input.in_owned = false;
    input.line_no = 0;
    input.cur_line = nullptr;
    input.in_end = false;
    input.has_pending = false;
    const bool use_stdin = path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0;
    if (use_stdin) {
        input.in_file = stdin;
    } else {
        input.in_file = std::fopen(path, "r");
        if (input.in_file == nullptr) {
            input.in_end = true;
            std::printf("Cannot open '%s' for reading, ignored.\n", path);
            std::fflush(stdout);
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

int read_job(Job* j, Board* b, EpdRecord* rec, int default_depth) {
    // One buffer for the whole run: error messages quote it through cur_line.
    static char line[LINE_BUF];
    reset_job(j, b);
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
        if (input.has_pending) {
            std::memcpy(line, input.pending, LINE_BUF);
            input.has_pending = false;
        } else if (!read_line(input.in_file, line)) {
            input.in_end = true;
            break;
        }
        ++input.line_no;
        trim_line(line);
        const int done = bulk ? epd_read_line(line, j, b, rec, default_depth, &depth)
                              : read_job_line(line, j, b, &depth);
        if (done != 0) break;
    }
    input.cur_line = nullptr;
    j->depth = depth;
    return depth;
}

bool input_opens_problems() {
    if (input.in_file == nullptr || input.in_end || input.has_pending) return false;
    // Blank lines mean nothing in either format; only their count matters.
    while (read_line(input.in_file, input.pending)) {
        char* p = input.pending;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (*p != '\0') {
            input.has_pending = true;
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
    EpdRecord record;
    epd_clear(&record);
    EpdRecord* rec = &record;
    for (;;) {
        const int d = read_job(&job, &job_board, rec, default_depth);
        if (d == 0) break;
        solve_job(&job_board, settings.depth_override > 0 ? settings.depth_override : d, rec);
    }
}
