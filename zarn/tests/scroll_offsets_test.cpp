// The per-frame offsets: maxima from the content, flings that decay and stop at an end,
// programmatic springs that land on a moving target, and what a touch or a leaving viewport
// keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime_fixture.h"
#include "zarn/src/runtime/scroll/offsets.h"

namespace zarn::scroll_offsets_test {
namespace {

// root > list (a 600 px viewport) > content (`height` px); and a horizontal strip with a wide
// child.
struct Page {
  test::RuntimeFixture f;
  uint32_t root, list, content, strip, wide;
  explicit Page(float height = 2000, uint8_t setting = 0) {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}), setting);
    content = f.add(list, "content", {0, 0, 800, height});
    strip = f.viewport(f.add(root, "strip", {0, 0, 400, 100}), 0, 1);
    wide = f.add(strip, "wide", {0, 0, 1000, 100});
    f.scroll_state(list);
    f.scroll_state(strip);
  }
  ScrollState& s() { return f.scroll_state(list); }
  ScrollState& x() { return f.scroll_state(strip); }
  bool update(float dt) { return scroll_offsets_update(f.scroll, f.scroll_tables(), nullptr, dt); }
  void resize(float height) { f.el(content).abs_rect[3] = height; }
};

bool free_mode(const ScrollState& s) {
  return std::holds_alternative<scroll_mode::Free>(s.mode.kind);
}

TEST(ScrollOffsets, MaximaComeFromTheContent) {
  Page p;
  EXPECT_FALSE(p.update(0));
  EXPECT_EQ(p.s().max_offset, 1400);
  EXPECT_EQ(p.x().x_max_offset, 600);
  // A horizontal-only viewport has no vertical range.
  EXPECT_EQ(p.x().max_offset, 0);
  EXPECT_EQ(p.x().offset, 0);

  // Content that shrinks below the offset clamps it in the same frame, even with dt 0.
  p.s().offset = 1300;
  p.resize(1500);
  p.update(0);
  EXPECT_EQ(p.s().max_offset, 900);
  EXPECT_EQ(p.s().offset, 900);
  // Content shorter than the viewport: no range at all.
  p.resize(300);
  p.update(0);
  EXPECT_EQ(p.s().max_offset, 0);
  EXPECT_EQ(p.s().offset, 0);
  // Content that is not a number gives no range either.
  p.resize(std::nanf(""));
  p.update(0);
  EXPECT_EQ(p.s().max_offset, 0);
}

TEST(ScrollOffsets, FlingDecays) {
  Page p(100000);
  p.s().offset = 1000;
  scroll_set_fling(p.s(), 2000);
  double travelled = 0;
  double last = p.s().offset;
  int frames = 0;
  while (p.update(1.0f / 60) && frames < 2000) {
    travelled = p.s().offset - 1000;
    EXPECT_GT(p.s().offset, last);
    last = p.s().offset;
    ++frames;
  }
  // v e^(-2.002 t) stops at 1 px/s: it travels (2000 - 1) / 2.002 px in ln(2000) / 2.002 s.
  EXPECT_TRUE(free_mode(p.s()));
  EXPECT_NEAR(travelled, (2000 - 1) / 2.002, 1.0);
  EXPECT_NEAR(frames / 60.0, std::log(2000.0) / 2.002, 0.05);
}

TEST(ScrollOffsets, FlingStopSpeed) {
  for (float v : {1.0f, 1.01f}) {
    Page p;
    p.s().offset = 500;
    scroll_set_fling(p.s(), v);
    const bool moving = p.update(1.0f / 60);
    EXPECT_EQ(moving, v > 1.0f) << v;
    EXPECT_EQ(p.s().offset > 500, v > 1.0f) << v;
    // Decayed below 1 px/s, it stops at the next frame.
    p.update(1.0f / 60);
    EXPECT_TRUE(free_mode(p.s())) << v;
  }
}

TEST(ScrollOffsets, FlingCrossingTheEndStopsThere) {
  Page p;
  p.s().offset = 1390;
  scroll_set_fling(p.s(), 3000);
  EXPECT_TRUE(p.update(1.0f / 60));  // still reported as moving for the frame that ends it
  EXPECT_EQ(p.s().offset, 1400);
  EXPECT_TRUE(free_mode(p.s()));
  EXPECT_FALSE(p.update(1.0f / 60));

  // Up past the top, and the horizontal fling likewise.
  p.s().offset = 10;
  scroll_set_fling(p.s(), -3000);
  p.update(1.0f / 60);
  EXPECT_EQ(p.s().offset, 0);
  EXPECT_TRUE(free_mode(p.s()));
  p.x().x_offset = 590;
  p.x().x_fling_velocity = 3000;
  EXPECT_TRUE(p.update(1.0f / 60));
  EXPECT_EQ(p.x().x_offset, 600);
  EXPECT_EQ(p.x().x_fling_velocity, 0);
  // A horizontal fling under way counts as movement of the viewport.
  p.x().x_offset = 100;
  p.x().x_fling_velocity = 3000;
  p.update(1.0f / 60);
  EXPECT_TRUE(p.x().mode.core.moving);
}

TEST(ScrollOffsets, ProgrammaticSpring) {
  Page p;
  p.s().mode.kind = scroll_mode::Animating{kAnimateToTarget, 500, 0};
  int frames = 0;
  double prev = 0;
  while (p.update(1.0f / 60) && frames < 600) {
    EXPECT_GE(p.s().offset, prev);  // no bounce: never past the target
    EXPECT_LE(p.s().offset, 500);
    prev = p.s().offset;
    ++frames;
  }
  EXPECT_EQ(p.s().offset, 500);
  EXPECT_TRUE(free_mode(p.s()));
  EXPECT_GT(frames, 20);
  EXPECT_LT(frames, 60);

  // A target beyond a shrinking end lands on the new end.
  p.s().mode.kind = scroll_mode::Animating{kAnimateToTarget, 1200, 0};
  for (int i = 0; i < 5; ++i) p.update(1.0f / 60);
  p.resize(900);
  for (int i = 0; i < 200 && !free_mode(p.s()); ++i) p.update(1.0f / 60);
  EXPECT_EQ(p.s().offset, 300);

  // To the end, from the end: over at once.
  p.s().offset = 300;
  p.s().mode.kind = scroll_mode::Animating{kAnimateToEnd, 0, 0};
  EXPECT_FALSE(p.update(1.0f / 60));
  EXPECT_TRUE(free_mode(p.s()));

  // Within the rest thresholds, dt 0 ends it at its target.
  p.s().offset = 250.05;
  p.s().mode.kind = scroll_mode::Animating{kAnimateToTarget, 250, 3};
  EXPECT_FALSE(p.update(0));
  EXPECT_EQ(p.s().offset, 250);
}

TEST(ScrollOffsets, CustomSpringBounces) {
  Page p;
  p.s().custom_spring = motion::Spring{0.4f, 0.5f};
  p.s().mode.kind = scroll_mode::Animating{kAnimateToTarget, 500, 0};
  double highest = 0;
  for (int i = 0; i < 300 && p.update(1.0f / 60); ++i) highest = std::max(highest, p.s().offset);
  EXPECT_GT(highest, 520);
  EXPECT_EQ(p.s().offset, 500);
}

TEST(ScrollOffsets, HorizontalSpringKeepsItsLastVelocity) {
  Page p;
  p.x().x_animating = true;
  p.x().x_anim_target = 300;
  int frames = 0;
  while (p.update(1.0f / 60) && frames < 600) ++frames;
  EXPECT_EQ(p.x().x_offset, 300);
  EXPECT_FALSE(p.x().x_animating);
  EXPECT_NE(p.x().x_anim_velocity, 0);
}

TEST(ScrollOffsets, WhatIsKeptAsItIs) {
  // A leaving viewport keeps its offsets even when its content is gone.
  Page p;
  p.s().offset = 800;
  p.update(0);
  p.f.leaving(p.list);
  p.resize(0);
  p.update(1.0f / 60);
  EXPECT_EQ(p.s().offset, 800);
  EXPECT_EQ(p.s().max_offset, 1400);

  // While a touch holds the axis, its actions decide: a stretched offset stays.
  Page t;
  t.s().offset = 1450;
  t.f.scroll.touch = {CaptureMode::Dragging, kAxisVertical, t.f.elements[t.list].node_id, 1400};
  EXPECT_FALSE(t.update(1.0f / 60));
  EXPECT_EQ(t.s().offset, 1450);
  EXPECT_EQ(t.s().max_offset, 1400);

  // An empty table moves nothing and still takes the follow time.
  test::RuntimeFixture empty;
  empty.scroll.follow_time = 0.5f;
  EXPECT_FALSE(scroll_offsets_update(empty.scroll, empty.scroll_tables(), nullptr, 1.0f / 60));
  EXPECT_EQ(empty.scroll.follow_time, 0);
  // A frame time that is not a number advances nothing.
  Page n;
  n.s().offset = 100;
  scroll_set_fling(n.s(), 500);
  n.update(std::nanf(""));
  EXPECT_EQ(n.s().offset, 100);
}

}  // namespace
}  // namespace zarn::scroll_offsets_test
