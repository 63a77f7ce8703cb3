/*
 * Exercises the motion store's track bookkeeping: creating, looking up, animating, overwriting and
 * removing tracks, each a run of float lanes keyed by node and property. The tests read the
 * store's parallel arrays directly, where one track index selects the record, first lane, lane
 * count and active position, and the first lane then indexes the values, targets and velocities. A
 * structural checker recomputes the lookup map, per-property counts, node chains and free lane
 * runs from the alive records, and the randomised test runs it after its operations. Handles pair
 * an index with a generation, so they can outlive the track they were made for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <variant>
#include <vector>

#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/step.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion::store_tracks_test {
namespace {

// Checks the store's structural invariants; returns the first violation found.
std::string invariant_fault(const MotionStore& s) {
  size_t alive = 0;
  // Gathers the lane slots owned by alive tracks; the overlap test uses it here and the free-run
  // test reads it at the end.
  std::set<uint32_t> slots;
  for (uint32_t t = 0; t < s.records.size(); ++t) {
    const TrackRecord& r = s.records[t];
    if (!r.alive) continue;
    ++alive;
    // Two alive records with the same node and property also fail here, because the map can return
    // only one of their indices.
    const uint32_t* at = s.tracks_by_key.find({r.node, r.prop});
    if (!at || *at != t) return "track missing from tracks_by_key";
    for (uint32_t i = 0; i < s.lane_count[t]; ++i) {
      if (!slots.insert(s.first_lane[t] + i).second) return "two alive tracks share a lane slot";
    }
    const bool in_active = s.active_pos[t] != kNone;
    if (in_active && s.active[s.active_pos[t]] != t) return "active_pos disagrees with active";
  }
  // Each alive track was found in the map above, so a differing size means the map has entries
  // left over from removed tracks.
  if (alive != s.tracks_by_key.size()) return "tracks_by_key holds dead tracks";
  std::array<uint32_t, 128> per_prop{};
  // Properties numbered 128 or higher have no counter and are skipped, which keeps the index
  // within the array.
  for (const TrackRecord& r : s.records)
    if (r.alive && raw(r.prop) < per_prop.size()) ++per_prop[raw(r.prop)];
  if (per_prop != s.prop_tracks) return "the tracks counted per property are not the alive ones";
  // The first loop went from position to list entry; this one goes from list entry back to
  // position, catching an entry whose track believes it is idle.
  for (uint32_t t : s.active) {
    if (s.active_pos[t] == kNone) return "active track without position";
  }
  size_t chained = 0;
  std::set<uint64_t> nodes;
  for (const TrackRecord& r : s.records)
    if (r.alive) nodes.insert(raw(r.node));
  // Equal sizes, together with the successful lookup of each node below, mean that node_heads has
  // exactly the nodes that own alive tracks.
  if (nodes.size() != s.node_heads.size()) return "node_heads holds a node without tracks";
  for (uint64_t raw_node : nodes) {
    const NodeId node{raw_node};
    const uint32_t* head = s.node_heads.find(node);
    if (!head) return "a node's tracks have no chain";
    size_t n = 0;
    for (uint32_t t = *head; t != kNone; t = s.records[t].next_of_node) {
      if (!s.records[t].alive || s.records[t].node != node) return "chain visits a foreign or dead track";
      // A chain can visit each record at most once, so more steps than records proves a cycle and
      // also ends the walk.
      if (++n > s.records.size()) return "chain loops";
    }
    if (n == 0) return "empty chain";
    chained += n;
  }
  // Each chain was seen to hold only alive tracks of its own node, so a smaller total means some
  // alive track is not linked.
  if (chained != alive) return "chains do not cover the alive tracks";
  // free_runs is indexed by run length and stores first slots: an entry 8 in free_runs[4] claims
  // slots 8 to 11, none of which an alive track may own.
  for (uint32_t n = 1; n <= MAX_LANES; ++n) {
    for (uint32_t f : s.free_runs[n]) {
      for (uint32_t i = 0; i < n; ++i) {
        if (slots.count(f + i)) return "a free run overlaps an alive track";
      }
    }
  }
  return "";
}

// Unlinks the one track from its node's chain, then removes it. The node is read from the record
// while the track is still alive, and the checker above rejects any chain that reaches a dead
// record.
void remove(MotionStore& s, uint32_t t) {
  store_take_node_tracks(s, s.records[t].node, t);
  store_remove_track(s, t);
}

TEST(StoreTracks, EnsureReturnsExistingTrack) {
  MotionStore s;
  const std::array<float, 2> a = {1, 2}, b = {5, 6};
  uint32_t t = store_ensure_track(s, NodeId{1}, PropId::Offset, ValueKind::Position, a);
  // Lookup goes by node and property alone, so the different kind and initial values of this
  // second call are ignored.
  EXPECT_EQ(store_ensure_track(s, NodeId{1}, PropId::Offset, ValueKind::Level, b), t);
  EXPECT_EQ(s.records[t].kind, ValueKind::Position);
  EXPECT_EQ(s.values[s.first_lane[t]], 1.0f);
  EXPECT_EQ(s.targets[s.first_lane[t] + 1], 2.0f);
}

TEST(StoreTracks, RemovalReusesIndexAndRunOfTheSameLength) {
  MotionStore s;
  const std::array<float, 4> four = {1, 2, 3, 4};
  const std::array<float, 2> two = {1, 2};
  uint32_t a = store_ensure_track(s, NodeId{1}, PropId::Frame, ValueKind::Position, four);
  store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, std::array<float, 1>{1});
  const TrackHandle old = store_handle(s, a);
  const uint32_t run = s.first_lane[a];
  remove(s, a);
  EXPECT_FALSE(store_resolve(s, old));
  uint32_t c = store_ensure_track(s, NodeId{2}, PropId::Offset, ValueKind::Position, two);
  EXPECT_EQ(c, a);  // the index is reused...
  EXPECT_NE(s.first_lane[c], run);  // ...but a two-lane track does not take the four-lane run
  remove(s, c);
  uint32_t d = store_ensure_track(s, NodeId{3}, PropId::Fill, ValueKind::Color, four);
  EXPECT_EQ(d, a);
  EXPECT_EQ(s.first_lane[d], run);
  // This is the index's third use, after two removals, so it carries generation 2 and the handle
  // from the first use still fails to resolve.
  EXPECT_EQ(s.records[d].generation, 2u);
  EXPECT_FALSE(store_resolve(s, old));
  EXPECT_EQ(s.values[run + 3], 4.0f);
  EXPECT_EQ(invariant_fault(s), "");
}

TEST(StoreTracks, RemovingATokenedTrackCancelsItOnce) {
  MotionStore s;
  uint32_t t = store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, std::array<float, 1>{0});
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  r.token = 77;
  store_animate_lanes(s, t, std::array<float, 1>{1}, r);
  remove(s, t);
  store_remove_track(s, t);  // a second removal of a dead track changes nothing
  // Removing the track before its spring finishes reports the token as not completed, and the
  // repeated removal must not add a second event.
  ASSERT_EQ(s.events.size(), 1u);
  auto* e = std::get_if<TokenEvent>(&s.events[0]);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->completed);
  EXPECT_EQ(e->token, 77u);
  EXPECT_TRUE(s.active.empty());
}

TEST(StoreTracks, PutStopsAMovingTrack) {
  MotionStore s;
  uint32_t t = store_ensure_track(s, NodeId{1}, PropId::Offset, ValueKind::Position, std::array<float, 2>{0, 0});
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  store_animate_lanes(s, t, std::array<float, 2>{10, 20}, r);
  // With a delay the second animation is queued on the lanes while the first keeps moving, so the
  // put has both a running motion and a scheduled one to clear.
  r.delay = 0.5f;
  store_animate_lanes(s, t, std::array<float, 2>{30, 40}, r);
  store_put_lanes(s, t, std::array<float, 2>{3, 4});
  const uint32_t f = s.first_lane[t];
  EXPECT_EQ(s.values[f], 3.0f);
  EXPECT_EQ(s.targets[f + 1], 4.0f);
  EXPECT_EQ(s.velocities[f], 0.0f);
  EXPECT_EQ(s.scheduled_heads[f], kNone);
  EXPECT_EQ(s.active_pos[t], kNone);
  store_step(s);
  // The track is no longer active, yet the next step must still report it as changed, or readers
  // would miss the new values.
  EXPECT_EQ(s.changed, (std::vector<TrackHandle>{store_handle(s, t)}));
  auto sample = store_sample_track(s, store_handle(s, t));
  EXPECT_EQ(sample->values[0], 3.0f);
}

TEST(StoreTracks, TakeNodeTracks) {
  MotionStore s;
  const std::array<float, 1> one = {0};
  uint32_t a = store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, one);
  uint32_t b = store_ensure_track(s, NodeId{1}, PropId::Scale, ValueKind::Factor, one);
  uint32_t c = store_ensure_track(s, NodeId{1}, PropId::Blur, ValueKind::Length, one);
  // The third argument limits the call to one track; the node's other tracks stay linked.
  store_take_node_tracks(s, NodeId{1}, b);
  std::vector<uint32_t> order;
  store_for_node_tracks(s, NodeId{1}, [&](uint32_t t) { order.push_back(t); });
  // New tracks go to the front of the chain, so it was c, b, a, and unlinking b from the middle
  // leaves c, a.
  EXPECT_EQ(order, (std::vector<uint32_t>{c, a}));
  store_take_node_tracks(s, NodeId{1}, b);  // not in the chain any more: nothing happens
  uint32_t d = store_ensure_track(s, NodeId{2}, PropId::Opacity, ValueKind::Level, one);
  store_take_node_tracks(s, NodeId{2}, d);
  // Taking a node's last track must drop its head entry too, since the checker allows no node
  // without tracks.
  EXPECT_FALSE(s.node_heads.contains(NodeId{2}));
}

TEST(StoreTracks, FinalTargetsSeeTheLastScheduledTransition) {
  MotionStore s;
  uint32_t t = store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, std::array<float, 1>{0});
  // The entries are added out of time order: 0.8 at time 2.0 first, then 0.3 at 1.0. The final
  // target is 0.8 because the latest time wins, not the latest call.
  store_schedule_lane(s, s.first_lane[t], {Transition::instant(), 2.0, 0.8f});
  store_schedule_lane(s, s.first_lane[t], {Transition::instant(), 1.0, 0.3f});
  std::array<float, 5> out{};
  ASSERT_TRUE(store_final_targets(s, store_handle(s, t), out, 5));
  EXPECT_EQ(out[0], 0.8f);
  EXPECT_FALSE(store_final_targets(s, TrackHandle{t, 9}, out, 5));
}

TEST(StoreTracks, ChurnKeepsInvariants) {
  MotionStore s;
  // The fixed seed repeats the same sequence on every run, so the step number in a failure message
  // is enough to reproduce it.
  std::mt19937 rng(7);
  std::vector<TrackHandle> handles;
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.2f, 0.3f));
  double now = 0;
  for (int step = 0; step < 2000; ++step) {
    const int op = rng() % 5;
    // Twenty nodes and six properties give only 120 keys, so 2000 steps often hit existing tracks
    // and reuse freed indices and runs.
    const NodeId node{1 + rng() % 20};
    const PropId prop{static_cast<uint16_t>(rng() % 6)};
    const uint32_t lanes = 1 + rng() % 4;
    if (op <= 1) {
      auto existing = store_find_track(s, node, prop);
      // Asking for an existing track with another lane count aborts the process, as the death test
      // below shows, so such a draw is skipped.
      if (existing && s.lane_count[*existing] != lanes) continue;
      std::vector<float> init(lanes, float(step));
      uint32_t t = store_ensure_track(s, node, prop, ValueKind::Position, init);
      handles.push_back(store_handle(s, t));
      std::vector<float> target(lanes, float(step % 7));
      r.delay = (rng() % 3 == 0) ? 0.05f : 0.0f;
      r.blend = (rng() % 2) ? BlendMode::Additive : BlendMode::Replace;
      store_animate_lanes(s, t, target, r);
    } else if (op == 2 && !handles.empty()) {
      // Handles are never dropped from the list, so a draw may be stale or a duplicate;
      // store_resolve decides whether there is still a track to act on.
      TrackHandle h = handles[rng() % handles.size()];
      if (auto t = store_resolve(s, h)) remove(s, *t);
    } else if (op == 3) {
      now += 0.016;
      // store_step takes no time argument and works from s.now, so the clock must be set before
      // the call.
      s.now = now;
      store_step(s);
    } else if (op == 4 && !handles.empty()) {
      TrackHandle h = handles[rng() % handles.size()];
      if (auto t = store_resolve(s, h)) {
        std::vector<float> v(s.lane_count[*t], 1.0f);
        store_put_lanes(s, *t, v);
      }
    }
    ASSERT_EQ(invariant_fault(s), "") << "step " << step;
  }
  // Stale handles never resolve to another element's track.
  for (const TrackHandle& h : handles) {
    if (auto t = store_resolve(s, h)) {
      EXPECT_EQ(s.records[*t].generation, h.generation);
    }
  }
}

TEST(StoreTracksDeath, LaneCounts) {
  MotionStore s;
  // EXPECT_DEATH runs its statement in a child process, so the aborted call leaves this store
  // unchanged for the checks that follow.
  EXPECT_DEATH(store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, std::span<const float>{}),
               "assertion failed: n > 0 && n <= MAX_LANES");
  std::vector<float> seventeen(17, 0.0f);
  EXPECT_DEATH(store_ensure_track(s, NodeId{1}, PropId::Opacity, ValueKind::Level, seventeen),
               "assertion failed: n > 0 && n <= MAX_LANES");
  store_ensure_track(s, NodeId{5}, PropId::Offset, ValueKind::Position, std::array<float, 2>{0, 0});
  // The expected message is a regular expression, hence the escaped parentheses. The track made
  // above has 2 lanes, and asking for 4 under the same key must abort rather than resize it.
  EXPECT_DEATH(store_ensure_track(s, NodeId{5}, PropId::Offset, ValueKind::Position, std::array<float, 4>{}),
               "property PropId\\(2\\) of NodeId\\(5\\) was created with 2 lanes, used with 4");
}

}  // namespace
}  // namespace zarn::motion::store_tracks_test
