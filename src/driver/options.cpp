// Option parsing into the one Settings record.
#include "driver/options.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "formats/lex.h"

namespace {

// Set by the first print_banner call and not cleared here, which is what keeps the banner to one
// appearance per run.
bool banner_done = false;

// More threads than this are not made, whatever -j asks.
constexpr int MAX_THREADS = 256;

// One line of the usage text. opt may name two letters that share a help text; it is only printed,
// not matched against option words.
struct UsageRow {
    const char* opt;
    const char* help;
};

// Printed in this order by print_usage. A new option needs a row here and a case in apply_flag or,
// if it takes an argument, its letter in takes_argument and a case in apply_argument.
constexpr UsageRow usage_rows[] = {
    {"-2 -A", "disable #2/anti heuristic"},
    {"-a -f", "disable answer/fac heuristic"},
    {"-b", "bulk mode operation"},
    {"-c", "just check input board"},
    {"-d", "increment debug level"},
    {"-D", "increment special debug level"},
    {"-g", "move generator test"},
    {"-j N", "use N search threads (0: one per hardware thread)"},
    {"-G N", "count tree width N plies deep"},
    {"-i", "help play by exhaustive search only"},
    {"-J", "results as JSON lines (one object per job)"},
    {"-l -L", "increment solution print depth / complete"},
    {"-m", "do not use adaptive memory"},
    {"-M N", "use N MB memory (transposition table) (-1==dft)"},
    {"-n L", "letter language of input and output: e English, g German"},
    {"-p", "increment: print positive partial solutions"},
    {"-P", "print the solution in problem notation"},
    {"-r", "suppress refutation table"},
    {"-s", "increment statistics level"},
    {"-S", "optimize long solution"},
    {"-t", "level increment of move execution trace"},
    {"-T", "trace all move executions"},
    {"-u", "increment dual suppression level"},
    {"-U", "dual suppression except at top"},
    {"-v", "show a progress line on stderr (default: when a terminal)"},
    {"-V", "just print version info"},
    {"-x", "first execute a defender move"},
    {"-X N", "stop a job after N seconds (wall clock)"},
    {"-y", "read problems in the problem-solver keyword format"},
    {"-z N", "depth of job (overrides file input)"},
    {"-Z N", "default depth of job (if missing in input)"},
    {"-eE", "special for rEnvik"},
    {"-hH", "special for sHalto"},
    {"-oO", "special for mOrl"},
    {"-?", "print this usage"},
};

// Both parse_options and flag_in ask here, so the two split the words alike. The test for the null
// character is needed because strchr also finds the terminator of its string.
bool takes_argument(char c) { return c != '\0' && std::strchr("EGHMOXZjzn", c) != nullptr; }

// Splits text at blanks and tabs into words pointing into a copy, which is
// kept until the next call; the number of words.
int split_words(const char* text, const char** words) {
    // snprintf would cut a longer text silently, so both callers compare the length with
    // ENV_OPTS_MAX first.
    static char buf[ENV_OPTS_MAX + 1];
    std::snprintf(buf, sizeof buf, "%s", text);
    int n = 0;
    for (char* p = buf; *p != '\0';) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        // Trailing blanks end here; without this test an empty word would be counted after them.
        if (*p == '\0') break;
        // There is no bound check: the callers' arrays hold 1023 / 2 + 1 = 512 entries, and 1023
        // characters make at most 512 one-letter words with 511 blanks between them.
        words[n++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    return n;
}

// Whether the option words from words[first] on set the flag letter, read
// as parse_options reads them (option arguments skipped).
bool flag_in(char letter, int first, int count, const char* const* words) {
    for (int i = first; i < count; ++i) {
        const char* w = words[i];
        // The options end here as they do in parse_options, so a letter in a file name is not
        // taken for a flag.
        if (w[0] != '-' || std::strcmp(w, "--") == 0) return false;
        for (const char* p = w + 1; *p != '\0'; ++p) {
            if (takes_argument(*p)) {
                // In "-z J" the J is the argument of z, so the next word is skipped; in "-zJ"
                // leaving the inner loop is enough.
                if (p[1] == '\0') ++i;
                break;
            }
            if (*p == letter) return true;
        }
    }
    return false;
}

// Applies one option letter without argument; false when the letter is unknown.
bool apply_flag(char c) {
    Settings& s = settings;
    switch (c) {
    case '2': s.heur_m2 = false; break;
    case 'A': s.heur_anti_off = true; break;
    case 'a': s.heur_answer = false; break;
    case 'f': s.heur_fac = false; break;
    case 'b':
        ++s.bulk_level;
        // Each b flips this, so -bb raises the bulk level by two and leaves refu_off as it was.
        s.refu_off = !s.refu_off;
        break;
    case 'r': s.refu_off = true; break;
    case 'c': s.check_only = true; break;
    case 'd': ++s.debug_level; break;
    case 'D': ++s.special_debug_level; break;
    case 'g': s.movegen_test = true; break;
    case 'i': s.help_exhaustive = true; break;
    case 'l': ++s.print_depth; break;
    case 'L': s.print_depth = 63; break;
    case 'm': s.acm_enabled = false; break;
    case 'p': ++s.partial_level; break;
    case 's': ++s.stat_level; break;
    case 'S': s.opt_long = true; break;
    case 't': ++s.trace_level; break;
    case 'T': s.trace_level = 63; break;
    case 'u': ++s.dual_level; break;
    case 'U': s.dual_level = 999; break;
    case 'x': s.defender_first = true; break;
    case 'P': s.readable = true; break;
    case 'J': s.json = true; break;
    case 'v': s.progress_forced = true; break;
    case 'y': s.problem_input = true; break;
    case 'e': ++s.special_e; break;
    case 'h': ++s.special_h; break;
    case 'o': ++s.special_o; break;
    case 'Q':
        // The level climbs from 0 to 127, and the next Q brings it back to 0.
        if (s.restriction_level > 126) s.restriction_level = 0;
        else ++s.restriction_level;
        break;
    case 'V':
        print_banner();
        prog_exit(0);
    // print_usage does not return, so control cannot run on into default.
    case '?': print_usage(0);
    default: return false;
    }
    return true;
}

// A language word: its first letter decides, as in the language lines of a job.
int parse_language(const char* arg) {
    // A result of 0 means no known language and ends the program below, so the caller can store
    // what it gets without a check.
    const int lang = read_lang(*skip_blanks(arg));
    if (lang == 0) {
        std::fprintf(stderr, "(%s:) not a letter language: '%s' (e English, g or d German)\n", prog_name, arg);
        print_usage(1);
    }
    return lang;
}

// Stores the value of one option that takes an argument; a refused value ends the program, so
// there is no result to test. The value replaces what was there, while the small letters e, h and
// o count up from it: "-e -E 5 -e" leaves special_e at 6.
void apply_argument(char c, const char* arg) {
    // This must come before parse_number, which would refuse a language letter as a bad digit.
    if (c == 'n') {
        settings.letter_lang = parse_language(arg);
        return;
    }
    int v = parse_number(arg);
    switch (c) {
    case 'E': settings.special_e = v; break;
    case 'G': settings.width_plies = v; break;
    case 'H': settings.special_h = v; break;
    case 'j':
        if (v < 0) {
            std::fprintf(stderr, "(%s:) a number of threads from 0 up is needed: '%s'\n", prog_name, arg);
            print_usage(1);
        }
        // 0 is stored as it is, and 1000 becomes 256 without a message.
        settings.threads = v > MAX_THREADS ? MAX_THREADS : v;
        break;
    case 'M':
        // -1 is the one special size; any other negative is a mistake.
        if (v < -1) {
            std::fprintf(stderr, "(%s:) memory size must be -1 (default) or at least 0: '%s'\n", prog_name, arg);
            print_usage(1);
        }
        settings.acm_mb = v;
        break;
    case 'O': settings.special_o = v; break;
    case 'X':
        if (v < 0) {
            std::fprintf(stderr, "(%s:) negative time limit: '%s'\n", prog_name, arg);
            print_usage(1);
        }
        settings.time_limit = v;
        break;
    case 'Z':
        settings.depth_default = v;
        // Recorded apart from the value, so that "-Z 0" can be told from no -Z at all.
        settings.depth_default_set = true;
        break;
    case 'z': settings.depth_override = v; break;
    }
}

// parse_number relies on this not returning: it goes on to compute with a digit pointer that may
// be null here.
[[noreturn]] void number_error(int base, char c) {
    std::fprintf(stderr, "(%s:) not a base-%d-digit: '%c'\n", prog_name, base, c);
    print_usage(1);
}

} // namespace

// Callers need not know whether the banner is out already. The stream is chosen at the first call,
// so settings.json must be set by then.
void print_banner() {
    if (banner_done) return;
    banner_done = true;
    // Under -J it comes only with -V or an error, and belongs with the usage.
    FILE* to = settings.json ? stderr : stdout;
    std::fprintf(to, "TOLVO %s\n", TOLVO_VERSION);
    std::fflush(to);
}

// Callers pass 0 when the usage was asked for and 1 after an error. They rely on control not
// coming back, since the code after such a call takes the value as good.
void print_usage(int code) {
    print_banner();
    // What went to standard output before (the banner, the message naming
    // the bad option) must come out ahead of the usage on a shared stream.
    std::fflush(stdout);
    std::fprintf(stderr, "Usage: %s [options] [--] [file]\n", prog_name);
    for (const UsageRow& r : usage_rows) std::fprintf(stderr, "\t%s\t%s\n", r.opt, r.help);
    std::fflush(stderr);
    prog_exit(code);
}

// The prefix picks the base: "12" gives 12, "010" gives 8, "0x1f" gives 31 and "-0x10" gives -16.
// The whole text must be digits after the blanks, sign and prefix, so a trailing blank is an error
// too.
int parse_number(const char* text) {
    static const char digits[] = "0123456789abcdef";
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && p[1] == 'x') {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 is not skipped but read as a digit, so a plain "0" gives 0 instead of
        // counting as a missing number, as "0x" does.
        base = 8;
    }
    if (*p == '\0') {
        std::fprintf(stderr, "(%s:) missing number: '%s'\n", prog_name, text);
        print_usage(1);
    }
    // The magnitude may reach INT_MAX + 1 only for a negative value.
    const unsigned long long limit = static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0);
    unsigned long long value = 0;
    for (; *p != '\0'; ++p) {
        const char* d = std::strchr(digits, *p);
        // The position in digits is the digit's value, so comparing it with the base refuses the 8
        // in "08" and the a in "12a". Capital hex digits are not in the table and are refused.
        if (d == nullptr || d - digits >= base) number_error(base, *p);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d - digits);
        // Testing after each digit keeps value at or below 2^31 before the next multiplication, so
        // even times 16 it cannot overflow the wide type.
        if (value > limit) {
            std::fprintf(stderr, "(%s:) number too large: '%s'\n", prog_name, text);
            print_usage(1);
        }
    }
    // Negated in the wider type, because 2147483648, the magnitude of the smallest int, does not
    // fit an int before the sign is applied.
    return negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
}

// Letters of a word are applied from left to right until one takes an argument. That one claims
// the rest of the word or, if nothing is left, the whole next word, even one with a dash: "-bz3"
// is b and depth 3, and "-M -1" stores -1.
int parse_options(int first, int count, const char* const* words) {
    int i = first;
    while (i < count) {
        const char* w = words[i];
        if (w[0] != '-') break;
        ++i;
        // i is already past the "--", so the caller continues with the word after it.
        if (std::strcmp(w, "--") == 0) break;
        // The long spellings that users try first.
        if (std::strcmp(w, "--help") == 0) print_usage(0);
        // Compared as a whole before the letter loop, which would take the word apart into single
        // options.
        if (std::strcmp(w, "--version") == 0) {
            print_banner();
            prog_exit(0);
        }
        for (const char* p = w + 1; *p != '\0'; ++p) {
            const char c = *p;
            if (takes_argument(c)) {
                if (p[1] != '\0') {
                    apply_argument(c, p + 1);
                } else if (i < count) {
                    apply_argument(c, words[i++]);
                } else {
                    print_banner();
                    std::printf("Missing argument for option -%c\n", c);
                    if (settings.json) std::fprintf(stderr, "Missing argument for option -%c\n", c);
                    print_usage(1);
                }
                break;
            }
            if (!apply_flag(c)) {
                print_banner();
                std::printf("Unknown option -%c\n", c);
                if (settings.json) std::fprintf(stderr, "Unknown option -%c\n", c);
                print_usage(1);
            }
        }
    }
    // Tested after parsing, so a -b or -J among these very words already silences the echo, as
    // does one set earlier from the environment. The echo includes a closing "--".
    if (settings.bulk_level == 0 && !settings.json && i > first) {
        print_banner();
        std::printf("Options =");
        for (int k = first; k < i; ++k) std::printf(" %s", words[k]);
        std::printf("\n");
        std::fflush(stdout);
    }
    return i;
}

// An overlong TOLVO_OPTS is passed over here; parse_environment is where it gets its message. The
// command line is scanned from 1 because argv[0] is the program name.
bool option_given(char letter, int argc, const char* const* argv) {
    const char* env = std::getenv("TOLVO_OPTS");
    if (env != nullptr && std::strlen(env) <= static_cast<size_t>(ENV_OPTS_MAX)) {
        static const char* words[ENV_OPTS_MAX / 2 + 1];
        if (flag_in(letter, 0, split_words(env, words), words)) return true;
    }
    return flag_in(letter, 1, argc, argv);
}

// Only options may stand in the variable. With "-b file", parse_options stops at index 1 of 2
// words, and the word left over ends the program with code 1.
void parse_environment() {
    const char* env = std::getenv("TOLVO_OPTS");
    if (env == nullptr || env[0] == '\0') return;
    const size_t len = std::strlen(env);
    if (len > static_cast<size_t>(ENV_OPTS_MAX)) {
        std::fprintf(stderr, "(%s:) Env-Var TOLVO_OPTS too long (max %ld)\n", prog_name, ENV_OPTS_MAX);
        prog_exit(1);
    }
    static const char* words[ENV_OPTS_MAX / 2 + 1];
    const int n = split_words(env, words);
    // A value of blanks alone gives no words and counts as unset.
    if (n == 0) return;
    const int used = parse_options(0, n, words);
    if (used < n && std::strcmp(words[used], "--") != 0) {
        std::fprintf(stderr, "(%s:) non-option in Env-Var TOLVO_OPTS: %s\n", prog_name, words[used]);
        prog_exit(1);
    }
}

namespace {

// Doubling 1 width-1 times leaves a nonzero value only if the type has the width.
template <class T> bool holds_bits(int width) {
    // For width 8 the 1 is doubled seven times to 128, which 8 bits still hold; in a 7-bit type
    // the last doubling would push the bit out and leave 0. The cast cuts the promoted result back
    // to T at each step.
    T v = 1;
    for (int k = 1; k < width; ++k) v = static_cast<T>(v << 1);
    return v != 0;
}

void width_error(int width) {
    print_banner();
    // "%.1s" prints just the first letter of "un", so width 8 reads "uint8".
    std::fprintf(stderr, "(%s:) Configuration error: type %.1sint%d ", prog_name, "un", width);
    std::fprintf(stderr, "cannot hold %d bits\n", width);
    std::fflush(stderr);
}

} // namespace

// Each width is tested before the exit, so one run reports every type that is too narrow.
void config_check() {
    bool ok = true;
    if (!holds_bits<uint8_t>(8)) { width_error(8); ok = false; }
    if (!holds_bits<uint16_t>(16)) { width_error(16); ok = false; }
    if (!holds_bits<uint32_t>(32)) { width_error(32); ok = false; }
    if (!ok) prog_exit(4);
}
