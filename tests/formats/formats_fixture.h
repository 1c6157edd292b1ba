// Shared set-up of the reader and notation tests: a cleared board, the
// initial letter languages and an input state that error messages can quote.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "driver/job.h"
#include "formats/lex.h"
#include "formats/notation.h"

class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_in_ = in_lang;
        saved_out_ = out_lang;
        saved_input_ = input;
        in_lang = 0;
        out_lang = 1;
        input.line_no = 7;
        input.in_end = false;
        input.cur_line = nullptr;
        board_clear(&b);
    }
    void TearDown() override {
        in_lang = saved_in_;
        out_lang = saved_out_;
        input = saved_input_;
    }

    // Runs f with stdout captured and returns what it printed.
    template <class F> std::string output_of(F f) {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    // The input error lines for msg, quoting no line.
    static std::string err(const std::string& msg) { return "Input error in line   7: " + msg + "\n"; }

    std::string board_field() {
        char text[96];
        fen_board_text(&b, text);
        return text;
    }

    Board b;

private:
    int saved_in_ = 0;
    int saved_out_ = 1;
    InputState saved_input_;
};
