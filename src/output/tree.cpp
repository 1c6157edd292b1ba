/*
 * Prints a solution tree as text in columns of seven characters, calling the analysis again for
 * each continuation it shows. Attacker and defender levels call each other in turn, while help
 * play has one function that counts in half-moves. The column state lives in file variables that
 * are reset before each plain tree and must return to level 0 at its end. print_tree chooses
 * between this form and the compact one, whose printer takes its move texts from here.
 */
#include "output/tree.h"

#include <cstdio>

#include "base/job.h"
#include "base/settings.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "formats/pv.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/solopt.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/worker.h"

namespace {

// Columns of 7 characters already printed on the current line, and the
// level of the move being printed; one tree is printed at a time.
int units;
int level;

// Starts a new line if the current one already reaches past the level, then fills the gap. At
// level 3 on a new line the gap is 21 columns: two tabs and five blanks. Tabs are used only from
// the line start, where eight columns each is certain.
void tree_indent() {
    if (units > level) {
        std::printf("\n");
        units = 0;
    }
    if (units < level) {
        int w = 7 * (level - units);
        if (units == 0 && w >= 8) {
            for (int t = w / 8; t > 0; --t) std::printf("\t");
            w %= 8;
        }
        if (w > 0) std::printf("%*c", w, ' ');
        units = level;
    }
}

void tree_move(Board* b, const Move* m) {
    tree_indent();
    // The text is padded and cut to exactly 6 characters; with the blank this is the one unit
    // counted below.
    std::printf(" %-*.*s", 6, 6, tree_text(b, m));
    ++units;
}

void tree_more(int a) {
    tree_indent();
    // The text needs no padding because it is a leaf: the next move stands at a lower level and
    // starts a new line.
    std::printf(" %s", moves_left_text(a));
    ++units;
}

void tree_def(Board* b, int a, Movelist* moves, int budget);

// a: attacker moves left, this one included; budget: attacker levels to print.
void tree_att(Board* b, int a, Movelist* moves, int budget) {
    ml_ck_attr(b, moves);
    for (Move* m = moves->ml_first; m; m = m->link) {
        tree_move(b, m);
        if (a > 1 || (job.job_flags & JF_DEF_LAST)) {
            move_exec(b, m);
            ++level;
            Movelist defences;
            if (move_gen(b, &defences)) {
                // Both counters fall here only, since tree_def passes them on unchanged: a and
                // budget count attacker moves.
                if (budget > 1)
                    tree_def(b, a - 1, &defences, budget - 1);
                else
                    tree_more(a);
            }
            --level;
            move_undo(b);
        }
    }
}

void tree_def(Board* b, int a, Movelist* moves, int budget) {
    ml_ck_attr(b, moves);
    for (Move* m = moves->ml_first; m; m = m->link) {
        tree_move(b, m);
        // a is 0 after the last attacker move under JF_DEF_LAST; the defences are then listed
        // without continuations.
        if (a > 0) {
            move_exec(b, m);
            ++level;
            Movelist cont;
            const unsigned r = ana_moves_u(main_worker, b, a, &cont);
            tree_att(b, static_cast<int>(r / 2), &cont, budget);
            --level;
            move_undo(b);
        }
    }
}

// h: half-moves left, this one included; budget in half-moves.
void tree_help(Board* b, int h, Movelist* moves, int budget) {
    ml_ck_attr(b, moves);
    for (Move* m = moves->ml_first; m; m = m->link) {
        tree_move(b, m);
        ++level;
        if (h > 1 && budget <= 1) {
            tree_more(h / 2);
        } else {
            move_exec(b, m);
            if (h > 1) {
                Movelist cont;
                const unsigned r = ana_half_u(main_worker, b, h - 1, &cont);
                tree_help(b, static_cast<int>(r / 2), &cont, budget - 1);
            }
            move_undo(b);
        }
        --level;
    }
}

} // namespace

// For a = 5 the text is ...+4. From a - 1 = 100 on one dot is dropped, so that ..+100 still fits
// into six characters.
const char* moves_left_text(int a) {
    static char text[24];
    if (a < 0) {
        std::snprintf(text, sizeof text, "...");
    } else {
        std::snprintf(text, sizeof text, "%s+%d", a - 1 < 100 ? "..." : "..", a - 1);
    }
    return text;
}

const char* tree_text(Board* b, const Move* m) {
    // move_short takes a pointer to a Move it may change, so it gets a copy and the caller's move
    // stays as it is.
    Move copy = *m;
    return move_short(b, &copy, out_lang == 2 ? MS_TREE_EN_SHORT : MS_TREE_DE_SHORT);
}

const char* table_text(Board* b, const Move* m) {
    Move copy = *m;
    return move_short(b, &copy, out_lang == 2 ? MS_TREE_EN : MS_TREE_DE);
}

bool print_tree(Board* b, int n, bool from_defender, Movelist* first) {
    const int depth = settings.print_depth;
    if (depth == 0) return false;
    const int saved_trace = settings.trace_level;
    // Printing the tree runs searches, whose trace lines would end up between the columns. The old
    // level is restored before the return.
    settings.trace_level = 0;
    std::printf("\n");
    std::fflush(stdout);
    if (settings.special_e & 1) {
        char pv[201];
        pv_text(main_worker, b, n, from_defender, first ? first->ml_first : nullptr, pv, sizeof pv);
        std::printf("PV=%s;\n", pv);
    }
    if (n > 0) {
        // The first level uses up one unit of budget itself, hence depth + 1, doubled for help
        // play, which counts half-moves. With n = 3 help play starts with 6 half-moves, or 7 when
        // the defender begins.
        if ((job.job_flags & JF_HELP) || !settings.opt_long) {
            units = 0;
            level = 0;
            if (job.job_flags & JF_HELP)
                tree_help(b, 2 * n + (from_defender ? 1 : 0), first, 2 * (depth + 1));
            else if (from_defender)
                tree_def(b, n, first, depth + 1);
            else
                tree_att(b, n, first, depth + 1);
            tree_indent();
        } else {
            so_reset();
            so_tree(b, n, from_defender, first, depth + 1);
        }
    }
    std::printf("\nend of solution tree");
    const int u = settings.dual_level;
    if (u > 0) {
        // Below the first move at most n - 1 moves remain, so from u = n - 1 on the limit covers
        // every subtree.
        if (u >= n - 1)
            std::printf(" (no duals except at top)");
        else
            std::printf(" (no duals in subtrees with depth <= %d)", u);
    }
    std::printf("\n");
    solopt_stats();
    settings.trace_level = saved_trace;
    return true;
}
