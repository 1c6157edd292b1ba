// Positions for the analysis tests: read from FEN with default settings and
// the memory switched off.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "acm/acm.h"
#include "base/settings.h"
#include "board/board.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "heuristics/mate2.h"

class SearchTest : public ::testing::Test {
protected:
    Board b;

    void SetUp() override {
        settings = Settings{};
        job.acm_flags = 0;
        set_in_lang(2);
        set_out_lang(2);
    }
    void TearDown() override { set_jobtype(&job, JT_MATE); }

    void load(const char* fen, int jobtype) {
        board_clear(&b);
        ASSERT_TRUE(read_fen(fen, &b)) << fen;
        set_jobtype(&job, jobtype);
    }
};

// A copy; the board holds no pointer into itself.
inline Board snapshot(const Board& b) { return b; }

// Everything but the scratch area of the undo log below its top;
// f_idx of an empty square is stale and not compared.
inline bool same_position(const Board& x, const Board& y) {
    for (int i = 0; i < BOARD_SIZE; ++i) {
        const Square &p = x.b_f[i], &q = y.b_f[i];
        if (p.f_c != q.f_c || p.f_f != q.f_f || p.pos64 != q.pos64 || p.datt != q.datt || p.iatt != q.iatt)
            return false;
        if (p.f_c < FC_EMPTY && p.f_idx != q.f_idx) return false;
    }
    return x.tomove == y.tomove && x.b_ep == y.b_ep &&
           std::memcmp(x.castle, y.castle, sizeof x.castle) == 0 &&
           std::memcmp(x.piece, y.piece, sizeof x.piece) == 0 &&
           std::memcmp(x.max_piece, y.max_piece, sizeof x.max_piece) == 0 &&
           std::memcmp(x.piece_cnt, y.piece_cnt, sizeof x.piece_cnt) == 0 &&
           std::memcmp(x.b_fig, y.b_fig, sizeof x.b_fig) == 0 &&
           std::memcmp(x.b_bau, y.b_bau, sizeof x.b_bau) == 0 &&
           std::memcmp(x.b_packed, y.b_packed, sizeof x.b_packed) == 0 &&
           std::memcmp(x.fig_cnt, y.fig_cnt, sizeof x.fig_cnt) == 0 && x.dd_sp == y.dd_sp;
}

inline int walk_count(const Movelist* ml) {
    int n = 0;
    for (const Move* m = ml->ml_first; m; m = m->link) ++n;
    return n;
}
