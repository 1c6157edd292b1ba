// Entry points of the analysis by job type, help play, the zero-move question
// and the dual-suppression wrappers used by the tree printers.
// The short names used here (do_ana, fac, cant, AF_, ...) are explained in
// docs/glossary.md.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"
#include "search/analysis.h"

struct RefuTab;
struct Worker;

// Every entry point runs on the worker w of the calling thread; callers
// outside the search pass main_worker (search/worker.h).

// Value in moves; keys, reply and refu may be null (refu alone is not used).
unsigned ana_moves(Worker& w, Board* b, int depth, Movelist* keys, Move* reply, RefuTab* refu);
// Help play only: value in half-moves (2h+s).
unsigned ana_half(Worker& w, Board* b, int half_moves, Movelist* keys, Move* reply);
unsigned do_ana_half(Worker& w, Board* b, int half_moves, const AnaOut* out);
unsigned help_odd(Worker& w, Board* b, int half_moves, const AnaOut* out);
// 1 when the side to move is already mated (goal mate) or stalemated (goal stalemate).
unsigned ana_zero(Worker& w, Board* b, Movelist* keys, Move* reply);

unsigned ana_moves_u(Worker& w, Board* b, int depth, Movelist* keys);
unsigned ana_half_u(Worker& w, Board* b, int half_moves, Movelist* keys);
void keys_set(const Move* m, int solved, Movelist* keys);
void keys_keep_first(Movelist* keys);

// Empties a key list.
inline void keys_reset(Movelist* keys) {
    keys->ml_flags = 0;
    keys->ml_ckidx = 0;
    keys->ml_end = keys->ml_moves;
    keys->ml_first = nullptr;
}
