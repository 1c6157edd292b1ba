#include "search/search_stats.h"

SearchStats sstat;

void search_stats_reset() { sstat = SearchStats{}; }
