// Solving times of a fixed set of problems: direct mates of 2 to 5 moves with
// 8 to 16 pieces and problems of the other job types. Prints per problem the
// seconds, the value, the key moves and the work done, then the totals and a
// signature of the work that changes whenever the search does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acm/acm.h"
#include "base/settings.h"
#include "base/work.h"
#include "driver/analyse.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "search/dispatch.h"
#include "search/refutab.h"

namespace {

struct Problem {
    const char* fen;
    int jobtype;
    int depth;
    double peer_seconds; // bench-mates.tsv, 0 when not known
};

const Problem problems[] = {
    // Direct mates in 2 (mates2000.epd).
    {"3R4/8/8/2p3K1/2p5/5B2/R1pPNB2/1b1k4 w - -", JT_MATE, 2, 0},
    {"8/5R2/2K1P3/4k3/8/b1PPpp1B/5p2/8 w - -", JT_MATE, 2, 0},
    {"8/7B/2R5/4Nr1p/4kb1Q/8/1B6/4K2R w K -", JT_MATE, 2, 0},
    {"r5r1/1R4b1/1Q6/4nk1p/2p1R3/2P3PK/2BB4/q7 w - -", JT_MATE, 2, 0},
    // Direct mates in 3 to 5 (bench-mates.tsv).
    {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", JT_MATE, 3, 0.024},
    {"1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", JT_MATE, 3, 0.024},
    {"4Q2B/8/2p5/6R1/1p3p1p/1p1k1p2/8/1K6 w - -", JT_MATE, 4, 0.459},
    {"1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 w - -", JT_MATE, 4, 0.189},
    {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 w - -", JT_MATE, 4, 0.093},
    {"3B4/r7/7R/pb6/k1p4p/1N1pK2P/1P2P2p/3B4 w - -", JT_MATE, 4, 0.219},
    {"6K1/6p1/8/R7/4P1k1/4P1P1/5BP1/8 w - -", JT_MATE, 5, 0.162},
    {"5k2/4pP2/4p3/4p3/8/5Rp1/4P1p1/6Kb w - -", JT_MATE, 5, 0.049},
    {"1R5B/2p1K3/8/5p1p/B7/P1N2p2/1P3P2/r1k2N1r w - -", JT_MATE, 5, 3.836},
    // The other job types.
    {"7K/6p1/7Q/8/5q2/2b5/3k4/8 b - -", JT_STALEMATE, 3, 0},
    {"5R2/6Q1/3K4/2Q5/8/3k4/1B6/8 w - -", JT_STALEMATE, 3, 0},
    {"6q1/8/2R1Q1Q1/8/8/8/4P2K/5k2 w - -", JT_SELFMATE, 3, 0},
    {"5K1k/R7/8/1q2q3/2p5/6Q1/8/8 w - -", JT_SELFMATE, 3, 0},
    {"8/7Q/8/6k1/8/7r/q5b1/6K1 w - -", JT_SELFSTALEMATE, 3, 0},
    {"8/1r6/8/1n6/8/k7/5P2/6K1 w - -", JT_HELPMATE, 4, 0},
    {"7K/1b3B2/8/7q/P7/8/8/2k5 w - -", JT_HELPMATE, 4, 0},
    {"8/8/K4b2/1Pp1qk2/8/8/8/8 w - -", JT_HELPSTALEMATE, 4, 0},
    // Full searches of the other job types on the direct mates above.
    {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 w - -", JT_STALEMATE, 3, 0},
    {"6K1/6p1/8/R7/4P1k1/4P1P1/5BP1/8 w - -", JT_SELFMATE, 3, 0},
    {"1r4k1/8/5PP1/K7/6NR/7B/1r6/7R w - -", JT_SELFSTALEMATE, 2, 0},
    {"4R3/1k6/bp6/1p1P4/1K6/8/1B6/3Q4 b - -", JT_HELPMATE, 3, 0},
    {"1R6/3p4/2pP4/2k1P3/7p/3RN3/2PP3K/8 b - -", JT_HELPMATE, 3, 0},
    {"2n5/8/2P2K2/pP1N4/2PkNp2/3B4/4P2b/8 b - -", JT_HELPSTALEMATE, 3, 0},
};

uint64_t fnv(uint64_t h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

} // namespace

int main() {
    static Board board;
    static RefuTab refu;
    in_lang = 2;
    out_lang = 2;
    double total_seconds = 0, total_work = 0;
    uint64_t total_moves = 0;
    uint64_t signature = 0xCBF29CE484222325ull;
    std::printf("%-4s %-14s %2s %9s %9s %6s %12s %12s  %s\n", "#", "job", "n", "seconds", "peer", "value",
                "work", "moves", "keys");
    int i = 0;
    for (const Problem& p : problems) {
        ++i;
        board_clear(&board);
        if (!read_fen(p.fen, &board)) {
            std::printf("%-4d bad FEN %s\n", i, p.fen);
            return 1;
        }
        settings = Settings{};
        set_jobtype(&job, p.jobtype);
        acm_job_setup(p.depth);
        acm_prepare(&board, 0);
        const bool help = p.jobtype == JT_HELPMATE || p.jobtype == JT_HELPSTALEMATE;
        refu_reset(&refu);
        Movelist keys;
        ml_init(&keys);
        const double work0 = work_done;
        const uint64_t moves0 = moves_executed;
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned v = ana_moves(&board, p.depth, &keys, nullptr, help ? nullptr : &refu);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double work = work_done - work0;
        const uint64_t moves = moves_executed - moves0;
        std::string key_text;
        for (Move* m = keys.ml_first; m; m = m->link) {
            Move copy = *m;
            key_text += std::string(" ") + move_short(&board, &copy, MS_PV);
            signature = fnv(signature, static_cast<uint64_t>(m->m_from) << 16 | static_cast<uint64_t>(m->m_to) << 4 |
                                           static_cast<uint64_t>(m->m_fig & 15));
        }
        signature = fnv(signature, v);
        signature = fnv(signature, static_cast<uint64_t>(work));
        char peer[16] = "-";
        if (p.peer_seconds > 0) std::snprintf(peer, sizeof peer, "%.3f", p.peer_seconds);
        std::printf("%-4d %-14s %2d %9.3f %9s %3u%c%-2s %12.0f %12llu %s\n", i, jobtype_name(p.jobtype), p.depth, secs,
                    peer, v / 2, (v & 1) ? '+' : '-', "", work, static_cast<unsigned long long>(moves),
                    key_text.empty() ? " -" : key_text.c_str());
        std::fflush(stdout);
        total_seconds += secs;
        total_work += work;
        total_moves += moves;
    }
    std::printf("total: %.3f seconds, %.0f work units, %llu moves executed, signature %016llx\n", total_seconds,
                total_work, static_cast<unsigned long long>(total_moves), static_cast<unsigned long long>(signature));
    return 0;
}
