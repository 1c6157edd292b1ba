// The job being read and solved, the input stream, and the job loop.
#pragma once

#include <cstdio>

#include "board/board.h"

struct EpdRecord;

inline constexpr int JT_MATE = 0;
inline constexpr int JT_STALEMATE = 1;
inline constexpr int JT_SELFMATE = 2;
inline constexpr int JT_SELFSTALEMATE = 3;
inline constexpr int JT_HELPMATE = 4;
inline constexpr int JT_HELPSTALEMATE = 5;

struct Job {
    Board board;
    int jobtype = 0;
    int job_flags = 9;
    int depth = 0;
    int ana_mode = 0;
};

inline constexpr int LINE_BUF = 4096; // a line holds at most 4095 characters

struct InputState {
    FILE* in_file = nullptr;
    bool in_owned = false;
    long line_no = 0;
    bool in_end = false;
    const char* cur_line = nullptr;
    // The job being read had an input error: its lines up to its "." line
    // are skipped, then the next job is read.
    bool job_failed = false;
};

extern Job job;
extern InputState input;

// Sets jobtype and the flag word derived from it.
void set_jobtype(Job* j, int type);
const char* jobtype_name(int type);

void trim_line(char* text);
// Outcome of reading one input line.
enum class LineRead { ok, end, too_long };
// Reads one line of at most LINE_BUF-1 characters into buf, without its line
// end (LF, CR LF or a lone CR). A longer line is consumed whole and reported
// as too_long, with its first LINE_BUF-1 characters in buf.
LineRead read_line(FILE* f, char* buf);
void reset_job(Job* j);
void open_input(const char* path);
// Reads lines until a job is complete and returns its depth; 0 when no further
// job is available. A job with an input error is reported and skipped.
int read_job(Job* j, EpdRecord* rec, int default_depth);
void process_file(const char* path);
