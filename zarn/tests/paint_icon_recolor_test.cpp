// Icons with colours of their own: which markup counts as coloured, the picture cache by icon,
// size and colour, the cap on the picture's side, and a monochrome icon in one colour. Also the
// checker's wavy marks, which write records only where the clip lets them show.
#include <gtest/gtest.h>

#include <algorithm>

#include "zarn/src/runtime/paint/icon_recolor.h"
#include "zarn/src/runtime/paint/text_field.h"
#include "zarn/src/text/framework_icons.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::paint_icon_recolor_test {
namespace {

const IconDesc kTwoTone{"test-two-tone",
                        R"(<rect x="0" y="0" width="8" height="16" fill="#ff0000"/>)"
                        R"(<rect x="8" y="0" width="8" height="16" fill="currentColor"/>)",
                        16};
const IconDesc kOwnOnly{"test-own", R"(<circle cx="8" cy="8" r="8" fill="#00ff00"/>)", 16};

TEST(IconRecolor, MarkupWithColoursOfItsOwn) {
  struct Case {
    std::string_view markup;
    uint8_t cls;
  };
  const Case cases[] = {
      {R"(<path d="M0 0L16 16" stroke="currentColor"/>)", 0},
      {R"(<path d="M0 0L16 16" fill="#123456"/>)", 1},
      {R"(<path stroke="#fff"/><path fill="currentColor"/>)", 2},
      {R"(<stop stop-color="#000"/>)", 1},
      {R"(<path fill="none" stroke="currentColor"/>)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(icon_color_class(c.markup), c.cls) << c.markup;
  TextState s = testing::inter_state();
  for (const IconDesc* icon : framework_icons()) {
    EXPECT_FALSE(icon_has_own_colors(s, *icon)) << icon->name << " is a mask";
    EXPECT_EQ(colored_icon_pixels(s, *icon, 16, {1, 0, 0, 1}, false), nullptr);
  }
}

TEST(IconRecolor, PicturesAreCachedByIconSizeAndTheColourThatMatters) {
  TextState s = testing::inter_state();
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  auto a = colored_icon_pixels(s, kTwoTone, 16, red, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(colored_icon_pixels(s, kTwoTone, 16, red, false), a) << "a hit";
  EXPECT_NE(colored_icon_pixels(s, kTwoTone, 16, blue, false), a) << "currentColor follows the colour";
  EXPECT_NE(colored_icon_pixels(s, kTwoTone, 24, red, false), a);
  // An icon with only its own colours draws the same whatever the element's colour.
  auto own = colored_icon_pixels(s, kOwnOnly, 16, red, false);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(colored_icon_pixels(s, kOwnOnly, 16, blue, false), own);

  // A huge request is capped; nothing of the size asked for is allocated.
  auto huge = colored_icon_pixels(s, kOwnOnly, 100000, red, false);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(pixels_size(*huge), (std::pair<uint32_t, uint32_t>{kColoredIconMaxSide, kColoredIconMaxSide}));
  EXPECT_EQ(colored_icon_pixels(s, kOwnOnly, kColoredIconMaxSide, red, false), huge) << "one entry for both";
}

TEST(IconRecolor, AMonochromeIconTakesOneColourAndKeepsItsShape) {
  TextState s = testing::inter_state();
  auto px = colored_icon_pixels(s, kTwoTone, 16, {0, 0, 1, 1}, true);
  ASSERT_NE(px, nullptr);
  const std::vector<uint8_t> rgba = px->state->state.rgba;
  ASSERT_EQ(rgba.size(), 16u * 16 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) continue;
    EXPECT_EQ(rgba[i], 0);
    EXPECT_EQ(rgba[i + 1], 0);
    EXPECT_EQ(rgba[i + 2], 255);
  }
}

TEST(WavyUnderline, OnlyTheClippedColumnsAreWritten) {
  InstanceStream stream;
  const Vec4 clip{100, 0, 140, 50};
  push_wavy_underline(stream, {1, 0, 0, 1}, clip, {}, 0, 1e9f, 20, 1);
  EXPECT_LE(stream.instances.size(), 41u);
  EXPECT_GE(stream.instances.size(), 40u);
  EXPECT_LT(stream.instances.capacity(), 1000u) << "nothing reserved for the hidden length";
  for (const Instance& i : stream.instances) {
    EXPECT_GE(i.rect.x, 100);
    EXPECT_LE(i.rect.x, 140);
  }
  // The wave: one pixel columns stepping down and back up.
  float lo = 1e9f, hi = -1e9f;
  for (const Instance& i : stream.instances) {
    lo = std::min(lo, i.rect.y);
    hi = std::max(hi, i.rect.y);
  }
  EXPECT_EQ(hi - lo, 2);
  stream.instances.clear();
  push_wavy_underline(stream, {1, 0, 0, 1}, clip, {}, 200, 300, 20, 1);
  EXPECT_TRUE(stream.instances.empty()) << "wholly outside the clip";
}

}  // namespace
}  // namespace zarn::paint_icon_recolor_test
