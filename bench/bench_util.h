// What the benchmarks share: the problem table bench-mates.tsv and the
// positions of the EPD collections in the tests' data directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/moves/board_util.h"

// The peer's tables beside the repository, and the collections the tests carry.
#ifndef TOLVO_DATA_DIR
#define TOLVO_DATA_DIR "../shared/data"
#endif
#ifndef TOLVO_TEST_DATA_DIR
#define TOLVO_TEST_DATA_DIR "tests/data"
#endif

namespace bench {

// One row of bench-mates.tsv: position; job type; length; the peer's
// seconds; the peer's key moves (missing fields stay empty).
struct MateRow {
    std::string fen, type;
    int n = 0;
    std::string peer_sec, peer_keys;
    int fields = 0;  // fields present in the row
};

inline std::string data_path(const std::string& name) { return std::string(TOLVO_DATA_DIR) + "/" + name; }

// The rows of the table at path, comment lines and empty lines left out;
// false (with a message) when the file cannot be read.
inline bool read_mate_rows(const std::string& path, std::vector<MateRow>* rows) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string s; std::getline(ss, s, ';');) f.push_back(s);
        MateRow r;
        r.fields = static_cast<int>(f.size());
        f.resize(f.size() < 5 ? 5 : f.size());
        r.fen = f[0];
        r.type = f[1];
        r.n = std::atoi(f[2].c_str());
        r.peer_sec = f[3];
        r.peer_keys = f[4];
        rows->push_back(r);
    }
    return true;
}

// The positions (four FEN fields) of an EPD file in the data directory.
inline std::vector<std::string> epd_fens(const char* name) {
    return tu::epd_fens(std::string(TOLVO_TEST_DATA_DIR) + "/" + name);
}

} // namespace bench
