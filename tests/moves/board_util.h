// Helpers shared by the move machinery tests: positions from FEN and back,
// move lookup and text, EPD records, and a board comparison that ignores the
// fields left stale by design.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "moves/movegen.h"

namespace tu {

inline int sq(const char* s) { return sq_index(s[1] - '1', s[0] - 'a'); }

// Reads the first four FEN fields (English letters); the move counters are ignored.
inline bool load(Board* b, const std::string& fen) {
    set_in_lang(2);
    board_clear(b);
    return read_fen(fen.c_str(), b) != 0;
}

inline const Move* find(const Movelist& ml, const char* from, const char* to, int fig = -1) {
    for (const Move* m = ml.ml_first; m; m = m->link)
        if (m->m_from == sq(from) && m->m_to == sq(to) && (fig < 0 || m->m_fig == fig)) return m;
    return nullptr;
}

inline std::string sq_name(int s) {
    if (s < 0 || s >= BOARD_SIZE || sq_rank(s) < 0 || sq_rank(s) > 7 || sq_file(s) < 0 || sq_file(s) > 7)
        return std::to_string(s);
    return std::string{static_cast<char>('a' + sq_file(s)), static_cast<char>('1' + sq_rank(s))};
}

// The first four FEN fields of the position (board, colour, castling, en passant).
inline std::string fen_of(const Board* b) {
    char text[128];
    char* p = fen_board_text(b, text);
    *p++ = ' ';
    p = fen_colour_text(b, p);
    *p++ = ' ';
    p = fen_castle_text(b, p);
    *p++ = ' ';
    fen_ep_text(b, p);
    return text;
}

// From and to square and the figure after the move, as in "e7e8Q".
inline std::string move_text(const Move& m) {
    static const char figs[] = "PNBRQK";
    return sq_name(m.m_from) + sq_name(m.m_to) + figs[m.m_fig];
}

// The first four fields of an EPD record (board, colour, castling, en
// passant); empty when the record has fewer.
inline std::string epd_fen(const std::string& line) {
    size_t p = 0;
    for (int field = 0; field < 4 && p != std::string::npos; ++field) {
        p = line.find(' ', p);
        if (p != std::string::npos) ++p;
    }
    if (p == std::string::npos) return "";
    return line.substr(0, p - 1);
}

// The N of an EPD record's "bm #N", 0 without one.
inline int epd_mate_moves(const std::string& line) {
    const size_t bm = line.find("bm #");
    return bm == std::string::npos ? 0 : std::atoi(line.c_str() + bm + 4);
}

// The positions of an EPD file that have four FEN fields, in file order.
inline std::vector<std::string> epd_fens(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::string fen = epd_fen(line);
        if (!fen.empty()) out.push_back(fen);
    }
    return out;
}

// Whether the move of the side to move mates at once.
inline bool mates_after(Board* b, const Move& m) {
    move_exec(b, &m);
    const bool mate = board_in_check(b, b->tomove) && move_gen(b, nullptr) == 0;
    move_undo(b);
    return mate;
}

// The records of an EPD file with a "bm #N", as position and N, in file
// order; *opened tells whether the file could be read.
inline std::vector<std::pair<std::string, int>> epd_mates(const std::string& path, bool* opened = nullptr) {
    std::vector<std::pair<std::string, int>> out;
    std::ifstream in(path);
    if (opened) *opened = static_cast<bool>(in);
    for (std::string line; std::getline(in, line);)
        if (line.find("bm #") != std::string::npos) out.push_back({epd_fen(line), epd_mate_moves(line)});
    return out;
}

// A copy; the board holds no pointer into itself, so a plain copy is whole.
inline Board snap(const Board& b) { return b; }

// Empty string when the boards agree in every field that undo must restore:
// all of it except f_idx on empty squares and the log words below the log top.
inline std::string diff(const Board& a, const Board& b) {
    char buf[160];
    for (int i = 0; i < BOARD_SIZE; ++i) {
        const Square& x = a.b_f[i];
        const Square& y = b.b_f[i];
        bool same = x.f_c == y.f_c && x.f_f == y.f_f && x.pos64 == y.pos64 && x.datt == y.datt && x.iatt == y.iatt;
        if (same && x.f_c < 2) same = x.f_idx == y.f_idx;
        if (!same) {
            std::snprintf(buf, sizeof buf, "square %s: c/f/idx %d/%d/%d vs %d/%d/%d datt %x/%x iatt %x/%x",
                          sq_name(i).c_str(), x.f_c, x.f_f, x.f_idx, y.f_c, y.f_f, y.f_idx, x.datt, y.datt, x.iatt,
                          y.iatt);
            return buf;
        }
    }
    if (a.tomove != b.tomove) return "tomove";
    if (a.b_ep != b.b_ep) return "b_ep " + std::to_string(a.b_ep) + " vs " + std::to_string(b.b_ep);
    if (std::memcmp(a.castle, b.castle, sizeof a.castle)) return "castle";
    if (std::memcmp(a.piece, b.piece, sizeof a.piece)) return "piece";
    if (std::memcmp(a.max_piece, b.max_piece, sizeof a.max_piece)) return "max_piece";
    if (std::memcmp(a.piece_cnt, b.piece_cnt, sizeof a.piece_cnt)) return "piece_cnt";
    if (std::memcmp(a.b_fig, b.b_fig, sizeof a.b_fig)) return "b_fig";
    if (std::memcmp(a.b_bau, b.b_bau, sizeof a.b_bau)) return "b_bau";
    if (std::memcmp(a.b_packed, b.b_packed, sizeof a.b_packed)) return "b_packed";
    if (std::memcmp(a.fig_cnt, b.fig_cnt, sizeof a.fig_cnt)) return "fig_cnt";
    if (a.dd_sp != b.dd_sp) return "dd_sp";
    if (std::memcmp(a.dd_log + a.dd_sp, b.dd_log + b.dd_sp, (DD_LOG_SIZE - a.dd_sp) * sizeof(int16_t))) return "dd_log";
    return "";
}

// Empty string when the incrementally kept attack sets equal a recomputation.
inline std::string attack_diff(const Board& b) {
    static uint32_t d[BOARD_SIZE], x[BOARD_SIZE];
    board_compute_attacks(&b, d, x);
    for (int i = 0; i < BOARD_SIZE; ++i)
        if (d[i] != b.b_f[i].datt || x[i] != b.b_f[i].iatt) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "attacks on %s: datt %x want %x, iatt %x want %x", sq_name(i).c_str(),
                          b.b_f[i].datt, d[i], b.b_f[i].iatt, x[i]);
            return buf;
        }
    return "";
}

struct EpdPerft {
    std::string fen;
    std::vector<unsigned long long> counts; // counts[d-1] for depth d
};

inline std::vector<EpdPerft> read_perft_file(const std::string& path) {
    std::vector<EpdPerft> out;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        const size_t semi = s.find(';');
        if (semi == std::string::npos) continue;
        EpdPerft e;
        e.fen = s.substr(0, semi);
        for (size_t p = s.find(";D", semi); p != std::string::npos; p = s.find(";D", p + 2)) {
            int depth = 0;
            unsigned long long n = 0;
            if (std::sscanf(s.c_str() + p, ";D%d %llu", &depth, &n) == 2 && depth == static_cast<int>(e.counts.size()) + 1)
                e.counts.push_back(n);
        }
        out.push_back(e);
    }
    std::fclose(f);
    return out;
}

} // namespace tu
