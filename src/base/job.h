// The record of the job being solved: its type, the flags derived from the
// type, its depth and the analysis modes. The search reads it; the readers
// and the job driver write it.
#pragma once

#include <string>

inline constexpr int JT_MATE = 0;
inline constexpr int JT_STALEMATE = 1;
inline constexpr int JT_SELFMATE = 2;
inline constexpr int JT_SELFSTALEMATE = 3;
inline constexpr int JT_HELPMATE = 4;
inline constexpr int JT_HELPSTALEMATE = 5;

// Bits of the job flag word (job.job_flags).
inline constexpr int JF_DIRECT = 0x1;
inline constexpr int JF_HELP = 0x2;
inline constexpr int JF_SELF = 0x4;
inline constexpr int JF_MATE = 0x8;
inline constexpr int JF_STALE = 0x10;
inline constexpr int JF_DEF_LAST = 0x20;

// Bits of job.ana_mode.
inline constexpr int AM_SOLVE = 1;         // solve and print normally
inline constexpr int AM_STOP_SOLVED = 2;   // stop after a normal solution
inline constexpr int AM_DEPTH_LESS = 4;    // later steps run one move shorter
inline constexpr int AM_LOST_ALWAYS = 8;   // prove that the side to move loses
inline constexpr int AM_DEF_FIRST = 16;    // analyse after each move of the side to move

inline constexpr int DEPTH_MAX = 30;

struct Job {
    int jobtype = 0;
    int job_flags = 9;
    int depth = 0;
    int ana_mode = 0;
    int acm_flags = 0;  // how the job uses the transposition memory (ACM_LOOKUP, ACM_USE)
    std::string comment; // its comment and remark lines, joined by line ends
    // The time limit of the job while it is analysed (search/stop.h), null
    // without one; every thread that searches for the job polls it.
    struct SearchStop* stop = nullptr;
};

// The job being read and solved; the search reads the job of its worker.
extern Job job;

// Sets jobtype and the flag word derived from it.
void set_jobtype(Job* j, int type);
const char* jobtype_name(int type);
// Adds a comment or remark line to the job's comment.
void job_add_comment(Job* j, const char* text);
