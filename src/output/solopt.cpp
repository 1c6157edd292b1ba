/*
 * Builds the solution tree in a fixed pool of nodes, storing equal parts once. so_att_level and
 * so_def_level call each other, collect one level in a local array, sort it and commit it to the
 * pool; so_node returns an existing record when text, value, child and next agree. Records are
 * counted: a link from a pooled node, or a child link in a local array, holds one reference, and
 * so_free releases it. A full pool comes back as false through the levels, with the references
 * taken so far given up. so_reset must run before the first so_node.
 */
#include "output/solopt.h"

#include <cstdio>
#include <cstring>

#include "base/job.h"
#include "base/panic.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "output/tree.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/worker.h"

SoStats so_stats;

namespace {

solnode pool[SO_POOL];
uint16_t bucket_head[SO_BUCKETS];
uint16_t free_head = SO_NONE;
uint16_t high_water = 0;

// Folds two bytes into 0 to 255, which fits the bucket field. With value 5, child 3, next 0 and
// text a: 5 ^ 3 = 6, doubled 12, and 12 ^ 97 = 109.
unsigned so_hash(const solnode* t, uint16_t next) {
    uint32_t c = static_cast<uint32_t>(t->value) ^ t->child ^ next;
    for (int i = 0; i < SO_TEXT && t->text[i] != '\0'; ++i)
        c = (c * 2) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t->text[i])));
    return ((c >> 8) & 255) ^ (c & 255);
}

solnode blank_record() {
    solnode r{};
    r.hnext = r.hprev = r.next = r.child = SO_NONE;
    return r;
}

} // namespace

void so_reset() {
    free_head = SO_NONE;
    // Slot 0 is a valid index, so heads left at zero would not read as empty chains.
    for (uint16_t& h : bucket_head) h = SO_NONE;
    high_water = 0;
    col_target = 0;
    col_cur = 0;
}

const solnode& so_at(uint16_t i) { return pool[i]; }

int so_high_water() { return high_water; }

int so_live() {
    int n = 0;
    for (int i = 0; i < high_water; ++i)
        if (pool[i].refs != 0) ++n;
    return n;
}

void so_reserve(int n) {
    // Reserved slots keep refs 0 so that they never match and never count as live.
    for (; n > 0 && high_water < SO_POOL; --n) pool[high_water++].refs = 0;
}

int so_text_cmp(const char* x, const char* y) {
    ++so_stats.cmp_mv;
    // Text that fills SO_TEXT bytes has no terminator, so the loop bound ends the comparison.
    // Bytes compare as signed: those from 0x80 up sort before ASCII.
    for (int i = 0; i < SO_TEXT; ++i) {
        const int8_t cx = static_cast<int8_t>(x[i]);
        const int8_t cy = static_cast<int8_t>(y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
    return 0;
}

// Takes over the caller's reference to next when it succeeds. The child gets a further reference
// if a record is made, so the caller still holds its own. When SO_NONE is returned no count has
// changed.
uint16_t so_node(const solnode* t, uint16_t next) {
    ++so_stats.searched;
    const unsigned bk = so_hash(t, next);
    for (uint16_t i = bucket_head[bk]; i != SO_NONE; i = pool[i].hnext) {
        solnode& p = pool[i];
        if (p.refs != 0 && p.next == next && p.child == t->child && p.value == t->value &&
            so_text_cmp(p.text, t->text) == 0) {
            ++p.refs;
            // The record found already holds its own reference to this tail, so the one passed in
            // is surplus.
            so_free(next);
            ++so_stats.found;
            return i;
        }
    }
    uint16_t k;
    if (free_head != SO_NONE) {
        k = free_head;
        free_head = pool[k].next;
    } else if (high_water < SO_POOL) {
        k = high_water++;
    } else {
        return SO_NONE;
    }
    solnode& p = pool[k];
    p = *t;
    p.next = next;
    p.refs = 1;
    if (p.child != SO_NONE) ++pool[p.child].refs;
    p.bucket = static_cast<uint8_t>(bk);
    p.hprev = SO_NONE;
    p.hnext = bucket_head[bk];
    if (p.hnext != SO_NONE) pool[p.hnext].hprev = k;
    bucket_head[bk] = k;
    return k;
}

void so_free(uint16_t i) {
    // SO_NONE links end here, which lets the two recursive calls below go without a test.
    if (i >= SO_POOL) return;
    solnode& p = pool[i];
    if (p.refs == 0 || p.refs >= SO_POOL) {
        std::printf("freeing free solnode %d (%d)\n", i, p.refs);
        panic("freeing free solnode");
    }
    if (--p.refs > 0) return;
    so_free(p.child);
    so_free(p.next);
    if (p.hnext != SO_NONE) pool[p.hnext].hprev = p.hprev;
    if (p.hprev != SO_NONE)
        pool[p.hprev].hnext = p.hnext;
    else
        bucket_head[p.bucket] = p.hnext;
    // next now serves the free list, so the tail had to be released first.
    p.next = free_head;
    free_head = i;
}

void so_set_text(solnode* r, const char* text) {
    while (*text == ' ') ++text;
    int n = 0;
    while (n < SO_TEXT && text[n] != '\0') {
        r->text[n] = text[n];
        ++n;
    }
    while (n > 0 && r->text[n - 1] == ' ') --n;
    for (; n < SO_TEXT; ++n) r->text[n] = '\0';
}

bool so_leaf(int a, int value, uint16_t* out) {
    solnode t = blank_record();
    so_set_text(&t, moves_left_text(a));
    t.value = static_cast<uint8_t>(value);
    *out = so_node(&t, SO_NONE);
    return *out != SO_NONE;
}

bool so_commit(solnode* buf, uint16_t head, uint16_t* out) {
    if (head == SO_NONE) {
        *out = SO_NONE;
        return true;
    }
    uint16_t tail;
    // The tail goes in first because its pool index is part of what so_node compares; equal list
    // ends are shared this way.
    if (!so_commit(buf, buf[head].next, &tail)) return false;
    const uint16_t k = so_node(&buf[head], tail);
    if (k == SO_NONE) {
        so_free(tail);
        return false;
    }
    *out = k;
    return true;
}

void so_drop_children(solnode* buf, uint16_t head) {
    for (uint16_t i = head; i != SO_NONE; i = buf[i].next) so_free(buf[i].child);
}

int so_cmp(const solnode* x, const solnode* y) {
    ++so_stats.cmp_t;
    if (x->value != y->value) return x->value > y->value ? -1 : 1;
    const int t = so_text_cmp(x->text, y->text);
    if (t != 0) return t;
    if (x->child != y->child) return x->child < y->child ? -1 : 1;
    return 0;
}

// Inserts from the last record backwards; a record goes before its equals, so the sort is stable.
// A fixed order matters for sharing, since the same moves in another order would give different
// next links.
uint16_t so_sort(solnode* buf, int n) {
    if (n == 0) return SO_NONE;
    if (n == 1) return 0;
    ++so_stats.lists;
    uint16_t head = static_cast<uint16_t>(n - 1);
    buf[head].next = SO_NONE;
    for (int r = n - 2; r >= 0; --r) {
        const uint16_t ri = static_cast<uint16_t>(r);
        if (so_cmp(&buf[ri], &buf[head]) <= 0) {
            buf[ri].next = head;
            head = ri;
            continue;
        }
        uint16_t e = head;
        while (buf[e].next != SO_NONE && so_cmp(&buf[ri], &buf[buf[e].next]) > 0) e = buf[e].next;
        buf[ri].next = buf[e].next;
        buf[e].next = ri;
    }
    return head;
}

// When the moves all lead to the same child, one record =*= stands for them. The first record
// keeps its child reference and those of the others are dropped.
void so_combi_any(solnode* buf, uint16_t* head, int* count) {
    if (*count < 2 || buf[*head].child == SO_NONE) return;
    ++so_stats.any;
    const uint16_t child = buf[*head].child;
    for (uint16_t e = buf[*head].next; e != SO_NONE; e = buf[e].next)
        if (buf[e].child != child) return;
    ++so_stats.any_succ;
    so_drop_children(buf, buf[*head].next);
    if (*head != 0) {
        buf[0] = buf[*head];
        *head = 0;
    }
    buf[0].next = SO_NONE;
    so_set_text(&buf[0], "=*=");
    *count = 1;
}

void so_combi_else(solnode* buf, uint16_t* head, int* count) {
    if (*count < 3) return;
    ++so_stats.els;
    if (*head == SO_NONE) return;

    uint16_t kids[ML_MAX];
    int seen[ML_MAX];
    int nkids = 0;
    int most = 0;
    for (uint16_t e = *head; e != SO_NONE; e = buf[e].next) {
        const uint16_t c = buf[e].child;
        if (c == SO_NONE) continue;
        int k = 0;
        while (k < nkids && kids[k] != c) ++k;
        if (k == nkids) {
            kids[nkids] = c;
            seen[nkids++] = 0;
        }
        if (++seen[k] > most) most = seen[k];
    }
    if (most < 2) return;
    ++so_stats.else_succ;

    uint16_t chosen = SO_NONE;
    for (int k = 0; k < nkids; ++k) {
        if (seen[k] != most) continue;
        // On a tie in frequency the child with the higher value wins, then the one seen first.
        if (chosen == SO_NONE || pool[kids[k]].value > pool[chosen].value) chosen = kids[k];
    }

    uint16_t keep = SO_NONE;
    uint16_t prev = SO_NONE;
    for (uint16_t e = *head; e != SO_NONE;) {
        const uint16_t after = buf[e].next;
        if (buf[e].child == chosen) {
            if (prev == SO_NONE)
                *head = after;
            else
                buf[prev].next = after;
            // Children A B A C A become B, C and -*- for A: the first A record is kept and later
            // put last, and the other two give up their references.
            if (keep == SO_NONE) {
                keep = e;
                so_set_text(&buf[e], "-*-");
            } else {
                so_free(buf[e].child);
                buf[e].child = SO_NONE;
                --*count;
            }
        } else {
            prev = e;
        }
        e = after;
    }
    buf[keep].next = SO_NONE;
    if (prev == SO_NONE)
        *head = keep;
    else
        buf[prev].next = keep;
}

void so_widths(uint16_t node, int* table) {
    for (uint16_t i = node; i != SO_NONE; i = pool[i].next) {
        // Siblings share a column and children use the next one, so table needs an entry for each
        // level of the tree.
        so_widths(pool[i].child, table + 1);
        // Trailing blanks would widen the column; the node's text is trimmed in place.
        char* text = pool[i].text;
        int k = 0;
        while (k < SO_TEXT && text[k] != '\0') ++k;
        while (k > 0 && text[k - 1] == ' ') text[--k] = '\0';
        if (k > table[0]) table[0] = k;
    }
}

bool so_att_level(Board* b, int a, Movelist* moves, int budget, uint16_t* out) {
    ++so_stats.tries;
    ml_ck_attr(b, moves);
    solnode buf[ML_MAX];
    int n = 0;
    bool ok = true;
    for (Move* m = moves->ml_first; m && ok; m = m->link) {
        solnode& r = buf[n];
        if (n > 0) buf[n - 1].next = static_cast<uint16_t>(n);
        r = blank_record();
        so_set_text(&r, tree_text(b, m));
        r.value = static_cast<uint8_t>(2 * a);
        ++n;
        if (a > 1 || (job.job_flags & JF_DEF_LAST)) {
            move_exec(b, m);
            Movelist defences;
            if (move_gen(b, &defences)) {
                // Replies beyond the budget become a single leaf of value 2 * a - 1 that shows the
                // moves left.
                if (budget > 1)
                    ok = so_def_level(b, a - 1, &defences, budget - 1, &r.child);
                else
                    ok = so_leaf(a, 2 * a - 1, &r.child);
            }
            move_undo(b);
        }
    }
    // Sorted even after a failure, since the list from head is what so_drop_children walks.
    const uint16_t head = so_sort(buf, n);
    if (ok) ok = so_commit(buf, head, out);
    // Committed nodes hold their own references by now, so the local ones go whether or not the
    // commit worked.
    so_drop_children(buf, head);
    if (ok) ++so_stats.succ;
    return ok;
}

bool so_def_level(Board* b, int a, Movelist* moves, int budget, uint16_t* out) {
    ml_ck_attr(b, moves);
    solnode buf[ML_MAX];
    int n = 0;
    bool ok = true;
    for (Move* m = moves->ml_first; m && ok; m = m->link) {
        solnode& r = buf[n];
        if (n > 0) buf[n - 1].next = static_cast<uint16_t>(n);
        r = blank_record();
        so_set_text(&r, tree_text(b, m));
        r.value = static_cast<uint8_t>(2 * a + 1);
        ++n;
        if (a > 0) {
            move_exec(b, m);
            Movelist cont;
            const unsigned v = ana_moves_u(main_worker, b, a, &cont);
            const int left = static_cast<int>(v >> 1);
            ok = so_att_level(b, left, &cont, budget, &r.child);
            // The value is replaced by the length found: a = 3 with v = 5 gives 2 * 2 + 1 = 5
            // instead of 7, so defences that lose sooner sort later.
            r.value = static_cast<uint8_t>(2 * left + 1);
            move_undo(b);
        }
    }
    uint16_t head = so_sort(buf, n);
    if (ok) {
        so_combi_any(buf, &head, &n);
        so_combi_else(buf, &head, &n);
        ok = so_commit(buf, head, out);
    }
    so_drop_children(buf, head);
    return ok;
}
