/*
 * Holds the global search counters and adds two sets of them as flat uint32_t arrays, which
 * requires each member of SearchStats to be built of uint32_t.
 */
#include "search/search_stats.h"

#include <cstddef>

SearchStats sstat;

void search_stats_reset() { sstat = SearchStats{}; }

void search_stats_add(SearchStats& to, const SearchStats& from) {
    static_assert(sizeof(SearchStats) % sizeof(uint32_t) == 0);
    uint32_t* p = reinterpret_cast<uint32_t*>(&to);
    const uint32_t* q = reinterpret_cast<const uint32_t*>(&from);
    for (std::size_t i = 0; i < sizeof(SearchStats) / sizeof(uint32_t); ++i) p[i] += q[i];
}
