// Each test starts with no table, as at the beginning of a run, and leaves
// none behind for the tests that follow.
#pragma once

#include <gtest/gtest.h>

#include "acm/acm.h"
#include "base/settings.h"
#include "board/board.h"
#include "driver/job.h"
#include "formats/fen.h"
#include "formats/lex.h"

class AcmTest : public ::testing::Test {
protected:
    Board b;

    void SetUp() override {
        settings = Settings{};
        set_in_lang(2);
        set_out_lang(2);
        acm_discard();
        acm_alloc = acm_alloc_zeroed;
        acm_trace = 0;
        job.acm_flags = 0;
        acm_stats_reset();
    }
    void TearDown() override {
        acm_discard();
        acm_alloc = acm_alloc_zeroed;
        acm_trace = 0;
        job.acm_flags = 0;
        settings = Settings{};
        set_jobtype(&job, JT_MATE);
    }

    void load(const char* fen) {
        board_clear(&b);
        ASSERT_TRUE(read_fen(fen, &b)) << fen;
    }
};
