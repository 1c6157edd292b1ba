/*
 * Keeps the two bounded lists of a RefuTab: rt_moves with one entry per attacker move, and
 * rt_pairs with one per attacker move and reply. The writers reach their entry through refu_find,
 * so a repeated key overwrites its old values and a full list drops new keys silently.
 */
#include "search/refutab.h"

RefuEntry* refu_find(RefuEntry* arr, int capacity, int* count, const Move* att, const Move* def) {
    for (int i = 0; i < *count; ++i) {
        RefuEntry* e = &arr[i];
        if (!refu_same(&e->re_att, att)) continue;
        // With def null the first entry for att matches whatever its reply is, which keeps
        // rt_moves at one entry per attacker move.
        if (def && !refu_same(&e->re_def, def)) continue;
        return e;
    }
    if (*count >= capacity) return nullptr;
    RefuEntry* e = &arr[(*count)++];
    e->re_att = *att;
    if (def) e->re_def = *def;
    else move_set_none(&e->re_def);
    e->re_value = 0;
    e->re_reason = 0;
    e->re_flag = 0;
    return e;
}

void refu_move(RefuTab* t, const Move* att, const Move* def, int reason, int value, int flag) {
    if (!t || !att) return;
    RefuEntry* e = refu_find(t->rt_moves, RT_MOVES_MAX, &t->rt_nmoves, att, nullptr);
    if (!e) return;
    if (def) e->re_def = *def;
    else move_set_none(&e->re_def);
    e->re_reason = static_cast<uint8_t>(reason);
    e->re_value = value;
    e->re_flag = static_cast<uint8_t>(flag);
}

void refu_pair(RefuTab* t, const Move* att, const Move* def, int value, int flag) {
    if (!t || !att) return;
    RefuEntry* e = refu_find(t->rt_pairs, RT_PAIRS_MAX, &t->rt_npairs, att, def);
    if (!e) return;
    e->re_value = value;
    e->re_reason = RR_SOLUTION;
    e->re_flag = static_cast<uint8_t>(flag);
}

void refu_reason(RefuTab* t, const Move* att, int reason, int d) {
    // For d = 3 the stored value is 2 * 3 - 2 = 4; the null reply also wipes one stored earlier.
    refu_move(t, att, nullptr, reason, 2 * d - 2, 0);
}

void refu_by(RefuTab* t, const Move* att, const Move* def, int value) {
    refu_move(t, att, def, RR_REFUTED, value, 0);
}
