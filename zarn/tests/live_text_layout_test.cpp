// A live text's new value is laid out in its content's style, through the layout cache.
#include <gtest/gtest.h>

#include <string>

#include "zarn/src/el/text_content.h"
#include "zarn/src/runtime/frame_end/live_text.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::live_text_layout_test {
namespace {

using testing::inter_state;

TEST(LiveTextLayout, FollowsTheContentsStyleAndReusesWhatItShapedBefore) {
  TextState s = inter_state();
  TextContent small, large;
  small.base.size = 14;
  large.base.size = 28;
  const TextLayout a = live_text_layout(s, "Count 12", small, 1);
  const TextLayout b = live_text_layout(s, "Count 12", large, 1);
  const TextLayout twice = live_text_layout(s, "Count 12", large, 2);
  ASSERT_TRUE(a && b && twice);
  EXPECT_GT(b->width, a->width * 1.8f) << "the content's size counts";
  EXPECT_GT(twice->width, b->width * 1.8f) << "and so does the text scale";
  EXPECT_EQ(b->lines.size(), 1u);

  // What the commit lays out for the same text is what the latch installs.
  ElementText e;
  e.text = "Count 12";
  e.style = &large.base;
  e.excluded = true;
  const TextLayout built = layout_text_content(s, e, std::nullopt, TextAlign::Start, 1);
  EXPECT_EQ(built->width, b->width);

  // A value shown before comes from the cache: nothing is shaped again.
  const uint32_t shaped = s.build_count;
  const TextLayout again = live_text_layout(s, "Count 12", large, 1);
  EXPECT_EQ(s.build_count, shaped);
  EXPECT_EQ(again->width, b->width);
  live_text_layout(s, "Count 13", large, 1);
  EXPECT_GT(s.build_count, shaped) << "a new value is shaped";
}

}  // namespace
}  // namespace zarn::live_text_layout_test
