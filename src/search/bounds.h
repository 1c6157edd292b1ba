// Lower bounds on the solution length for king and one piece against a lone
// king, and for king and pawns in a direct mate.
#pragma once

#include <cstdint>

#include "base/job.h"
#include "board/board.h"

struct BoundStats {
    uint32_t mdb_calls, mdb_done;
    uint32_t mdb_in[64], mdb_out[64];
};
// The main thread's counters, read by the statistics report.
extern BoundStats bstat;
void bound_stats_reset();
void bound_stats_add(BoundStats& to, const BoundStats& from);

// 64 impossible; below 1 no information.
int kpk_bound(const Board* b, int jobtype = job.jobtype);
// At most 63; 0 when the conditions do not hold. trace prints the verbose form.
int a2b_bound(const Board* b, int k, bool trace, BoundStats& bs = bstat);
// Eight lines, rank 8 first, each led by prefix.
void a2b_print(const uint8_t* packed, const char* prefix);

// The steps of the pawn bound, attacker to move. A list is a hole (one or
// three squares next to the defender's king) followed by that king's square.
bool pawn_reach(const Board* b, int colour, int sq);
bool a2b_pawn_lost(const Board* b, int pawn_sq);
// Moves the pawn on p needs to attack a list square, at most lim; king_sq -1
// when the attacker's king may no longer help, x a pawn left out or -1.
int a2b_path(const Board* b, int p, const int* list, int n, int king_sq, int x, int lim);
int a2b_pawns(const Board* b, const int* list, int n, int x, int limit, int best, bool trace);
// att: the one attacker pawn covering a three-square hole, or 0.
int a2b_hole(const Board* b, const int* list, int n, uint32_t att, int best, bool trace);

// Set by tests that compare the search with and without the bounds: both
// bounds then give no information.
extern bool bounds_off;

int edge_dist_max(int sq);
int edge_dist_min(int sq);
int king_dist(int x, int y);

