// A headless window's frame after a size request: at once without a spring, else over several
// frames to the requested size within the window's limits, taking over a running motion.
#include <gtest/gtest.h>

#include "zarn/src/tooling/window_frame_motion.h"

namespace zarn::window_frame_motion_test {
namespace {

TEST(WindowFrameMotion, WithoutASpringTheFrameTakesTheClampedSizeAtOnce) {
  std::array<float, 2> frame{300, 200};
  auto m = window_frame_motion_start(std::nullopt, frame, {900, 50}, LogicalSize{100, 120}, LogicalSize{800, 600},
                                     std::nullopt, 1.0);
  EXPECT_FALSE(m);
  EXPECT_EQ(frame, (std::array<float, 2>{800, 120}));
}

TEST(WindowFrameMotion, ASpringGrowsTheFrameOverSeveralFramesAndEndsAtTheTarget) {
  std::array<float, 2> frame{300, 200};
  auto m = window_frame_motion_start(std::nullopt, frame, {300, 400}, std::nullopt, std::nullopt, SpringPair{0.3f, 0},
                                     1.0);
  ASSERT_TRUE(m);
  EXPECT_GT(m->end, 1.1);
  EXPECT_LT(m->end, 3.0);
  float last = 200;
  int between = 0;
  for (double t = 1.0; t <= m->end + 0.02; t += 1.0 / 60) {
    const std::array<float, 2> s = window_frame_sample(*m, t);
    EXPECT_FLOAT_EQ(s[0], 300);
    EXPECT_GE(s[1], last - 0.01f) << "a spring without bounce only grows";
    between += s[1] > 201 && s[1] < 399;
    last = s[1];
  }
  EXPECT_GT(between, 3) << "the frame passes through sizes between";
  EXPECT_EQ(window_frame_sample(*m, m->end), (std::array<float, 2>{300, 400}));

  // A request during the motion starts from where it is, with its speed.
  const std::array<float, 2> mid = window_frame_sample(*m, 1.1);
  std::array<float, 2> unchanged = frame;
  auto again = window_frame_motion_start(m, unchanged, {300, 250}, std::nullopt, std::nullopt, SpringPair{0.3f, 0}, 1.1);
  ASSERT_TRUE(again);
  EXPECT_NEAR(window_frame_sample(*again, 1.1)[1], mid[1], 0.01f);
  EXPECT_EQ(window_frame_sample(*again, again->end)[1], 250);
}

}  // namespace
}  // namespace zarn::window_frame_motion_test
