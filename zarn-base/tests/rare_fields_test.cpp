/*
 * Checks that a rare string behaves as a plain value for empty, short and long text: reads agree
 * with what was assigned, copies are independent, and empty text equals a default-made one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "zarn-base/src/rare_fields.h"

namespace zarn::rare_fields_test {
namespace {

TEST(RareString, ReadsBackWhatWasWrittenAndCopiesDeeply) {
  for (const std::string& text : {std::string(), std::string("tnum"), std::string(100, 'w')}) {
    RareString a;
    a = text;
    EXPECT_EQ(a.view(), text);
    EXPECT_EQ(a.size(), text.size());
    EXPECT_EQ(a.empty(), text.empty());
    EXPECT_EQ(a.str(), text);
    RareString b = a;
    a = "changed";
    EXPECT_EQ(b.view(), text) << "a copy keeps its own text";
    EXPECT_EQ(a, std::string_view("changed"));
    RareString c = std::move(b);
    EXPECT_EQ(c.view(), text);
    // The moved-from b takes new text here, so a move must leave it assignable.
    b = c;
    EXPECT_EQ(b, c);
  }
}

TEST(RareString, EmptyWrittenEqualsNeverWritten) {
  RareString written("x");
  written = "";
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(written, RareString());
  EXPECT_EQ(std::string_view(written).size(), 0u);
  EXPECT_FALSE(RareString("a") == RareString("b"));
  EXPECT_FALSE(RareString("a") == RareString());
}

}  // namespace
}  // namespace zarn::rare_fields_test
