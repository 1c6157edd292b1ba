// The one-move analyses at the leaves of the search.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"
#include "search/analysis.h"

struct AcmNode;
struct Worker;

unsigned ana_mate1(Worker& w, Board* b, const AnaOut* out);
unsigned do1stale(Worker& w, Board* b, const AnaOut* out);
// The self-play routines can hand their full attacker list (list_depth set to
// 9999) and their memory entry (already released) to the caller.
unsigned ana_smate1(Worker& w, Board* b, const AnaOut* out, Movelist* list, int* list_depth, AcmNode** entry);
unsigned ana_sstale1(Worker& w, Board* b, const AnaOut* out, Movelist* list, int* list_depth, AcmNode** entry);

// kn_att[fig][d], d = P - K in -119..119: bits 0..7 the neighbours K+dir_off[i]
// attacked by figure fig on P on an empty board, bit 8 K itself.
extern const uint16_t* const kn_att[6];
