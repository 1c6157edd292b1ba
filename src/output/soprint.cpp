// Printing of the compact tree, and the move-by-move form for levels that
// do not fit into the node pool.
#include <cstdio>

#include "base/job.h"
#include "base/settings.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/solopt.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/worker.h"

int col_target = 0;
int col_cur = 0;

namespace {

// Enough for the deepest tree: 30 moves give at most 61 levels.
constexpr int WIDTH_LEVELS = 128;

double percent(uint32_t a, uint32_t b) { return b == 0 ? 0.0 : 100.0 * a / b; }

} // namespace

// Brings the cursor to col_target, on a new line if the target lies to the left. Tabs are used
// only from column 0, blanks fill the rest: for target 21 on a new line, two tabs reach 16 and
// five blanks reach 21.
void col_goto() {
    if (col_target == col_cur) return;
    if (col_target < col_cur) {
        std::printf("\n");
        col_cur = 0;
    }
    if (col_cur == 0 && col_target >= 8) {
        while (col_cur / 8 * 8 < col_target / 8 * 8) {
            std::printf("\t");
            col_cur += 8;
        }
    }
    if (col_cur < col_target) {
        std::printf("%*c", col_target - col_cur, ' ');
        col_cur = col_target;
    }
}

void col_putc(char ch) {
    if (ch == '\0') return;
    if (ch == '\n')
        col_cur = 0;
    else
        ++col_cur;
    std::printf("%c", ch);
}

void col_put6(const char* text) {
    // The length test has to come first, because a text that fills all SO_TEXT places has no
    // terminator.
    for (int i = 0; i < SO_TEXT && text[i] != '\0'; ++i) col_putc(text[i]);
}

// Prints siblings below each other and the first child on its parent's line. table[0] is the text
// width of this level, and one column is added for the leading blank: with width 5 at column 0 the
// children start at column 6. col_target must be restored after the children, or the next sibling
// would be indented too far.
void so_print_level(uint16_t node, const int* table) {
    const int w = table[0];
    for (uint16_t i = node; i != SO_NONE; i = so_at(i).next) {
        const solnode& p = so_at(i);
        col_goto();
        col_putc(' ');
        col_put6(p.text);
        if (p.child != SO_NONE) {
            col_target += w + 1;
            so_print_level(p.child, table + 1);
            col_target -= w + 1;
        }
    }
}

// Tries to build the whole level in the pool first. If that fails, it prints the moves one by one
// and calls itself for each continuation, so every smaller subtree gets its own attempt.
void so_print(Board* b, int a, bool defender, Movelist* moves, int budget) {
    uint16_t root = SO_NONE;
    const bool built = defender ? so_def_level(b, a, moves, budget, &root)
                                : so_att_level(b, a, moves, budget, &root);
    if (built) {
        int table[WIDTH_LEVELS] = {};
        so_widths(root, table);
        so_print_level(root, table);
        so_free(root);
        return;
    }
    // What root holds is given back before the recursion below asks the pool for nodes again.
    so_free(root);
    ml_ck_attr(b, moves);
    for (Move* m = moves->ml_first; m; m = m->link) {
        col_goto();
        col_putc(' ');
        col_put6(tree_text(b, m));
        // One blank plus at most six characters; there is no width table for a level that was not
        // built.
        col_target += 7;
        if (defender) {
            move_exec(b, m);
            Movelist cont;
            const unsigned v = ana_moves_u(main_worker, b, a, &cont);
            so_print(b, static_cast<int>(v / 2), false, &cont, budget);
            move_undo(b);
        } else if (a > 1 || (job.job_flags & JF_DEF_LAST)) {
            move_exec(b, m);
            Movelist defences;
            if (move_gen(b, &defences)) {
                // budget counts attacker levels. When it is used up, one text with the number of
                // moves left stands for all defences.
                if (budget <= 1) {
                    col_goto();
                    col_putc(' ');
                    col_put6(moves_left_text(a));
                } else {
                    ml_ck_attr(b, &defences);
                    for (Move* d = defences.ml_first; d; d = d->link) {
                        col_goto();
                        col_putc(' ');
                        col_put6(tree_text(b, d));
                        col_target += 7;
                        // With a at 1 the defences are the last moves of the line and have no
                        // continuation.
                        if (a > 1) {
                            move_exec(b, d);
                            Movelist cont;
                            const unsigned v = ana_moves_u(main_worker, b, a - 1, &cont);
                            so_print(b, static_cast<int>(v / 2), false, &cont, budget - 1);
                            move_undo(b);
                        }
                        col_target -= 7;
                    }
                }
            }
            move_undo(b);
        }
        col_target -= 7;
    }
}

void so_tree(Board* b, int a, bool from_defender, Movelist* moves, int budget) {
    col_target = 0;
    col_cur = 0;
    so_print(b, a > 0 ? a : 1, from_defender, moves, budget);
    // col_target is 0 again here, so this ends a line that is still open and otherwise prints
    // nothing.
    col_goto();
}

void solopt_stats() {
    const SoStats& s = so_stats;
    if (settings.stat_level > 0 && s.tries > 0) {
        std::printf("SolOpt : %u tries, %u succ (%.1f%%)\n", s.tries, s.succ, percent(s.succ, s.tries));
        if (s.searched > 0)
            std::printf("SOnode : %u searched, %u found (%.1f%%), %d needed, %d max\n", s.searched, s.found,
                        percent(s.found, s.searched), so_high_water(), SO_POOL);
        if (s.any > 0 || s.els > 0)
            std::printf("SOcombi: %u any, %u succ (%.1f%%) %u else, %u succ (%.1f%%)\n", s.any, s.any_succ,
                        percent(s.any_succ, s.any), s.els, s.else_succ, percent(s.else_succ, s.els));
        if (s.lists > 0) std::printf("SOsort : %u lists, %u cmpT, %u cmpMv\n", s.lists, s.cmp_t, s.cmp_mv);
    }
    // Cleared even when nothing was printed, so the next tree counts from zero.
    so_stats = SoStats{};
}
