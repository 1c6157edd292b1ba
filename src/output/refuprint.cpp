/*
 * Prints the refutation table as blocks, one per attacker move: first the main entries, with the
 * pair entries of the same move below them, then the pairs left over, grouped the same way. A mark
 * bit in the pair entries keeps one from being printed twice. The board and the trace level are
 * changed on the way and put back.
 */
#include "output/refuprint.h"

#include <cstdio>

#include "base/settings.h"
#include "moves/move.h"
#include "output/tree.h"
#include "search/refutab.h"

// Bit of re_def.m_ck that marks a pair entry as printed; the search uses the
// same bit for its own marks, so it is cleared before every print.
static constexpr uint8_t PRINTED = CK_SEARCH_MARK;

const char* refu_label(int table, int flag) {
    if (table == RT_TABLE_MOVES) return flag ? "lost" : "refu";
    return flag ? "safe" : "solu";
}

// The code indexes the list, so its order has to follow the reason codes. There are 15 texts for
// codes 0 to 14; code 15 gives ?(15), which the next unknown code overwrites.
const char* reason_text(int code) {
    static const char* const texts[] = {
        "",
        "SOLUTION",
        "attacker naked",
        "defender naked",
        "no legal move",
        "not a check move",
        "prom beaten",
        "FAC (K)",
        "FAC (again)",
        "FAC",
        "M2: piece",
        "M2: move",
        "FAC (again)",
        "SM-1 test",
        "is a check move",
    };
    if (code >= 0 && code < static_cast<int>(sizeof texts / sizeof texts[0])) return texts[code];
    static char other[24];
    std::snprintf(other, sizeof other, "?(%d)", code);
    return other;
}

// Bit 0 is the result and the rest the move count: 7 prints as [  3+] and 6 as [  3-].
void value_text(unsigned v) { std::printf(" [%3u%c]", v / 2, (v & 1) ? '+' : '-'); }

static void print_refu_entry(Board* b, RefuEntry* e, int i, int table, bool continuation) {
    std::printf("%s", refu_label(table, e->re_flag));
    if (!continuation) {
        std::printf("%*d:", 3, i + 1);
        std::printf(" %-*s", 7, table_text(b, &e->re_att));
    } else {
        // With a width of ten this fills the same 16 columns as label, number and attacker move in
        // a main line, which keeps the defences aligned.
        std::printf(" %*d:", 10, i + 1);
    }
    if (e->re_def.m_from < 0) {
        std::printf(" %-*s", 7, "--");
        value_text(static_cast<unsigned>(e->re_value));
        std::printf("   %s", reason_text(e->re_reason));
    } else {
        // The defence is a move in the position after the attacker move, so its text is formed
        // there.
        move_exec(b, &e->re_att);
        std::printf(" %-*s", 7, table_text(b, &e->re_def));
        move_undo(b);
        value_text(static_cast<unsigned>(e->re_value));
    }
    std::printf("\n");
}

// The pair entries of the same attacker move, right below its main line.
static void print_refu_same(Board* b, RefuTab* t, const RefuEntry* e) {
    for (int j = 0; j < t->rt_npairs; ++j) {
        RefuEntry* p = &t->rt_pairs[j];
        if ((p->re_def.m_ck & PRINTED) || !refu_same(&p->re_att, &e->re_att)) continue;
        print_refu_entry(b, p, j, RT_TABLE_PAIRS, true);
        p->re_def.m_ck |= PRINTED;
    }
}

void print_refu_tab(Board* b, RefuTab* t) {
    if (!b || !t || (t->rt_nmoves == 0 && t->rt_npairs == 0)) return;
    const int saved_trace = settings.trace_level;
    settings.trace_level = 0;
    for (int j = 0; j < t->rt_npairs; ++j) t->rt_pairs[j].re_def.m_ck &= static_cast<uint8_t>(~PRINTED);
    for (int i = 0; i < t->rt_nmoves; ++i) {
        print_refu_entry(b, &t->rt_moves[i], i, RT_TABLE_MOVES, false);
        print_refu_same(b, t, &t->rt_moves[i]);
    }
    for (int j = 0; j < t->rt_npairs; ++j) {
        RefuEntry* p = &t->rt_pairs[j];
        if (p->re_def.m_ck & PRINTED) continue;
        print_refu_entry(b, p, j, RT_TABLE_PAIRS, false);
        // Marked before the scan below, which starts at the first pair again and would print p a
        // second time.
        p->re_def.m_ck |= PRINTED;
        print_refu_same(b, t, p);
    }
    if (t->rt_nmoves > 0 && t->rt_npairs > 0) {
        const int flag = t->rt_moves[0].re_flag;
        std::printf("Refu tab: %3d %s, %3d %s\n", t->rt_nmoves, refu_label(RT_TABLE_MOVES, flag), t->rt_npairs,
                    refu_label(RT_TABLE_PAIRS, flag));
    }
    settings.trace_level = saved_trace;
}
