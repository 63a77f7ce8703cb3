// Requested window sizes, where a resized window goes, and the window's origin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarn/src/platform/size_request.h"

namespace zarn::window_size_request_test {
namespace {

// Checks window geometry as plain value-in, value-out functions, with no real window. The tests
// follow a size request through its stages: choose the minimum, clamp the request, add the window
// frame, then find where the resized window goes on its monitor. A last test turns a window
// position into an origin relative to the primary monitor. An empty optional carries meaning
// throughout: no limit given, no move needed, or position unknown.
TEST(WindowSizeRequest, ClampedBetweenTheMinimumAndTheMaximum) {
  const float inf = std::numeric_limits<float>::infinity();
  WindowSpec none;
  EXPECT_EQ(size_request_clamp({100, 100}, window_min_size(none, std::nullopt), none.max_size), (LogicalSize{420, 400}))
      << "no minimum given: the default one";
  EXPECT_EQ(window_min_size(none, LogicalSize{200, 150}), (LogicalSize{200, 150})) << "the host's minimum";

  WindowSpec fixed;  // the application's window: one size only
  fixed.min_size = LogicalSize{760, 520};
  fixed.max_size = LogicalSize{760, 520};
  const LogicalSize fixed_min = window_min_size(fixed, LogicalSize{200, 150});
  EXPECT_EQ(fixed_min, (LogicalSize{760, 520})) << "the window options' minimum wins over the host's";
  // With equal minimum and maximum each axis has one possible value: width 100 is raised to 760
  // and height 9000 is lowered to 520.
  EXPECT_EQ(size_request_clamp({100, 9000}, fixed_min, fixed.max_size), (LogicalSize{760, 520}));

  WindowSpec crossed;
  crossed.min_size = LogicalSize{900, 300};
  // Each axis is limited on its own: width 900 drops to the maximum of 600, while height 300 stays
  // because the NaN maximum counts as no limit.
  crossed.max_size = LogicalSize{600, std::nanf("")};
  const LogicalSize crossed_min = window_min_size(crossed, std::nullopt);
  EXPECT_EQ(crossed_min, (LogicalSize{600, 300})) << "a minimum past the maximum is limited to it; NaN limits nothing";
  EXPECT_EQ(size_request_clamp({800, 5000}, crossed_min, crossed.max_size), (LogicalSize{600, 5000}));
  // Without a maximum even an infinite width passes through; only the height is changed, from 10
  // up to 400.
  EXPECT_EQ(size_request_clamp({inf, 10}, {420, 400}, std::nullopt), (LogicalSize{inf, 400}));
}

TEST(WindowSizeRequest, OuterSizeKeepsTheFrameAndIgnoresANegativeOne) {
  // The frame is the current outer size less the inner one, 10x30 here, added to the request in
  // physical pixels: 400x300 at scale 2 is 800x600, giving 810x630.
  EXPECT_EQ(outer_size_after({400, 300}, 2, {810, 630}, {800, 600}), (ScreenPoint{810, 630}));
  // An outer size smaller than the inner one would make the frame -100x-100; it counts as zero, so
  // the result is the bare 400x300.
  EXPECT_EQ(outer_size_after({400, 300}, 1, {700, 500}, {800, 600}), (ScreenPoint{400, 300}));
}

TEST(WindowSizeRequest, PlacementAfterAResize) {
  const ScreenRect hd{0, 0, 1920, 1080};
  const ScreenRect right{1920, 0, 1280, 1024};
  struct Case {
    const char* what;
    ScreenPoint position, outer_now, outer_after;
    ScreenRect monitor;
    bool center;
    // Empty when the window needs no move. A growing window may reach the monitor's far edge or
    // its own present one, whichever is further: 1700 + 400 = 2100 lies past 1920, so width 600
    // starts at 1500.
    std::optional<WindowPosition> want;
  } cases[] = {
      {"centred: across the middle, a quarter of the free space above", {5, 5}, {300, 300}, {800, 600}, hd, true,
       WindowPosition{560, 120}},
      {"centred on a second monitor", {0, 0}, {300, 300}, {800, 600}, right, true, WindowPosition{2160, 106}},
      {"centred, odd free space rounds down", {0, 0}, {1, 1}, {801, 601}, hd, true, WindowPosition{559, 119}},
      {"centred and already there", {560, 120}, {800, 600}, {800, 600}, hd, true, std::nullopt},
      {"larger than the monitor: at its corner", {100, 100}, {800, 600}, {2500, 1500}, hd, true,
       WindowPosition{0, 0}},
      {"grows inside the monitor: stays", {100, 100}, {400, 300}, {800, 600}, hd, false, std::nullopt},
      {"grows past the far edge: moved back just enough", {1500, 700}, {400, 300}, {800, 600}, hd, false,
       WindowPosition{1120, 480}},
      {"already partly off the far edge: not pulled further", {1700, 900}, {400, 300}, {400, 300}, hd, false,
       std::nullopt},
      {"partly off and growing: keeps its far edge", {1700, 900}, {400, 300}, {600, 400}, hd, false,
       WindowPosition{1500, 800}},
      {"partly off the near edge: left there", {-50, -20}, {400, 300}, {600, 400}, hd, false, std::nullopt},
      {"wider than the monitor: the lower limit wins", {200, 100}, {400, 300}, {2400, 300}, hd, false,
       WindowPosition{0, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resized_window_position(c.position, c.outer_now, c.outer_after, c.monitor, c.center), c.want) << c.what;
}

TEST(WindowSizeRequest, PositionsRoundHalfAwayAndSaturate) {
  // The free space of 1001 gives 500.5 across and 250.25 above.
  const ScreenRect m{0, 0, 1001, 1001};
  auto p = resized_window_position({0, 0}, {0, 0}, {0, 0}, m, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (WindowPosition{500, 250})) << "floored before rounding";
  // Both coordinates lie outside the int32_t range, where a plain cast from float would be
  // undefined behaviour, so each must stop at the nearest limit.
  const ScreenRect huge{3e9f, -3e9f, 100, 100};
  p = resized_window_position({0, 0}, {10, 10}, {10, 10}, huge, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(p->y, std::numeric_limits<int32_t>::min());
}

TEST(WindowOrigin, FromThePrimaryMonitorInLogicalPixels) {
  // The offset from the primary monitor is divided by the scale: 300 / 2 and 200 / 2.
  EXPECT_EQ(window_origin(WindowPosition{300, 200}, WindowPosition{0, 0}, 2), (ScreenPoint{150, 100}));
  // A primary monitor left of zero adds to the distance: 300 - (-1920) = 2220, and 200 - 100 =
  // 100.
  EXPECT_EQ(window_origin(WindowPosition{300, 200}, WindowPosition{-1920, 100}, 1), (ScreenPoint{2220, 100}));
  EXPECT_EQ(window_origin(WindowPosition{300, 200}, std::nullopt, 1), (ScreenPoint{300, 200}))
      << "no primary monitor named: measured from (0, 0)";
  EXPECT_FALSE(window_origin(std::nullopt, WindowPosition{0, 0}, 1)) << "Wayland never tells the position";
}

}  // namespace
}  // namespace zarn::window_size_request_test
