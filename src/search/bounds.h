// Lower bounds on the solution length for king and one piece against a lone
// king, and for king and pawns in a direct mate.
#pragma once

#include <cstdint>

#include "board/board.h"

// 64 impossible; below 1 no information.
int kpk_bound(const Board* b);
// At most 63; 0 when the conditions do not hold. trace prints the verbose form.
int a2b_bound(const Board* b, int k, bool trace);
// Eight lines, rank 8 first, each led by prefix.
void a2b_print(const uint8_t* packed, const char* prefix);

int edge_dist_max(int sq);
int edge_dist_min(int sq);
int king_dist(int x, int y);

struct BoundStats {
    uint32_t mdb_calls, mdb_done;
    uint32_t mdb_in[64], mdb_out[64];
};
extern BoundStats bstat;
void bound_stats_reset();
