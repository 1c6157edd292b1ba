// Text forms of moves and positions.
#pragma once

#include "board/board.h"
#include "board/board_text.h"
#include "moves/movelist.h"

// Short notation flag sets in use.
inline constexpr int MS_PV = 0x3E7F;
inline constexpr int MS_TREE_EN = 0x3E7F;
inline constexpr int MS_TREE_DE = 0x1E40;
inline constexpr int MS_TREE_EN_SHORT = 0x3E3F;
inline constexpr int MS_TREE_DE_SHORT = 0x1E00;
// Standard algebraic notation: the PV form without the "ep" of an e.p. capture.
inline constexpr int MS_SAN = MS_PV | 0x0080;

void move_long(const Board* b, const Move* m);
void print_movelist(const Board* b, const Movelist* ml);
// Each writes its FEN field followed by NUL at out and returns the NUL's address.
char* fen_board_text(const Board* b, char* out);
char* fen_colour_text(const Board* b, char* out);
char* fen_castle_text(const Board* b, char* out);
char* fen_ep_text(const Board* b, char* out);
void print_fen(const Board* b);
// Short notation in a static buffer overwritten by the next call.
const char* move_short(Board* b, Move* m, int flags);
