#include "base/job.h"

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
    j->job_flags = valid_jobtype(type) ? jobtype_flags[type] : 0;
}

const char* jobtype_name(int type) { return valid_jobtype(type) ? jobtype_names[type] : "undefined"; }
