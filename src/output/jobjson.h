// The JSON object of one job (option -J): what was read, the outcome and,
// for an analysed job, its solution model.
#pragma once

#include <string>

struct SolutionModel;

// Values of the "status" member.
inline constexpr const char* JS_SOLVED = "solved";
inline constexpr const char* JS_NO_SOLUTION = "no_solution";
inline constexpr const char* JS_TIME_LIMIT = "time_limit";
inline constexpr const char* JS_INPUT_ERROR = "input_error";
inline constexpr const char* JS_ILLEGAL = "illegal_position";
inline constexpr const char* JS_LEGAL = "legal_position"; // -c

struct JobReport {
    long job = 0;            // number of the job (bulk: record) in the input, 0 none
    long line = 0;           // input line of an error, 0 none
    std::string id;          // EPD id
    std::string comment;     // comment and remark lines of a job file
    std::string fen;         // empty when the position was not read
    const char* type = nullptr; // job type name, null when unknown
    int moves = 0;           // moves asked, 0 unknown
    const char* status = JS_INPUT_ERROR;
    std::string message;     // error text
    std::string pv;          // bulk mode: the principal variation written to the record
    double time = -1;        // seconds, below 0 unknown
    double work = -1;        // executed moves, below 0 unknown
    const SolutionModel* model = nullptr;
};

// The object on one line, without the line end.
std::string job_json(const JobReport& r);
// Writes it to the JSON stream and counts a refused job (input error,
// illegal position).
void job_json_write(const JobReport& r);
// Jobs written as refused since the start.
long job_json_refused();
// Status text of a model's outcome.
const char* model_status(const SolutionModel& m);
