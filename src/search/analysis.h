// The recursive analysis: value conventions, output requests, analysis flags,
// the driver do_ana and the registration of the mate-in-two filter.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include <cstdint>

#include "base/job.h"
#include "board/board.h"
#include "moves/movelist.h"

struct RefuTab;
struct Worker;
struct M2Work;

// Analysis values: 2n+1 fulfilled in n moves, 2n not fulfillable in n or
// fewer moves, AV_NEVER never (n = 63). Values stay below 128.
inline constexpr unsigned AV_NEVER = 126;
inline constexpr int AV_NEVER_MOVES = 63;

// Optional output request of a top-level analysis call; every pointer may be null.
struct AnaOut {
    Movelist* keys;  // every solving first move found at the solving depth
    Move* reply;     // the (last) solving first move found
    RefuTab* refu;   // reasons and refutations of the failing attacker moves
};

// Analysis flags of one do_ana frame.
inline constexpr uint32_t AF_FAC = 0x1;
inline constexpr uint32_t AF_DEEP = 0x2;
inline constexpr uint32_t AF_ANTI_DONE = 0x4;
inline constexpr uint32_t AF_ATT_THIN = 0x8;
inline constexpr uint32_t AF_NO_M1GEN = 0x10;
inline constexpr uint32_t AF_INDIRECT = 0x20;
inline constexpr uint32_t AF_FAC_OK = 0x40;
inline constexpr uint32_t AF_MATE1 = 0x80;
inline constexpr uint32_t AF_NOMOVE_FAILS = 0x100;
inline constexpr uint32_t AF_DEF_KEEP = 0x200;
inline constexpr uint32_t AF_DEF_THIN = 0x400;
inline constexpr uint32_t AF_TFAC = 0x800;
inline constexpr uint32_t AF_HELP = 0x1000;
inline constexpr uint32_t AF_M2 = 0x2000;
inline constexpr uint32_t AF_REFU = 0x4000;
inline constexpr uint32_t AF_STALE1 = 0x8000;
inline constexpr uint32_t AF_KPK = 0x10000;
inline constexpr uint32_t AF_TOP = 0x20000;

// Initial analysis flags by jobtype 0..5.
inline constexpr uint32_t af_initial[6] = {
    AF_KPK | AF_REFU | AF_MATE1 | AF_FAC_OK | AF_ATT_THIN,                  // mate
    AF_KPK | AF_STALE1 | AF_REFU | AF_NO_M1GEN,                             // stalemate
    AF_REFU | AF_DEF_KEEP | AF_NOMOVE_FAILS | AF_INDIRECT | AF_NO_M1GEN,    // selfmate
    AF_REFU | AF_NOMOVE_FAILS | AF_INDIRECT | AF_NO_M1GEN,                  // selfstalemate
    AF_HELP | AF_DEF_KEEP | AF_NOMOVE_FAILS | AF_INDIRECT | AF_NO_M1GEN,    // helpmate
    AF_HELP | AF_NOMOVE_FAILS | AF_INDIRECT | AF_NO_M1GEN,                  // helpstalemate
};
static_assert(af_initial[0] == 0x140C8 && af_initial[1] == 0x1C010);
static_assert(af_initial[2] == 0x4330 && af_initial[3] == 0x4130);
static_assert(af_initial[4] == 0x1330 && af_initial[5] == 0x1130);

// Can the side to move fulfil the job's stipulation in at most depth (>= 1)
// of its moves? The board is restored exactly; out may be null.
unsigned do_ana(Worker& w, Board* b, int depth, const AnaOut* out);

// The statistics line after each iteration of a top-level analysis (-s),
// installed by the statistics report above this layer.
using IterationReportFn = void (*)(int depth, double seconds);
extern IterationReportFn iteration_report;

// Start of an iteration at depth k, for the move execution trace.
void depth_trace(int k);

// Registration of the one active mate-in-two filter. sets[0] is the A-set,
// sets[1] the B-set of the entering frame.
void m2_enter(M2Work& m2, uint32_t* sets, Movelist* att);
void m2_leave(M2Work& m2);

// Running total of memory lookups and probes ("ovhd" in the statistics).
extern double acm_lookups;
