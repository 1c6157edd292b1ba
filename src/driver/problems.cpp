/*
 * Runs the jobs of an input in keyword format. process_problems pulls one problem at a time from
 * the reader, which gets its lines through input_next_line, prints its heading and messages, and
 * passes each of its jobs to solve_problem_job. That sets up the shared job and job_board and
 * calls solve_job. Job numbers and error notes live in globals, so the resets must come before the
 * step that may report an error.
 */
#include "driver/problems.h"

#include <cstdio>
#include <string>

#include "base/job.h"
#include "base/settings.h"
#include "driver/job.h"
#include "driver/jobdriver.h"
#include "driver/report.h"
#include "formats/lex.h"
#include "formats/problem_input.h"

namespace {

// An error without a stored input line is passed on with a null line text, not an empty one.
void print_messages(const PiProblem& p) {
    for (const std::string& n : p.notes) std::printf("Note: %s\n", n.c_str());
    for (const PiMessage& m : p.errors)
        input_error_at(m.line, m.line_text.empty() ? nullptr : m.line_text.c_str(), m.text.c_str());
}

// The problem's heading and its text lines, before its first job.
void print_problem(const PiProblem& p) {
    if (p.number > 0) {
        std::printf("Problem %d (line %ld):", p.number, p.line);
        if (!p.jobs.empty()) std::printf(" %s", p.jobs[0].stipulation.c_str());
        std::printf("\n");
    }
    for (const auto& [label, text] : p.texts) std::printf("%s: %s\n", label.c_str(), text.c_str());
    print_messages(p);
    std::fflush(stdout);
}

// The problem's text lines as the comment of its jobs' reports.
std::string comment_of(const PiProblem& p) {
    // Lines are joined by a line break with none at the end, for example "label: text" twice gives
    // two lines.
    std::string c;
    for (const auto& [label, text] : p.texts) c += (c.empty() ? "" : "\n") + label + ": " + text;
    return c;
}

void solve_problem_job(const PiProblem& p, const PiJob& j) {
    if (!j.label.empty()) {
        std::printf("Twin %s", j.label.c_str());
        if (!j.changes.empty()) std::printf(" %s", j.changes.c_str());
        std::printf("\n");
    }
    reset_job(&job, &job_board);
    job.comment = comment_of(p);
    // Counted before the board is set up, so a job refused below still has its own number in its
    // report.
    ++input.job_no;
    input_error_reset();
    if (!pi_board(j, &job_board)) {
        if (settings.json) report_input_error(nullptr, "the position of the problem cannot be set up");
        return;
    }
    set_jobtype(&job, j.jobtype);
    job.depth = j.depth;
    job.ana_mode = 0;
    // A depth from -z wins only if it is above 0; otherwise the problem's own depth is used.
    solve_job(&job_board, settings.depth_override > 0 ? settings.depth_override : j.depth, nullptr);
}

} // namespace

void process_problems() {
    ProblemReader reader([](std::string* line) { return input_next_line(line); }, input.line_no + 1);
    PiProblem p;
    bool language_done = false;
    while (reader.next(&p)) {
        // Output in the language of the file's keywords, unless -n chose one.
        if (!language_done && reader.language() != 0) {
            if (settings.letter_lang == 0) set_out_lang(reader.language());
            language_done = true;
        }
        // Cleared before print_problem, which reports this problem's errors; the count tested
        // below must not include those of the one before.
        input_error_reset();
        print_problem(p);
        // A problem refused as a whole (no job to solve) has its object too.
        if (p.jobs.empty() && settings.json && input_error_note.count > 0) {
            ++input.job_no;
            job.comment = comment_of(p);
            report_input_error(nullptr, nullptr);
        }
        for (const PiJob& j : p.jobs) solve_problem_job(p, j);
    }
}
