// The job being read and solved, the input stream, and the job loop.
#pragma once

#include <cstdio>
#include <string>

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
    // The first line, read ahead to tell the input format; read first.
    bool has_pending = false;
    char pending[LINE_BUF] = {};
};

extern Job job;
extern InputState input;

// Sets jobtype and the flag word derived from it.
void set_jobtype(Job* j, int type);
const char* jobtype_name(int type);

void trim_line(char* text);
void reset_job(Job* j);
void open_input(const char* path);
int read_job(Job* j, EpdRecord* rec, int default_depth);
// Reads ahead to the first line that is not blank and keeps it for the
// readers; true when it opens problems in the problem-solver keyword format.
bool input_opens_problems();
// The next input line of any length without its line end, the read-ahead
// line first; false at the end of the input.
bool input_next_line(std::string* line);
void process_file(const char* path);
