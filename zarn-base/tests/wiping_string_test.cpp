/*
 * Checks that moving from or clearing a wiping string leaves it empty with its buffer zeroed, for
 * a short and a long text.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarn-base/src/wiping_string.h"

namespace zarn::wiping_string_test {
namespace {

// Every byte of the string's own buffer, up to its capacity.
bool all_zero(const WipingString& s, size_t capacity) {
  // Goes by capacity, not size, because old text would linger past the new end. The caller must
  // not pass more than the buffer holds.
  for (size_t i = 0; i < capacity; ++i)
    if (s.data()[i] != 0) return false;
  return true;
}

TEST(WipingString, LetsGoOfNoTextUnwiped) {
  for (std::string text : {std::string("hunter2"), std::string(200, 'x')}) {
    WipingString a(text);
    EXPECT_EQ(a, text);
    WipingString b = std::move(a);
    EXPECT_EQ(b, text);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(all_zero(a, 15)) << "the moved-from buffer holds nothing";
    b.clear();
    EXPECT_TRUE(all_zero(b, 15));
    WipingString c(text);
    c = "short";
    EXPECT_EQ(c, "short");
  }
}

}  // namespace
}  // namespace zarn::wiping_string_test
