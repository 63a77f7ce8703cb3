#include <gtest/gtest.h>

#include <bit>

#include "zarn/src/runtime/paint/layer_scopes.h"
#include "zarn/tests/paint_tree.h"

namespace zarn::paint_layer_scopes_test {
namespace {

TEST(LayerScopes, RectEntersARoundedCornerOnlyPastItsCurve) {
  const CornerProbe round[] = {{{0, 0}, 1, 1, 10}};
  struct Case {
    Vec4 rect;
    bool entered;
  } round_cases[] = {
      {{0, 0, 5, 5}, true},      // the very corner lies outside the curve
      {{4, 4, 20, 20}, false},   // (4, 4) is inside the curve
      {{1, 3, 20, 20}, true},
      {{10, 0, 20, 20}, false},  // clear of the corner's square
  };
  for (const Case& c : round_cases) {
    EXPECT_EQ(rect_enters_rounded_corner(round, c.rect).has_value(), c.entered) << c.rect.x << "," << c.rect.y;
  }
  // A continuous corner reaches 1.52866483 radii along its edges, and counts its whole square.
  const CornerProbe continuous[] = {{{0, 0}, 1, 1, -10}};
  EXPECT_TRUE(rect_enters_rounded_corner(continuous, {12, 12, 30, 30}));
  EXPECT_FALSE(rect_enters_rounded_corner(continuous, {16, 0, 30, 30}));
  const CornerProbe square[] = {{{0, 0}, 1, 1, 0}};
  EXPECT_FALSE(rect_enters_rounded_corner(square, {0, 0, 5, 5}));

  // The four corners of a 100 × 50 box: the first one entered is named.
  const CornerProbe box[] = {{{0, 0}, 1, 1, 10}, {{100, 0}, -1, 1, 10}, {{100, 50}, -1, -1, 10}, {{0, 50}, 1, -1, 10}};
  EXPECT_FALSE(rect_enters_rounded_corner(box, {20, 10, 80, 40}));
  EXPECT_EQ(rect_enters_rounded_corner(box, {95, 45, 99, 49}), 2u);
}

TEST(LayerScopes, ARoundedClipTheRunningClipKeepsClearOfIsAPlainOne) {
  const RoundedClip rounded{{0, 0, 100, 100}, {10, 10, 10, 10}};
  struct Case {
    Vec4 running;
    bool plain;
    Vec4 after;
  } cases[] = {
      {kUnboundedClip, false, kUnboundedClip},
      {{20, 0, 80, 100}, true, {20, 0, 80, 100}},       // clear of the corners across
      {{0, 95, 100, 200}, false, {0, 95, 100, 200}},    // cuts through the bottom corners
      {{200, 200, 300, 300}, true, {200, 200, 100, 100}},  // nothing left
  };
  for (const Case& c : cases) {
    Vec4 running = c.running;
    EXPECT_EQ(simplify_rounded_clip(rounded, running), c.plain) << c.running.x;
    EXPECT_EQ(running, c.after) << c.running.x;
  }
  Vec4 running{12, 0, 88, 100};
  EXPECT_FALSE(simplify_rounded_clip({{0, 0, 100, 100}, {-10, -10, -10, -10}}, running));
}

TEST(LayerScopes, ClipRadiiAreScaledAndLimitedToHalfTheShorterSide) {
  EXPECT_EQ(clip_radii_of({4, 40, -3, 0}, 2, {0, 0, 100, 60}, false), (CornerRadii{8, 30, 0, 0}));
  EXPECT_EQ(clip_radii_of({4, 4, 4, 4}, 1, {0, 0, 100, 60}, true), (CornerRadii{-4, -4, -4, -4}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(clip_radii_of({nan, 0, 0, 0}, 1, {0, 0, 10, 40}, false)[0], 5);
}

TEST(LayerScopes, BackdropBlurRecordAndTheRadiusItReports) {
  InstanceStream s;
  ClipSet running;
  running.clip = {0, 0, 200, 200};
  const std::optional<RoundedClip> none;
  EXPECT_EQ(push_backdrop_blur(s, {10, 10, 110, 60}, {8, 8, 40, 8}, false, running, none, 12, 2, 1.5f), 25);
  ASSERT_EQ(s.instances.size(), 1u);
  const Instance& r = s.instances[0];
  EXPECT_EQ(r.rect, (Vec4{10, 10, 100, 50}));
  EXPECT_EQ(r.params, (Vec4{24, 13, 0, 2}));
  EXPECT_EQ(r.fill.w, 1);
  EXPECT_EQ(r.clip, running.clip);
  EXPECT_EQ(r.fade.w, 0u);
  // Inside a pending rounded clip that lies within the running clip: clipped by it, rounded.
  const std::optional<RoundedClip> pending = RoundedClip{{5, 5, 150, 150}, {6, 6, 6, 6}};
  EXPECT_EQ(push_backdrop_blur(s, {10, 10, 110, 60}, {8, 8, 8, 8}, true, running, pending, 12, 1, 0.5f), -8);
  EXPECT_EQ(s.instances[1].clip, pending->rect);
  EXPECT_EQ(s.instances[1].fade.w, std::bit_cast<uint32_t>(6.0f));
  EXPECT_EQ(s.instances[1].radii, (Vec4{-8, -8, -8, -8}));
}

PaintBuildState paint(const std::string& json) {
  Result<paint_test::PaintTree> t = paint_test::parse_paint_tree(json);
  EXPECT_TRUE(t.ok()) << (t ? "" : t.error());
  PaintBuildState state;
  if (t) paint_build(paint_test::paint_inputs(*t), state);
  return state;
}

TEST(LayerScopes, ATurnInsideARoundedClipCarriesThatClip) {
  // The rounded parent sticks out of the root's clip and opens a clip scope for it; the turn
  // then carries the parent's rounded corners, and the turned box inside has no clip of its own.
  const PaintBuildState s = paint(R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 100, 100],
      "clip": true, "children": [{"key": "p", "rect": [50, 50, 100, 100], "radius": 10, "clip": true,
      "background": [0, 0, 1, 1], "children": [
        {"key": "t", "rect": [10, 10, 30, 30], "rotation": 0.3, "background": [1, 0, 0, 1]}]}]}})");
  const auto& r = s.stream.instances;
  std::vector<InstanceKind> kinds;
  for (const Instance& i : r) kinds.push_back(instance_kind(i));
  using K = InstanceKind;
  ASSERT_EQ(kinds, (std::vector<K>{K::LayerBegin, K::Box, K::LayerBegin, K::Box, K::LayerEnd, K::LayerEnd}));
  EXPECT_EQ(r[0].clip, (Vec4{0, 0, 100, 100}));
  EXPECT_EQ(r[0].fade.w, 0u);
  EXPECT_EQ(r[1].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(r[2].clip, (Vec4{50, 50, 150, 150}));
  EXPECT_EQ(r[2].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(r[2].border.y, 0.3f);
  EXPECT_EQ(r[3].clip, kUnboundedClip);
  EXPECT_EQ(r[3].fade.w, 0u);
  ASSERT_EQ(s.clip_scopes.size(), 1u);
  EXPECT_EQ(s.clip_scopes[0].clip, (Vec4{50, 50, 100, 100}));
}

TEST(LayerScopes, ANestedRoundedClipOpensAScopeOnlyWhenItDiffers) {
  const std::string same = R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
      "children": [{"key": "p", "rect": [10, 10, 100, 100], "radius": 10, "clip": true, "children": [
        {"key": "c", "rect": [0, 0, 100, 100], "radius": 10, "clip": true, "background": [1, 0, 0, 1]}]}]}})";
  EXPECT_EQ(paint(same).stream.instances.size(), 1u);
  const std::string differs = R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
      "children": [{"key": "p", "rect": [10, 10, 100, 100], "radius": 10, "clip": true, "children": [
        {"key": "c", "rect": [0, 0, 100, 100], "radius": 20, "clip": true, "background": [1, 0, 0, 1]}]}]}})";
  const PaintBuildState s = paint(differs);
  ASSERT_EQ(s.stream.instances.size(), 3u);
  EXPECT_EQ(instance_kind(s.stream.instances[0]), InstanceKind::LayerBegin);
  EXPECT_EQ(s.stream.instances[0].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(s.stream.instances[1].fade.w, std::bit_cast<uint32_t>(20.0f));
}

}  // namespace
}  // namespace zarn::paint_layer_scopes_test
