// What the heuristics are worth: the direct mates of bench-mates.tsv (3 to 6
// moves, 8 to 24 pieces) solved with everything on, with everything off
// (-m -f -a -2 -A) and with each of them off alone. One row per problem with
// the seconds of each run, the keys found against the peer's keys, then the
// totals and the speed-up of everything on over everything off for the mates
// in 4 to 6 with 10 to 20 pieces.
//
// Every run is a child process with a time budget (default 60 s, first
// argument), so that a run without the heuristics cannot stall the bench; a
// run over budget is shown as ">budget" and counted at the budget, which
// makes the speed-up a lower bound. Second argument: the data file.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "acm/acm.h"
#include "base/settings.h"
#include "bench_util.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "moves/move.h"
#include "search/dispatch.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace {

struct HeurConfig {
    const char* name;
    bool acm, fac, answer, m2, anti;
};

const HeurConfig configs[] = {
    {"on", true, true, true, true, true},  {"off", false, false, false, false, false},
    {"-m", false, true, true, true, true}, {"-f", true, false, true, true, true},
    {"-a", true, true, false, true, true}, {"-2", true, true, true, false, true},
    {"-A", true, true, true, true, false},
};
constexpr int NCONF = static_cast<int>(std::size(configs));

struct Problem {
    std::string fen;
    int depth = 0;
    double peer = 0;
    std::string peer_keys;
    int pieces = 0;
};

struct Run {
    bool done = false;    // finished within the budget
    double seconds = 0;   // the budget when not done
    unsigned value = 0;
    std::string keys;     // sorted, space separated
};

std::string sq_text(int s) {
    return std::string{static_cast<char>('a' + sq_file(s)), static_cast<char>('1' + sq_rank(s))};
}

std::string sorted_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    std::sort(w.begin(), w.end());
    std::string out;
    for (const std::string& s : w) {
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out;
}

// Solves the problem in this process; the result goes to fd as one line.
void solve_here(const Problem& p, const HeurConfig& c, int fd) {
    static Board board;
    static RefuTab refu;
    board_clear(&board);
    if (!read_fen(p.fen.c_str(), &board)) _exit(2);
    settings = Settings{};
    settings.acm_enabled = c.acm;
    settings.heur_fac = c.fac;
    settings.heur_answer = c.answer;
    settings.heur_m2 = c.m2;
    settings.heur_anti_off = !c.anti;
    set_jobtype(&job, JT_MATE);
    acm_job_setup(p.depth);
    acm_prepare(&board, 0);
    refu_reset(&refu);
    Movelist keys;
    ml_init(&keys);
    const auto t0 = std::chrono::steady_clock::now();
    const unsigned v = ana_moves(main_worker, &board, p.depth, &keys, nullptr, &refu);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string k;
    for (const Move* m = keys.ml_first; m; m = m->link) {
        k += ' ';
        k += sq_text(m->m_from);
        k += sq_text(m->m_to);
    }
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%.6f %u%s\n", secs, v, k.c_str());
    if (write(fd, line, static_cast<size_t>(n)) != n) _exit(3);
    _exit(0);
}

Run run_child(const Problem& p, const HeurConfig& c, double budget) {
    Run r;
    r.seconds = budget;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        close(fds[0]);
        solve_here(p, c, fds[1]);
    }
    close(fds[1]);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > budget) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[0]);
            return r;
        }
        usleep(2000);
    }
    char buf[512] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof buf - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    std::istringstream in(buf);
    in >> r.seconds >> r.value;
    std::string rest;
    std::getline(in, rest);
    r.keys = sorted_words(rest);
    r.done = true;
    return r;
}

int count_pieces(const std::string& fen) {
    int n = 0;
    for (char ch : fen) {
        if (ch == ' ') break;
        n += std::isalpha(static_cast<unsigned char>(ch)) != 0;
    }
    return n;
}

std::vector<Problem> read_problems(const std::string& path) {
    std::vector<Problem> out;
    std::vector<bench::MateRow> rows;
    bench::read_mate_rows(path, &rows);
    for (const bench::MateRow& row : rows) {
        if (row.fields < 5 || row.type != "mate") continue;
        Problem p;
        p.fen = row.fen;
        p.depth = row.n;
        p.peer = std::atof(row.peer_sec.c_str());
        p.peer_keys = sorted_words(row.peer_keys);
        p.pieces = count_pieces(p.fen);
        if (p.depth >= 3 && p.depth <= 6 && p.pieces >= 8 && p.pieces <= 24) out.push_back(p);
    }
    return out;
}

std::string cell(const Run& r) {
    char t[32];
    if (r.done)
        std::snprintf(t, sizeof t, "%8.3f", r.seconds);
    else
        std::snprintf(t, sizeof t, "%7s%d", ">", static_cast<int>(r.seconds));
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::string path = argc > 2 ? argv[2] : bench::data_path("bench-mates.tsv");
    in_lang = 2;
    out_lang = 2;
    const std::vector<Problem> problems = read_problems(path);
    if (problems.empty()) {
        std::fprintf(stderr, "no problems in %s\n", path.c_str());
        return 1;
    }
    std::printf("budget per run %.0f s; %zu direct mates from %s\n", budget, problems.size(), path.c_str());
    std::printf("%-3s %2s %3s %8s", "#", "n", "pcs", "peer");
    for (const HeurConfig& c : configs) std::printf(" %8s", c.name);
    std::printf("  %-5s %s\n", "keys", "found / peer");

    double total[NCONF] = {}, goal_on = 0, goal_off = 0;
    int over[NCONF] = {}, goal_count = 0, goal_over = 0, goal_left_out = 0, keys_ok = 0, keys_bad = 0, disagree = 0;
    double peer_total = 0;
    int i = 0;
    for (const Problem& p : problems) {
        ++i;
        Run runs[NCONF];
        bool skip_rest = false;
        for (int c = 0; c < NCONF; ++c) {
            if (skip_rest) {
                runs[c] = Run{false, budget, 0, ""};
                continue;
            }
            runs[c] = run_child(p, configs[c], budget);
            // Nothing off can be faster by much: when everything on is over
            // the budget, the other runs are not tried.
            if (c == 0 && !runs[0].done) skip_rest = true;
        }
        std::printf("%-3d %2d %3d %8.3f", i, p.depth, p.pieces, p.peer);
        for (int c = 0; c < NCONF; ++c) std::printf(" %s", cell(runs[c]).c_str());
        const Run& on = runs[0];
        const bool same_keys = on.done && on.keys == p.peer_keys && on.value == 2u * p.depth + 1;
        std::printf("  %-5s %s / %s", on.done ? (same_keys ? "same" : "DIFF") : "-", on.done ? on.keys.c_str() : "?",
                    p.peer_keys.c_str());
        for (int c = 1; c < NCONF; ++c)
            if (runs[c].done && on.done && (runs[c].keys != on.keys || runs[c].value != on.value)) {
                std::printf("  [%s differs: %u %s]", configs[c].name, runs[c].value, runs[c].keys.c_str());
                ++disagree;
            }
        std::printf("\n");
        std::fflush(stdout);
        if (on.done) (same_keys ? keys_ok : keys_bad) += 1;
        peer_total += p.peer;
        for (int c = 0; c < NCONF; ++c) {
            total[c] += runs[c].seconds;
            over[c] += !runs[c].done;
        }
        // A problem whose run with everything on is over the budget says
        // nothing about the speed-up and is left out of it.
        if (p.depth >= 4 && p.depth <= 6 && p.pieces >= 10 && p.pieces <= 20) {
            if (!runs[0].done) {
                ++goal_left_out;
            } else {
                ++goal_count;
                goal_on += runs[0].seconds;
                goal_off += runs[1].seconds;
                goal_over += !runs[1].done;
            }
        }
    }
    std::printf("%-3s %2s %3s %8.3f", "sum", "", "", peer_total);
    for (int c = 0; c < NCONF; ++c) std::printf(" %8.3f", total[c]);
    std::printf("\n%-3s %2s %3s %8s", "over", "", "", "");
    for (int c = 0; c < NCONF; ++c) std::printf(" %8d", over[c]);
    std::printf("\nkeys with everything on: %d as the peer's, %d different, %d not solved in time; %d runs "
                "disagreeing with everything on\n",
                keys_ok, keys_bad, static_cast<int>(problems.size()) - keys_ok - keys_bad, disagree);
    std::printf("mates in 4 to 6 with 10 to 20 pieces: %d problems (%d off-runs over budget, counted at it; %d "
                "left out, everything on over budget): on %.3f s, off %.3f s, speed-up %s%.1fx\n",
                goal_count, goal_over, goal_left_out, goal_on, goal_off, goal_over ? ">=" : "",
                goal_on > 0 ? goal_off / goal_on : 0);
    return 0;
}
