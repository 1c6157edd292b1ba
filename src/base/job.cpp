/*
 * Maps a job type number to its flag word and printable name, and gathers a job's comment lines
 * into one string of bounded length.
 */
#include "base/job.h"

#include <algorithm>
#include <cstring>

Job job;

namespace {

constexpr int jobtype_flags[6] = {
    JF_DIRECT | JF_MATE,                 // mate
    JF_DIRECT | JF_STALE,                // stalemate
    JF_SELF | JF_MATE | JF_DEF_LAST,     // selfmate
    JF_SELF | JF_STALE | JF_DEF_LAST,    // selfstalemate
    JF_HELP | JF_MATE | JF_DEF_LAST,     // helpmate
    JF_HELP | JF_STALE | JF_DEF_LAST,    // helpstalemate
};
// Ties each row to its JT_ number, so a reordered table does not compile: selfmate is 4 + 8 + 32 =
// 44.
static_assert(jobtype_flags[JT_MATE] == 9);
static_assert(jobtype_flags[JT_STALEMATE] == 17);
static_assert(jobtype_flags[JT_SELFMATE] == 44);
static_assert(jobtype_flags[JT_SELFSTALEMATE] == 52);
static_assert(jobtype_flags[JT_HELPMATE] == 42);
static_assert(jobtype_flags[JT_HELPSTALEMATE] == 50);

constexpr const char* jobtype_names[6] = {
    "mate", "stalemate", "selfmate", "selfstalemate", "helpmate", "helpstalemate",
};

bool valid_jobtype(int type) { return type >= 0 && type < 6; }

} // namespace

void set_jobtype(Job* j, int type) {
    j->jobtype = type;
    // An unknown type is stored unchanged but gets no flags.
    j->job_flags = valid_jobtype(type) ? jobtype_flags[type] : 0;
}

const char* jobtype_name(int type) { return valid_jobtype(type) ? jobtype_names[type] : "undefined"; }

void job_add_comment(Job* j, const char* text) {
    // Kept for the reports only; a few lines are plenty.
    constexpr size_t most = 4096;
    if (j->comment.size() >= most) return;
    if (!j->comment.empty()) j->comment += '\n';
    // The line end may fill the last byte: 4095 + 1 leaves room for 0 characters, so the
    // subtraction cannot wrap.
    j->comment.append(text, std::min(std::strlen(text), most - j->comment.size()));
}
