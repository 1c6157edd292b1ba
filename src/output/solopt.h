// The compact solution tree of option -S: a hash-consed graph of printed
// move texts in a fixed static pool, and its printer.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

inline constexpr uint16_t SO_NONE = 65535;
inline constexpr int SO_POOL = 30000;
inline constexpr int SO_BUCKETS = 256;
inline constexpr int SO_TEXT = 6;

// One printed move text with the continuation below it. In a level buffer
// only next (a buffer index), child (a held pool reference), value and text
// are used.
struct solnode {
    uint16_t refs;   // 0 marks a free node
    uint16_t hnext;  // bucket chain
    uint16_t hprev;
    uint16_t next;   // next sibling; next free node on the free list
    uint16_t child;  // first node of the level below
    uint8_t value;   // ordering and identity value
    uint8_t bucket;
    char text[SO_TEXT]; // NUL padded, no terminator when full
};

// Builder counters, zeroed by solopt_stats.
struct SoStats {
    uint32_t tries;     // so_att_level calls
    uint32_t succ;      // ... that succeeded
    uint32_t searched;  // so_node calls
    uint32_t found;     // ... that found an existing node
    uint32_t any;       // so_combi_any calls that reached the sibling test
    uint32_t any_succ;
    uint32_t els;       // so_combi_else calls with at least 3 records
    uint32_t else_succ;
    uint32_t lists;     // so_sort calls with at least 2 records
    uint32_t cmp_t;     // so_cmp calls
    uint32_t cmp_mv;    // text comparisons
};
extern SoStats so_stats;

// Compact printer cursor: the column the next text must start at, and the
// column of the output cursor.
extern int col_target;
extern int col_cur;

void so_reset();
uint16_t so_node(const solnode* t, uint16_t next);
void so_free(uint16_t i);
bool so_leaf(int a, int value, uint16_t* out);
bool so_commit(solnode* buf, uint16_t head, uint16_t* out);
void so_drop_children(solnode* buf, uint16_t head);
uint16_t so_sort(solnode* buf, int n);
int so_cmp(const solnode* x, const solnode* y);
int so_text_cmp(const char* x, const char* y);
void so_set_text(solnode* r, const char* text);
void so_combi_any(solnode* buf, uint16_t* head, int* count);
void so_combi_else(solnode* buf, uint16_t* head, int* count);
bool so_att_level(Board* b, int a, Movelist* moves, int budget, uint16_t* out);
bool so_def_level(Board* b, int a, Movelist* moves, int budget, uint16_t* out);

// Pool inspection: a node, the high-water mark, and the nodes still referenced.
const solnode& so_at(uint16_t i);
int so_high_water();
int so_live();
// Hands out n never-used slots to nobody, so that a build runs against a
// smaller pool; undone by so_reset. For tests of the full-pool path.
void so_reserve(int n);

// Compact printer.
void so_tree(Board* b, int a, bool from_defender, Movelist* moves, int budget);
void so_print(Board* b, int a, bool defender, Movelist* moves, int budget);
void so_widths(uint16_t node, int* table);
void so_print_level(uint16_t node, const int* table);
void col_goto();
void col_putc(char ch);
void col_put6(const char* text);
void solopt_stats();
