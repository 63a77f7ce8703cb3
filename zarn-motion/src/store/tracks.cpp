/*
 * Creates, finds, sets, shifts and removes tracks, keeping the parallel arrays, free lists and
 * per-node lists in agreement. A track index selects one entry in each per-track array, and
 * `first_lane` with `lane_count` selects its run of lane slots. Removed tracks return their index
 * and run for reuse, so callers holding a handle must resolve it before using the index. Tracks of
 * one node are chained through `next_of_node`, starting at `node_heads`; removal does not unlink
 * them from that chain.
 */
#include "zarn-motion/src/store/tracks.h"

#include <algorithm>
#include <string>

#include "zarn-base/src/log.h"

namespace zarn::motion {

namespace {

[[noreturn]] void lane_count_mismatch(const MotionStore& store, uint32_t t, uint32_t n) {
  const TrackRecord& r = store.records[t];
  const uint32_t have = store.lane_count[t];
  fatal("assertion `left == right` failed: property " + debug_form(r.prop) + " of " + debug_form(r.node) +
        " was created with " + std::to_string(have) + " lanes, used with " + std::to_string(n) +
        " (left: " + std::to_string(have) + ", right: " + std::to_string(n) + ")");
}

void check_track_index(const MotionStore& store, uint32_t t) {
  if (t >= store.records.size()) fatal("track index out of range");
}

}  // namespace

std::optional<uint32_t> store_resolve(const MotionStore& store, TrackHandle h) {
  if (h.track >= store.records.size()) return std::nullopt;
  const TrackRecord& r = store.records[h.track];
  // The generation tells apart successive owners of one index: a handle {3, 0} stops resolving
  // when track 3 is removed, and still fails after reuse because the record then has generation 1.
  if (!r.alive || r.generation != h.generation) return std::nullopt;
  return h.track;
}

void store_clear_scheduled(MotionStore& store, uint32_t lane) {
  uint32_t n = store.scheduled_heads[lane];
  while (n != kNone) {
    // The successor must be read first, because `next` is about to be overwritten with the
    // free-list link.
    uint32_t next = store.scheduled_pool[n].next;
    store.scheduled_pool[n].next = store.scheduled_free;
    store.scheduled_free = n;
    --store.list_nodes;
    n = next;
  }
  store.scheduled_heads[lane] = kNone;
}

void store_clear_stacked(MotionStore& store, uint32_t lane) {
  uint32_t n = store.stacked_heads[lane];
  while (n != kNone) {
    uint32_t next = store.stacked_pool[n].next;
    store.stacked_pool[n].next = store.stacked_free;
    store.stacked_free = n;
    --store.list_nodes;
    n = next;
  }
  store.stacked_heads[lane] = kNone;
}

// Removes in constant time by moving the last active entry into the gap, so the order of `active`
// is not stable and a loop over it must look at the same position again.
void store_deactivate(MotionStore& store, uint32_t t) {
  const uint32_t pos = store.active_pos[t];
  if (pos == kNone) return;
  const uint32_t last = store.active.back();
  store.active[pos] = last;
  store.active_pos[last] = pos;
  store.active.pop_back();
  // Must come after the writes above: when `t` is itself the last entry, they have just stored its
  // old position again.
  store.active_pos[t] = kNone;
}

void store_push_token_event(MotionStore& store, uint32_t t, bool completed) {
  TrackRecord& r = store.records[t];
  if (r.token == 0) return;
  store.events.push_back(TokenEvent{completed, r.prop, r.token, r.node});
  // Clearing the token means each request reports one outcome, either completed or cancelled.
  r.token = 0;
}

// Returns the existing track untouched if the pair already has one; `kind` and `initial` values
// are then ignored, but the lane count must match or the program stops. Otherwise it builds a
// resting track at `initial`.
uint32_t store_ensure_track(MotionStore& store, NodeId node, PropId prop, ValueKind kind,
                            std::span<const float> initial) {
  const uint32_t n = static_cast<uint32_t>(initial.size());
  if (const uint32_t* at = store.tracks_by_key.find({node, prop})) {
    if (store.lane_count[*at] != n) lane_count_mismatch(store, *at, n);
    return *at;
  }
  if (!(n > 0 && n <= MAX_LANES)) fatal("assertion failed: n > 0 && n <= MAX_LANES");

  uint32_t f;
  // Free runs are kept by exact length, so a three-lane track only reuses a three-lane run and
  // runs are never split or joined. Without one, the lane arrays all grow together to keep slot
  // numbers aligned.
  auto& runs = store.free_runs[n];
  if (!runs.empty()) {
    f = runs.back();
    runs.pop_back();
  } else {
    f = static_cast<uint32_t>(store.targets.size());
    const size_t size = f + n;
    store.targets.resize(size, 0.0f);
    store.values.resize(size, 0.0f);
    store.velocities.resize(size, 0.0f);
    store.segments.resize(size);
    store.segment_easings.resize(size);
    store.stacked_heads.resize(size, kNone);
    store.scheduled_heads.resize(size, kNone);
    store.last_transitions.resize(size);
    store.last_easings.resize(size);
  }
  // A recycled run still holds its former owner's state, so it is reset here. `last_easings` can
  // stay as it is, since it is read only for an eased last transition, and that is reset to
  // Instant.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t s = f + i;
    store.targets[s] = store.values[s] = initial[i];
    store.velocities[s] = 0.0f;
    store.segments[s] = LaneSegment{};
    store.stacked_heads[s] = kNone;
    store.scheduled_heads[s] = kNone;
    store.last_transitions[s] = LastTransition{};
  }

  const uint32_t* head_at = store.node_heads.find(node);
  const uint32_t head = head_at ? *head_at : kNone;
  const uint32_t* clock_at = store.node_clocks.find(node);
  const uint32_t clock = clock_at ? *clock_at : 0;

  uint32_t t;
  // The new record points at the node's former head, and it becomes the head itself below, so the
  // newest track comes first.
  TrackRecord rec{node, 0, -kInf, 0, 0, head, prop, kind, true};
  if (!store.free_tracks.empty()) {
    t = store.free_tracks.back();
    store.free_tracks.pop_back();
    // Raised on reuse rather than on removal; in between, `alive` is what makes old handles fail.
    rec.generation = store.records[t].generation + 1;
    store.records[t] = rec;
    store.first_lane[t] = f;
    store.lane_count[t] = static_cast<uint8_t>(n);
    store.latest_end[t] = -kInf;
    store.next_scheduled[t] = kInf;
    store.active_pos[t] = kNone;
    store.clock_index[t] = clock;
    store.idle_stepped[t] = 0;
  } else {
    t = static_cast<uint32_t>(store.records.size());
    store.records.push_back(rec);
    store.first_lane.push_back(f);
    store.lane_count.push_back(static_cast<uint8_t>(n));
    store.latest_end.push_back(-kInf);
    store.next_scheduled.push_back(kInf);
    store.active_pos.push_back(kNone);
    store.clock_index.push_back(clock);
    store.idle_stepped.push_back(0);
  }
  store.tracks_by_key.set({node, prop}, t);
  store.node_heads.set(node, t);
  // store_remove_track must apply the same range test when it decrements, or the counts would
  // drift.
  if (raw(prop) < store.prop_tracks.size()) ++store.prop_tracks[raw(prop)];
  return t;
}

void store_lane_count_failed(const MotionStore& store, uint32_t t, uint32_t n) {
  check_track_index(store, t);
  lane_count_mismatch(store, t, n);
}

// Jumps to the given values and drops running, stacked and delayed motion. A pending token is
// reported as not completed.
void store_put_lanes(MotionStore& store, uint32_t t, std::span<const float> v) {
  const uint32_t n = store_check_lane_count(store, t, static_cast<uint32_t>(v.size()));
  const uint32_t f = store.first_lane[t];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t s = f + i;
    store_clear_scheduled(store, s);
    store_clear_stacked(store, s);
    store.segments[s] = LaneSegment{};
    store.targets[s] = store.values[s] = v[i];
    store.velocities[s] = 0.0f;
    store.last_transitions[s] = LastTransition{};
  }
  // These infinities describe a track at rest: any finite time is past its end and before its next
  // delayed start.
  store.next_scheduled[t] = kInf;
  store.latest_end[t] = -kInf;
  store_push_token_event(store, t, false);
  store.records[t].version += 1;
  store_deactivate(store, t);
  store_note_set(store, t);
}

uint32_t store_remove_track(MotionStore& store, uint32_t t) {
  check_track_index(store, t);
  TrackRecord& r = store.records[t];
  // Makes a second removal harmless; without it the index and the lane run would enter their free
  // lists twice and could be handed to two owners.
  if (!r.alive) return t;
  const uint32_t f = store.first_lane[t];
  for (uint32_t i = 0; i < store.lane_count[t]; ++i) {
    store_clear_scheduled(store, f + i);
    store_clear_stacked(store, f + i);
  }
  store_deactivate(store, t);
  store.tracks_by_key.erase({r.node, r.prop});
  store.free_runs[store.lane_count[t]].push_back(f);
  store_push_token_event(store, t, false);
  r.alive = false;
  if (raw(r.prop) < store.prop_tracks.size()) --store.prop_tracks[raw(r.prop)];
  store.free_tracks.push_back(t);
  return t;
}

// Unlinks only track `t` from the node's chain and leaves the track itself alive or dead as it
// was. When `t` was the sole entry the node's head is erased, so a head never holds kNone.
void store_take_node_tracks(MotionStore& store, NodeId node, uint32_t t) {
  uint32_t* at = store.node_heads.find(node);
  if (!at) return;
  const uint32_t h = *at;
  if (h == t) {
    const uint32_t next = store.records[t].next_of_node;
    if (next != kNone) {
      *at = next;
    } else {
      store.node_heads.erase(node);
    }
    return;
  }
  for (uint32_t p = h; p != kNone; p = store.records[p].next_of_node) {
    if (store.records[p].next_of_node == t) {
      store.records[p].next_of_node = store.records[t].next_of_node;
      return;
    }
  }
}

// Moves all of a track's stored times by `dt` seconds of its own clock, leaving values and
// durations unchanged. A segment from 2 to 3 shifted by 0.5 runs from 2.5 to 3.5.
void store_shift_track(MotionStore& store, uint32_t t, double dt) {
  check_track_index(store, t);
  // Cleared even for a zero shift, so an idle track is sampled again in the next step.
  store.idle_stepped[t] = 0;
  if (dt == 0.0) return;
  const uint32_t f = store.first_lane[t];
  for (uint32_t i = 0; i < store.lane_count[t]; ++i) {
    const uint32_t s = f + i;
    store.segments[s].start += dt;
    store.segments[s].end += dt;
    for (uint32_t n = store.stacked_heads[s]; n != kNone; n = store.stacked_pool[n].next) {
      store.stacked_pool[n].segment.start += dt;
      store.stacked_pool[n].segment.end += dt;
    }
    for (uint32_t n = store.scheduled_heads[s]; n != kNone; n = store.scheduled_pool[n].next) {
      store.scheduled_pool[n].start += dt;
    }
  }
  // The resting infinities stay infinite under a finite shift, so a settled track remains settled.
  store.latest_end[t] += dt;
  store.next_scheduled[t] += dt;
  store.records[t].expected_end += dt;
}

// Reports where each lane will end once its delayed starts have run. Returns false and leaves
// `out` untouched for a stale handle.
bool store_final_targets(const MotionStore& store, TrackHandle h, std::span<float> out, uint32_t n) {
  auto t = store_resolve(store, h);
  if (!t) return false;
  const uint32_t f = store.first_lane[*t];
  // Writes at most five lanes, and fewer if the track, `n` or `out` is smaller; later entries of
  // `out` keep their contents.
  const uint32_t m = std::min({n, uint32_t(store.lane_count[*t]), 5u, uint32_t(out.size())});
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t s = f + i;
    float v = store.targets[s];
    // The last node in the list wins: a lane aimed at 100 with delayed targets 200 and then 50
    // reports 50.
    for (uint32_t k = store.scheduled_heads[s]; k != kNone; k = store.scheduled_pool[k].next) {
      v = store.scheduled_pool[k].target;
    }
    out[i] = v;
  }
  return true;
}

bool store_node_animating(const MotionStore& store, NodeId node) {
  bool any = false;
  // Tests membership of the active list, so a paused track or one waiting for a delayed start
  // counts as animating too.
  store_for_node_tracks(store, node, [&](uint32_t t) { any = any || store.active_pos[t] != kNone; });
  return any;
}

}  // namespace zarn::motion
