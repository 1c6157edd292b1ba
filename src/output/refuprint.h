// Printing of the refutation table of a top-level analysis.
#pragma once

#include "board/board.h"

struct RefuTab;
struct RefuEntry;

// Which part of the table an entry is in (refu_label).
inline constexpr int RT_TABLE_MOVES = 0;
inline constexpr int RT_TABLE_PAIRS = 1;

// Prints every entry, each attacker move as one block, then the summary line.
// Nothing for a missing board or table or an empty table.
void print_refu_tab(Board* b, RefuTab* t);

const char* refu_label(int table, int flag);
// Text of a reason code; unknown codes are formed in a static buffer.
const char* reason_text(int code);
// " [%3d%c]": moves and '+' for a fulfilled, '-' for a failed value.
void value_text(unsigned v);
