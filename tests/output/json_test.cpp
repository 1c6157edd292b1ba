// The JSON writer against the strict reader of the tests, and the reader's
// own strictness (a checker that accepts anything would prove nothing).
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "output/json.h"
#include "output/json_check.h"

namespace {

TEST(Json, ReaderIsStrict) {
    const char* good[] = {
        "{}", "[]", "{\"a\":[1,-0.5,2e3,true,false,null,\"x\"]}", " {\"a\" : {\"b\":[]}} ",
        "\"\\u00e9\\ud83d\\ude00\\n\\\"\"", "0", "-12.25E-2", "\"\xc3\xa9\"",
    };
    for (const char* t : good) EXPECT_EQ(jc::parse(t, nullptr), "") << t;
    const char* bad[] = {
        "",        "{",          "{\"a\":1,}", "[1,]",      "{a:1}",       "{\"a\" 1}",    "[01]",
        "[+1]",    "[.5]",       "[1.]",       "[1e]",      "\"\t\"",      "\"\\x\"",      "\"\\ud800\"",
        "[1] [2]", "{\"a\":1,\"a\":2}", "'x'", "[NaN]",     "\"\xc3\"",    "\"\xe9t\xe9\"", "tru",
    };
    for (const char* t : bad) EXPECT_NE(jc::parse(t, nullptr), "") << t;
}

TEST(Json, WriterOutputParsesBack) {
    JsonWriter w;
    w.begin_object();
    w.key("text");
    // Quotes, backslash, line end, tab, a control byte, UTF-8, and Latin-1
    // bytes of an old job file that are no UTF-8.
    w.str("a\"b\\c\nd\te\x01 \xc3\xa9 \xe9t\xe9");
    w.key("list");
    w.begin_array();
    w.num(-3);
    w.real(0.125, 3);
    w.real(std::numeric_limits<double>::infinity(), 3);
    w.boolean(true);
    w.null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("last");
    w.str("");
    w.end_object();
    jc::Value v;
    ASSERT_EQ(jc::parse(w.text(), &v), "") << w.text();
    EXPECT_EQ(v.str("text"), "a\"b\\c\nd\te\x01 \xc3\xa9 \xc3\xa9t\xc3\xa9");
    const jc::Value& list = *v.get("list");
    ASSERT_EQ(list.arr.size(), 7u);
    EXPECT_EQ(list.arr[0].n, -3);
    EXPECT_EQ(list.arr[1].n, 0.125);
    EXPECT_EQ(list.arr[2].kind, jc::Value::NUL); // no infinity in JSON
    EXPECT_TRUE(list.arr[3].b);
    EXPECT_EQ(list.arr[5].kind, jc::Value::OBJ);
    EXPECT_EQ(list.arr[6].kind, jc::Value::ARR);
    EXPECT_EQ(v.str("last"), "");
}

} // namespace
