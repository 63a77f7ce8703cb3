/*
 * Drives nodes through entering, exiting and returning on a stepped clock and checks what is
 * published at the moments when a change of direction could show as a jump. A test mounts with
 * presence_enter, steps frames, turns the node round and reads its output. scene_resample
 * publishes again without moving the clock, which lets the look just before a change be compared
 * with the look just after it. The last test leaves the scene out and feeds events straight into
 * presence_step, checking the state, the epoch and the effects handed back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.h"

namespace zarn::motion::presence_test {
namespace {

using testing::SceneClock;
using testing::fade_spec;
using testing::mount_at;

// The two looks pull different ways, offset (0, 12) against (8, 0) and scale 0.95 against 1.05, so
// a turn midway that swapped looks without carrying the drawn values over would shift the
// rectangle.
PresenceSpec slide_spec() {
  PresenceSpec s = fade_spec(0.4f);
  s.enter_look.offset = {0, 12};
  s.enter_look.scale = 0.95f;
  s.exit_look.offset = {8, 0};
  s.exit_look.scale = 1.05f;
  s.exit_look.pivot = {0, 0};
  return s;
}

void expect_same_look(const NodeOutput& a, const NodeOutput& b) {
  EXPECT_NEAR(a.opacity, b.opacity, 1e-4f);
  EXPECT_NEAR(a.scale[0], b.scale[0], 1e-4f);
  // Edges are published in steps of 1/128 at the fixture's scale of 2, so two nearly equal
  // positions can round to neighbouring steps; one step is allowed on top of float noise.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.rect[k], b.rect[k], 1.0f / 128 + 1e-4f) << k;
}

TEST(Presence, ExitAndReturnMidwayDoNotJump) {
  SceneClock c;
  const NodeId id{1};
  presence_enter(c.scene, id, mount_at({0, 0, 50, 50}, slide_spec()), true, 0);
  for (int k = 0; k < 6; ++k) c.frame();
  // This has to be a copy: out returns a reference into the node, and the next resample writes
  // over it.
  const NodeOutput mid = c.out(id);
  EXPECT_GT(mid.opacity, 0.1f);
  EXPECT_LT(mid.opacity, 0.95f);
  presence_exit(c.scene, id);
  scene_mark_dirty(c.scene, c.index(id));
  // The clock has not moved since mid was taken, so a difference here can only come from the exit
  // itself.
  scene_resample(c.scene);
  expect_same_look(c.out(id), mid);
  EXPECT_EQ(c.out(id).state, kPublishedExiting);
  const uint32_t epoch = c.out(id).epoch;

  // The presence keeps its upward velocity for a moment, then turns.
  for (int k = 0; k < 10; ++k) c.frame();
  const NodeOutput leaving = c.out(id);
  EXPECT_LT(leaving.opacity, mid.opacity);
  presence_enter(c.scene, id, mount_at({0, 0, 50, 50}, slide_spec()), true, 0);
  scene_resample(c.scene);
  expect_same_look(c.out(id), leaving);
  EXPECT_EQ(c.out(id).state, kPublishedEntering);
  // The return alone accounts for this one step; the ten exiting frames leave the epoch as it was.
  EXPECT_EQ(c.scene.nodes[c.index(id)].presence_epoch, epoch + 1);
  for (int k = 0; k < 90; ++k) c.frame();
  EXPECT_EQ(c.out(id).state, kPublishedPresent);
  EXPECT_EQ(c.out(id).opacity, 1.0f);
  EXPECT_EQ(c.out(id).rect, (std::array<float, 4>{0, 0, 50, 50}));
}

TEST(Presence, ExitFromFullPresenceGoesToTheExitLook) {
  SceneClock c;
  const NodeId id{1};
  presence_enter(c.scene, id, mount_at({0, 0, 50, 50}, slide_spec()), false, 0);
  c.frame();
  EXPECT_FALSE(store_find_track(c.scene.store, id, PropId::Presence));  // unanimated mount: no track
  EXPECT_EQ(c.out(id).opacity, 1.0f);
  presence_exit(c.scene, id);
  presence_exit(c.scene, id);  // a second exit changes nothing
  EXPECT_EQ(c.scene.nodes[c.index(id)].pivot, (std::array<float, 2>{0, 0}));  // exit scale is not 1
  float x = 0;
  for (int k = 0; k < 10; ++k) {
    c.frame();
    EXPECT_GE(c.out(id).rect[0], x);
    x = c.out(id).rect[0];
  }
  // More than half of the exit look's 8 units after ten frames, about 0.17 s of a 0.4 s spring.
  EXPECT_GT(x, 4.0f);
  EXPECT_GT(c.out(id).scale[0], 1.0f);
}

TEST(Presence, ExitBeforeADelayedEnterRemovesAtOnce) {
  SceneClock c;
  const NodeId id{1};
  presence_enter(c.scene, id, mount_at({0, 0, 50, 50}, fade_spec()), true, 0.5f);
  c.frame();
  EXPECT_EQ(c.out(id).opacity, 0.0f);
  // The 0.5 s delay is still running and opacity is 0, so there is nothing to fade out: the node
  // leaves the index inside this call, and the next frame reports it.
  presence_exit(c.scene, id);
  EXPECT_FALSE(scene_node_index(c.scene, id));
  auto t = c.frame();
  ASSERT_EQ(t.removed.size(), 1u);
  EXPECT_EQ(t.removed[0], id);
}

TEST(Presence, RemountWithoutAnimationSnapsAndJumps) {
  SceneClock c;
  const NodeId id{1};
  presence_enter(c.scene, id, mount_at({0, 0, 50, 50}, fade_spec()), false, 0);
  c.frame();
  presence_exit(c.scene, id);
  c.frame();
  presence_enter(c.scene, id, mount_at({20, 0, 50, 50}, fade_spec()), false, 0);
  c.frame();
  EXPECT_EQ(c.out(id).state, kPublishedPresent);
  EXPECT_EQ(c.out(id).opacity, 1.0f);
  EXPECT_EQ(c.out(id).rect, (std::array<float, 4>{20, 0, 50, 50}));
}

TEST(Presence, AncestorsDecideForPlainFades) {
  SceneClock c;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 100, 100}, fade_spec()), true, 0);
  c.frame();  // the parent's own enter is still below 0.5
  presence_enter(c.scene, NodeId{2}, mount_at({0, 0, 10, 10}, fade_spec(), NodeId{1}), true, 0);
  EXPECT_EQ(scene_presence_state(c.scene, NodeId{2})->state, kPublishedPresent);
  for (int k = 0; k < 60; ++k) c.frame();
  presence_exit(c.scene, NodeId{1});
  // Under an exiting parent even a look with an offset and a scale is skipped, and the child
  // counts as present straight away.
  presence_enter(c.scene, NodeId{3}, mount_at({0, 0, 10, 10}, slide_spec(), NodeId{1}), true, 0);
  EXPECT_EQ(scene_presence_state(c.scene, NodeId{3})->state, kPublishedPresent);
  // An instant enter spring is present in the same frame.
  PresenceSpec instant = fade_spec();
  instant.enter_spring = {0.000001f, 0};
  presence_enter(c.scene, NodeId{4}, mount_at({0, 0, 10, 10}, instant), true, 0);
  c.frame();
  EXPECT_EQ(c.out(NodeId{4}).opacity, 1.0f);
  EXPECT_EQ(c.out(NodeId{4}).state, kPublishedPresent);
}

TEST(Presence, EdgeRevealMasksFromOneSide) {
  SceneClock c;
  PresenceSpec s = fade_spec(0.3f);
  // Opacity 1 at the start keeps the fade out of this test, so the mask is what reveals the node.
  s.enter_look.opacity = 1;
  s.enter_look.edge = 0;
  s.enter_look.edge_feather = 8;
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 100, 20}, s), true, 0);
  c.frame();
  const NodeOutput o = c.out(NodeId{1});
  // A value above 50 fits the width of 100, not the height of 20: edge 0 is masked in lane 2,
  // along the x axis. Flag 8 is set while the mask is there and goes when it reaches 0.
  EXPECT_GT(o.mask[2], 50.0f);
  EXPECT_NEAR(o.feather[2], 8.0f, 1e-4f);
  EXPECT_NE(o.flags & 8, 0u);
  for (int k = 0; k < 60; ++k) c.frame();
  EXPECT_EQ(c.out(NodeId{1}).mask[2], 0.0f);
  EXPECT_EQ(c.out(NodeId{1}).flags & 8, 0u);
}

TEST(Presence, StepTable) {
  PresenceBlock b;
  uint32_t epoch = 0;
  AnimateRequest r;
  EXPECT_EQ(presence_step(b, epoch, presence_event::Settled{}).size(), 0u);
  ClampedLook look = presence_clamp_look(PresenceLook{});
  look.values[0] = 0;
  auto fx = presence_step(b, epoch, presence_event::Mount{true, look, r});
  EXPECT_EQ(b.state, kEntering);
  EXPECT_EQ(fx.size(), 3u);
  EXPECT_EQ(presence_step(b, epoch, presence_event::Settled{}).size(), 0u);
  EXPECT_EQ(b.state, kPresent);
  fx = presence_step(b, epoch, presence_event::Exit{1.0f, look, r});
  EXPECT_EQ(b.state, kExiting);
  EXPECT_EQ(epoch, 1u);
  // An exit may begin on a node without a presence track, as after an unanimated mount, so a track
  // has to be seeded before it can animate.
  EXPECT_TRUE(std::holds_alternative<presence_effect::EnsureSeeded>(fx[1]));
  EXPECT_EQ(presence_step(b, epoch, presence_event::Exit{0.5f, look, r}).size(), 0u);
  EXPECT_EQ(presence_step(b, epoch, presence_event::Progress{0.5f}).size(), 0u);
  // Progress of 0.5 gives no effect and 0.003 schedules the removal: the node goes once it is
  // almost invisible, without waiting for exactly 0.
  fx = presence_step(b, epoch, presence_event::Progress{0.003f});
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<presence_effect::ScheduleRemoval>(fx[0]));
  // The clamped-look rule.
  PresenceLook wild;
  wild.opacity = 3;
  wild.scale = 0.2f;
  wild.blur = 9;
  wild.fade = -1;
  const ClampedLook c1 = presence_clamp_look(wild);
  EXPECT_EQ(c1.values[0], 1.0f);
  EXPECT_EQ(c1.values[1], 0.9f);
  EXPECT_EQ(c1.values[6], 4.0f);
  EXPECT_EQ(c1.values[8], 0.0f);
  // With this flag and an offset fraction the lower limit of the scale falls from 0.9 to 0.5, so
  // the same 0.2 now gives 0.5.
  wild.flags = 1;
  wild.offset_fraction = {0.1f, 0};
  const ClampedLook c2 = presence_clamp_look(wild);
  EXPECT_EQ(c2.values[1], 0.5f);
  EXPECT_EQ(c2.values[6], 0.0f);  // no blur while sliding
}

}  // namespace
}  // namespace zarn::motion::presence_test
