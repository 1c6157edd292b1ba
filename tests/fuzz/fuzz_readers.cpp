// Seeded fuzzer of the job readers, the solver behind them and the option
// parser: mutated job files and EPD files go through the real input loop
// (open_input, read_job) and every job read is validated; each position the
// input check accepts must also pass the full consistency check. Accepted
// jobs are solved through solve_job at depth 1 to 3 (own format: 1 to 2,
// and 3 for help play of a few pieces, where the memory is used),
// with and without the refutation table and -x, and the state the real
// program keeps between jobs (job.ana_mode, the memory) is carried from one
// case into the next; the board must come back unchanged, and every record
// written in bulk mode must read back as a valid record with its variation.
// EPD records read are rewritten and printed, and a last intact record must
// still be read after whatever came before it. Every k-th case (16 unless
// given) also feeds random option words (command line and TOLVO_OPTS) to the
// parser in a child process, which must end with status 0 or 1; a fork is
// cheap in an optimised build and dear under the sanitizers. Mutated files of
// the problem-solver keyword format go through its reader, and every job it
// makes is checked the same way.
// Usage: tolvo_fuzz [cases] [seed] [k]
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/board_check.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "driver/jobdriver.h"
#include "driver/options.h"
#include "formats/epd.h"
#include "formats/lex.h"
#include "formats/problem_input.h"
#include "search/analysis.h"

namespace {

uint64_t rng_state;

uint64_t next_rand() {
    // splitmix64: deterministic and good enough to spread the mutations
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next_rand() % n); }

const char* const seed_jobs[] = {
    "jh\nz2b\nwKe1\nsKe8\n.\n",
    "% German letters\nz2w\nwKe1\nwDd1\nwTa1\nwLc1\nwSb1\nwBe2\nsKe8\nsTh8\ncwl\ncsk\n.\n",
    "L e\nz3w\nwKg1\nwQd1\nwRa1\nwBc1\nwNb1\nwPe2\nbKe8\nbRh8\n>  remark\n.\n",
    "f 4k3/8/8/8/3B4/8/8/4K3\nz3w\n.\n",
    "I e\nF rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\nz2b\n.\n",
    "F r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6\nz1w\njs\n..\nz2w\nwKe1\nsKe8\n.\n",
    "js\nz4w\nf 7k/6pp/8/8/8/8/8/R3K3\nC Kk\nE -\n.\njN\nz1s\nwKa1\nsKc2\nsDb3\n.\n",
    "# silent\n; echoed\nO d\njH\nz5s\nwKh1\nsKf2\nsBg3\nwBh2\nee4\n.\n",
    "jhelp\nz2w\nF 8/8/8/8/8/8/8/8 w - -\nwke1\nske8\n.\n.\nz1w\nwKe1\nsKe8\n..\n",
    "L d\nz2w\nwKe1\nwTh1\nsKe8\ncwk\nC KDkd\nE e3\n.\n",
    "jS\nz1s\nf 8/6p1/6r1/8/8/8/5p2/k6K\n.\njs\nz2w\nf 7k/8/6K1/8/8/8/8/R7\n.\n",
};

const char* const pool_lines[] = {
    "z2w", "z0w", "z999w", "z3", "jh", "j h", "jS", "..", ".", "cwk", "cbl", "csx",
    "ee4", "e", "E d6", "E e4", "C KQkq-", "C KQx", "I e", "I x", "O e", "L d", "wKe1",
    "sKe8", "bQd8", "wBd4", "wXe1", "f 8/8/8/8/8/8/8/8", "f 7/1", "f 54/8/8/8/8/8/8/8",
    "f 88888888/", "f 8/8/8/8/8/8/8/8K", "F 4k3/8/8/8/8/8/8/4K3 w - -", "F 4k3/8/8 w -",
    "F 4k3/8/8/8/8/8/8/4K3 wb KQkq e3", "> x", "%", "#",
};

std::string long_line(size_t len) {
    std::string s;
    switch (below(4)) {
    case 0: s = "z"; break;
    case 1: s = "f "; break;
    case 2: s = "F "; break;
    default: s = "% "; break;
    }
    while (s.size() < len) s += static_cast<char>("12345678/ kKqQpPw-"[below(18)]);
    return s;
}

std::string thousand_digits() {
    std::string s = below(2) ? "z" : "f ";
    for (int i = 0; i < 1000; ++i) s += static_cast<char>('0' + below(10));
    return s + "w";
}

std::string seventeen_pieces() {
    std::string s = "wKe1\n";
    for (int f = 0; f < 8; ++f) s += std::string("wB") + static_cast<char>('a' + f) + "2\n";
    for (int f = 0; f < 8; ++f) s += std::string("wS") + static_cast<char>('a' + f) + "4\n";
    return s;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

void mutate_bytes(std::string& text) {
    if (text.empty()) text.assign(1, 'x');
    size_t pos = below(text.size());
    switch (below(4)) {
    case 0: text[pos] = static_cast<char>(text[pos] ^ (1 << below(8))); break;
    case 1: text.insert(pos, 1, static_cast<char>(below(256))); break;
    case 2: text.insert(pos, 1, '\0'); break;
    default: text.erase(pos, 1 + below(3)); break;
    }
}

void mutate_lines(std::vector<std::string>& lines) {
    size_t pos = below(lines.size() + 1);
    switch (below(8)) {
    case 0:
        if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(below(lines.size())));
        break;
    case 1:
        if (!lines.empty()) {
            size_t k = below(lines.size());
            lines.insert(lines.begin() + static_cast<long>(k), lines[k]);
        }
        break;
    case 2: lines.insert(lines.begin() + static_cast<long>(pos), long_line(4000 + below(5000))); break;
    case 3: lines.insert(lines.begin() + static_cast<long>(pos), thousand_digits()); break;
    case 4: {
        auto extra = split_lines(seventeen_pieces());
        lines.insert(lines.begin() + static_cast<long>(pos), extra.begin(), extra.end());
        break;
    }
    case 5:
        // Cut a line at a blank: a field goes missing.
        if (!lines.empty()) {
            std::string& l = lines[below(lines.size())];
            size_t blank = l.rfind(' ');
            if (blank != std::string::npos) l.resize(blank);
        }
        break;
    case 6:
        if (lines.size() >= 2) std::swap(lines[below(lines.size())], lines[below(lines.size())]);
        break;
    default:
        lines.insert(lines.begin() + static_cast<long>(pos),
                     pool_lines[below(sizeof pool_lines / sizeof pool_lines[0])]);
        break;
    }
}

// Line ends of other systems: CR LF, or a lone CR.
void vary_line_ends(std::string& text) {
    if (below(8) != 0) return;
    const std::string end = below(2) ? "\r\n" : "\r";
    std::string out;
    for (char c : text) {
        if (c == '\n') out += end;
        else out += c;
    }
    text = out;
}

std::string make_case() {
    constexpr size_t n_seeds = sizeof seed_jobs / sizeof seed_jobs[0];
    std::string text = seed_jobs[below(n_seeds)];
    if (below(4) == 0) text += seed_jobs[below(n_seeds)];
    auto lines = split_lines(text);
    int line_mutations = static_cast<int>(below(4));
    for (int i = 0; i < line_mutations; ++i) mutate_lines(lines);
    text = join_lines(lines);
    int byte_mutations = static_cast<int>(below(5));
    for (int i = 0; i < byte_mutations; ++i) mutate_bytes(text);
    if (below(8) == 0 && !text.empty()) text.pop_back(); // no final line feed
    vary_line_ends(text);
    return text;
}

const char* const epd_seeds[] = {
    "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1;",
    "6Qk/PP1PP1np/1N1BN2P/7R/4B3/2Q5/P3KP2/6R1 b - - ce -32765; id \"lost\";",
    "3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - - pv d4 c1=Q+ Nf4#; bm d4;",
    "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 ce 32764; am O-O \"b c\" Kd2;",
    "8/8/8/8/8/8/8/k1K5 white - - c0 \"a \\\"q\\\" \\\\\"; c1 \"open",
    "  4k3/8/4K3/8/8/8/8/6R1   w   -   -   dm   2 ;pv Rg8# ;;",
};

const char* const epd_pool[] = {
    "# silent", "% echoed", "; echoed", ".", " .", "", "4k3/8 w", "4k3/8/4K3/8/8/8/8/6R1 w - -dm",
    "4k3/8/4K3/8/8/8/8/6R1 w - - dm 1", "4k3/8/4K3/8/8/8/8/6R1 w - - ;", "4k3/8/4K3/8/8/8/8/6R1 w - - dm \"x\"y;",
    "4k3/8/4K3/8/8/8/8/6R1 w - e4 dm 1;", "4k3/8/4K3/8/8/8/8/6R1 b KQkqKQ e3x ce -32766;",
    "4k3/8/4K3/8/8/8/8/6R1 w - - ce 99999999999999999999; dm -99999999999999;",
};

// 55..65 operations, around the limit of 60.
std::string many_ops() {
    std::string s = "4k3/8/4K3/8/8/8/8/6R1 w - -";
    const size_t n = 55 + below(11);
    for (size_t i = 0; i < n; ++i) {
        s += " o";
        s += std::to_string(i);
        s += below(2) ? " \"v w\";" : ";";
    }
    return s;
}

// An operand of about 5000 bytes: quoted, plain, or many short tokens.
std::string big_operand(size_t len) {
    std::string s = "4k3/8/4K3/8/8/8/8/6R1 w - - c0 ";
    const int kind = static_cast<int>(below(3));
    if (kind == 0) s += '"';
    while (s.size() < len) {
        if (kind == 2)
            s += "ab ";
        else
            s += static_cast<char>("abc\\\" -#"[below(kind == 0 ? 7 : 3)]);
    }
    return s + (kind == 0 ? "\"; dm 1;" : "; dm 1;");
}

// A line with NUL bytes, quotes and backslashes in random places.
std::string noise_line() {
    std::string s = epd_seeds[below(sizeof epd_seeds / sizeof epd_seeds[0])];
    const size_t n = 1 + below(8);
    for (size_t i = 0; i < n; ++i) s.insert(below(s.size() + 1), 1, "\"\\; \t"[below(5)]);
    return s;
}

const char* const epd_last = "4k3/8/4K3/8/8/8/8/6R1 w - - id \"last\"; dm 1;";

std::string make_epd_case() {
    constexpr size_t n_seeds = sizeof epd_seeds / sizeof epd_seeds[0];
    std::vector<std::string> lines;
    const size_t n = 1 + below(4);
    for (size_t i = 0; i < n; ++i) lines.push_back(epd_seeds[below(n_seeds)]);
    const int line_mutations = static_cast<int>(below(4));
    for (int i = 0; i < line_mutations; ++i) {
        const auto pos = lines.begin() + static_cast<long>(below(lines.size() + 1));
        switch (below(5)) {
        case 0: lines.insert(pos, many_ops()); break;
        case 1: lines.insert(pos, big_operand(4500 + below(1000))); break;
        case 2: lines.insert(pos, noise_line()); break;
        case 3:
            // Cut a record at a blank: a field or a ';' goes missing.
            if (!lines.empty()) {
                std::string& l = lines[below(lines.size())];
                const size_t blank = l.rfind(' ');
                if (blank != std::string::npos) l.resize(blank);
            }
            break;
        default: lines.insert(pos, epd_pool[below(sizeof epd_pool / sizeof epd_pool[0])]); break;
        }
    }
    std::string text = join_lines(lines);
    const int byte_mutations = static_cast<int>(below(4));
    for (int i = 0; i < byte_mutations; ++i) mutate_bytes(text);
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += epd_last;
    text += "\n";
    vary_line_ends(text);
    return text;
}

// A record far longer than an input line, parsed directly: the operand and
// token limits must hold without the line buffer's help.
void parse_oversized(EpdRecord* rec) {
    std::string s = "4k3/8/4K3/8/8/8/8/6R1 w - - ";
    const size_t len = 5000 + below(15000);
    switch (below(3)) {
    case 0:
        s += "c0";
        while (s.size() < len) s += " a";
        s += ";";
        break;
    case 1:
        s += "c0 \"";
        while (s.size() < len) s += "\\\" ";
        break;
    default:
        while (s.size() < len) {
            s += "op";
            s += std::to_string(below(100));
            s += " \"x y\"; ";
        }
        break;
    }
    epd_clear(rec);
    epd_parse(rec, s.c_str());
    if (rec->e_nops > EPD_MAX_OPS || rec->e_textlen > EPD_TEXT_SIZE) {
        std::fprintf(stderr, "fuzz_readers: record limits broken (%d ops, %d bytes)\n", rec->e_nops, rec->e_textlen);
        std::exit(1);
    }
}

// The captured output, which is then emptied.
std::string drain_output() {
    std::fflush(stdout);
    std::string data;
    int fd = fileno(stdout);
    off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) {
        data.assign(static_cast<size_t>(size), '\0');
        if (pread(fd, data.data(), data.size(), 0) != size) data.clear();
    }
    if (ftruncate(fd, 0) == 0) std::rewind(stdout);
    return data;
}

long count_of(const std::string& text, const char* needle) {
    long count = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++count;
    return count;
}

[[noreturn]] void fail(long case_no, const std::string& what) {
    std::fprintf(stderr, "fuzz_readers: case %ld: %s\n", case_no, what.c_str());
    std::exit(1);
}

// The fields of a board that solving must give back as they were.
bool same_position(const Board& a, const Board& b) {
    return std::memcmp(a.b_packed, b.b_packed, sizeof a.b_packed) == 0 && a.tomove == b.tomove &&
           a.b_ep == b.b_ep && std::memcmp(a.castle, b.castle, sizeof a.castle) == 0 &&
           std::memcmp(a.piece, b.piece, sizeof a.piece) == 0;
}

// Solves a job that passed the input check, as the real program would, with
// a small depth and a random choice of -r and -x.
void solve_checked(long case_no, Job* j, Board* b, EpdRecord* rec, bool bulk) {
    const Board before = *b;
    const Settings saved = settings;
    // Help play of a few pieces also goes to 3, where the memory is used.
    const bool small_help = (j->job_flags & JF_HELP) && b->piece_cnt[WHITE] + b->piece_cnt[BLACK] <= 10;
    settings.depth_override = 1 + static_cast<int>(below(bulk || small_help ? 3 : 2));
    settings.refu_off = below(2) == 0;
    settings.defender_first = below(4) == 0;
    // The EPD modes (the lost-always proof, with or without a solve first)
    // in every job type, not only in the mates of bulk mode.
    constexpr int all_modes = AM_SOLVE | AM_STOP_SOLVED | AM_DEPTH_LESS | AM_LOST_ALWAYS;
    if (!bulk && below(4) == 0) j->ana_mode = below(2) ? AM_LOST_ALWAYS : all_modes;
    solve_job(b, settings.depth_override, rec);
    settings = saved;
    if (!same_position(before, *b)) fail(case_no, "solving changed the board");
    board_check(b, "fuzz_readers", __LINE__, true);
}

// Lines of the captured output that are records written in bulk mode (the
// rest are messages and echoed comments); each must read back as a valid
// record, and one with a result must carry its variation.
long check_written_records(long case_no, const std::string& out) {
    static EpdRecord back;
    long records = 0;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        const std::string line = out.substr(start, nl - start);
        start = nl + 1;
        const char* p = skip_blanks(line.c_str());
        if (*p == '\0' || *p == '%' || *p == ';' || *p == '@') continue;
        // Messages, and the refutation table that -b -r (or -b -b) prints.
        bool message = false;
        for (const char* head : {"Input ", "Illegal board: ", "refu", "solu", "lost", "safe", "Refu tab: "})
            message = message || line.rfind(head, 0) == 0;
        if (message) continue;
        ++records;
        epd_clear(&back);
        if (epd_parse(&back, line.c_str()) != 1) fail(case_no, "written record does not read back: " + line);
        const bool result = epd_find(&back, "dm") != nullptr || epd_find(&back, "ce") != nullptr;
        // A record already holding 60 operations has no room left for pv.
        if (result && epd_operand(&back, "pv") == nullptr && back.e_nops < EPD_MAX_OPS)
            fail(case_no, "written record without pv: " + line);
    }
    return records;
}

const char* const option_words[] = {
    "-s", "-sss", "-b", "-bb", "-r", "-c", "-d", "-D", "-g", "-G", "-l", "-L", "-m", "-M", "-p", "-S", "-t", "-T",
    "-u", "-U", "-x", "-z", "-Z", "-e", "-E", "-h", "-H", "-o", "-O", "-Q", "-2", "-A", "-a", "-f", "--", "-",
    "-y", "-3", "-?", "-V", "-M64", "-z3", "-Zx", "-bM", "-M-5", "-sM", "0", "-1", "-5", "-2147483648", "64",
    "0x10", "0x", "", "010", "08", "4294967360", "+7", " 3", "x", "file.job", "0X1F", "-0x10", "\t",
};

// One option parse in a child process: the parser ends the program on every
// error, which must be a normal end with status 1 (0 after -V and -?); a
// parse that returns must leave the settings in their ranges.
bool options_case(long case_no) {
    constexpr size_t n_words = sizeof option_words / sizeof option_words[0];
    std::vector<std::string> words;
    const size_t n = below(7);
    for (size_t i = 0; i < n; ++i) {
        if (below(16) == 0) {
            std::string w = "-";
            const size_t len = 1 + below(1500);
            for (size_t k = 0; k < len; ++k) w += "sQlbu"[below(5)];
            words.push_back(w);
        } else {
            words.push_back(option_words[below(n_words)]);
        }
    }
    std::string env;
    for (size_t i = below(2) ? below(5) : 0; i > 0; --i) {
        if (!env.empty()) env += below(2) ? " " : " \t ";
        env += option_words[below(n_words)];
    }
    if (below(64) == 0) env.assign(1024 + below(2), 's').front() = '-';
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) fail(case_no, "cannot fork");
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        settings = Settings{};
        if (env.empty()) unsetenv("TOLVO_OPTS");
        else setenv("TOLVO_OPTS", env.c_str(), 1);
        parse_environment();
        std::vector<const char*> argv{"tolvo"};
        for (const auto& w : words) argv.push_back(w.c_str());
        const int first = parse_options(1, static_cast<int>(argv.size()), argv.data());
        const Settings& st = settings;
        const bool ok = first >= 1 && first <= static_cast<int>(argv.size()) && st.acm_mb >= -1 &&
                        st.bulk_level >= 0 && st.restriction_level >= 0 && st.restriction_level <= 999 &&
                        (st.restriction_level <= 127 || st.restriction_level == 999);
        std::fflush(stdout);
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) fail(case_no, "lost the option child");
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::string what = "option parse ended with " +
                           (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status))) +
                           " for TOLVO_OPTS='" + env + "' and";
        for (const auto& w : words) what += " '" + w.substr(0, 40) + "'";
        fail(case_no, what);
    }
    return WEXITSTATUS(status) == 0;
}

const char* const problem_seeds[] = {
    "beginproblem\nauthor Unknown\nstipulation #2\npieces white Ka3 Ra8 black Kb1\nnextproblem\n"
    "stipulation h#2\npieces white Kc1 Rg3 Bf1 black Kc4 Pb5 Pb2 Sf7\ntwin move f1 a7\nendproblem\n",
    "begin stip s#3 forsyth 4k3/8/8/3pP3/8/8/8/R3K2R option enpassant d7 d5 nocastling a1 end",
    "anfangproblem forderung h=2 steine weiss Ke1 Dd1 schwarz Ke8 Bb2c3 zwilling tausche e1 e8 "
    "zwilling fortsetzung drehung 90 endeproblem",
    "beginproblem stip #2 pieces white Ke1 Rh1 Pb2 black Ka8 Sc6 twin rotate 180 twin mirror a1<-->h8 "
    "twin shift c6 c5 twin polishtype twin continued add black Qd4 remove b2 twin stip h#3 end",
    "beginproblem remark nextproblem in a remark\ntitle t\norigin o\nstip =3 option try defence 1 threat 2 "
    "whitetoplay maxsol 9 frob 3 a1 condition circe pieces white Kd4 black Kd6 nextproblem stip #1 end",
};

const char* const problem_words[] = {
    "beginproblem", "nextproblem", "endproblem", "stipulation", "pieces", "white", "black", "neutral", "forsyth",
    "option", "twin", "continued", "move", "exchange", "remove", "add", "rotate", "mirror", "shift", "polishtype",
    "remark", "condition", "#2", "h#0", "s=999999999999", "h#2.5", "Ka1", "Pa1h8", "Sb8", "Nd4", "Qz9", "8/8/8",
    "8/8/8/8/8/8/8/8", "90", "a1<-->h1", "e4", "whitetoplay", "nocastling", "enpassant", "a1e8", "t", "-",
};

std::string make_problem_case() {
    std::string text = problem_seeds[below(sizeof problem_seeds / sizeof problem_seeds[0])];
    const int word_mutations = static_cast<int>(below(5));
    for (int i = 0; i < word_mutations; ++i) {
        const size_t pos = below(text.size() + 1);
        switch (below(3)) {
        case 0: {
            // A word from the pool between two words.
            const size_t at = text.find(' ', pos);
            std::string word = " ";
            word += problem_words[below(sizeof problem_words / sizeof problem_words[0])];
            text.insert(at == std::string::npos ? text.size() : at, word);
            break;
        }
        case 1: {
            // A word deleted.
            const size_t a = text.find(' ', pos), b = a == std::string::npos ? a : text.find(' ', a + 1);
            if (b != std::string::npos) text.erase(a, b - a);
            break;
        }
        default: text.insert(pos, 1, below(2) ? '\n' : ' '); break;
        }
    }
    const int byte_mutations = static_cast<int>(below(4));
    for (int i = 0; i < byte_mutations; ++i) mutate_bytes(text);
    return text;
}

// Problems read from mutated texts; each job's board must be as sound as
// the input check claims. Returns the jobs made.
long fuzz_problems(long cases, long* problems, long* accepted, long* refusals) {
    long jobs = 0;
    static Board b;
    for (long i = 0; i < cases; ++i) {
        const std::string text = make_problem_case();
        size_t at = 0;
        ProblemReader reader([&](std::string* line) {
            if (at >= text.size()) return false;
            const size_t nl = text.find('\n', at);
            const size_t end = nl == std::string::npos ? text.size() : nl;
            *line = text.substr(at, end - at);
            at = end + 1;
            return true;
        });
        PiProblem p;
        // Every problem and twin takes at least one word.
        long limit = static_cast<long>(text.size()) + 2;
        while (reader.next(&p)) {
            ++*problems;
            *refusals += static_cast<long>(p.errors.size());
            for (const PiJob& j : p.jobs) {
                ++jobs;
                if (!pi_board(j, &b)) continue;
                if (board_input_check(&b)) {
                    ++*accepted;
                    board_check(&b, "fuzz_problems", __LINE__, true);
                }
            }
            if (--limit < 0) {
                std::fprintf(stderr, "fuzz_problems: case %ld does not end\n", i);
                std::exit(1);
            }
        }
        drain_output();
    }
    return jobs;
}

} // namespace

int main(int argc, char** argv) {
    long cases = argc > 1 ? std::atol(argv[1]) : 20000;
    rng_state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240601u;
    const long option_every = argc > 3 ? std::max(1L, std::atol(argv[3])) : 16;

    // The summary goes to the real stdout; everything the readers print is
    // captured in a scratch file to count the input errors.
    int report_fd = dup(fileno(stdout));
    FILE* report = report_fd >= 0 ? fdopen(report_fd, "w") : stderr;
    char out_path[] = "/tmp/tolvo_fuzz_out_XXXXXX";
    char in_path[] = "/tmp/tolvo_fuzz_in_XXXXXX";
    int out_fd = mkstemp(out_path);
    int in_fd = mkstemp(in_path);
    if (out_fd < 0 || in_fd < 0 || std::freopen(out_path, "w+", stdout) == nullptr) {
        std::fprintf(stderr, "fuzz_readers: cannot create scratch files\n");
        return 1;
    }
    close(out_fd);
    close(in_fd);

    long jobs = 0;
    long errors = 0;
    long accepted = 0;
    long epd_cases = 0;
    long epd_jobs = 0;
    long solved = 0;
    long written = 0;
    long option_cases = 0;
    long options_ok = 0;
    static EpdRecord rec;
    for (long i = 0; i < cases; ++i) {
        // Every other case is an EPD file read in bulk mode.
        const bool bulk = i % 2 == 1;
        settings.bulk_level = bulk ? 1 : 0;
        std::string text = bulk ? make_epd_case() : make_case();
        FILE* f = std::fopen(in_path, "wb");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
            std::fprintf(stderr, "fuzz_readers: cannot write %s\n", in_path);
            return 1;
        }
        std::fclose(f);
        in_lang = 0;
        out_lang = 1;
        open_input(in_path);
        // A job file with n lines yields at most n jobs; more means a loop.
        long limit = static_cast<long>(text.size()) + 2;
        epd_clear(&rec);
        bool last_read = false;
        while (read_job(&job, &job_board, bulk ? &rec : nullptr, 5) != 0) {
            ++jobs;
            if (board_input_check(&job_board)) {
                ++accepted;
                board_check(&job_board, "fuzz_readers", __LINE__, true);
                solve_checked(i, &job, &job_board, bulk ? &rec : nullptr, bulk);
                ++solved;
            }
            if (bulk) {
                ++epd_jobs;
                const char* id = epd_operand(&rec, "id");
                last_read = id != nullptr && std::strcmp(id, "\"last\"") == 0;
                // The writer's operations on whatever the reader left.
                epd_delete(&rec, "bm");
                epd_delete(&rec, "c0");
                epd_put_number(&rec, "dm", 1);
                epd_set_operand(&rec, epd_put(&rec, "pv"), " Rg8#");
                epd_print(&rec);
            }
            if (--limit < 0) fail(i, "does not end");
        }
        // A bad record is skipped, not the rest of the file: only a "." line
        // may end it early (and a mutation can make one from any '/').
        const size_t before_last = text.size() - std::strlen(epd_last) - 1;
        if (bulk && !last_read && text.find('.') >= before_last) fail(i, "the last record was not read");
        if (bulk) {
            ++epd_cases;
            parse_oversized(&rec);
        }
        const std::string out = drain_output();
        errors += count_of(out, "Input error in line");
        if (bulk) written += check_written_records(i, out);
        if (i % option_every == 0) {
            ++option_cases;
            options_ok += options_case(i) ? 1 : 0;
        }
    }
    open_input(""); // closes the last scratch input
    settings.bulk_level = 0;
    long problems = 0, pi_accepted = 0, refusals = 0;
    const long pi_cases = cases / 4;
    const long pi_jobs = fuzz_problems(pi_cases, &problems, &pi_accepted, &refusals);
    std::remove(in_path);
    std::remove(out_path);
    std::fprintf(report,
                 "fuzz_readers: %ld cases (%ld EPD), %ld jobs (%ld accepted and solved, %ld EPD), %ld input errors, "
                 "%ld records written; %ld option parses (%ld accepted)\n",
                 cases, epd_cases, jobs, solved, epd_jobs, errors, written, option_cases, options_ok);
    std::fprintf(report, "fuzz_problems: %ld cases, %ld problems, %ld jobs (%ld accepted), %ld refusals\n", pi_cases,
                 problems, pi_jobs, pi_accepted, refusals);
    std::fclose(report);
    return 0;
}
