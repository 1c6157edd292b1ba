// The readable solution of option -P: the solution as problem solvers write
// it, rendered from the solution model.
#pragma once

#include <string>
#include <vector>

struct SolutionModel;

// -P applies: the readable solution replaces the result lines (not in bulk
// mode, where the records are the output, nor under -J).
bool readable_mode();

// The lines of the solution, without line ends: the result line, the keys
// with threat and variations, the help-play lines, the tries, the note on a
// short solution.
std::vector<std::string> readable_lines(const SolutionModel& model);
// Prints them, each after prefix.
void print_readable(const SolutionModel& model, const char* prefix);
