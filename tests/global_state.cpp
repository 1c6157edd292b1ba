// Every test starts from the program's start-up settings: options, letter
// languages and trace state are process-wide, and a test that changes them
// must not decide the outcome of the tests that happen to run after it.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "driver/hooks.h"
#include "formats/lex.h"
#include "moves/move.h"

namespace {

class ResetGlobals : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        settings = Settings{};
        in_lang = 0;
        out_lang = 1;
        trace_depth = 0;
        for (int& n : trace_moveno) n = 0;
    }
};

const bool registered = [] {
    install_hooks();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetGlobals);
    return true;
}();

} // namespace
