// Solves the direct mates of bench-mates.tsv up to a given length and prints,
// per position, the value found, the key moves and the seconds used next to
// the reference figure of the data file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "acm/acm.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "search/dispatch.h"
#include "search/work.h"

#ifndef TOLVO_DATA_DIR
#define TOLVO_DATA_DIR "/work/shared/data"
#endif

int main(int argc, char** argv) {
    const int max_n = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string path = argc > 2 ? argv[2] : std::string(TOLVO_DATA_DIR) + "/bench-mates.tsv";
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    set_in_lang(2);
    set_out_lang(2);
    acm_flags = 0;
    std::string line;
    double total = 0;
    int solved = 0, count = 0;
    static Board b;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        std::string fen, type, n_text, peer_sec, peer_keys;
        std::getline(ss, fen, ';');
        std::getline(ss, type, ';');
        std::getline(ss, n_text, ';');
        std::getline(ss, peer_sec, ';');
        std::getline(ss, peer_keys, ';');
        const int n = std::atoi(n_text.c_str());
        if (type != "mate" || n > max_n) continue;
        board_clear(&b);
        if (!read_fen(fen.c_str(), &b)) continue;
        set_jobtype(&job, JT_MATE);
        Movelist keys;
        const double w0 = work_done;
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned v = ana_moves(&b, n, &keys, nullptr, nullptr);
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += sec;
        ++count;
        if (v == static_cast<unsigned>(2 * n + 1)) ++solved;
        std::printf("#%d v=%3u keys=%2d work=%12.0f %8.3f s (peer %s s, %s)  %s\n", n, v, ml_count(&keys),
                    work_done - w0, sec, peer_sec.c_str(), peer_keys.c_str(), fen.c_str());
    }
    std::printf("%d of %d solved at their length, %.3f s in total\n", solved, count, total);
    return 0;
}
