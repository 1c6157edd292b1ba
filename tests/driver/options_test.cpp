/*
 * Runs command lines through parse_options and number texts through parse_number, then checks the
 * global settings, the returned word index and the printed text. Options add to whatever settings
 * already hold, so the fixture starts each test from defaults, and tests that parse several
 * independent lines reset in between. Input that ends the program is checked with death tests,
 * which run the call in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "driver/options.h"

namespace {

// Gives each test default settings and puts the previous ones back afterwards, since parse_options
// writes to the global object.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = settings; settings = Settings{}; }
    void TearDown() override { settings = saved_; }

    // Parses the words as a command line after the program name; returns the
    // index of the first word left and what was printed.
    int parse(std::vector<const char*> words, std::string* out = nullptr) {
        // Word 0 is the program name and parsing starts at 1, so returned indices count from the
        // first option as 1.
        words.insert(words.begin(), "tolvo");
        ::testing::internal::CaptureStdout();
        int r = parse_options(1, static_cast<int>(words.size()), words.data());
        std::string o = ::testing::internal::GetCapturedStdout();
        if (out) *out = o;
        return r;
    }

private:
    Settings saved_;
};

TEST_F(OptionsTest, FlagsAndLevels) {
    // Thirteen words and the program name: 14 means that nothing is left over. Repeated letters
    // add up within a word and across words, so "-sss" and "-s" give level 4.
    EXPECT_EQ(parse({"-sss", "-s", "-2Aaf", "-cgmSx", "-dd", "-D", "-ll", "-p", "-t", "-u", "-e", "-h", "-o"}), 14);
    EXPECT_EQ(settings.stat_level, 4);
    EXPECT_FALSE(settings.heur_m2);
    EXPECT_TRUE(settings.heur_anti_off);
    EXPECT_FALSE(settings.heur_answer);
    EXPECT_FALSE(settings.heur_fac);
    EXPECT_TRUE(settings.check_only);
    EXPECT_TRUE(settings.movegen_test);
    EXPECT_FALSE(settings.acm_enabled);
    EXPECT_TRUE(settings.opt_long);
    EXPECT_TRUE(settings.defender_first);
    EXPECT_EQ(settings.debug_level, 2);
    EXPECT_EQ(settings.special_debug_level, 1);
    EXPECT_EQ(settings.print_depth, 2);
    EXPECT_EQ(settings.partial_level, 1);
    EXPECT_EQ(settings.trace_level, 1);
    EXPECT_EQ(settings.dual_level, 1);
    EXPECT_EQ(settings.special_e, 1);
    EXPECT_EQ(settings.special_h, 1);
    EXPECT_EQ(settings.special_o, 1);
}

TEST_F(OptionsTest, FixedValuesOverrideLevels) {
    // Each capital follows its small letter and replaces the level instead of adding to it:
    // print_depth goes to 1 and then to 63, not 64.
    parse({"-lLtTuU"});
    EXPECT_EQ(settings.print_depth, 63);
    EXPECT_EQ(settings.trace_level, 63);
    EXPECT_EQ(settings.dual_level, 999);
}

TEST_F(OptionsTest, ArgumentsInSameOrNextWord) {
    // The argument ends the group: the "s" of "-M64s" belongs to the number.
    EXPECT_EQ(parse({"-M64", "-z", "3", "-sG", "2", "-E7", "-H", "8", "-O9", "-Z", "4", "file"}), 12);
    EXPECT_EQ(settings.acm_mb, 64);
    EXPECT_EQ(settings.depth_override, 3);
    // In "-sG" the s still counts as a flag, and G, being last in its word, takes the "2" from the
    // next one.
    EXPECT_EQ(settings.stat_level, 1);
    EXPECT_EQ(settings.width_plies, 2);
    EXPECT_EQ(settings.special_e, 7);
    EXPECT_EQ(settings.special_h, 8);
    EXPECT_EQ(settings.special_o, 9);
    EXPECT_EQ(settings.depth_default, 4);
    // Kept apart from the value, so that a depth given with -Z can be told from the built-in
    // default.
    EXPECT_TRUE(settings.depth_default_set);
}

// Each -b flips refu_off while -r just sets it, so the order matters: "-r -b" sets it and flips it
// back to false, "-b -r" flips it to true and leaves it there.
TEST_F(OptionsTest, BulkInvertsRefutationSwitch) {
    struct Case { std::vector<const char*> words; int bulk; bool refu_off; };
    const Case cases[] = {
        {{"-b"}, 1, true},
        {{"-b", "-b"}, 2, false},
        {{"-r", "-b"}, 1, false},
        {{"-b", "-r"}, 1, true},
    };
    for (const Case& c : cases) {
        settings = Settings{};
        parse(c.words);
        EXPECT_EQ(settings.bulk_level, c.bulk);
        EXPECT_EQ(settings.refu_off, c.refu_off);
    }
}

TEST_F(OptionsTest, RestrictionLevelWrapsAbove126) {
    const std::string q1 = "-Q";
    const std::string q128 = "-" + std::string(128, 'Q');
    const std::string q129 = "-" + std::string(129, 'Q');
    parse({q1.c_str()});
    EXPECT_EQ(settings.restriction_level, 0);
    settings = Settings{};
    parse({q128.c_str()});
    // The first Q sets level 0 and the count rises to 127 at the 128th; the 129th starts again at
    // 0.
    EXPECT_EQ(settings.restriction_level, 127);
    settings = Settings{};
    parse({q129.c_str()});
    EXPECT_EQ(settings.restriction_level, 0);
}

TEST_F(OptionsTest, EndOfOptionsAndEcho) {
    std::string out;
    // A lone "-" is skipped as an empty group, while "--" ends the options and is itself consumed,
    // so index 4 is the unread "-c". The echo shows just the consumed words.
    EXPECT_EQ(parse({"-s", "-", "--", "-c"}, &out), 4);
    EXPECT_FALSE(settings.check_only);
    EXPECT_NE(out.find("Options = -s - --\n"), std::string::npos);

    // A first word that is no option stops parsing at once; with nothing consumed, nothing is
    // echoed.
    EXPECT_EQ(parse({"file", "-c"}, &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(settings.check_only);

    settings = Settings{};
    // Bulk mode drops the echo, whatever else is in the group.
    parse({"-bs"}, &out);
    EXPECT_EQ(out.find("Options ="), std::string::npos);
}

TEST(ParseNumber, Bases) {
    struct Case { const char* text; int value; };
    // A leading 0 selects base 8 and 0x base 16, so "010" is 8. The smallest int is written as a
    // subtraction because 2147483648 doesn't fit an int literal.
    const Case cases[] = {
        {"64", 64}, {" \t42", 42}, {"+7", 7}, {"-3", -3}, {"010", 8}, {"0", 0},
        {"0x1f", 31}, {"-0x10", -16}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"0x7fffffff", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

using ParseNumberDeathTest = ::testing::Test;

// A leading 0 fixes base 8 unless a small x follows, so "0X1F" fails at the X; hex digits must be
// small letters too. Blanks are accepted in front of the number, but not after the sign or at the
// end.
TEST_F(ParseNumberDeathTest, BadDigitsEndWithUsage) {
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"x", "not a base-10-digit: 'x'"},
        {"0X1F", "not a base-8-digit: 'X'"},
        {"08", "not a base-8-digit: '8'"},
        {"0x1F", "not a base-16-digit: 'F'"},
        {"- 3", "not a base-10-digit: ' '"},
        {"12 ", "not a base-10-digit: ' '"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(parse_number(c.text), ::testing::ExitedWithCode(1),
                    std::string("\\(tolvo:\\) ") + c.message + ".*Usage: ") << c.text;
    }
}

// A sign, a prefix or blanks alone are reported as a missing number, not read as 0.
TEST_F(ParseNumberDeathTest, NoDigitsAreAMissingNumber) {
    for (const char* text : {"0x", "", "-", " -"})
        EXPECT_EXIT(parse_number(text), ::testing::ExitedWithCode(1),
                    std::string("\\(tolvo:\\) missing number: '") + text + "'\n.*Usage: ")
            << text;
}

// Only -1 is special for the memory size; other negatives are refused.
TEST_F(ParseNumberDeathTest, NegativeMemorySizes) {
    // The value is a word of its own, so "-1" must be taken as the number for -M and not as
    // another option.
    const auto parse_m = [](const char* value) {
        const char* words[] = {"tolvo", "-M", value};
        parse_options(1, 3, words);
        return settings.acm_mb;
    };
    // The two accepted values are parsed in this process and change the settings; the refused ones
    // run in a child and leave no trace here.
    const Settings saved = settings;
    EXPECT_EQ(parse_m("-1"), -1);
    EXPECT_EQ(parse_m("0"), 0);
    for (const char* text : {"-5", "-2", "-0x10"})
        EXPECT_EXIT(parse_m(text), ::testing::ExitedWithCode(1),
                    std::string("\\(tolvo:\\) memory size must be -1 \\(default\\) or at least 0: '") + text +
                        "'\n.*Usage: ")
            << text;
    settings = saved;
}

TEST_F(ParseNumberDeathTest, OverflowIsRejected) {
    const std::string huge(1000, '9');
    // Cut to 32 bits, 4294967360 would pass as 64, 0x100000000 as 0 and 0xffffffff as -1.
    // 2147483648 and -2147483649 lie just outside the int range, and the thousand nines overflow
    // any wider integer type as well.
    const char* cases[] = {"4294967360", "2147483648", "-2147483649", "0x100000000", "0xffffffff", huge.c_str()};
    for (const char* text : cases) {
        EXPECT_EXIT(parse_number(text), ::testing::ExitedWithCode(1),
                    "\\(tolvo:\\) number too large: '") << text;
    }
}

} // namespace
