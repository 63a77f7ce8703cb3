/*
 * Pushes frames into a surface and reports their progress, checking what the surface keeps each
 * time. A push checks the size first, then even dimensions for NV12, then the plane lengths; a
 * frame that passes replaces the current one and calls the waker, while a refused one changes
 * nothing. Reports are counted, passed to the listener, and stored unless an already stored report
 * was submitted later.
 */
#include <gtest/gtest.h>

#include "zarn/src/native_surface/surface.h"

namespace zarn::native_surface_test {
namespace {

// Plane sizes are given apart from width and height, so that a table row can make them disagree.
SurfaceFrame frame(uint32_t w, uint32_t h, uint8_t format, size_t p0, size_t p1) {
  SurfaceFrame f;
  f.width = w;
  f.height = h;
  f.pixel_format = format;
  f.plane0.resize(p0);
  f.plane1.resize(p1);
  // Deliberately not the identity: the push test expects {1, 0, 0, 1} on the stored frame, so a
  // push must set the orientation itself.
  f.orientation = {0, 1, -1, 0};
  return f;
}

TEST(NativeSurface, PushChecksInOrder) {
  // BGRA needs 4 bytes a pixel and an empty second plane; 4x2 NV12 needs 8 bytes and then 4. The
  // 16385-wide row has wrong planes too but reports its size, which fixes the order of the checks.
  // The 3x2 row has lengths of 6 and 3 that fit its area, so only the odd width can fail it.
  const struct {
    SurfaceFrame f;
    std::string error;
  } cases[] = {
      {frame(1, 1, kSurfaceBgra, 4, 0), ""},
      {frame(16384, 1, kSurfaceBgra, 16384 * 4, 0), ""},
      {frame(16385, 1, kSurfaceBgra, 3, 9), "video size must be 1..16384"},
      {frame(0, 1, kSurfaceBgra, 0, 0), "video size must be 1..16384"},
      {frame(1, 16385, kSurfaceNv12Full, 0, 0), "video size must be 1..16384"},
      {frame(3, 2, kSurfaceNv12Limited, 6, 3), "NV12 requires even dimensions"},
      {frame(4, 2, kSurfaceNv12Limited, 8, 4), ""},
      {frame(4, 2, 7, 8, 4), ""},
      {frame(4, 2, kSurfaceNv12Full, 8, 3), "video plane length does not match dimensions"},
      {frame(2, 2, kSurfaceBgra, 16, 1), "video plane length does not match dimensions"},
  };
  for (const auto& c : cases) {
    NativeSurface s;
    Status r = native_surface_push(s, c.f, 5);
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.f.width << "x" << c.f.height;
    EXPECT_EQ(bool(s.current), c.error.empty());
    if (s.current) {
      EXPECT_EQ(s.current->orientation, (std::array<int8_t, 4>{1, 0, 0, 1}));
      EXPECT_EQ(s.current->value, 5u);
    }
  }
}

TEST(NativeSurface, PushesReplaceAndWake) {
  NativeSurface s;
  int wakes = 0;
  // The waker runs outside the lock: it may read the surface again.
  s.waker = std::make_shared<const std::function<void()>>([&] {
    std::lock_guard g(s.lock);
    ++wakes;
  });
  ASSERT_TRUE(native_surface_push(s, frame(1, 1, kSurfaceBgra, 4, 0), 1));
  ASSERT_TRUE(native_surface_push(s, frame(1, 1, kSurfaceBgra, 4, 0), 2));
  // A 1x1 BGRA frame needs 4 bytes, so 5 is refused. Value 2 stays current and the waker isn't
  // called a third time.
  EXPECT_FALSE(native_surface_push(s, frame(1, 1, kSurfaceBgra, 5, 0), 3));
  EXPECT_EQ(s.current->value, 2u);
  EXPECT_EQ(wakes, 2);
}

TEST(NativeSurface, ReportsAreCountedAndTheNewestKept) {
  NativeSurface s;
  std::vector<uint64_t> heard;
  s.listener = std::make_shared<const std::function<void(const FrameReport&)>>(
      [&](const FrameReport& r) { heard.push_back(r.frame_value); });
  // A report without a completion instant counts as submitted, and one with it counts as
  // completed.
  native_surface_report(s, {{}, {}, {10, 5}, std::nullopt, 1});
  native_surface_report(s, {{}, {}, {10, 9}, std::nullopt, 2});
  // Completed, but submitted earlier than the stored one: counted and heard, not stored.
  native_surface_report(s, {0.1, 0.2, {10, 5}, MonotonicInstant{11, 0}, 1});
  // Its submit time {10, 9} equals that of the stored report. A tie replaces the stored one, which
  // is how the completed form of frame 2 takes the place of its submitted form.
  native_surface_report(s, {0.3, 0.4, {10, 9}, MonotonicInstant{11, 5}, 2});
  EXPECT_EQ(s.submitted_count, 2u);
  EXPECT_EQ(s.completed_count, 2u);
  EXPECT_EQ(heard, (std::vector<uint64_t>{1, 2, 1, 2}));
  ASSERT_TRUE(s.last_report);
  EXPECT_EQ(s.last_report->frame_value, 2u);
  EXPECT_TRUE(s.last_report->completed);
}

}  // namespace
}  // namespace zarn::native_surface_test
