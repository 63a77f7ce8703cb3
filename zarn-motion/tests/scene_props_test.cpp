#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.h"

namespace zarn::motion::scene_props_test {
namespace {

using testing::SceneClock;
using testing::mount_at;

struct PropsFixture : ::testing::Test {
  SceneClock c;
  const NodeId id{5};
  uint32_t i = 0;
  void SetUp() override {
    auto m = mount_at({10, 20, 30, 40});
    m.opacity = 0.5f;
    m.radii = {1, 2, 3, 4};
    presence_enter(c.scene, id, m, false, 0);
    i = c.index(id);
    c.scene.nodes[i].dirty = false;
  }
  size_t tracks() { return c.scene.store.tracks_by_key.size(); }
};

TEST_F(PropsFixture, SetsAtTheStaticBaseCreateNothing) {
  prop_set_f32(c.scene, id, PropId::Opacity, ValueKind::Level, 0.5f);
  prop_set_f32(c.scene, id, PropId::Blur, ValueKind::Length, 0.0f);
  prop_set_f32(c.scene, id, PropId::Rotation, ValueKind::Rotation, 0.0f);
  prop_set_vec2(c.scene, id, PropId::Offset, ValueKind::Position, {0, 0});
  EXPECT_EQ(tracks(), 0u);
  EXPECT_FALSE(c.scene.nodes[i].dirty);
  EXPECT_FALSE(store_value_f32(c.scene, id, PropId::Opacity));
  EXPECT_EQ(*prop_value_vec2(c.scene, id, PropId::Offset), (Vec2{0, 0}));
  EXPECT_FALSE(prop_value_vec2(c.scene, id, PropId::Travel));
  EXPECT_EQ(*prop_value_quad(c.scene, id, PropId::Frame), (Rect{10, 20, 30, 40}));

  prop_set_f32(c.scene, id, PropId::Opacity, ValueKind::Level, 0.8f);
  EXPECT_EQ(tracks(), 1u);
  EXPECT_TRUE(c.scene.nodes[i].dirty);
  EXPECT_TRUE(c.scene.nodes[i].slots[0].present);
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Opacity);
  EXPECT_EQ(c.scene.store.records[t].kind, ValueKind::Level);
  const uint32_t version = c.scene.store.records[t].version;
  prop_set_f32(c.scene, id, PropId::Opacity, ValueKind::Level, 0.8f);
  EXPECT_EQ(c.scene.store.records[t].version, version);  // already at rest there
}

TEST_F(PropsFixture, AnimateSeedsFromTheStaticValue) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  prop_animate_f32(c.scene, id, PropId::Opacity, ValueKind::Level, r, 1.0f);
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Opacity);
  EXPECT_EQ(c.scene.store.values[c.scene.store.first_lane[t]], 0.5f);
  EXPECT_EQ(c.scene.store.targets[c.scene.store.first_lane[t]], 1.0f);
  EXPECT_TRUE(c.scene.nodes[i].dirty);
  c.frame();
  EXPECT_GT(c.out(id).opacity, 0.5f);
}

TEST_F(PropsFixture, SpringPairInstantMarker) {
  c.scene.recorder = motion_recorder_new([](std::string_view) { return true; }, "c", "h", 60, 2);
  prop_spring_f32(c.scene, id, PropId::Scale, ValueKind::Factor, 1.2f, 0.000001f, 0);
  ASSERT_EQ(c.scene.changes.size(), 1u);
  EXPECT_EQ(c.scene.changes[0].value, 0.0f);
  EXPECT_EQ(c.scene.changes[0].dirty_bits, 18u);
  EXPECT_EQ(*store_value_f32(c.scene, id, PropId::Scale), 1.0f);  // seeded; moves at the next step
  c.frame();
  EXPECT_EQ(*store_value_f32(c.scene, id, PropId::Scale), 1.2f);
  prop_spring_f32(c.scene, id, PropId::Scale, ValueKind::Factor, 1.0f, 0.000001f, 0.1f);
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Scale);
  EXPECT_EQ(c.scene.store.last_transitions[c.scene.store.first_lane[t]].kind, TransitionKind::Spring);
  // Animating to the static base without a track records the change but creates nothing.
  prop_animate_vec2(c.scene, id, PropId::Offset, ValueKind::Position, AnimateRequest{}, {0, 0});
  EXPECT_FALSE(store_find_track(c.scene.store, id, PropId::Offset));
  EXPECT_EQ(c.scene.changes.size(), 2u);  // the tick took the first one
}

TEST_F(PropsFixture, StyleColoursJumpFirstThenAnimate) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  prop_animate_color(c.scene, id, PropId::FillColor, red, 0.3f, 0);
  auto v = *prop_value_color(c.scene, id, PropId::FillColor);
  EXPECT_NEAR(v.r, 1, 1e-4f);
  EXPECT_EQ(prop_animated_or_color(c.scene, id, PropId::FillColor, blue), blue);  // not moving: the style wins
  prop_animate_color(c.scene, id, PropId::FillColor, blue, 0.3f, 0);
  for (int k = 0; k < 6; ++k) c.frame();
  const Color mid = prop_animated_or_color(c.scene, id, PropId::FillColor, blue);
  EXPECT_GT(mid.r, 0.05f);
  EXPECT_GT(mid.b, 0.05f);
}

TEST_F(PropsFixture, DedupeKeepsARunningAnimation) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.5f, 0));
  const PropId shadow{90};
  store_put_quad(c.scene, id, shadow, {0, 0, 10, 10});
  const uint32_t t = *store_find_track(c.scene.store, id, shadow);
  const std::array<float, 4> goal = {4, 4, 14, 14};
  store_animate_lanes(c.scene.store, t, goal, r);
  c.frame();
  c.scene.dedupe_targets = true;
  prop_set_quad(c.scene, id, shadow, {4.0005f, 4, 10, 10});
  EXPECT_NE(c.scene.store.active_pos[t], kNone);
  prop_set_quad(c.scene, id, shadow, {4.002f, 4, 10, 10});
  EXPECT_EQ(c.scene.store.active_pos[t], kNone);  // jumped
  EXPECT_FLOAT_EQ(c.scene.store.values[c.scene.store.first_lane[t]], 4.002f);
}

TEST_F(PropsFixture, ShadowReadsAndBlurClamp) {
  const PropId shadow{91};
  store_put_quad(c.scene, id, shadow, {0, 0, 4, 1});
  const uint32_t t = *store_find_track(c.scene.store, id, shadow);
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.5f, 0));
  store_animate_lanes(c.scene.store, t, std::array<float, 4>{2, 2, -8, 3}, r);
  c.frame();
  c.frame();
  MotionShadow fallback{1, 1, 1, 1, {0.1f, 0.2f, 0.3f, 1}, 7};
  MotionShadow s = prop_animated_or_shadow(c.scene, id, 1, fallback);
  EXPECT_GT(s.x, 0.0f);
  EXPECT_EQ(s.extra, 7);
  EXPECT_EQ(s.color, fallback.color);
  for (int k = 0; k < 30; ++k) c.frame();
  store_put_quad(c.scene, id, shadow, {0, 0, -3, 1});
  store_animate_lanes(c.scene.store, t, std::array<float, 4>{0, 0, -4, 1}, r);
  c.frame();
  EXPECT_EQ(prop_animated_or_shadow(c.scene, id, 1, fallback).blur, 0.0f);
}

TEST_F(PropsFixture, FrameRestsAndSetFrame) {
  EXPECT_TRUE(prop_frame_rests_at(c.scene, id, {10, 20, 30, 40}));
  EXPECT_FALSE(prop_frame_rests_at(c.scene, id, {10, 20, 30, 41}));
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  prop_animate_f32(c.scene, id, PropId::Opacity, ValueKind::Level, r, 1.0f);
  EXPECT_FALSE(prop_frame_rests_at(c.scene, id, {10, 20, 30, 40}));  // something of it moves
  const size_t before = tracks();
  prop_set_frame(c.scene, id, {10, 20, 30, 40});
  EXPECT_EQ(tracks(), before);  // same frame, nothing moving: no frame track
  prop_set_frame(c.scene, id, {0, 0, 60, 40});
  c.frame();
  EXPECT_EQ(c.out(id).rect, (std::array<float, 4>{0, 0, 60, 40}));
  EXPECT_FALSE(prop_frame_rests_at(c.scene, NodeId{999}, {0, 0, 60, 40}));
}

TEST_F(PropsFixture, UnknownNodesAreIgnored) {
  const NodeId ghost{404};
  prop_set_f32(c.scene, ghost, PropId::Opacity, ValueKind::Level, 0.2f);
  prop_animate_color(c.scene, ghost, PropId::FillColor, {1, 1, 1, 1}, 0.3f, 0);
  EXPECT_EQ(tracks(), 0u);
  EXPECT_FALSE(prop_value_color(c.scene, ghost, PropId::Fill));
  EXPECT_FALSE(scene_node_output(c.scene, ghost));
}

TEST_F(PropsFixture, LiveFlagsAndGroupRest) {
  LoopMap loops;
  EXPECT_FALSE(node_motion_live(c.scene, id, false, loops));
  loops[id] = loop_state_new({LoopSpin{}, 1.0, 0.0}, 0.0);
  EXPECT_TRUE(node_motion_live(c.scene, id, false, loops));
  EXPECT_FALSE(node_motion_live(c.scene, id, true, loops));
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  store_put_f32(c.scene, id, PropId::IconTurn, ValueKind::Rotation, 0);
  store_animate_lanes(c.scene.store, *store_find_track(c.scene.store, id, PropId::IconTurn), std::array<float, 1>{1}, r);
  EXPECT_TRUE(node_paint_props_live(c.scene, id));

  GroupRestInputs in;
  in.id = id;
  EXPECT_EQ(prop_group_rest_value(c.scene, in, 0.3f), 1.0f);
  in.rest_pair = std::make_pair(0.4f, 1.0f);
  EXPECT_FLOAT_EQ(prop_group_rest_value(c.scene, in, 0.5f), 0.7f);
  in.focus_visible = in.focus_within = true;
  EXPECT_EQ(prop_group_rest_value(c.scene, in, 0.0f), 1.0f);
}

TEST(PropsDeath, LaneCountMismatch) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 1, 1}), false, 0);
  store_put_f32(c.scene, NodeId{1}, PropId{200}, ValueKind::Other, 1);
  EXPECT_DEATH(store_put_vec2(c.scene, NodeId{1}, PropId{200}, ValueKind::Other, {1, 2}),
               "property PropId\\(200\\) of NodeId\\(1\\) was created with 1 lanes, used with 2");
  EXPECT_DEATH(presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 1, 1}, {}, NodeId{77}), false, 0),
               "insert NodeId\\(2\\): parent NodeId\\(77\\) isn't in the scene");
}

}  // namespace
}  // namespace zarn::motion::scene_props_test
