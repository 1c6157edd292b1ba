#include "heuristics/order.h"

// Replies keep their generation order for now.
unsigned reply_order(int, Board*, Movelist*) { return 0; }
