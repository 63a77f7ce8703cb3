#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn-base/src/color_text.h"

namespace zarn::css_color_test {
namespace {

// Compared in the sRGB bytes people write, so a case reads like its text.
struct Case {
  const char* text;
  float r, g, b, a;  // sRGB 0..255, alpha 0..1
};

TEST(CssColor, TheFormsReadAsTheirSrgbChannels) {
  const Case cases[] = {
      {"#ff8000", 255, 128, 0, 1},
      {"#FF8000", 255, 128, 0, 1},
      {"#ff800080", 255, 128, 0, 128.0f / 255},
      {"  #000000 ", 0, 0, 0, 1},
      {"rgb(255, 128, 0)", 255, 128, 0, 1},
      {"rgba(255,128,0,0.25)", 255, 128, 0, 0.25f},
      {"rgba(10, 20, 30, 50%)", 10, 20, 30, 0.5f},
      {"rgb(100%, 50%, 0%)", 255, 127.5f, 0, 1},
      {"rgb(255 128 0)", 255, 128, 0, 1},
      {"rgb(255 128 0 / 0.5)", 255, 128, 0, 0.5f},
      {"rgba(300, -5, 0, 2)", 255, 0, 0, 1},  // clamped, as CSS does
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Color> got = css_color_read(c.text);
    ASSERT_TRUE(got);
    EXPECT_NEAR(srgb_encode(got->r) * 255, c.r, 0.01f);
    EXPECT_NEAR(srgb_encode(got->g) * 255, c.g, 0.01f);
    EXPECT_NEAR(srgb_encode(got->b) * 255, c.b, 0.01f);
    EXPECT_NEAR(got->a, c.a, 1e-6f);
  }
}

TEST(CssColor, ChannelsComeBackLinear) {
  // Mid-grey in sRGB is about a fifth of the light.
  std::optional<Color> grey = css_color_read("#808080");
  ASSERT_TRUE(grey);
  EXPECT_NEAR(grey->r, 0.2158605f, 1e-5f);
  // What color_hex writes reads back to the same bytes.
  const Color c{0.3f, 0.02f, 0.9f, 0.4f};
  std::optional<Color> back = css_color_read(color_hex(c.r, c.g, c.b, c.a));
  ASSERT_TRUE(back);
  EXPECT_EQ(color_hex(back->r, back->g, back->b, back->a), color_hex(c.r, c.g, c.b, c.a));
}

TEST(CssColor, MalformedTextIsRefused) {
  for (const char* text : {"", "#", "#fff", "#ff80", "#ff800", "#ff8000ff00", "#gg8000", "ff8000", "red",
                           "rgb(1, 2)", "rgb(1, 2, 3, 4, 5)", "rgb(1, 2, 3", "rgb(1,,2,3)", "rgb(a, b, c)",
                           "rgb(1 2 3 /)", "rgb(nan, 0, 0)", "rgb(inf, 0, 0)", "hsl(0, 0%, 0%)"}) {
    EXPECT_FALSE(css_color_read(text)) << text;
  }
}

}  // namespace
}  // namespace zarn::css_color_test
