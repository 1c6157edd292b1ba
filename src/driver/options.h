// Options from the environment and the command line, the usage text,
// the version banner and the start-up check of the integer widths.
#pragma once

inline constexpr const char* TOLVO_VERSION = "version 3.19, 18-Dec-1999";
inline constexpr long ENV_OPTS_MAX = 1023; // longest accepted TOLVO_OPTS

// Parses option words from words[first] on (count words in all) into
// `settings`; returns the index of the first word that is not an option.
int parse_options(int first, int count, const char* const* words);
// The value of an option argument (decimal, 0 octal, 0x hex, signed);
// a bad digit or a value beyond an int ends the program with the usage.
int parse_number(const char* text);
// Parses TOLVO_OPTS, if set and not empty.
void parse_environment();
// Whether TOLVO_OPTS or the command line sets the option letter (one without
// an argument), found before anything is parsed: -J must be known before
// the first line of text would reach standard output.
bool option_given(char letter, int argc, const char* const* argv);
// "TOLVO <version>" on standard output, once per run.
void print_banner();
// Usage on standard error, then ends the program with code.
[[noreturn]] void print_usage(int code);
// Ends the program with code 4 when the fixed-width unsigned types are too narrow.
void config_check();
