#include <gtest/gtest.h>

#include "zarn-base/src/unicode_text.h"

namespace zarn::unicode_text_test {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedRunOnce) {
  const std::string r = "\xef\xbf\xbd";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/path.png", "plain/path.png"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xffz", "a" + r + "z"},
      // A truncated three-byte sequence is one run, not two.
      {"a\xe2\x82z", "a" + r + "z"},
      // Surrogates and overlong forms stop at their first impossible byte.
      {"\xed\xa0\x80", r + r + r},
      {"\xe0\x80\xaf", r + r + r},
      {"\xf0\x9f\x98", r},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc3", r},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zarn::unicode_text_test
