/*
 * Checks parse_json and the readers on top of it: which texts are accepted, the exact failure
 * wording with line and column, the cap on the number of values, and how integers read at the
 * edges of their range.
 */
#include <gtest/gtest.h>

#include "app/src/protocol/json_value.h"
#include "app/src/protocol/read_rules.h"
#include "app/src/protocol/reply.h"

namespace vantorell::protocol_json_test {
namespace {

TEST(StrictJson, Documents) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"a":[1,-2,3.5e-1,true,false,null,"x"]})", ""},
      {R"("\ud83d\ude00")", ""},
      {R"("\ud83d")", "unexpected end of hex escape at line 1 column 7"},
      {R"("\ude00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {"01", "trailing characters at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\n\"a\":\n}", "expected value at line 3 column 1"},
      {"// c\n1", "expected value at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto r = parse_json(c.text);
    if (c.error.empty()) EXPECT_TRUE(r) << c.text << ": " << r.error();
    else EXPECT_EQ(r ? "<read>" : r.error(), c.error) << c.text;
  }
  auto pair = parse_json(R"("\ud83d\ude00")");
  // The two halves join to U+1F600, which is these four bytes in UTF-8.
  EXPECT_EQ(pair->text, "\xf0\x9f\x98\x80");
}

TEST(StrictJson, ValueBudget) {
  // Builds an array of n zeros in which zero number i sits at column 2i: zeros(3) is "[0,0,0]",
  // with the last one at column 6.
  auto zeros = [](size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += i ? ",0" : "0";
    return s + "]";
  };
  // The array and its elements: exactly the budget, then one more.
  EXPECT_TRUE(parse_json(zeros(kJsonMaxValues - 1)));
  // The array itself counts as one value, so zero number kJsonMaxValues is the first over the
  // budget.
  auto over = parse_json(zeros(kJsonMaxValues));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "more than 262144 values at line 1 column " + std::to_string(2 * kJsonMaxValues));

  // A reply line near the 16 MiB cap made of tiny values fails at the budget, not after a
  // tree of millions of values.
  std::string line = R"({"type":"result","id":"1","result":{"kind":"sessions","sessions":)" + zeros(8000000) + "}}";
  // The 8000000 zeros take 16000001 bytes, a little under the 16777216 of 16 MiB.
  auto reply = read_reply(line);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind("more than 262144 values", 0), 0u) << reply.error();
}

TEST(StrictJson, IntegerForms) {
  auto u = [](const char* text) {
    auto v = parse_json(text);
    auto r = read_u64(*v, ReadCx{});
    return r ? std::to_string(*r) : r.error();
  };
  EXPECT_EQ(u("0"), "0");
  EXPECT_EQ(u("-0"), "0");
  EXPECT_EQ(u("18446744073709551615"), "18446744073709551615");
  // One below the smallest signed 64-bit number, so it is read as floating point and rounds to the
  // value in the message.
  EXPECT_EQ(u("-9223372036854775809"), "invalid type: floating point `-9223372036854775808.0`, expected u64 at line 1 column 20");
  EXPECT_EQ(u("true"), "invalid type: boolean `true`, expected u64 at line 1 column 4");
}

}  // namespace
}  // namespace vantorell::protocol_json_test
