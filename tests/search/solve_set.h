// A fixed set of problems of every job type and the signature of their
// solving: the values, the key moves and the work done. The solve benchmark
// prints it, and a test compares it with the recorded value, so that any
// change of the search's order or work shows.
#pragma once

#include <cstdint>

#include "base/job.h"
#include "base/settings.h"
#include "driver/analyse.h"
#include "moves/movelist.h"
#include "search/dispatch.h"
#include "search/refutab.h"
#include "search/worker.h"

namespace solve_set {

struct Problem {
    const char* fen;
    int jobtype;
    int depth;
    double peer_seconds; // bench-mates.tsv, 0 when not known
};

inline constexpr Problem problems[] = {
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

inline constexpr uint64_t FNV_START = 0xCBF29CE484222325ull;

// One 64-bit value folded into an FNV-1a hash, byte by byte.
inline uint64_t fnv(uint64_t h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

// What a key move adds to the signature.
inline uint64_t key_word(int from, int to, int fig) {
    return static_cast<uint64_t>(from) << 16 | static_cast<uint64_t>(to) << 4 | static_cast<uint64_t>(fig & 15);
}

// Sets the problem up as a run of the program does (default settings, the
// memory for its job type and depth) and solves it on the main worker; the
// keys go to keys and the tries to refu, which help play leaves alone.
inline unsigned solve(const Problem& p, Board* board, RefuTab* refu, Movelist* keys) {
    settings = Settings{};
    set_jobtype(&job, p.jobtype);
    acm_job_setup(p.depth);
    acm_prepare(board, 0);
    const bool help = p.jobtype == JT_HELPMATE || p.jobtype == JT_HELPSTALEMATE;
    refu_reset(refu);
    ml_init(keys);
    return ana_moves(main_worker, board, p.depth, keys, nullptr, help ? nullptr : refu);
}

// The keys, the value and the work of one problem folded into the signature.
inline uint64_t fold(uint64_t signature, const Movelist* keys, unsigned value, double work) {
    for (const Move* m = keys->ml_first; m; m = m->link) signature = fnv(signature, key_word(m->m_from, m->m_to, m->m_fig));
    signature = fnv(signature, value);
    return fnv(signature, static_cast<uint64_t>(work));
}

} // namespace solve_set
