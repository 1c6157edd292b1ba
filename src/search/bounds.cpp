#include "search/bounds.h"

#include <cstdio>
#include <cstdlib>

#include "formats/lex.h"

// The bounds give no information yet; the search starts at its own depth.

BoundStats bstat;

void bound_stats_reset() { bstat = BoundStats{}; }

static int edge(int x) { return x < 7 - x ? x : 7 - x; }

int edge_dist_max(int sq) {
    int f = edge(sq_file(sq)), r = edge(sq_rank(sq));
    return f > r ? f : r;
}

int edge_dist_min(int sq) {
    int f = edge(sq_file(sq)), r = edge(sq_rank(sq));
    return f < r ? f : r;
}

int king_dist(int x, int y) {
    int df = std::abs(sq_file(x) - sq_file(y)), dr = std::abs(sq_rank(x) - sq_rank(y));
    return df > dr ? df : dr;
}

int kpk_bound(const Board*) { return 0; }

int a2b_bound(const Board*, int, bool) { return 0; }

void a2b_print(const uint8_t* packed, const char* prefix) {
    for (int rank = 7; rank >= 0; --rank) {
        std::fputs(prefix, stdout);
        for (int file = 0; file < 8; ++file) {
            int p = rank * 8 + file;
            int code = (packed[p >> 1] >> ((p & 1) * 4)) & 15;
            char c;
            if (code == 0) c = '-';
            else if (code < 2 || code > 13) c = '?';
            else {
                c = fig_letter(out_lang, code / 2 - 1);
                if (code & 1) c = static_cast<char>(c - 'A' + 'a');
            }
            std::printf("%c ", c);
        }
        std::fputs("\n", stdout);
    }
}
