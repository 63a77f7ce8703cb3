/*
 * Checks when property calls create a track, reuse one or leave the store alone, and what the
 * readers return in each case. The fixture mounts one node with known static values, so a set can
 * be aimed at or away from what the node already has. Some tests go below the property calls and
 * write tracks directly through the store functions, to set up motion that the readers must then
 * cope with. One test compares two whole stores step by step, with the requests for one of them
 * made from a new thread each time.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>
#include <vector>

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
    // Opacity 0.5 is neither end of the range, so a value read from the mount cannot be mistaken
    // for a plain 0 or 1.
    m.opacity = 0.5f;
    m.radii = {1, 2, 3, 4};
    presence_enter(c.scene, id, m, false, 0);
    i = c.index(id);
    // Cleared here so that a dirty flag seen later comes from the property call under test and not
    // from the mount.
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
  // The store has no track to read, yet prop_value_vec2 still answers with the node's static
  // offset. Travel has no static value to fall back on and gives nothing.
  EXPECT_EQ(*prop_value_vec2(c.scene, id, PropId::Offset), (Vec2{0, 0}));
  EXPECT_FALSE(prop_value_vec2(c.scene, id, PropId::Travel));
  EXPECT_EQ(*prop_value_quad(c.scene, id, PropId::Frame), (Rect{10, 20, 30, 40}));

  prop_set_f32(c.scene, id, PropId::Opacity, ValueKind::Level, 0.8f);
  EXPECT_EQ(tracks(), 1u);
  EXPECT_TRUE(c.scene.nodes[i].dirty);
  EXPECT_TRUE(slot_present(c.scene.nodes[i], 0));
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Opacity);
  EXPECT_EQ(c.scene.store.records[t].kind, ValueKind::Level);
  const uint32_t version = c.scene.store.records[t].version;
  prop_set_f32(c.scene, id, PropId::Opacity, ValueKind::Level, 0.8f);
  // An unchanged version shows that the repeated set did not write to the track.
  EXPECT_EQ(c.scene.store.records[t].version, version);  // already at rest there
}

TEST_F(PropsFixture, AnimateSeedsFromTheStaticValue) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  prop_animate_f32(c.scene, id, PropId::Opacity, ValueKind::Level, r, 1.0f);
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Opacity);
  // The track starts at the mount's opacity of 0.5, not at 0 or at the target, so the first frame
  // continues from what was drawn.
  EXPECT_EQ(c.scene.store.values[c.scene.store.first_lane[t]], 0.5f);
  EXPECT_EQ(c.scene.store.targets[c.scene.store.first_lane[t]], 1.0f);
  EXPECT_TRUE(c.scene.nodes[i].dirty);
  c.frame();
  EXPECT_GT(c.out(id).opacity, 0.5f);
}

TEST_F(PropsFixture, SpringPairInstantMarker) {
  // The test reads scene.changes, so it first gives the scene a recorder whose sink accepts
  // everything.
  c.scene.recorder = motion_recorder_new([](std::string_view) { return true; }, "c", "h", 60, 2);
  prop_spring_f32(c.scene, id, PropId::Scale, ValueKind::Factor, 1.2f, 0.000001f, 0);
  ASSERT_EQ(c.scene.changes.size(), 1u);
  // The near-zero duration is recorded as 0, which marks an instant change; it is neither the
  // target 1.2 nor 0.000001. The dirty bits, 18, are those of the scale property.
  EXPECT_EQ(c.scene.changes[0].value, 0.0f);
  EXPECT_EQ(c.scene.changes[0].dirty_bits, 18u);
  EXPECT_EQ(*store_value_f32(c.scene, id, PropId::Scale), 1.0f);  // seeded; moves at the next step
  c.frame();
  EXPECT_EQ(*store_value_f32(c.scene, id, PropId::Scale), 1.2f);
  prop_spring_f32(c.scene, id, PropId::Scale, ValueKind::Factor, 1.0f, 0.000001f, 0.1f);
  const uint32_t t = *store_find_track(c.scene.store, id, PropId::Scale);
  // With 0.1 as the last argument the same tiny duration is still stored as a spring.
  EXPECT_EQ(c.scene.store.last_transitions[c.scene.store.first_lane[t]].kind, TransitionKind::Spring);
  // Animating to the static base without a track records the change but creates nothing.
  prop_animate_vec2(c.scene, id, PropId::Offset, ValueKind::Position, AnimateRequest{}, {0, 0});
  EXPECT_FALSE(store_find_track(c.scene.store, id, PropId::Offset));
  // The frame above emptied the list, so these two are the second spring and the offset request
  // that created no track.
  EXPECT_EQ(c.scene.changes.size(), 2u);  // the tick took the first one
}

TEST_F(PropsFixture, StyleColoursJumpFirstThenAnimate) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  prop_animate_color(c.scene, id, PropId::FillColor, red, 0.3f, 0);
  auto v = *prop_value_color(c.scene, id, PropId::FillColor);
  EXPECT_NEAR(v.r, 1, 1e-4f);
  // The first request had nothing to animate from, so red was put at once and the track is at
  // rest. At rest the caller's own colour is returned, even though the track holds red.
  EXPECT_EQ(prop_animated_or_color(c.scene, id, PropId::FillColor, blue), blue);  // not moving: the style wins
  prop_animate_color(c.scene, id, PropId::FillColor, blue, 0.3f, 0);
  for (int k = 0; k < 6; ++k) c.frame();
  const Color mid = prop_animated_or_color(c.scene, id, PropId::FillColor, blue);
  // Six frames are 0.1 s of a 0.3 s change, so both red and blue must show in the mix.
  EXPECT_GT(mid.r, 0.05f);
  EXPECT_GT(mid.b, 0.05f);
}

// One step of the script. Reduced motion is switched on first, then comes the removal or the
// request, and last the frame; a step with node 0 and frame_after set only moves time on.
struct ColourStep {
  uint64_t node = 0;  // 0: no request
  Color colour{};
  bool frame_after = false;
  bool reduced_motion = false;
  bool remove_node = false;  // removes `node` instead of a request
};

// What a colour request leaves in the store, bit for bit.
void expect_same_store(const MotionStore& a, const MotionStore& b) {
  ASSERT_EQ(a.targets.size(), b.targets.size());
  for (size_t s = 0; s < a.targets.size(); ++s) {
    SCOPED_TRACE(s);
    // Compared as bits because == would accept 0.0 for -0.0 and would reject a NaN that is the
    // same in both stores.
    EXPECT_EQ(std::bit_cast<uint32_t>(a.targets[s]), std::bit_cast<uint32_t>(b.targets[s]));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.values[s]), std::bit_cast<uint32_t>(b.values[s]));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.velocities[s]), std::bit_cast<uint32_t>(b.velocities[s]));
    const LaneSegment &x = a.segments[s], &y = b.segments[s];
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.start, y.start);
    EXPECT_EQ(x.end, y.end);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(std::bit_cast<uint32_t>(x.c[k]), std::bit_cast<uint32_t>(y.c[k]));
  }
  ASSERT_EQ(a.records.size(), b.records.size());
  for (size_t t = 0; t < a.records.size(); ++t) EXPECT_EQ(a.records[t].version, b.records[t].version);
}

// The same colour on many nodes, a change, a change back mid-flight, reduced motion and a removed
// node: a thread that has converted and built before gives what a thread new to each request gives.
TEST(SceneProps, ColourRequestsMatchAFreshThreadEach) {
  const Color grey{0.1f, 0.1f, 0.2f, 1}, blue{0.1f, 0.1f, 0.3f, 1}, red{0.9f, 0.1f, 0.1f, 0.5f};
  std::vector<ColourStep> steps;
  for (uint64_t n : {1, 2, 3}) steps.push_back({n, blue});
  steps.push_back({.frame_after = true});
  for (uint64_t n : {1, 2, 3}) steps.push_back({n, blue});  // restated
  // The third value is frame_after, so a single frame follows the request for node 3 and all three
  // nodes are one frame into the change when blue is asked for again.
  for (uint64_t n : {1, 2, 3}) steps.push_back({n, grey, n == 3});
  for (uint64_t n : {1, 2, 3}) steps.push_back({n, blue, n == 3});  // back mid-flight
  steps.push_back({.node = 2, .remove_node = true});
  // Node 2 was removed in the step before, so its requests from here on are for an unknown node.
  // Node 1 switches reduced motion on, and nothing in the script switches it off again.
  for (uint64_t n : {1, 2, 3}) steps.push_back({n, red, false, n == 1});
  for (uint64_t n : {3, 1, 2}) steps.push_back({n, grey, n == 2});
  // Forty frames are 0.67 s, more than twice the 0.3 s duration, so the last requests meet colours
  // already at rest.
  for (int k = 0; k < 40; ++k) steps.push_back({.frame_after = true});
  for (uint64_t n : {1, 3}) steps.push_back({n, grey});  // settled there

  SceneClock warm, cold;
  for (SceneClock* c : {&warm, &cold}) {
    for (uint64_t n : {1, 2, 3}) presence_enter(c->scene, NodeId{n}, mount_at({0, 0, 10, 10}), false, 0);
  }
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k);
    const ColourStep& st = steps[k];
    auto run = [&](SceneClock& c) {
      if (st.reduced_motion) c.scene.store.reduced_motion = true;
      if (st.remove_node) {
        scene_remove_node(c.scene, c.index(NodeId{st.node}));
      } else if (st.node != 0) {
        prop_animate_color(c.scene, NodeId{st.node}, PropId::FillColor, st.colour, 0.3f, 0);
      }
      if (st.frame_after) c.frame();
    };
    run(warm);
    // Each step for the cold scene runs on a new thread, so whatever a thread keeps between
    // requests starts empty. The join must come before the comparison, which reads the store that
    // thread wrote.
    std::thread([&] { run(cold); }).join();
    expect_same_store(warm.scene.store, cold.scene.store);
  }
}

TEST_F(PropsFixture, DedupeKeepsARunningAnimation) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.5f, 0));
  const PropId shadow{90};
  store_put_quad(c.scene, id, shadow, {0, 0, 10, 10});
  const uint32_t t = *store_find_track(c.scene.store, id, shadow);
  // These are lanes, that is edges, while prop_set_quad takes an origin and a size: (4, 4, 10, 10)
  // is the same rectangle as edges (4, 4, 14, 14).
  const std::array<float, 4> goal = {4, 4, 14, 14};
  store_animate_lanes(c.scene.store, t, goal, r);
  c.frame();
  c.scene.dedupe_targets = true;
  prop_set_quad(c.scene, id, shadow, {4.0005f, 4, 10, 10});
  // Being 0.0005 off the goal counts as the same target, so the animation runs on; the next set is
  // 0.002 off, counts as a new one and ends it.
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
  // Index 1 reads property 91. The offsets and blur come from the moving track, while the colour
  // and the extra value come from the fallback.
  MotionShadow s = prop_animated_or_shadow(c.scene, id, 1, fallback);
  EXPECT_GT(s.x, 0.0f);
  EXPECT_EQ(s.extra, 7);
  EXPECT_EQ(s.color, fallback.color);
  for (int k = 0; k < 30; ++k) c.frame();
  // The blur now runs from -3 to -4, so no point on its way is above 0 and only the clamp can give
  // the 0 expected below.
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
  // A node that is not in the scene rests nowhere, so the answer is false even for a frame that
  // another node has.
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
  // The loop is still in the map; with the third argument true it no longer makes the node live.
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
  // The value goes from 0.4 to 1.0 with the amount given: 0.4 + 0.5 * 0.6 = 0.7. Without a pair
  // the result was 1 whatever the amount.
  EXPECT_FLOAT_EQ(prop_group_rest_value(c.scene, in, 0.5f), 0.7f);
  in.focus_visible = in.focus_within = true;
  // Focus overrides the pair, which would give 0.4 at an amount of 0.
  EXPECT_EQ(prop_group_rest_value(c.scene, in, 0.0f), 1.0f);
}

TEST(PropsDeath, LaneCountMismatch) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 1, 1}), false, 0);
  // This first put fixes the property at one lane. The two-lane put that follows must end the
  // process, because its second value would have no lane of its own in that track.
  store_put_f32(c.scene, NodeId{1}, PropId{200}, ValueKind::Other, 1);
  EXPECT_DEATH(store_put_vec2(c.scene, NodeId{1}, PropId{200}, ValueKind::Other, {1, 2}),
               "property PropId\\(200\\) of NodeId\\(1\\) was created with 1 lanes, used with 2");
  // A parent has to be entered before its children; an unknown parent ends the process and does
  // not leave a root node behind.
  EXPECT_DEATH(presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 1, 1}, {}, NodeId{77}), false, 0),
               "insert NodeId\\(2\\): parent NodeId\\(77\\) isn't in the scene");
}

}  // namespace
}  // namespace zarn::motion::scene_props_test
