// Titles lose what the platform can't show or would cut them at.
#include <gtest/gtest.h>

#include <string>

#include "zarn/src/platform/title.h"

namespace zarn::window_title_test {
namespace {

TEST(WindowTitle, ControlCharactersAndNulAreDropped) {
  using namespace std::string_literals;
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Vantorell Zadevid", "Vantorell Zadevid"},
      {"ma\0chine"s, "machine"},
      {"a\tb\nc\rd\x1b[31me\x7f", "abcd[31me"},
      {"x\xc2\x85y\xc2\x9fz", "xyz"},                                   // C1 controls, NEL included
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x96\xa5", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x96\xa5"},  // kept as they are
      {"bad\xff", "bad\xef\xbf\xbd"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(window_title_clean(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace zarn::window_title_test
