/*
 * Runs whole scenes frame by frame and checks what each tick publishes: which nodes are resolved,
 * in what order, where they are drawn and when they are reported as removed. Most tests mount
 * nodes with presence_enter, start motion through property springs or scene_update_node_frame, and
 * then step the clock until the motion must have ended. Others read the geometry helpers directly
 * between ticks, to compare a node's position and velocity on both sides of a change. Exact
 * comparisons are used for nodes at rest, since motion has to end on its target and not merely
 * near it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene_fixture.h"

namespace zarn::motion::scene_test {
namespace {

using testing::SceneClock;
using testing::fade_spec;
using testing::mount_at;

TEST(Scene, EnterFadeSettleExitAndRemoval) {
  SceneClock c;
  const NodeId id{7};
  presence_enter(c.scene, id, mount_at({10, 20, 100, 40}, fade_spec()), true, 0);
  auto r = c.frame();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(c.out(id).state, kPublishedEntering);
  float last = c.out(id).opacity;
  EXPECT_LT(last, 0.2f);
  int frames = 1;
  // The limit of 120 frames turns an enter that does not settle into a failed test and not an
  // endless loop.
  while (c.out(id).state != kPublishedPresent && frames < 120) {
    c.frame();
    ++frames;
    EXPECT_GE(c.out(id).opacity, last);
    last = c.out(id).opacity;
  }
  // The presence track's thresholds (1e-5) decide when the 0.32 s spring settles.
  const double end = segment_spring_build(0.32f, 0, 0, -1, 0, 0.00001f, 0.0001f).end;
  // The node is present on the first frame at or after the spring's end, hence the rounding up: an
  // end at 0.51 s would be 30.6 frames, so frame 31.
  EXPECT_EQ(frames, int(std::ceil(end * 60)));
  EXPECT_EQ(c.out(id).opacity, 1.0f);
  EXPECT_EQ(c.out(id).rect, (std::array<float, 4>{10, 20, 100, 40}));
  // Once settled the scene must report that nothing is active, or a caller that draws while it is
  // would draw on without end.
  EXPECT_FALSE(c.frame().any_active);

  presence_exit(c.scene, id);
  EXPECT_EQ(scene_presence_state(c.scene, id)->state, kPublishedExiting);
  std::vector<NodeId> removed;
  float prev = 1;
  for (int k = 0; k < 120 && scene_node_index(c.scene, id); ++k) {
    auto t = c.frame();
    removed.insert(removed.end(), t.removed.begin(), t.removed.end());
    // The frame that removes the node leaves no output of its own to read; out would return the
    // empty one instead.
    if (scene_node_index(c.scene, id)) {
      EXPECT_LE(c.out(id).opacity, prev);
      prev = c.out(id).opacity;
    }
  }
  EXPECT_FALSE(scene_node_index(c.scene, id));
  // Three frames more, so that a removal reported late or a second time would show up in the list.
  for (int k = 0; k < 3; ++k) {
    auto t = c.frame();
    removed.insert(removed.end(), t.removed.begin(), t.removed.end());
  }
  EXPECT_EQ(removed, (std::vector<NodeId>{id}));
}

TEST(Scene, RemovedSubtreeIsReportedOnceChildrenFirst) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 100, 100}), false, 0);
  presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 50, 50}, {}, NodeId{1}), false, 0);
  presence_enter(c.scene, NodeId{3}, mount_at({0, 0, 10, 10}, {}, NodeId{2}), false, 0);
  presence_enter(c.scene, NodeId{4}, mount_at({50, 0, 50, 50}, {}, NodeId{1}), false, 0);
  c.frame();
  scene_remove_node(c.scene, c.index(NodeId{1}));
  auto t = c.frame();
  // Children come before their parent and siblings keep their order: 3 is under 2, then come 2 and
  // 4, and the root 1 is last.
  EXPECT_EQ(std::vector<NodeId>(t.removed.begin(), t.removed.end()),
            (std::vector<NodeId>{NodeId{3}, NodeId{2}, NodeId{4}, NodeId{1}}));
  EXPECT_TRUE(c.frame().removed.empty());
  EXPECT_TRUE(c.scene.index.empty());
  EXPECT_EQ(c.scene.first_root, kNone);
  // Freed indices are reused and stale slots do not reach the new node's tracks.
  presence_enter(c.scene, NodeId{9}, mount_at({1, 2, 3, 4}), false, 0);
  c.frame();
  EXPECT_EQ(c.out(NodeId{9}).rect, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST(Scene, ChildrenFollowTheirParentsContentOrigin) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({100, 50, 200, 200}), false, 0);
  presence_enter(c.scene, NodeId{2}, mount_at({10, 5, 20, 20}, {}, NodeId{1}), false, 0);
  c.frame();
  // The child's frame is relative to its parent: 100 + 10 = 110 and 50 + 5 = 55.
  EXPECT_EQ(c.out(NodeId{2}).rect, (std::array<float, 4>{110, 55, 20, 20}));
  EXPECT_EQ(c.out(NodeId{2}).tag, OutputTag::Child);
  EXPECT_EQ(c.out(NodeId{2}).parent_id, NodeId{1});
  prop_spring_vec2(c.scene, NodeId{1}, PropId::Offset, ValueKind::Position, {30, 0}, 0.3f, 0);
  c.frame();
  const float x = c.out(NodeId{2}).rect[0];
  EXPECT_GT(x, 110.0f);
  EXPECT_LT(x, 140.0f);
  EXPECT_NE(c.out(NodeId{2}).flags & 2, 0u);  // resolved through its parent
  // The child's settled rectangle is where the parent's motion takes it.
  auto snapped = scene_snapped_rect(c.scene, NodeId{2});
  ASSERT_TRUE(snapped);
  // The parent is still on its way, but this is the end position: 110 plus the whole offset of 30.
  EXPECT_EQ(*snapped, (std::array<float, 4>{140, 55, 20, 20}));
  for (int k = 0; k < 60; ++k) c.frame();
  EXPECT_EQ(c.out(NodeId{2}).rect[0], 140.0f);
  // With the motion over the drawn rectangle is already the final one, and the call returns
  // nothing.
  EXPECT_FALSE(scene_snapped_rect(c.scene, NodeId{2}));
}

// The count of exiting nodes follows every write of a node's presence: enter, exit, re-enter,
// the exit's progress and settling, removal, and a freed node made again.
TEST(Scene, CountsTheExitingNodesThroughEveryPresenceWrite) {
  SceneClock c;
  auto check = [&](const char* step) {
    uint32_t exiting = 0;
    // This counts every place in the node array, freed ones included, because the scene's own
    // counter includes them as well.
    for (const SceneNode& n : c.scene.nodes) exiting += n.presence.state == kExiting;
    EXPECT_EQ(c.scene.exiting, exiting) << step;
    return exiting;
  };
  const NodeId a{1}, b{2}, d{3};
  presence_enter(c.scene, a, mount_at({0, 0, 100, 100}, fade_spec()), true, 0);
  presence_enter(c.scene, b, mount_at({0, 0, 10, 10}, fade_spec(), a), true, 0);
  // The exit spring is almost instant, so d finishes leaving while b is still on its way out.
  presence_enter(c.scene, d, mount_at({0, 0, 10, 10}, fade_spec(0.000001f)), false, 0);
  EXPECT_EQ(check("entered"), 0u);
  for (int k = 0; k < 30; ++k) c.frame();
  presence_exit(c.scene, b);
  presence_exit(c.scene, d);
  EXPECT_GE(check("exits"), 1u);
  c.frame();
  check("exit progress");
  presence_reenter(c.scene, c.index(b));
  // Only b was turned back, so the one still counted is d.
  EXPECT_EQ(check("re-entered"), 1u);
  presence_exit(c.scene, b);
  presence_exit(c.scene, a);
  for (int k = 0; k < 60 && scene_node_index(c.scene, a); ++k) {
    c.frame();
    check("exit frames");
  }
  EXPECT_FALSE(scene_node_index(c.scene, a));
  // Freed nodes keep their exiting state until a new node takes their place.
  EXPECT_GT(check("removed"), 0u);
  // Four new nodes are enough to take the three freed places, and each place that is taken must
  // lose its exiting state and leave the count.
  for (uint64_t id = 10; id < 14; ++id) presence_enter(c.scene, NodeId{id}, mount_at({0, 0, 5, 5}), false, 0);
  EXPECT_EQ(check("made again"), 0u);
}

// A frame resolves the marked nodes and everything under them, in the scene's order; a node
// that is not marked itself is resolved through its parent.
TEST(Scene, ResolvesTheMarkedBranchesInOrder) {
  struct Case {
    std::vector<uint64_t> marked;
    std::vector<uint64_t> resolved;  // before the wide leaves, which follow in the order
    bool remade = false;             // the first marked node is removed and made again
    bool wide = false;               // forty leaves under 3, all marked: past half the scene
  };
  // The tree: 1 holds 2 and 3, 2 holds 4 and 5, 3 holds 6.
  const std::vector<Case> cases = {
      {{4}, {4}},
      {{2}, {2, 4, 5}},
      {{5, 2}, {2, 4, 5}},
      {{6, 4}, {4, 6}},
      {{1}, {1, 2, 3, 4, 5, 6}},
      {{3, 4, 2}, {2, 3, 4, 5, 6}},
      {{5}, {5}, true},
      {{3}, {3, 6}, false, true},
      {{4, 1}, {1, 2, 3, 4, 5, 6}, false, true},
  };
  constexpr uint64_t kLeaves = 40;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.marked));
    SceneClock c;
    // Pairs of a node and its parent, listed so that each parent is entered before its children.
    const std::pair<uint64_t, uint64_t> tree[] = {{2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}};
    presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 100, 100}), false, 0);
    for (auto [id, parent] : tree) presence_enter(c.scene, NodeId{id}, mount_at({1, 1, 10, 10}, {}, NodeId{parent}), false, 0);
    std::vector<uint64_t> marks = k.marked, resolved = k.resolved;
    for (uint64_t w = 0; k.wide && w < kLeaves; ++w) {
      presence_enter(c.scene, NodeId{100 + w}, mount_at({2, 2, 5, 5}, {}, NodeId{3}), false, 0);
      // Adds forty leaves to the six nodes of the tree. With all forty marked, more than half of
      // the 46 nodes are dirty.
      marks.push_back(100 + w);
      resolved.push_back(100 + w);
    }
    c.frame();
    // The first frame uses up the marks left by mounting. This second one proves that nothing is
    // left, so the rows seen later come from the marks made below.
    ASSERT_TRUE(c.frame().rows.empty());
    for (uint64_t id : marks) scene_mark_dirty(c.scene, c.index(NodeId{id}));
    if (k.remade) {
      const uint64_t id = k.marked.front();
      // The parent's id is read before the removal, which frees the node it is read through.
      const uint64_t parent = raw(c.scene.nodes[c.scene.nodes[c.index(NodeId{id})].parent].id);
      // The node is removed after it was marked, so its old mark outlives it. The new node must
      // still appear once in the rows and not twice.
      scene_remove_node(c.scene, c.index(NodeId{id}));
      presence_enter(c.scene, NodeId{id}, mount_at({1, 1, 10, 10}, {}, NodeId{parent}), false, 0);
    }
    const TickResult t = c.frame();
    std::vector<uint64_t> ids;
    for (const NodeOutput& o : t.rows) {
      ids.push_back(raw(o.id));
      const bool marked = std::find(marks.begin(), marks.end(), raw(o.id)) != marks.end();
      // Flag 2 is set on a node that was reached through its parent and not marked itself. In the
      // case that marks only 2, nodes 4 and 5 carry it and 2 does not.
      EXPECT_EQ((o.flags & 2) != 0, !marked) << raw(o.id);
    }
    EXPECT_EQ(ids, resolved);
    // The frame has to use up the marks, or the same branch would be resolved again on each later
    // frame.
    EXPECT_TRUE(c.frame().rows.empty());
  }
}

TEST(Scene, SnapsEdgesToASixtyFourthOfADevicePixel) {
  SceneClock c(2.0f);
  presence_enter(c.scene, NodeId{1}, mount_at({10.3f, 0.003f, 20.2f, 7.77f}), false, 0);
  c.frame();
  const auto r = c.out(NodeId{1}).rect;
  for (float edge : {r[0], r[1], r[0] + r[2], r[1] + r[3]}) {
    // Two device pixels per unit with 64 steps each make 128 steps per unit. Multiplying by a
    // power of two is exact, so the comparison with the rounded value needs no tolerance.
    const float steps = edge * 128.0f;
    EXPECT_EQ(steps, std::round(steps)) << edge;
  }
  EXPECT_FLOAT_EQ(r[0], std::round(10.3f * 128) / 128);
  // The right edge is snapped, not the width. The left edge 10.3 * 128 = 1318.4 becomes 1318 / 128
  // = 10.296875, the right edge stays at 30.5, and the width comes out as 20.203125, not 20.2.
  // Snapping widths instead would let neighbouring nodes drift apart.
  EXPECT_FLOAT_EQ(r[0] + r[2], std::round(30.5f * 128) / 128);
  EXPECT_EQ(r[1], 0.0f);
  EXPECT_EQ(*scene_snapped_clip(c.scene, NodeId{1}), r);
}

TEST(Scene, TrailingShiftMovesARunningFrameTrack) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 200, 20}), false, 0);
  presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 100, 20}, {}, NodeId{1}), false, 0);
  const uint32_t child = c.index(NodeId{2});
  c.scene.nodes[child].trailing = true;
  FrameMotion m;
  m.horizontal.transition = Transition::spring(spring_new(0.4f, 0));
  m.vertical = m.horizontal;
  // A running track is needed here: the shift has to move its current values and its targets
  // together.
  scene_update_node_frame(c.scene, NodeId{2}, {10, 0, 100, 20}, m, {});
  c.frame();
  const auto before = *store_track_values(c.scene, child, raw(PropId::Frame));
  const std::array<float, 4> was = {before[0], before[1], before[2], before[3]};
  store_trailing_shift(c.scene, c.index(NodeId{1}), 5);
  const auto after = *store_track_values(c.scene, child, raw(PropId::Frame));
  // The lanes are edges, so a move by 5 along x changes lanes 0 and 2 alike. The width stays the
  // same, and lane 1, the top, is not touched.
  EXPECT_FLOAT_EQ(after[0], was[0] + 5);
  EXPECT_FLOAT_EQ(after[2], was[2] + 5);
  EXPECT_EQ(after[1], was[1]);
  auto goal = store_final_target_quad(c.scene, NodeId{2}, PropId::Frame);
  // The target moved too, from 10 to 15; if only the current values had moved, the spring would
  // pull the node back to 10.
  EXPECT_EQ(*goal, (Rect{15, 0, 100, 20}));
  // The shift must not end the animation, which goes on to the moved target.
  EXPECT_TRUE(store_node_animating(c.scene.store, NodeId{2}));
  for (int k = 0; k < 60; ++k) c.frame();
  EXPECT_EQ(c.out(NodeId{2}).rect, (std::array<float, 4>{15, 0, 100, 20}));
}

TEST(Scene, TrailingShiftNeverWritesThroughAStaleSlot) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 200, 20}), false, 0);
  presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 100, 20}, {}, NodeId{1}), false, 0);
  const uint32_t child = c.index(NodeId{2});
  c.scene.nodes[child].trailing = true;
  prop_put_frame(c.scene, child, {0, 0, 100, 20});
  // The frame track goes away and its index and lanes are taken by another element's colour.
  const uint32_t t = *store_find_track(c.scene.store, NodeId{2}, PropId::Frame);
  // The track is taken off the node's list and then removed from the store. The slot in the scene
  // node is not told, and that stale slot is what the shift meets below.
  store_take_node_tracks(c.scene.store, NodeId{2}, t);
  store_remove_track(c.scene.store, t);
  presence_enter(c.scene, NodeId{3}, mount_at({0, 0, 5, 5}), false, 0);
  prop_set_color(c.scene, NodeId{3}, PropId::FillColor, {0.5f, 0.5f, 0.5f, 1});
  const Color before = *prop_value_color(c.scene, NodeId{3}, PropId::FillColor);
  store_trailing_shift(c.scene, c.index(NodeId{1}), 5);
  const Color after = *prop_value_color(c.scene, NodeId{3}, PropId::FillColor);
  EXPECT_EQ(before, after);
  // The shift found that the slot no longer led to the child's own frame track, and cleared it.
  EXPECT_FALSE(slot_present(c.scene.nodes[child], raw(PropId::Frame)));
}

TEST(Scene, TravelHandOverDoesNotJump) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 100, 20}), false, 0);
  c.frame();
  FrameMotion travel;
  travel.horizontal.transition = Transition::spring(spring_new(0.6f, 0));
  travel.vertical = travel.horizontal;
  travel.travel = true;
  scene_update_node_frame(c.scene, NodeId{1}, {200, 100, 100, 20}, travel, {});
  // Publishes at the same time as the update. The frame is already the new one, so only the travel
  // offset keeps the node drawn at 0.
  scene_resample(c.scene);
  EXPECT_EQ(c.out(NodeId{1}).rect[0], 0.0f);  // the travel starts where the node was drawn
  for (int k = 0; k < 8; ++k) c.frame();
  const uint32_t i = c.index(NodeId{1});
  // Position and velocity are read together, because a hand-over that kept the position alone
  // would still show as a sudden stop.
  const Edges before = scene_visual_edges(c.scene, i);
  EXPECT_GT(before.left, 20.0f);
  EXPECT_GT(before.left_v, 100.0f);

  FrameMotion move;
  move.horizontal.transition = Transition::spring(spring_new(0.4f, 0));
  move.vertical = move.horizontal;
  scene_update_node_frame(c.scene, NodeId{1}, {400, 0, 100, 20}, move, {});
  // A plain move takes over from the travel, so what the travel still had left, both offset and
  // velocity, must now be in the frame track. Otherwise the node would jump to where its frame is.
  EXPECT_EQ(c.scene.nodes[i].travel_active, 0u);
  const Edges after = scene_visual_edges(c.scene, i);
  EXPECT_NEAR(after.left, before.left, 1e-3f);
  EXPECT_NEAR(after.top, before.top, 1e-3f);
  EXPECT_NEAR(after.left_v, before.left_v, 1e-2f * std::fabs(before.left_v));
  // The velocity may differ by one part in a hundred. The small fixed amount is for a top velocity
  // near zero, where a relative limit alone would allow almost nothing.
  EXPECT_NEAR(after.top_v, before.top_v, 1e-2f * std::fabs(before.top_v) + 1e-3f);
  // A millisecond later the node has moved on at the velocity it had.
  store_set_time(c.scene.store, c.now() + 0.001);
  const Edges soon = scene_visual_edges(c.scene, i);
  EXPECT_NEAR(soon.left - before.left, before.left_v * 0.001f, 0.1f);
  for (int k = 0; k < 90; ++k) c.frame();
  EXPECT_EQ(c.out(NodeId{1}).rect, (std::array<float, 4>{400, 0, 100, 20}));
}

TEST(Scene, TravelEndsAtItsTargetAndInstantUpdateCancelsIt) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 50, 50}), false, 0);
  c.frame();
  FrameMotion travel;
  travel.horizontal.transition = Transition::spring(spring_new(0.3f, 0));
  travel.vertical = travel.horizontal;
  travel.travel = true;
  scene_update_node_frame(c.scene, NodeId{1}, {100, 0, 50, 50}, travel, {});
  for (int k = 0; k < 5; ++k) c.frame();
  EXPECT_TRUE(travel_offset_of(c.scene, NodeId{1}));
  // The offset is what still separates the drawn position from the target: it begins at 0 - 100 =
  // -100 and rises to 0, so it is negative on the way.
  EXPECT_LT(travel_offset_of(c.scene, NodeId{1})->dx, 0.0f);
  scene_update_node_frame(c.scene, NodeId{1}, {30, 30, 50, 50}, FrameMotion::instant(), {});
  c.frame();
  EXPECT_EQ(c.out(NodeId{1}).rect, (std::array<float, 4>{30, 30, 50, 50}));
  // An instant update must also take the node out of the travelling list, or the old offset would
  // go on being added to the new frame.
  EXPECT_TRUE(c.scene.travelling.empty());

  scene_update_node_frame(c.scene, NodeId{1}, {100, 0, 50, 50}, travel, {});
  for (int k = 0; k < 60; ++k) c.frame();
  EXPECT_TRUE(c.scene.travelling.empty());
  EXPECT_EQ(c.out(NodeId{1}).rect, (std::array<float, 4>{100, 0, 50, 50}));
  // A travel that has run out removes its track as well as its place in the list, so the node goes
  // back to costing nothing while at rest.
  EXPECT_FALSE(store_find_track(c.scene.store, NodeId{1}, PropId::Travel));
}

TEST(Scene, DataDrivenPresenceNeverGivesNaNOrEndlessFrames) {
  // A spring of zero, negative, NaN or infinite length has no usable end time of its own, so each
  // could keep a scene busy without end if it were used as it stands. The delay passed below is
  // NaN as well.
  for (float duration : {0.0f, -1.0f, NAN, INFINITY}) {
    SceneClock c;
    PresenceSpec spec = fade_spec(duration);
    spec.enter_look.scale = NAN;
    spec.enter_look.offset = {NAN, 3};
    spec.exit_look.blur = NAN;
    presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 10, 10}, spec), true, NAN);
    auto t = c.frame();
    EXPECT_TRUE(testing::finite(c.out(NodeId{1}))) << duration;
    int frames = 1;
    // Ten frames are the limit for all four durations, the infinite one included: such a spring
    // has to end almost at once.
    while (t.any_active && frames < 10) {
      t = c.frame();
      ++frames;
    }
    EXPECT_FALSE(t.any_active) << duration;
    presence_exit(c.scene, NodeId{1});
    // The exit uses the same duration and must remove the node within five frames; a removal that
    // waited for an endless spring would leave the node in the scene.
    for (int k = 0; k < 5 && scene_node_index(c.scene, NodeId{1}); ++k) c.frame();
    EXPECT_FALSE(scene_node_index(c.scene, NodeId{1})) << duration;
  }
}

TEST(Scene, PublishedValuesStayInRange) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 10, 10}), false, 0);
  // A blur this small is published as 0, and flag 16 stays clear with it, so the node is treated
  // as having no blur at all.
  prop_set_f32(c.scene, NodeId{1}, PropId::Blur, ValueKind::Length, 0.01f);
  prop_set_f32(c.scene, NodeId{1}, PropId::Scale, ValueKind::Factor, -2.0f);
  prop_set_f32(c.scene, NodeId{1}, PropId::Opacity, ValueKind::Level, 3.0f);
  c.frame();
  EXPECT_EQ(c.out(NodeId{1}).blur, 0.0f);
  // A negative scale is published as 0 and an opacity of 3 as 1. The limits apply to the output,
  // whatever the tracks hold.
  EXPECT_EQ(c.out(NodeId{1}).scale[0], 0.0f);
  EXPECT_EQ(c.out(NodeId{1}).opacity, 1.0f);
  EXPECT_EQ(c.out(NodeId{1}).flags & 16, 0u);
}

TEST(Scene, ReducedMotionHidesTheLookButFades) {
  SceneClock c;
  c.scene.store.reduced_motion = true;
  PresenceSpec spec = fade_spec();
  spec.enter_look.offset = {0, 30};
  spec.enter_look.scale = 0.9f;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 10, 10}, spec), true, 0);
  c.frame();
  // After one frame an ordinary enter would still be drawn well below its place, most of the 30
  // units away.
  EXPECT_EQ(c.out(NodeId{1}).rect[1], 0.0f);
  EXPECT_EQ(c.out(NodeId{1}).scale[0], 1.0f);
  EXPECT_GT(c.out(NodeId{1}).opacity, 0.0f);
  EXPECT_LT(c.out(NodeId{1}).opacity, 1.0f);
  // With the frame above this makes 13 frames, or 0.217 s: past the ease, though short of the 0.32
  // s given in the spec.
  for (int k = 0; k < 12; ++k) c.frame();  // a 0.18 s ease
  EXPECT_EQ(c.out(NodeId{1}).opacity, 1.0f);
}

}  // namespace
}  // namespace zarn::motion::scene_test

namespace zarn::motion::scene_test {
namespace {

// The published rectangles and the geometry helpers that travel and the trace use must agree:
// after every tick they differ by the snapping alone.
TEST(Scene, ResolveAgreesWithTheDrawnGeometry) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({10, 10, 300, 200}), false, 0);
  PresenceSpec slide = fade_spec(0.4f);
  slide.enter_look.offset = {0, 14};
  slide.enter_look.offset_fraction = {0.1f, 0};
  presence_enter(c.scene, NodeId{2}, mount_at({20, 20, 100, 30}, slide, NodeId{1}), true, 0);
  presence_enter(c.scene, NodeId{3}, mount_at({200, 0, 40, 40}, {}, NodeId{1}), false, 0);
  // A trailing node follows the right edge of its parent, which is why the width change further
  // down has to move it.
  c.scene.nodes[c.index(NodeId{3})].trailing = true;
  c.frame();
  // Offset, travel, growth and an unfinished enter all run at once from here, so the two ways of
  // working out a position are compared while every one of them contributes.
  prop_spring_vec2(c.scene, NodeId{1}, PropId::Offset, ValueKind::Position, {25, -5}, 0.5f, 0.3f);
  FrameMotion travel;
  travel.horizontal.transition = Transition::spring(spring_new(0.45f, 0));
  travel.vertical = travel.horizontal;
  travel.travel = true;
  scene_update_node_frame(c.scene, NodeId{2}, {60, 120, 120, 30}, travel, {});
  FrameMotion grow;
  grow.horizontal.transition = Transition::spring(spring_new(0.3f, 0));
  grow.vertical = grow.horizontal;
  scene_update_node_frame(c.scene, NodeId{1}, {10, 10, 340, 200}, grow, {});
  for (int k = 0; k < 50; ++k) {
    c.frame();
    const LayoutError e = scene_max_layout_error(c.scene);
    // Three nodes with four edges each. Without this count, a node left out of the comparison
    // would pass as having no error.
    EXPECT_EQ(e.count, 12u);
    EXPECT_LE(e.error, 1.0f / 128 + 1e-3f) << "frame " << k;
  }
  // The trailing child keeps its distance to the parent's right edge.
  for (int k = 0; k < 90; ++k) c.frame();
  // The parent grows from 300 to 340, so the child's x goes from 200 to 240 and the gap on its
  // right stays 60. Added to that are the parent's x of 10 and its offset of 25.
  EXPECT_EQ(c.out(NodeId{3}).rect[0], 10 + 25 + 240.0f);
}

TEST(Scene, ChangedTrackLabels) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 10, 10}), false, 0);
  prop_spring_f32(c.scene, NodeId{1}, PropId::Opacity, ValueKind::Level, 0.5f, 0.3f, 0);
  prop_set_color(c.scene, NodeId{1}, PropId::TextColor, {1, 1, 1, 1});
  c.frame();
  auto labels = changed_track_labels(c.scene.store, [](NodeId id) -> std::optional<std::string> {
    if (id == NodeId{1}) return std::string("root/card");
    return std::nullopt;
  });
  // First the tracks put since the last step (the seeded opacity, the colour), then the moving one.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].label, "root/card");
  // Opacity is listed twice because it was seeded in this frame and is also moving; the colour was
  // only put, so its one entry is not live.
  EXPECT_STREQ(labels[0].prop, "opacity");
  EXPECT_STREQ(labels[1].prop, "text-color");
  EXPECT_FALSE(labels[1].live);
  EXPECT_STREQ(labels[2].prop, "opacity");
  EXPECT_TRUE(labels[2].live);
  auto plain = changed_track_labels(c.scene.store, {});
  // Without a function to name the nodes, the label is the node's number.
  EXPECT_EQ(plain[0].label, "1");
}

}  // namespace
}  // namespace zarn::motion::scene_test
