// Principal variation: one line of the solution in short notation, built by
// asking the analysis again move by move on the live board.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

struct Worker;

// The buffer being filled, the board the moves are played on and the worker
// whose analyses choose them.
struct PvOut {
    Worker* w;
    Board* b;
    char* buf;
    int len;  // characters written
    int size; // bytes of buf, NUL included
};

// Fills buf with " move reply move ..." starting with m, a move of the side
// to move on b (a defender move when def_first). b is the same on return.
void pv_text(Worker& w, Board* b, int depth, int def_first, Move* m, char* buf, int size);

// Appends " " and the short text of m when it fits; the characters added.
int pv_append(PvOut* o, Move* m);
// m fulfils in depth moves: writes it and the longest defence below it.
void pv_attack(PvOut* o, int depth, Move* m);
// Whether the defender move m is a longest defence (written when it is).
bool pv_defence(PvOut* o, int depth, Move* m);
