/*
 * Drives a MotionStore through its free functions and checks the lanes, events and lists it keeps.
 * A test makes a track for a node and property, starts a transition on its lanes, then sets the
 * store's absolute time and steps it. Sampling evaluates a lane at the time just set with no step
 * needed, while the values and velocities are read as a step leaves them. Steps also publish and
 * drop events and hand over the list of started tracks, so the order of starts, time changes and
 * steps matters throughout. The tests on shared starts run the same request once after a matching
 * start and once without one, and compare the bits of both results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <variant>
#include <vector>

#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/step.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion::store_motion_test {
namespace {

using One = std::array<float, 1>;

// Token, delay, blend and velocity mode keep their defaults unless the caller changes them. The
// inputs go through spring_new, which dies on a duration of 0 or 10000 s and on a bounce of 1 or
// -1, so pass values inside those ranges.
AnimateRequest spring_request(float duration = 0.3f, float bounce = 0) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(duration, bounce));
  return r;
}

// The helpers read a track's first lane only, which is enough for the one-lane tracks that track()
// makes. Tests with several lanes index the store's arrays themselves, from first_lane upwards.
struct Fixture {
  MotionStore s;
  // Gives back a bare index, not a handle: once the track is removed, the same index may belong to
  // a newer track.
  uint32_t track(NodeId node, PropId prop, ValueKind kind, float v = 0) {
    return store_ensure_track(s, node, prop, kind, One{v});
  }
  float value(uint32_t t) { return s.values[s.first_lane[t]]; }
  float velocity(uint32_t t) { return s.velocities[s.first_lane[t]]; }
  // Uses the track's own clock time, which differs from the store's time when the node runs at
  // another rate. Because no step is involved, two samples around a request show whether the
  // request alone made the value jump.
  LaneValue sample(uint32_t t) { return store_sample_lane(s, s.first_lane[t], store_track_time(s, t)); }
  // Takes an absolute time in seconds, not a delta. The time has to be set first, since the step
  // works at the store's current time.
  void frame(double t) {
    store_set_time(s, t);
    store_step(s);
  }
  // Copies the token events out in order, so the result stays usable after a later step has
  // emptied the store's event list.
  std::vector<TokenEvent> tokens() {
    std::vector<TokenEvent> out;
    for (const MotionEvent& e : s.events) {
      if (auto* t = std::get_if<TokenEvent>(&e)) out.push_back(*t);
    }
    return out;
  }
};

TEST(StoreMotion, SpringRunsAndSettlesWithEvents) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  AnimateRequest r = spring_request(0.32f);
  r.token = 5;
  EXPECT_TRUE(store_animate_lanes(f.s, t, One{1}, r));
  EXPECT_TRUE(store_has_active(f.s));
  // Active with no wake time means the track is moving and needs every frame. A track that only
  // waits for its delay is active too, but has a wake time, as DelaysAndNextWake shows.
  EXPECT_EQ(store_next_wake(f.s), std::nullopt);
  int frames = 0;
  double time = 0;
  // active_pos turns to kNone when the track settles. The cap of 200 frames ends the loop if that
  // doesn't happen, so the test fails on the checks below instead of hanging.
  while (f.s.active_pos[t] != kNone && frames < 200) {
    time += 1.0 / 60.0;
    f.frame(time);
    ++frames;
  }
  EXPECT_EQ(f.value(t), 1.0f);
  EXPECT_EQ(f.velocity(t), 0.0f);
  // At 60 frames a second, 20 to 40 frames are about 0.33 to 0.67 s, a loose band around the
  // settle time of a 0.32 s spring.
  EXPECT_GE(frames, 20);
  EXPECT_LE(frames, 40);
  // The settle is reported before the token's completion, and the count is asserted first because
  // the next lines index into the list.
  ASSERT_EQ(f.s.events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SettledEvent>(f.s.events[0]));
  EXPECT_TRUE(f.tokens().at(0).completed);
  // Published events stay until the next step, then go.
  f.frame(time + 0.016);
  EXPECT_TRUE(f.s.events.empty());
  EXPECT_FALSE(store_has_active(f.s));
}

TEST(StoreMotion, KeepRequestToTheSameTargetStartsNothing) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 1);
  AnimateRequest r = spring_request();
  r.token = 3;
  // The track already rests at 1, so the request has nothing to move: it returns false, yet its
  // token still has to be answered.
  EXPECT_FALSE(store_animate_lanes(f.s, t, One{1}, r));
  ASSERT_EQ(f.tokens().size(), 1u);
  EXPECT_TRUE(f.tokens()[0].completed);  // resting track: completes at once
  // Emptied by hand, without a step, so that the count below sees only the events of the second
  // half.
  f.s.events.clear();

  r.token = 4;
  store_animate_lanes(f.s, t, One{0}, r);
  r.token = 6;
  // The target is still 0, so the running spring goes on and only the token it reports to changes
  // hands, from 4 to 6.
  EXPECT_FALSE(store_animate_lanes(f.s, t, One{0}, r));
  ASSERT_EQ(f.tokens().size(), 1u);  // the moving track's old token is cancelled...
  EXPECT_EQ(f.tokens()[0].token, 4u);
  EXPECT_FALSE(f.tokens()[0].completed);
  EXPECT_EQ(f.s.records[t].token, 6u);  // ...and the new one waits for the settle
}

TEST(StoreMotion, ReducedMotion) {
  Fixture f;
  f.s.reduced_motion = true;
  uint32_t pos = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  (void)pos;
  uint32_t x = store_ensure_track(f.s, NodeId{2}, PropId::Rotation, ValueKind::Rotation, One{0});
  uint32_t c = f.track(NodeId{3}, PropId::Opacity, ValueKind::Level, 0);
  uint32_t d = f.track(NodeId{4}, PropId::Scroll, ValueKind::Position, 0);
  store_animate_lanes(f.s, x, One{100}, spring_request());
  store_animate_lanes(f.s, c, One{1}, spring_request());
  AnimateRequest decay;
  decay.transition = Transition::decay(4);
  decay.velocity_mode = VelocityMode::Given;
  decay.velocity = 8;
  // The decay gets a target of 0, which it ignores: it comes to rest where its velocity carries
  // it.
  store_animate_lanes(f.s, d, One{0}, decay);
  f.frame(0.001);
  // Under reduced motion the rotation is at its target after a single 1 ms frame and no longer
  // active, where the 0.3 s spring would barely have moved.
  EXPECT_EQ(f.value(x), 100.0f);
  EXPECT_EQ(f.s.active_pos[x], kNone);
  const uint32_t cl = f.s.first_lane[c];
  // The opacity still moves, but its spring has been swapped for a 0.18 s ease. The decay further
  // down is kept as requested.
  EXPECT_EQ(f.s.last_transitions[cl].kind, TransitionKind::Eased);
  EXPECT_FLOAT_EQ(f.s.last_transitions[cl].param, 0.18f);
  EXPECT_EQ(f.s.last_transitions[f.s.first_lane[d]].kind, TransitionKind::Decay);
  // 0 + 8 / 4 = 2.
  EXPECT_FLOAT_EQ(f.s.targets[f.s.first_lane[d]], 2.0f);  // value + velocity / rate
  // The ease began at time 0 and lasts 0.18 s, so 0.2 s is past its end and the value must be
  // exact.
  f.frame(0.2);
  EXPECT_EQ(f.value(c), 1.0f);
}

// A lane keeps its easing apart from its segment: what the store samples is what the segment
// gives with the easing it started with, for each kind of easing, on a lane that ran a spring.
TEST(StoreMotion, EasedLanesSampleWithTheirOwnEasing) {
  const EasingPoint points[] = {{0, 0}, {0.3f, 0.8f}, {1, 1}};
  const Easing easings[] = {Easing::linear(), Easing::ease_in_out(), Easing::steps(3, StepJump::JumpEnd),
                            Easing::cubic_bezier(0.1f, 0.9f, 0.2f, 1.0f), Easing::from_points(points)};
  for (const Easing& e : easings) {
    SCOPED_TRACE(int(e.kind));
    Fixture f;
    f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
    // Made second, so the lane under test is not the first one in the store.
    const uint32_t t = f.track(NodeId{2}, PropId::Opacity, ValueKind::Level, 0);
    store_animate_lanes(f.s, t, One{1}, spring_request());
    f.frame(0.5);
    AnimateRequest r;
    r.transition = Transition::eased(0.4f, e);
    r.blend = BlendMode::Replace;
    store_set_time(f.s, 1.0);
    // By 1.0 s the spring has long settled, so this is the state the eased segment has to start
    // from.
    const LaneValue from = f.sample(t);
    ASSERT_TRUE(store_animate_lanes(f.s, t, One{0}, r));
    // The new target is 0, so the lane's value is also its offset from the target and can be
    // passed as it stands.
    const MotionSegment want = segment_from_transition(r.transition, 1.0, from.value, from.velocity, 0.001f, 0.01f);
    ASSERT_EQ(want.kind, SegmentKind::Eased);
    // All four times lie inside the run from 1.0 to 1.4 s, at progress 0.125, 0.325, 0.525 and
    // 0.825. With three steps that jump at the end, the eased progress there is 0, 0, 1/3 and 2/3,
    // so from 1 at rest the offsets are 1, 1, 2/3 and 1/3.
    for (double time : {1.05, 1.13, 1.21, 1.33}) {
      store_set_time(f.s, time);
      // Compared exactly: the store must do the same arithmetic as the segment, target plus
      // offset, with no tolerance for an easing that was stored or looked up differently.
      EXPECT_EQ(f.sample(t).value, 0.0f + segment_sample(want, time).offset) << time;
    }
  }
}

TEST(StoreMotion, AdditiveRetargetsStayContinuousThroughTheFold) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  AnimateRequest r;
  r.transition = Transition::eased(0.5f, Easing::ease_in_out());
  double time = 0;
  // Nine starts 10 ms apart, each 0.5 s long, are all still running when the loop ends. The first
  // needs no stacking, so without a fold the list would grow to 8, over the bound of 7 checked
  // below.
  for (int i = 1; i <= 9; ++i) {
    time += 0.01;
    store_set_time(f.s, time);
    // Taken at the same time as the sample after the request, so any difference between the two
    // comes from the retarget, not from motion.
    const LaneValue before = f.sample(t);
    store_animate_lanes(f.s, t, One{float(i * 10)}, r);
    const LaneValue after = f.sample(t);
    EXPECT_NEAR(after.value, before.value, 1e-3f) << i;
    // The tolerance is 1 % of the speed, but at least 0.01, so that a lane that is almost at rest
    // doesn't ask for an impossible match.
    EXPECT_NEAR(after.velocity, before.velocity, 1e-2f * std::max(1.0f, std::fabs(before.velocity))) << i;
    uint32_t stacked = 0;
    // The stacked segments of a lane form a linked list of indices into a shared pool, ended by
    // kNone.
    for (uint32_t n = f.s.stacked_heads[f.s.first_lane[t]]; n != kNone; n = f.s.stacked_pool[n].next) ++stacked;
    EXPECT_LE(stacked, 7u);
  }
  // Far past the last ease, which ends at 0.59 s: the stacked parts must have run out, leaving
  // exactly the last target, 9 * 10.
  f.frame(10);
  EXPECT_EQ(f.value(t), 90.0f);
  EXPECT_EQ(f.s.active_pos[t], kNone);
}

TEST(StoreMotion, ReplaceRetargetKeepsVelocity) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  store_animate_lanes(f.s, t, One{100}, spring_request(0.4f, 0.2f));
  f.frame(0.1);
  const LaneValue before = f.sample(t);
  // Retargets in the middle of the motion, to the other side of the start and with another spring.
  // The lane has to carry on from its present value and velocity, not from rest.
  store_animate_lanes(f.s, t, One{-50}, spring_request(0.2f, 0));
  const LaneValue after = f.sample(t);
  EXPECT_FLOAT_EQ(after.value, before.value);
  EXPECT_NEAR(after.velocity, before.velocity, 1e-3f * std::fabs(before.velocity));
}

TEST(StoreMotion, DecayIgnoresTheTarget) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 10);
  AnimateRequest r;
  r.transition = Transition::decay(0.0f);  // rate floors at 0.001
  r.velocity_mode = VelocityMode::Given;
  r.velocity = 0.002f;
  store_animate_lanes(f.s, t, One{-500}, r);
  // 10 + 0.002 / 0.001 = 12. The division uses the floored rate, and the requested -500 plays no
  // part.
  EXPECT_FLOAT_EQ(f.s.targets[f.s.first_lane[t]], 12.0f);
  r.velocity = 0;
  store_animate_lanes(f.s, t, One{-500}, r);
  // No step has run, so the lane still stands at 10, and a velocity of 0 adds nothing to it.
  EXPECT_FLOAT_EQ(f.s.targets[f.s.first_lane[t]], 10.0f);
}

TEST(StoreMotion, DelaysAndNextWake) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  store_set_time(f.s, 1.0);
  AnimateRequest r = spring_request();
  r.delay = 0.2f;
  EXPECT_TRUE(store_animate_lanes(f.s, t, One{1}, r));
  f.frame(1.0);
  ASSERT_TRUE(store_has_active(f.s));
  auto wake = store_next_wake(f.s);
  ASSERT_TRUE(wake);
  // The delay counts from the store's time at the request: 1.0 + 0.2.
  EXPECT_NEAR(*wake, 1.2, 1e-6);
  // The waiting track is visited once, then skipped.
  EXPECT_EQ(f.s.changed.size(), 1u);
  f.frame(1.1);
  EXPECT_TRUE(f.s.changed.empty());
  // A later request without delay drops the scheduled one.
  r.delay = 0;
  store_animate_lanes(f.s, t, One{0.5f}, r);
  // Were the scheduled start left in place, it would come due at 1.2 s and pull the lane to 1
  // instead of the 0.5 expected at the end.
  EXPECT_EQ(f.s.scheduled_heads[f.s.first_lane[t]], kNone);
  EXPECT_EQ(store_next_wake(f.s), std::nullopt);
  f.frame(5);
  EXPECT_EQ(f.value(t), 0.5f);
}

TEST(StoreMotion, LateDueTransitionRunsAsIfOnTime) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  AnimateRequest r;
  r.transition = Transition::eased(1.0f, Easing::linear());
  r.delay = 0.5f;
  store_animate_lanes(f.s, t, One{1}, r);
  f.frame(1.0);  // half a second after the scheduled start
  // The linear ease is taken to have begun at 0.5 s, so at 1.0 s it is halfway. Counting from the
  // step that noticed it would give 0.
  EXPECT_NEAR(f.value(t), 0.5f, 1e-5f);
  EXPECT_EQ(f.s.segments[f.s.first_lane[t]].start, 0.5);
}

TEST(StoreMotion, ClockGroupsKeepElapsedTime) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  store_animate_lanes(f.s, t, One{100}, spring_request(1.0f));
  f.frame(0.2);
  const float v0 = f.value(t);
  store_set_node_rate(f.s, NodeId{1}, 0.5f);
  // The rate changes how fast time goes on from here, not the time already elapsed, so the value
  // must not jump.
  EXPECT_FLOAT_EQ(f.sample(t).value, v0);
  f.frame(0.4);  // 0.1 s of clock time
  const float v1 = f.value(t);
  Fixture g;
  uint32_t u = g.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  store_animate_lanes(g.s, u, One{100}, spring_request(1.0f));
  // The reference runs at full rate up to the same clock time: 0.2 s before the change plus 0.2 s
  // at half rate is 0.3 s.
  g.frame(0.3);
  EXPECT_NEAR(v1, g.value(u), 1e-3f);
  store_set_node_rate(f.s, NodeId{1}, 1.0f);
  EXPECT_NEAR(f.sample(t).value, v1, 1e-4f);
  // At rate 1 a node needs no group of its own: its entry goes away and the clock, now without
  // users, is put up for reuse.
  EXPECT_TRUE(f.s.node_clocks.empty());
  EXPECT_EQ(f.s.free_clocks.size(), 1u);
}

TEST(StoreMotion, PausedGroupHoldsAndResumes) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Offset, ValueKind::Position, 0);
  store_animate_lanes(f.s, t, One{100}, spring_request(1.0f));
  f.frame(0.2);
  const float held = f.value(t);
  store_set_node_rate(f.s, NodeId{1}, 0.0f);
  f.frame(0.3);
  EXPECT_EQ(f.value(t), held);
  // A paused track must not ask for frames or a wake-up, even though its spring is unfinished.
  EXPECT_FALSE(store_has_active(f.s));
  EXPECT_EQ(store_next_wake(f.s), std::nullopt);
  f.frame(5.0);
  EXPECT_TRUE(f.s.changed.empty());  // visited once while paused, then skipped
  EXPECT_EQ(f.value(t), held);
  store_set_node_rate(f.s, NodeId{1}, 1.0f);
  // The pause from 0.2 to 5.0 s doesn't count as elapsed time. The spring picks up at 0.2 s of
  // clock time, and the frame at 5.1 s shows it at 0.3 s.
  EXPECT_FLOAT_EQ(f.sample(t).value, held);
  EXPECT_TRUE(store_has_active(f.s));
  f.frame(5.1);
  EXPECT_GT(f.value(t), held);
  // NaN and negative rates: NaN runs at 1, negative pauses.
  store_set_node_rate(f.s, NodeId{1}, std::nanf(""));
  EXPECT_TRUE(f.s.node_clocks.empty());
  store_set_node_rate(f.s, NodeId{1}, -2.0f);
  // The rate reads back as 0, not as the -2 that was passed in.
  EXPECT_EQ(store_node_rate(f.s, NodeId{1}), 0.0f);
}

TEST(StoreMotion, NewTracksJoinTheirElementsGroup) {
  Fixture f;
  store_set_node_rate(f.s, NodeId{1}, 0.5f);
  store_set_node_rate(f.s, NodeId{2}, 0.5f);
  // Nodes with the same rate share one clock, so the map holds the same clock index for both.
  EXPECT_EQ(*f.s.node_clocks.find(NodeId{1}), *f.s.node_clocks.find(NodeId{2}));
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  EXPECT_EQ(f.s.clock_index[t], *f.s.node_clocks.find(NodeId{1}));
  const uint32_t g = *f.s.node_clocks.find(NodeId{1});
  // Forgetting a node removes its tracks as well and gives up their use of the clock. The clock
  // itself may only be freed when the last node on it goes, here node 2, or that node would be
  // left on a reused slot.
  store_forget_node(f.s, NodeId{1});
  EXPECT_FALSE(store_resolve(f.s, TrackHandle{t, 0}));
  EXPECT_EQ(f.s.clocks[g].users, 1u);
  EXPECT_TRUE(f.s.free_clocks.empty());
  store_forget_node(f.s, NodeId{2});
  EXPECT_EQ(f.s.free_clocks, (std::vector<uint32_t>{g}));
}

TEST(StoreMotion, NextWakeOnASlowGroup) {
  Fixture f;
  store_set_node_rate(f.s, NodeId{1}, 0.5f);
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  AnimateRequest r = spring_request();
  r.delay = 0.1f;
  store_animate_lanes(f.s, t, One{1}, r);
  auto wake = store_next_wake(f.s);
  ASSERT_TRUE(wake);
  // A wake time is in host seconds, so the delay is divided by the rate: 0.1 / 0.5 = 0.2.
  EXPECT_NEAR(*wake, 0.2, 1e-6);  // 0.1 s of clock time at half speed
}

TEST(StoreMotion, EventsAppendedBetweenStepsSurviveTheNextDrain) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  AnimateRequest r = spring_request();
  r.token = 9;
  store_animate_lanes(f.s, t, One{1}, r);
  store_put_lanes(f.s, t, One{0});  // token cancelled between steps
  ASSERT_EQ(f.s.events.size(), 1u);
  f.frame(0.01);
  // A step drops only what an earlier step had published. This cancellation came after the last
  // step, so the first frame publishes it and the second one drops it. Clearing the whole list at
  // each step would lose it unseen.
  EXPECT_EQ(f.s.events.size(), 1u);
  EXPECT_EQ(f.s.events_published, 1u);
  f.frame(0.02);
  EXPECT_TRUE(f.s.events.empty());
}

TEST(StoreMotion, MarkStartedShiftsEachTrackOnce) {
  Fixture f;
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  store_animate_lanes(f.s, t, One{1}, spring_request());
  const double start = f.s.segments[f.s.first_lane[t]].start;
  const TrackHandle h = store_handle(f.s, t);
  // The same handle twice, and one with the right index but a stale second field. Only one shift
  // may come out of the three: 0.05 s, not 0.10 or 0.15.
  const std::vector<TrackHandle> list = {h, h, TrackHandle{t, 42}};
  store_mark_started(f.s, list, 0.05);
  EXPECT_DOUBLE_EQ(f.s.segments[f.s.first_lane[t]].start, start + 0.05);
  store_mark_started(f.s, list, 0.0);
  EXPECT_DOUBLE_EQ(f.s.segments[f.s.first_lane[t]].start, start + 0.05);
}

TEST(StoreMotion, StartsWithoutAStepListEachLiveTrackBoundedly) {
  Fixture f;
  const uint32_t a = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  const uint32_t gone = f.track(NodeId{2}, PropId::Opacity, ValueKind::Level, 0);
  store_animate_lanes(f.s, gone, One{1}, spring_request());
  const TrackHandle stale = store_handle(f.s, gone);
  // Its start is already in the list, so the handle there goes stale, and the track made next may
  // take over its index.
  store_remove_track(f.s, gone);
  const uint32_t b = f.track(NodeId{3}, PropId::Opacity, ValueKind::Level, 0);
  // Started once, before every compaction: each one keeps it, once.
  const uint32_t once = f.track(NodeId{4}, PropId::Opacity, ValueKind::Level, 0);
  store_animate_lanes(f.s, once, One{1}, spring_request());
  // The targets alternate between 0 and 1 to keep the requests from being plain repeats of a
  // target the track already has.
  for (int i = 0; i < 10000; ++i) store_animate_lanes(f.s, i % 3 ? a : b, One{float(i % 2)}, spring_request());
  // With four records, for example, the bound is 2 * 4 + 64 = 72, against the thousands of entries
  // that appending each start would leave.
  EXPECT_LE(f.s.started.size(), 2 * f.s.records.size() + 64);
  f.frame(0.01);
  // The step moves the starts gathered so far into started_before, which is what readers look at
  // until the next step.
  const std::vector<TrackHandle>& listed = f.s.started_before;
  for (const TrackHandle h : {store_handle(f.s, a), store_handle(f.s, b)})
    EXPECT_NE(std::find(listed.begin(), listed.end(), h), listed.end());
  EXPECT_EQ(std::count(listed.begin(), listed.end(), store_handle(f.s, once)), 1);
  EXPECT_EQ(std::find(listed.begin(), listed.end(), stale), listed.end());
}

// A step lists the tracks started since the step before: each of those once with its live handle,
// and no other live track, however the starts, removals and steps before it fell.
TEST(StoreMotion, AStepListsEachTrackStartedSinceTheLastOnceAndNoOther) {
  // Ops on tracks 0..3: a digit starts that track, 's' steps, 'r' + digit removes the track and
  // makes a new one, which often takes the removed one's index.
  struct Case {
    const char* ops;
    const char* listed;  // the tracks the last step lists
  };
  // In "0r0s" track 0 is started and then replaced, so the step may list the old handle but not
  // the new track, even if it has the same index. In "0r00s" the new track is started too, and
  // must be listed once.
  const Case cases[] = {
      {"0120s", "012"},         {"01s10s", "01"},       {"01s1s", "1"},
      {"0123s32s1s", "1"},      {"0r0s", ""},           {"0r00s", "0"},
      {"01r0s1r0s0s", "0"},     {"0s1s0s", "0"},        {"0123s3210s0123s", "0123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    Fixture f;
    std::array<uint32_t, 4> tracks{};
    // Counts up and is not reset, so a replacement track belongs to a node that hasn't been used
    // before.
    uint64_t node = 1;
    for (uint32_t& t : tracks) t = f.track(NodeId{node++}, PropId::Opacity, ValueKind::Level, 0);
    float to = 0;
    double time = 0;
    for (const char* op = c.ops; *op; ++op) {
      if (*op == 's') {
        time += 0.001;
        f.frame(time);
      } else if (*op == 'r') {
        // Moves op on to the digit, which the loop would otherwise read as a start of that track.
        const uint32_t k = uint32_t(*++op - '0');
        store_remove_track(f.s, tracks[k]);
        tracks[k] = f.track(NodeId{node++}, PropId::Opacity, ValueKind::Level, 0);
      } else {
        // The target grows with each start, because a request for the target a track already has
        // would start nothing.
        store_animate_lanes(f.s, tracks[uint32_t(*op - '0')], One{to += 1}, spring_request());
      }
    }
    std::vector<TrackHandle> live;
    // Stale handles of removed tracks may still be in the list, so only those that resolve are
    // compared. Duplicates are kept and would make the comparison fail.
    for (const TrackHandle& h : f.s.started_before)
      if (store_resolve(f.s, h)) live.push_back(h);
    std::vector<TrackHandle> expected;
    // Uses the handles as they are after the last op, so a replaced track counts only as its
    // newest self.
    for (const char* k = c.listed; *k; ++k) expected.push_back(store_handle(f.s, tracks[uint32_t(*k - '0')]));
    std::sort(live.begin(), live.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(live, expected);
  }
}

TEST(StoreMotion, MarkStartedScalesByTheGroupRate) {
  Fixture f;
  store_set_node_rate(f.s, NodeId{1}, 0.5f);
  uint32_t t = f.track(NodeId{1}, PropId::Opacity, ValueKind::Level, 0);
  store_animate_lanes(f.s, t, One{1}, spring_request());
  const double start = f.s.segments[f.s.first_lane[t]].start;
  const std::vector<TrackHandle> list = {store_handle(f.s, t)};
  store_mark_started(f.s, list, 0.1);
  // The lateness is given in host time, while segment starts are in clock time: 0.1 s at half rate
  // shifts the start by 0.05 s.
  EXPECT_DOUBLE_EQ(f.s.segments[f.s.first_lane[t]].start, start + 0.05);
}

TEST(StoreMotion, LagCatchUp) {
  MotionStore s;
  LoopMap loops;
  loops[NodeId{1}] = loop_state_new({LoopSpin{}, 1.0, 0.0}, 0.0);
  LoopSequence seq;
  // A single step played once, in contrast to the spin above, so the catch-up has one loop it may
  // move and one it must leave alone.
  seq.steps = {{Easing::linear(), 1.0, 1.0f, 1.0f}};
  loops[NodeId{2}] = loop_state_new({seq, 1.0, 0.0}, 0.0);
  MotionLag lag;
  MotionClockInputs in;
  EXPECT_EQ(store_advance_clock(s, lag, in, loops), 0.0);
  // The host clock runs 0.02 s ahead: below 1/30 s the lag only builds.
  in.host_time = 0.02;
  EXPECT_NEAR(store_advance_clock(s, lag, in, loops), 0.02, 1e-12);
  EXPECT_EQ(loops[NodeId{1}].start, 0.0);
  in.host_time = 0.04;
  // 0.04 s is over 1/30 s, so the lag is caught up in one go: the call still returns what it
  // measured, the stored lag goes back to 0 and the spin's start moves 0.04 s earlier.
  const double measured = store_advance_clock(s, lag, in, loops);
  EXPECT_NEAR(measured, 0.04, 1e-12);
  EXPECT_EQ(lag.lag, 0.0);
  EXPECT_NEAR(loops[NodeId{1}].start, -0.04, 1e-12);
  EXPECT_EQ(loops[NodeId{2}].start, 0.0);  // one-pass sequences keep their timing
  // A motion clock ahead of the host never builds a lag below -1/30 s.
  s.now = 10.0;
  // The host stands at 0.04 s and the motion clock at 10, so the raw difference is -9.96 s and the
  // lower limit decides.
  EXPECT_NEAR(store_advance_clock(s, lag, in, loops), -1.0 / 30.0, 1e-12);
}


// Rows of a list that change one colour together start the same spring from the same state: each
// track ends with exactly the segments it gets when started on its own, and a track in another
// state (or asked for another target) gets its own.
TEST(StoreMotion, TracksStartingTheSameSpringTogetherMoveAsIfStartedAlone) {
  using Four = std::array<float, 4>;
  const Four from{0.5f, 0.1f, -0.2f, 1}, to{0.6f, 0.05f, -0.3f, 1}, back{0.4f, 0.2f, -0.1f, 1};
  // Tracks 0..4 and 7.. share a state; 5 went elsewhere first; 6 is asked for another target.
  // A long list's store (thousands of tracks) reads the tracks after the started one ahead.
  auto run = [&](bool alone, uint32_t count) {
    MotionStore s;
    // A separate store, so the starts made to break up the sharing leave no trace in the one whose
    // numbers are compared.
    MotionStore decoys;
    const uint32_t decoy = store_ensure_track(decoys, NodeId{99}, PropId::FillColor, ValueKind::Color, back);
    std::vector<uint32_t> tracks;
    for (uint64_t k = 0; k < count; ++k)
      tracks.push_back(store_ensure_track(s, NodeId{k + 1}, PropId::FillColor, ValueKind::Color, from));
    auto start = [&](uint32_t t, const Four& target, float duration) {
      // A start of another track in between: nothing is shared with the one before.
      if (alone) store_animate_lanes(decoys, decoy, Four{float(t), 0, 0, 1}, spring_request(0.7f, 0.1f));
      store_animate_lanes(s, t, target, spring_request(duration, 0.2f));
    };
    for (uint32_t k = 0; k < count; ++k) start(tracks[k], k == 5 ? back : to, 0.3f);
    // A step at 0.05 s catches the springs in mid-motion, so the second round starts from a moving
    // state that track 5 doesn't have in common with the others.
    store_set_time(s, 0.05);
    store_step(s);
    for (uint32_t k = 0; k < count; ++k) start(tracks[k], k == 6 ? back : from, 0.3f);
    store_set_time(s, 0.05);
    // Segments, targets and the values at every frame after.
    std::vector<float> out;
    for (uint32_t t : tracks)
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t lane = s.first_lane[t] + i;
        const LaneSegment& m = s.segments[lane];
        // Each lane adds four numbers and the segment's coefficients, in track order. The check at
        // the end relies on this layout to find a single track in the flat list.
        out.insert(out.end(), {float(m.kind), float(m.start), float(m.end), s.targets[lane]});
        out.insert(out.end(), std::begin(m.c), std::end(m.c));
      }
    for (int frame = 1; frame <= 40; ++frame) {
      store_set_time(s, 0.05 + frame / 60.0);
      store_step(s);
      for (uint32_t t : tracks) out.insert(out.end(), s.values.begin() + s.first_lane[t], s.values.begin() + s.first_lane[t] + 4);
    }
    return out;
  };
  // Seven tracks are the fewest that include both odd ones, 5 and 6. The large count reaches the
  // store size at which tracks are read ahead.
  for (const uint32_t count : {7u, 5000u}) {
    const std::vector<float> together = run(false, count), alone = run(true, count);
    // std::mismatch gets no end for the second list and would read past it if that one were
    // shorter.
    ASSERT_EQ(together.size(), alone.size());
    // Compares bits rather than floats: 0 and -0 would pass as equal, and a NaN would differ from
    // itself.
    const auto first = std::mismatch(together.begin(), together.end(), alone.begin(), [](float a, float b) {
      return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    });
    EXPECT_EQ(first.first, together.end()) << count << " tracks, first at " << (first.first - together.begin());
    // The odd ones really did move otherwise than the rest.
    const size_t per_track = 4 * 10;
    // A lane takes 4 + 6 = 10 numbers and a track 40, so track 5 begins at 200 and track 6 at 240.
    // If their segments matched track 0's, the comparison above would say nothing about tracks
    // that must not share.
    EXPECT_NE(std::vector<float>(together.begin(), together.begin() + per_track),
              std::vector<float>(together.begin() + 5 * per_track, together.begin() + 6 * per_track));
    EXPECT_NE(std::vector<float>(together.begin(), together.begin() + per_track),
              std::vector<float>(together.begin() + 6 * per_track, together.begin() + 7 * per_track));
  }
}

// A shared start writes a colour's lanes as a block: a lane the colour change does not move
// keeps its own last transition, which the state that decides the sharing does not include.
TEST(StoreMotion, ASharedStartKeepsTheLastTransitionOfALaneItDoesNotMove) {
  using Four = std::array<float, 4>;
  const Four from{0.5f, 0.1f, -0.2f, 1}, to{0.6f, 0.05f, -0.3f, 1};
  const LastTransition decay{TransitionKind::Decay, 0.3f, 0.0f};
  auto lasts = [](const MotionStore& s, uint32_t t) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 4; ++i) {
      const LastTransition& l = s.last_transitions[s.first_lane[t] + i];
      out.insert(out.end(), {uint32_t(l.kind), std::bit_cast<uint32_t>(l.param), std::bit_cast<uint32_t>(l.extra)});
    }
    return out;
  };
  MotionStore s;
  const uint32_t a = store_ensure_track(s, NodeId{1}, PropId::FillColor, ValueKind::Color, from);
  const uint32_t b = store_ensure_track(s, NodeId{2}, PropId::FillColor, ValueKind::Color, from);
  // Lane 3 goes from 1 to 1 and isn't moved by the change. Writing an unusual last transition
  // there by hand makes it visible if a block copy from a overwrites it.
  s.last_transitions[s.first_lane[b] + 3] = decay;
  MotionStore alone;
  const uint32_t o = store_ensure_track(alone, NodeId{2}, PropId::FillColor, ValueKind::Color, from);
  alone.last_transitions[alone.first_lane[o] + 3] = decay;
  store_animate_lanes(alone, o, to, spring_request(0.3f, 0.2f));
  // a has to be started directly before b with the same request, since that is what lets b take
  // over a's start.
  store_animate_lanes(s, a, to, spring_request(0.3f, 0.2f));
  store_animate_lanes(s, b, to, spring_request(0.3f, 0.2f));
  EXPECT_EQ(lasts(s, b), lasts(alone, o));
  // Checked by kind as well, so the test can't pass with both stores wrong in the same way: the
  // unmoved lane still says Decay and a moved one says Spring.
  EXPECT_EQ(s.last_transitions[s.first_lane[b] + 3].kind, TransitionKind::Decay);
  EXPECT_EQ(s.last_transitions[s.first_lane[b]].kind, TransitionKind::Spring);
}

// A start the track before made takes no track whose rest thresholds differ: a small step settles
// later at scale 4 or as a Factor than as a Length at scale 1.
TEST(StoreMotion, AStartIsSharedOnlyUnderTheSameRestThresholds) {
  using Two = std::array<float, 2>;
  // A step of only 0.005 is close to the rest thresholds, so a change in them shows clearly in the
  // settle time.
  const Two from{10, 20}, to{10.005f, 20.005f};
  struct Case {
    const char* name;
    ValueKind second;
    float scale_after;  // the store's scale for the second start
    bool differs;       // whether the second track started alone moves otherwise than the first
  };
  const Case cases[] = {
      {"scale changed", ValueKind::Length, 4.0f, true},
      {"kind changed", ValueKind::Factor, 1.0f, true},
      {"same", ValueKind::Length, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto segments = [&](MotionStore& s, uint32_t t) {
      std::vector<uint32_t> out;
      for (uint32_t i = 0; i < 2; ++i) {
        const LaneSegment& m = s.segments[s.first_lane[t] + i];
        // Holds the duration rather than start and end, next to the kind and the coefficients, so
        // only the shape of the motion is compared.
        out.insert(out.end(), {uint32_t(m.kind), std::bit_cast<uint32_t>(float(m.end - m.start))});
        for (float k : m.c) out.push_back(std::bit_cast<uint32_t>(k));
      }
      return out;
    };
    MotionStore s;
    s.scale = 1.0f;
    const uint32_t a = store_ensure_track(s, NodeId{1}, PropId::Offset, ValueKind::Length, from);
    const uint32_t b = store_ensure_track(s, NodeId{2}, PropId::Scale, c.second, from);
    store_animate_lanes(s, a, to, spring_request(0.4f, 0.1f));
    // Changed between two otherwise equal requests, so the thresholds are all that can rule out
    // sharing in this case.
    s.scale = c.scale_after;
    store_animate_lanes(s, b, to, spring_request(0.4f, 0.1f));

    MotionStore alone;
    alone.scale = c.scale_after;
    const uint32_t o = store_ensure_track(alone, NodeId{2}, PropId::Scale, c.second, from);
    store_animate_lanes(alone, o, to, spring_request(0.4f, 0.1f));
    EXPECT_EQ(segments(s, b), segments(alone, o));
    // Confirms that the case is a real one: where differs is true, taking over a's segments would
    // have given b a wrong motion.
    EXPECT_EQ(segments(s, a) != segments(alone, o), c.differs);
  }
}

// A track with a stacked or scheduled list on a lane never takes the start the track before made,
// however the store's other lists came and went before: it moves as if started alone.
TEST(StoreMotion, ATrackWithAListTakesNoSharedStartWhateverFreedOtherLists) {
  using Four = std::array<float, 4>;
  const Four from{0.5f, 0.1f, -0.2f, 1}, to{0.6f, 0.05f, -0.3f, 1}, back{0.4f, 0.2f, -0.1f, 1};
  AnimateRequest delayed = spring_request(0.3f, 0.2f);
  delayed.delay = 0.5f;
  AnimateRequest eased;
  eased.transition = Transition::eased(0.5f, Easing::ease_in_out());
  AnimateRequest brief = eased;
  brief.transition = Transition::eased(0.05f, Easing::ease_in_out());
  // b's list on one lane, made on the spring a and b both run; b keeps a's segments and targets.
  using Lists = void (*)(MotionStore&, uint32_t, const AnimateRequest&, const AnimateRequest&);
  // Only the first lane differs from back, 0.3 against 0.4, so only that lane gets a delayed
  // start.
  const Lists scheduled = [](MotionStore& s, uint32_t b, const AnimateRequest& d, const AnimateRequest&) {
    store_animate_lanes(s, b, Four{0.3f, 0.2f, -0.1f, 1}, d);
  };
  const Lists stacked = [](MotionStore& s, uint32_t b, const AnimateRequest&, const AnimateRequest& e) {
    // Goes to 0.3 and then back to 0.4, so the lane's target ends up the same as a's and the
    // stacked list is what tells the two tracks apart.
    store_animate_lanes(s, b, Four{0.3f, 0.2f, -0.1f, 1}, e);
    store_animate_lanes(s, b, Four{0.4f, 0.2f, -0.1f, 1}, e);
  };
  struct Case {
    const char* name;
    Lists lists;
    int freed_by;  // how c's lists go: 0 kept, 1 put, 2 removed, 3 a plain start, 4 a step
  };
  const Case cases[] = {
      {"scheduled, c keeps its lists", scheduled, 0}, {"stacked, c keeps its lists", stacked, 0},
      {"scheduled, c put", scheduled, 1},             {"stacked, c put", stacked, 1},
      {"scheduled, c removed", scheduled, 2},         {"stacked, c removed", stacked, 2},
      {"scheduled, c restarted", scheduled, 3},       {"stacked, c restarted", stacked, 3},
      {"scheduled, c's lists ran out", scheduled, 4}, {"stacked, c's lists ran out", stacked, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto run = [&](bool after_a) {
      MotionStore s;
      MotionStore decoys;
      const uint32_t decoy = store_ensure_track(decoys, NodeId{99}, PropId::FillColor, ValueKind::Color, back);
      const uint32_t a = store_ensure_track(s, NodeId{1}, PropId::FillColor, ValueKind::Color, from);
      const uint32_t b = store_ensure_track(s, NodeId{2}, PropId::FillColor, ValueKind::Color, from);
      const uint32_t c = store_ensure_track(s, NodeId{3}, PropId::FillColor, ValueKind::Color, from);
      store_set_time(s, 1.0);
      // All three run the same spring from the same state, which would make b a match for a if it
      // had no list.
      for (uint32_t t : {a, b, c}) store_animate_lanes(s, t, back, spring_request(0.3f, 0.2f));
      // c's lists: one lane's delayed start, due before b's, and a short stacked segment.
      AnimateRequest soon = delayed;
      soon.delay = 0.1f;
      store_animate_lanes(s, c, Four{0.4f, 0.2f, -0.1f, 0.5f}, soon);
      store_animate_lanes(s, c, Four{0.3f, 0.2f, -0.1f, 0.5f}, brief);
      // Comes after c's lists are made and before they are freed, so b's entries are in use while
      // c's go.
      k.lists(s, b, delayed, eased);
      switch (k.freed_by) {
        case 1: store_put_lanes(s, c, from); break;
        case 2:
          store_take_node_tracks(s, NodeId{3}, c);
          store_remove_track(s, c);
          break;
        case 3: store_animate_lanes(s, c, to, spring_request(0.6f, 0.1f)); break;
        case 4:
          // At 1.2 s c's delayed start, due at 1.1, and its 0.05 s ease are over, while b's
          // delayed start, due at 1.5, and its 0.5 s eases are not.
          store_set_time(s, 1.2);
          store_step(s);
          break;
        default: break;
      }
      if (after_a) {
        // The same request as b gets next, which offers b a start to take over. The other branch
        // puts an unrelated start in between, so b has to work out its own.
        store_animate_lanes(s, a, to, spring_request(0.4f, 0.1f));
      } else {
        store_animate_lanes(decoys, decoy, to, spring_request(0.7f, 0.1f));
      }
      store_animate_lanes(s, b, to, spring_request(0.4f, 0.1f));
      std::vector<uint32_t> out;
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t lane = s.first_lane[b] + i;
        const LaneSegment& m = s.segments[lane];
        // Records whether each lane still has a list as well, so a start that moves the same way
        // but leaves a list behind or drops one is caught too.
        out.insert(out.end(), {uint32_t(m.kind), std::bit_cast<uint32_t>(float(m.end - m.start)),
                               std::bit_cast<uint32_t>(s.targets[lane]), uint32_t(s.stacked_heads[lane] != kNone),
                               uint32_t(s.scheduled_heads[lane] != kNone)});
        for (float x : m.c) out.push_back(std::bit_cast<uint32_t>(x));
      }
      for (int frame = 1; frame <= 30; ++frame) {
        // Begins after 1.2 s, so time doesn't run backwards in the cases that already stepped
        // there, and ends at 1.7 s, past the 1.5 s at which b's delayed start would come due.
        store_set_time(s, 1.2 + frame / 60.0);
        store_step(s);
        for (uint32_t i = 0; i < 4; ++i) out.push_back(std::bit_cast<uint32_t>(s.values[s.first_lane[b] + i]));
      }
      return out;
    };
    EXPECT_EQ(run(true), run(false));
  }
}

}  // namespace
}  // namespace zarn::motion::store_motion_test
