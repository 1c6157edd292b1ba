// Placeholder until the move machinery lands.
#include "driver/testmodes.h"

void movegen_test(Board*, Movelist*) {}
void tree_width(Board*) {}
void count_width(Board*, int, int) {}
