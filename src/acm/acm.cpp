#include "acm/acm.h"

// The memory keeps no positions yet: every lookup misses and nothing is stored,
// so the analysis proves everything by search.

int acm_flags = 0;
int acm_trace = 0;
AcmNode* acm_table = nullptr;
uint32_t acm_size = 0;
double acm_saved = 0;
AcmStats astat;

bool acm_open(int, int) { return true; }

void acm_stats_reset() { astat = AcmStats{}; }

AcmNode* acm_search(const Board*) { return nullptr; }

AcmNode* acm_snoop(const Board*, const Move*) { return nullptr; }

void acm_note(AcmNode* e, unsigned value, double) {
    if (e && value > e->info) e->info = static_cast<uint8_t>(value);
}

void acm_release(AcmNode* e, bool trace_only) {
    if (e && !trace_only) --e->inuse;
}

void acm_hit(AcmNode*, unsigned) {}
