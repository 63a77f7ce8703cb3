#include <gtest/gtest.h>

#include "zarn/src/runtime/paint/pixel_snap.h"

namespace zarn::paint_snap_test {
namespace {

constexpr std::array<float, 2> kNoOrigin = {0, 0};

SnapResult plain(PixelSnapState& s, SnapEdges r, std::array<float, 2> origin = kNoOrigin) {
  return snap_rect(s, 1, r, origin, SnapFrame{});
}

TEST(PixelSnap, PlainEdgesGoToTheNearestPixelOnTheSixtyFourthGrid) {
  struct Case {
    float x0, x1, origin;
    float want0, want1;
  } cases[] = {
      {10.5f, 20.5f, 0, 11, 21},        // halves go up
      {10.49f, 20.49f, 0, 10, 20},      // 10.49 quantises to 10.484375, below the half
      {10.0f, 20.0f, 0.5f, 11, 21},     // the origin rounds on its own, to 1
      {5.1f, 5.5f, 0, 5.1f, 5.5f},      // 0.4 px wide: too thin to snap, kept as it is
      {5.2f, 5.7f, 0, 5, 6},            // 0.5 px wide: snapped, at least one pixel
      {-3.5f, 2.25f, 0, -3, 2},
  };
  PixelSnapState s;
  for (const Case& c : cases) {
    const SnapResult r = plain(s, {c.x0, 0, c.x1, 10}, {c.origin, 0});
    EXPECT_EQ(r.rect[0], c.want0) << c.x0;
    EXPECT_EQ(r.rect[2], c.want1) << c.x1;
    EXPECT_EQ(r.frame.tag, 1u);
  }
  EXPECT_EQ(snap_quantise(3.99f), 3.984375f);
  EXPECT_EQ(plain(s, {3.99f, 0, 9, 9}).frame.quantised[0], 3.984375f);
}

TEST(PixelSnap, CentredChildKeepsEqualMargins) {
  const SnapEdges pq = {0, 0, 15, 15}, ps = {0, 0, 15, 15};
  // A 10 px child in 15 px gets the inset floor(2.5 + 0.5) = 3 on both sides: drawn 9 px wide,
  // exactly centred.
  auto kept = snap_centred_span(pq, ps, 0, 2.5f, 12.5f);
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)[0], 3);
  EXPECT_EQ((*kept)[1], 12);
  // A 9 px child fits with equal margins.
  auto nine = snap_centred_span(pq, ps, 1, 3, 12);
  ASSERT_TRUE(nine);
  EXPECT_EQ((*nine)[0], 3);
  EXPECT_EQ((*nine)[1], 12);
  // Off-centre by 1/16 px or more: snapped on its own.
  EXPECT_FALSE(snap_centred_span(pq, ps, 0, 2.5f + 1.0f / 16, 12.5f));
  EXPECT_TRUE(snap_centred_span(pq, ps, 0, 2.5f + 1.0f / 32, 12.5f));
  // A parent whose snapped edges are not whole is no frame to centre in.
  EXPECT_FALSE(snap_centred_span(pq, {0.5f, 0, 15, 15}, 0, 2.5f, 12.5f));
  EXPECT_DEATH(snap_centred_span(pq, ps, 2, 0, 1), "axis 0 or 1");
}

TEST(PixelSnap, CentringBeatsRoundingEachEdgeAlone) {
  // The parent's quantised span is half a pixel off its snapped one; the child is centred in it.
  PixelSnapState s;
  SnapFrame parent;
  parent.tag = 1;
  parent.quantised = {0.5f, 0, 16.5f, 10};
  parent.snapped = {1, 0, 17, 10};
  const SnapEdges child = {3.40625f, 0, 13.59375f, 10};
  EXPECT_EQ(plain(s, child).rect[0], 3);  // alone: margins 2 and 3 in the parent
  const SnapResult r = snap_rect(s, 2, child, kNoOrigin, parent);
  EXPECT_EQ(r.rect[0], 4);
  EXPECT_EQ(r.rect[2], 14);
}

TEST(PixelSnap, TrackingCountsDriftSettlesOverATenthOfASecond) {
  PixelSnapState s;
  const SnapEdges base = {10, 10, 50, 30};
  auto at = [&](double now, float dx, bool instant = false) {
    pixel_snap_begin_frame(s, {800, 600}, now);
    const SnapEdges r = {base[0] + dx, base[1], base[2] + dx, base[3]};
    return s.records[pixel_snap_track(s, 7, r, r, kNoOrigin, instant) - 1];
  };
  EXPECT_EQ(at(0.0, 0).settle, 1.0f);  // new and still: settled
  // Drift of 1/512 px a frame adds up against where it last moved: still, still, moving.
  EXPECT_EQ(at(0.016, 1.0f / 512).settle, 1.0f);
  EXPECT_EQ(at(0.032, 2.0f / 512).settle, 1.0f);
  EXPECT_EQ(at(0.048, 3.0f / 512).settle, 0.0f);
  EXPECT_NEAR(at(0.098, 3.0f / 512).settle, 0.5f, 1e-5f);  // 0.05 s after it stopped
  EXPECT_EQ(at(0.2, 3.0f / 512).settle, 1.0f);
  at(0.25, 5);
  EXPECT_EQ(at(0.26, 5, true).settle, 1.0f);  // instant: settled as soon as it stops
}

TEST(PixelSnap, SharpnessFollowsHowFarTheScaledRectIsFromTheUnscaled) {
  PixelSnapState s;
  pixel_snap_begin_frame(s, {800, 600}, 0);
  const SnapEdges r = {10, 10, 50, 30};
  struct Case {
    float off, want;
  } cases[] = {{0, 1}, {1.0f / 16, 1}, {0.5f, 0.5f / 0.9375f}, {1, 0}, {3, 0}};
  for (const Case& c : cases) {
    const SnapEdges u = {r[0], r[1], r[2] + c.off, r[3]};
    const uint32_t i = pixel_snap_track(s, 9, r, u, kNoOrigin, false);
    EXPECT_FLOAT_EQ(s.records[i - 1].sharpness, c.want) << c.off;
  }
}

TEST(PixelSnap, SettledElementIsDrawnExactlySnapped) {
  PixelSnapState s;
  pixel_snap_begin_frame(s, {800, 600}, 0);
  const SnapEdges r = {10.3f, 4.6f, 40.3f, 20.6f};
  const uint32_t i = pixel_snap_track(s, 3, r, r, kNoOrigin, false);
  const SnapResult res = snap_element_rect(s, 3, std::nullopt, r, r, kNoOrigin, 0.8f, i, SnapFrame{});
  EXPECT_EQ(res.rect, (SnapEdges{10, 5, 40, 21}));
  EXPECT_EQ(res.frame.tag, 0u);
  EXPECT_FALSE(s.needs_frame);
}

TEST(PixelSnap, AGhostPullsOnlyWithinAPixelOfTheRestPosition) {
  for (float move : {0.2f, 5.0f}) {
    PixelSnapState s;
    const SnapEdges rest = {10.3f, 0, 20.3f, 10};
    pixel_snap_begin_frame(s, {800, 600}, 0);
    pixel_snap_track(s, 4, rest, rest, kNoOrigin, false);
    pixel_snap_begin_frame(s, {800, 600}, 1.0 / 60);
    const SnapEdges now = {rest[0] + move, 0, rest[2] + move, 10};
    const uint32_t i = pixel_snap_track(s, 4, now, now, kNoOrigin, false);
    ASSERT_EQ(s.records[i - 1].settle, 0.0f);
    ASSERT_EQ(s.records[i - 1].weight_a, 1.0f);  // the rest position it left
    const SnapResult res = snap_element_rect(s, 4, std::nullopt, now, now, kNoOrigin, 0.5f, i, SnapFrame{});
    // Moving, the rect goes to where its unscaled rect snaps, plus the ghost's pull.
    const SnapEdges snapped = plain(s, now).rect;
    if (move < 1) {
      EXPECT_GT(res.rect[0], snapped[0]) << move;
      EXPECT_TRUE(s.needs_frame);
    } else {
      EXPECT_EQ(res.rect, snapped) << move;
    }
  }
}

TEST(PixelSnap, OffsetMotionNeitherJumpsAtItsStartNorAtItsEnd) {
  PixelSnapState s;
  pixel_snap_begin_frame(s, {800, 600}, 0);
  const SnapEdges base = {10.3f, 0, 20.3f, 10};
  float last = 1e9f;
  for (int step = 10; step >= 0; --step) {
    const float off = 5.375f * static_cast<float>(step) / 10;
    SnapOffsets m;
    m.offset = {off, 0, off, 0};
    m.ref_rect = base;
    const SnapEdges r = {base[0] + off, 0, base[2] + off, 10};
    const SnapResult res = snap_rect_with_offsets(s, 5, m, r, kNoOrigin, SnapFrame{});
    if (step == 10) {
      EXPECT_NEAR(res.rect[0], 16.0f, 1e-5f);  // snapped where it starts
    }
    if (step == 0) {
      EXPECT_EQ(res.rect[0], 10.0f);  // and where it ends
    }
    EXPECT_LT(res.rect[0], last);
    EXPECT_NEAR(res.rect[2] - res.rect[0], 10.0f, 1e-4f);
    last = res.rect[0];
  }
}

TEST(PixelSnap, EntriesUnusedFor120FramesAreDropped) {
  PixelSnapState s;
  pixel_snap_begin_frame(s, {800, 600}, 0);
  const SnapEdges r = {1, 1, 9, 9};
  pixel_snap_track(s, 11, r, r, kNoOrigin, false);
  SnapOffsets m;
  m.ref_rect = r;
  snap_rect_with_offsets(s, 11, m, r, kNoOrigin, SnapFrame{});
  for (int k = 0; k < 119; ++k) pixel_snap_begin_frame(s, {800, 600}, 0);
  EXPECT_EQ(s.tracks.count(11), 1u);
  EXPECT_EQ(s.cache.count(11), 1u);
  pixel_snap_begin_frame(s, {800, 600}, 0);
  EXPECT_EQ(s.tracks.count(11), 0u);
  EXPECT_EQ(s.cache.count(11), 0u);
  EXPECT_TRUE(s.records.empty());
}

TEST(PixelSnap, PlainSnapForgetsAnOffsetMotion) {
  PixelSnapState s;
  SnapOffsets m;
  m.ref_rect = {1, 1, 9, 9};
  snap_rect_with_offsets(s, 12, m, {1, 1, 9, 9}, kNoOrigin, SnapFrame{});
  ASSERT_EQ(s.cache.count(12), 1u);
  plain(s, {1, 1, 9, 9});
  EXPECT_EQ(s.cache.count(1), 0u);
  snap_rect(s, 12, {1, 1, 9, 9}, kNoOrigin, SnapFrame{});
  EXPECT_EQ(s.cache.count(12), 0u);
}

}  // namespace
}  // namespace zarn::paint_snap_test
