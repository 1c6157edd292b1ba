// Seeded fuzzer of the job readers: mutated job files and EPD files go
// through the real input loop (open_input, read_job) and every job read is
// validated; each position the input check accepts must also pass the full
// consistency check. EPD records read are rewritten and printed, and a last
// intact record must still be read after whatever came before it. Mutated
// files of the problem-solver keyword format go through its reader, and
// every job it makes is checked the same way.
// Usage: tolvo_fuzz [cases] [seed]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/board_check.h"
#include "driver/job.h"
#include "formats/epd.h"
#include "formats/lex.h"
#include "formats/problem_input.h"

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
    return text + epd_last + "\n";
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

// Occurrences of needle in the captured output, which is then emptied.
long drain_output(const char* needle) {
    std::fflush(stdout);
    long count = 0;
    int fd = fileno(stdout);
    off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) {
        std::string data(static_cast<size_t>(size), '\0');
        if (pread(fd, data.data(), data.size(), 0) == size)
            for (size_t p = data.find(needle); p != std::string::npos; p = data.find(needle, p + 1)) ++count;
    }
    if (ftruncate(fd, 0) != 0) return count;
    std::rewind(stdout);
    return count;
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
        drain_output("");
    }
    return jobs;
}

} // namespace

int main(int argc, char** argv) {
    long cases = argc > 1 ? std::atol(argv[1]) : 20000;
    rng_state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240601u;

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
            if (--limit < 0) {
                std::fprintf(stderr, "fuzz_readers: case %ld does not end\n", i);
                return 1;
            }
        }
        // A bad record is skipped, not the rest of the file: only a "." line
        // may end it early (and a mutation can make one from any '/').
        const size_t before_last = text.size() - std::strlen(epd_last) - 1;
        if (bulk && !last_read && text.find('.') >= before_last) {
            std::fprintf(stderr, "fuzz_readers: case %ld: the last record was not read\n", i);
            return 1;
        }
        if (bulk) {
            ++epd_cases;
            parse_oversized(&rec);
        }
        errors += drain_output("Input error in line");
    }
    open_input(""); // closes the last scratch input
    settings.bulk_level = 0;
    long problems = 0, pi_accepted = 0, refusals = 0;
    const long pi_cases = cases / 4;
    const long pi_jobs = fuzz_problems(pi_cases, &problems, &pi_accepted, &refusals);
    std::remove(in_path);
    std::remove(out_path);
    std::fprintf(report, "fuzz_readers: %ld cases (%ld EPD), %ld jobs (%ld accepted, %ld EPD), %ld input errors\n",
                 cases, epd_cases, jobs, accepted, epd_jobs, errors);
    std::fprintf(report, "fuzz_problems: %ld cases, %ld problems, %ld jobs (%ld accepted), %ld refusals\n", pi_cases,
                 problems, pi_jobs, pi_accepted, refusals);
    std::fclose(report);
    return 0;
}
