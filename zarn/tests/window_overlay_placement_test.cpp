// Overlays: which monitor they go to and where on it, by the placement rules.
#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/platform/overlay_placement.h"

namespace zarn::window_overlay_placement_test {
namespace {

// Two monitors side by side, the right one primary.
std::vector<OverlayMonitor> two() {
  // The numbers 71 and 72 are the ids that targets name, while the chooser answers with an index
  // into this list, 0 or 1. The left monitor covers x 0 to 1919 and the right one x 1920 to 3199,
  // and the right one is 56 pixels shorter.
  return {OverlayMonitor{71, 0, 0, 1920, 1080, 1, false}, OverlayMonitor{72, 1920, 0, 1280, 1024, 1, true}};
}

TEST(OverlayMonitorChoice, ThePointerOnAnEdgeBelongsToTheNeighbour) {
  const OverlayQueries none;
  // This is the last pixel inside the left monitor, since its far edges at 1920 and 1080 are
  // exclusive.
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Pointer{}, ScreenPixel{1919, 1079}, none), 0u);
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Pointer{}, ScreenPixel{1920, 0}, none), 1u)
      << "the right edge is the neighbour's";
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Pointer{}, ScreenPixel{100, 1080}, none), 1u)
      << "below every monitor: the primary one";
  EXPECT_EQ(overlay_monitor_choose({}, monitor_target::Pointer{}, ScreenPixel{0, 0}, none), std::nullopt);
}

TEST(OverlayMonitorChoice, AnUnpluggedMonitorFallsBackToThePointerThePrimaryAndTheFirst) {
  const OverlayQueries none;
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Monitor{71}, ScreenPixel{2000, 10}, none), 0u)
      << "a listed monitor wins over the pointer";
  // No monitor has id 99, so the pointer decides. It lies on the left monitor, which is not the
  // primary, so the pointer is tried before the primary.
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Monitor{99}, ScreenPixel{10, 10}, none), 0u);
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Monitor{99}, std::nullopt, none), 1u);
  std::vector<OverlayMonitor> no_primary = two();
  no_primary[1].primary = false;
  // With no match, no pointer and no primary, the first in the list is taken.
  EXPECT_EQ(overlay_monitor_choose(no_primary, monitor_target::PlatformId{kPlatformIdCrtc, 99}, std::nullopt, none), 0u);
  EXPECT_EQ(overlay_monitor_choose(no_primary, monitor_target::PlatformId{kPlatformIdCrtc, 72}, std::nullopt, none), 1u);
}

TEST(OverlayMonitorChoice, AnOutputIsResolvedToItsCrtcAndThePointerAskedForOnlyWhenUnknown) {
  int outputs = 0, pointers = 0;
  // Both callbacks count their calls, so the test checks when a query is made as well as what is
  // chosen.
  OverlayQueries q{[&](uint32_t output) -> std::optional<uint32_t> {
                     ++outputs;
                     if (output == 500) return 72;
                     return std::nullopt;  // an output without a CRTC
                   },
                   [&]() -> std::optional<ScreenPixel> {
                     ++pointers;
                     return ScreenPixel{5, 5};
                   }};
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::PlatformId{kPlatformIdRandrOutput, 500}, std::nullopt, q), 1u);
  std::vector<OverlayMonitor> no_primary = two();
  no_primary[1].primary = false;
  // The primary flag is cleared so that the fallback lands on index 0, apart from the 1 that
  // output 500 resolves to.
  EXPECT_EQ(overlay_monitor_choose(no_primary, monitor_target::PlatformId{kPlatformIdRandrOutput, 501}, std::nullopt, q),
            0u)
      << "no CRTC matches nothing";
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(pointers, 0) << "only the pointer target asks where the pointer is";
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Pointer{}, ScreenPixel{2000, 5}, q), 1u);
  EXPECT_EQ(pointers, 0) << "a known pointer is not asked for again";
  // The queried pointer (5, 5) lies on the left monitor, so the answer is 0 although the primary
  // is 1.
  EXPECT_EQ(overlay_monitor_choose(two(), monitor_target::Pointer{}, std::nullopt, q), 0u);
  EXPECT_EQ(pointers, 1);
}

TEST(OverlayRectangle, AnchoredAtTheEndOfAScaledMonitor) {
  const OverlayMonitor m{1, 100, 50, 1920, 1080, 2, true};
  const OverlayRect r = overlay_rect(m, overlay_place::Anchored{OverlayAcross::End, 8, OverlayDown::Bottom, 10},
                                     LogicalSize{300, 40});
  // 960 - 300 - 8 = 652 logical, 1304 physical; 540 - 40 - 10 = 490 logical, 980 physical.
  EXPECT_EQ(r, (OverlayRect{LogicalSize{300, 40}, {100 + 1304, 50 + 980}}));
  // Margins are logical and the monitor's origin is physical: 100 + 8 * 2 = 116 and 50 + 4 * 2 =
  // 58.
  EXPECT_EQ(overlay_rect(m, overlay_place::Anchored{OverlayAcross::Start, 8, OverlayDown::Top, 4}, {300, 40}),
            (OverlayRect{LogicalSize{300, 40}, {116, 58}}));
  // (960 - 301) / 2 = 329.5, times 2 is 659. Rounding before scaling would give an even number
  // instead. The margin of 8 plays no part when centred.
  EXPECT_EQ(overlay_rect(m, overlay_place::Anchored{OverlayAcross::Centre, 8, OverlayDown::Top, 0}, {301, 40}).position,
            (ScreenPixel{100 + 659, 50})) << "329.5 logical, rounded once scaled";
}

TEST(OverlayRectangle, AtFillAndTopCentre) {
  const OverlayMonitor m{1, 0, 0, 1280, 1024, 1, true};
  // At brings its own size, so the 50 x 50 passed in is ignored. A width of 0 is raised to 1, and
  // -3.5 goes to -4, where truncation would give -3.
  EXPECT_EQ(overlay_rect(m, overlay_place::At{10.4f, -3.5f, 0, 200}, {50, 50}),
            (OverlayRect{LogicalSize{1, 200}, {10, -4}}));
  EXPECT_EQ(overlay_rect(m, overlay_place::Fill{}, {50, 50}), (OverlayRect{LogicalSize{1280, 1024}, {0, 0}}));
  // (1280 - 1) / 2 = 639.5, which rounds to 640.
  EXPECT_EQ(overlay_rect(m, overlay_place::TopCentre{}, {0, 0}), (OverlayRect{LogicalSize{1, 1}, {640, 0}}))
      << "a window still 0 x 0 is placed as 1 x 1";
  // Converting NaN or an out-of-range float straight to an integer is undefined in C++, so NaN
  // must become 0 and 1e12 must stop at the largest int32.
  EXPECT_EQ(overlay_rect(m, overlay_place::At{std::nanf(""), 1e12f, 10, 10}, {1, 1}).position,
            (ScreenPixel{0, INT32_MAX}));
}

}  // namespace
}  // namespace zarn::window_overlay_placement_test
