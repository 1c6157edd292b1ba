#include "heuristics/mate2.h"

#include "board/panic.h"

// Every move is kept for now; the registration is checked so that callers
// already follow the enter/leave protocol.

M2Registration m2_reg = {nullptr, nullptr, 0};

void m2_prepare(const Board*) {
    m2_reg.m2_prepared = 1;
}

bool m2_cand(const Board* b, const Move*, uint32_t* sets) {
    if (m2_reg.m2_sets == nullptr || m2_reg.m2_sets != sets) panic("m2_cand without m2_enter");
    if (!m2_reg.m2_prepared) m2_prepare(b);
    return true;
}
