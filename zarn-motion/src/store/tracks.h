#pragma once
// The life of tracks: creation, immediate setting, removal, the per-element chain and reads.
#include <algorithm>
#include <optional>
#include <span>

#include "zarn-motion/src/store/store.h"

namespace zarn::motion {

// The alive track a handle names, or none when it was removed or its index was reused since.
std::optional<uint32_t> store_resolve(const MotionStore& store, TrackHandle handle);
inline TrackHandle store_handle(const MotionStore& store, uint32_t track) {
  return {track, store.records[track].generation};
}
// Whether any node has a live track of `prop`.
inline bool store_has_prop_tracks(const MotionStore& store, PropId prop) {
  return raw(prop) >= store.prop_tracks.size() || store.prop_tracks[raw(prop)] != 0;
}

// Inline: the commit asks it several times for every element. A property no node animates is
// answered by its count, not by a probe of the index (a miss in a long list).
inline std::optional<uint32_t> store_find_track(const MotionStore& store, NodeId node, PropId prop) {
  if (!store_has_prop_tracks(store, prop)) return std::nullopt;
  const uint32_t* at = store.tracks_by_key.find({node, prop});
  if (!at) return std::nullopt;
  return *at;
}

uint32_t store_ensure_track(MotionStore& store, NodeId node, PropId prop, ValueKind kind,
                            std::span<const float> initial);
[[noreturn]] void store_lane_count_failed(const MotionStore& store, uint32_t track, uint32_t n);
// Inline: every start and write asks it, and it holds.
inline uint32_t store_check_lane_count(const MotionStore& store, uint32_t track, uint32_t n) {
  if (track >= store.records.size() || store.lane_count[track] != n) store_lane_count_failed(store, track, n);
  return n;
}
void store_put_lanes(MotionStore& store, uint32_t track, std::span<const float> values);
uint32_t store_remove_track(MotionStore& store, uint32_t track);
void store_take_node_tracks(MotionStore& store, NodeId node, uint32_t track);
void store_shift_track(MotionStore& store, uint32_t track, double dt);
bool store_final_targets(const MotionStore& store, TrackHandle handle, std::span<float> out, uint32_t n);
bool store_node_animating(const MotionStore& store, NodeId node);

// Calls fn(track) for each track of the element, newest first. fn may not unlink tracks.
template <class Fn>
void store_for_node_tracks(const MotionStore& store, NodeId node, Fn&& fn) {
  const uint32_t* head = store.node_heads.find(node);
  if (!head) return;
  for (uint32_t t = *head; t != kNone; t = store.records[t].next_of_node) fn(t);
}

// Internal list upkeep shared by the store's operations.
void store_clear_scheduled(MotionStore& store, uint32_t lane);
void store_clear_stacked(MotionStore& store, uint32_t lane);
void store_deactivate(MotionStore& store, uint32_t track);
void store_push_token_event(MotionStore& store, uint32_t track, bool completed);
// The step lists every set and every active track as changed: its room is made here, as the
// lists grow, so that the frame after a commit does not allocate.
inline void store_changed_room(MotionStore& store) {
  const size_t need = store.set_since_step.size() + store.active.size();
  if (store.changed.capacity() < need) store.changed.reserve(std::max(need, 2 * store.changed.capacity()));
}
// A track written outside a step: the next step lists it as changed.
inline void store_note_set(MotionStore& store, uint32_t track) {
  store.set_since_step.push_back(store_handle(store, track));
  store_changed_room(store);
}

}  // namespace zarn::motion
