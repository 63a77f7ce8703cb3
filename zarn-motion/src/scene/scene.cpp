/*
 * Keeps the node tree: nodes live in a vector and link to each other by index, with freed slots
 * reused. Inserting and removing relink siblings, update the id index and flag the traversal order
 * as stale; scene_rebuild_order then lists the live tree again before a resolve depends on it. The
 * property slots of a node hold handles into the motion store, and the slot functions turn them
 * into tracks that may no longer exist. The remaining functions read published state, update
 * recorder text or answer whether something changed.
 */
#include "zarn-motion/src/scene/scene.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

// Checks the range but not whether the node is alive; a removed slot is still returned.
SceneNode& scene_node(MotionScene& scene, uint32_t i) {
  if (i >= scene.nodes.size()) fatal("scene node index out of range");
  return scene.nodes[i];
}

const SceneNode& scene_node(const MotionScene& scene, uint32_t i) {
  if (i >= scene.nodes.size()) fatal("scene node index out of range");
  return scene.nodes[i];
}

// Appends the node as the last child of its parent, or as the last root without one. The caller
// must pass a live parent index and an id that is not in use.
uint32_t scene_insert_node(MotionScene& scene, NodeId id, std::optional<uint32_t> parent, const SceneNode& init) {
  uint32_t i;
  if (!scene.free.empty()) {
    i = scene.free.back();
    scene.free.pop_back();
  } else {
    i = static_cast<uint32_t>(scene.nodes.size());
    scene.nodes.emplace_back();
    // Geometry runs parallel to nodes and has to grow with it.
    scene.geometry.emplace_back();
  }
  SceneNode& n = scene.nodes[i];
  // Reads the state that the slot held before, so it has to run ahead of the assignment from init.
  scene.exiting += uint32_t(init.presence.state == kExiting) - uint32_t(n.presence.state == kExiting);
  n = init;
  n.dirty = false;  // the mark below lists it
  n.output = NodeOutput{};
  scene_note_look(scene, id);
  // init supplies the static values; identity, links, tracks, travel and output start afresh, so
  // passing a copy of another node does not share its tracks.
  n.slots_present = 0;
  n.slot_handles = {};
  n.id = id;
  n.placement = {};
  n.content_origin = {};
  n.travel = TravelState{};
  n.travel_active = 0;
  n.parent = parent ? *parent : kNone;
  n.first_child = n.last_child = n.next_sibling = n.prev_sibling = kNone;
  n.alive = true;
  n.trailing = false;
  scene_mark_dirty(scene, i);
  scene.geometry[i] = NodeGeometry{};

  // References into the vector, taken after it may have grown; an earlier reference could dangle.
  uint32_t& last = parent ? scene.nodes[*parent].last_child : scene.last_root;
  uint32_t& first = parent ? scene.nodes[*parent].first_child : scene.first_root;
  n.prev_sibling = last;
  if (last == kNone) {
    first = i;
  } else {
    scene.nodes[last].next_sibling = i;
  }
  last = i;
  scene.index.set(id, i);
  scene.order_dirty = true;
  return i;
}

void scene_remove_node(MotionScene& scene, uint32_t i) {
  SceneNode& n = scene_node(scene, i);
  // Makes a second removal harmless: the slot would otherwise enter the free list twice and be
  // handed to two nodes.
  if (!n.alive) return;
  for (uint32_t c = n.first_child; c != kNone;) {
    // Read first, because removing the child resets its sibling link.
    const uint32_t next = scene.nodes[c].next_sibling;
    scene_remove_node(scene, c);
    c = next;
  }
  SceneNode& node = scene.nodes[i];
  const bool root = node.parent == kNone;
  // Unlinks the node from both neighbours; at either end, the parent's or the scene's first or
  // last link moves instead.
  if (node.prev_sibling != kNone) {
    scene.nodes[node.prev_sibling].next_sibling = node.next_sibling;
  } else if (root) {
    scene.first_root = node.next_sibling;
  } else {
    scene.nodes[node.parent].first_child = node.next_sibling;
  }
  if (node.next_sibling != kNone) {
    scene.nodes[node.next_sibling].prev_sibling = node.prev_sibling;
  } else if (root) {
    scene.last_root = node.prev_sibling;
  } else {
    scene.nodes[node.parent].last_child = node.prev_sibling;
  }
  std::erase(scene.travelling, i);
  store_forget_node(scene.store, node.id);
  scene.index.erase(node.id);
  presence_table_drop(scene.presences, node.presence_entry);
  node.presence_entry = 0;
  node.alive = false;
  node.dirty = false;
  node.first_child = node.last_child = node.next_sibling = kNone;
  node.output.tag = OutputTag::None;
  scene_note_look(scene, node.id);
  // Slots keep their handles; the store's generations make them stale.
  scene.free.push_back(i);
  // Children have been removed above, so their ids precede their parent's in this list.
  scene.removed.push_back(node.id);
  // The old order still holds this index until the rebuild, which is why walks over it test alive.
  scene.order_dirty = true;
}

// Breadth first: all roots, then the children of each listed node. With roots A and B and a child
// C of A, the order is A, B, C. Parents thus precede their children, which resolving depends on.
void scene_rebuild_order(MotionScene& scene) {
  scene.order.clear();
  for (uint32_t r = scene.first_root; r != kNone; r = scene.nodes[r].next_sibling) scene.order.push_back(r);
  // Loops by index because the vector grows while it is being read.
  for (size_t k = 0; k < scene.order.size(); ++k) {
    for (uint32_t c = scene.nodes[scene.order[k]].first_child; c != kNone; c = scene.nodes[c].next_sibling) {
      scene.order.push_back(c);
    }
  }
  // Indexed by node, not by position. Entries of removed nodes are not refreshed, so look up live
  // nodes only.
  scene.order_pos.resize(scene.nodes.size());
  for (size_t k = 0; k < scene.order.size(); ++k) scene.order_pos[scene.order[k]] = static_cast<uint32_t>(k);
  scene.order_dirty = false;
}

// A copy as of the last resolve; a node inserted since then still has the tag None.
std::optional<NodeOutput> scene_node_output(const MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i) return std::nullopt;
  return scene.nodes[*i].output;
}

std::optional<PublishedPresence> scene_presence_state(const MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i) return std::nullopt;
  const SceneNode& n = scene.nodes[*i];
  switch (n.presence.state) {
    case kPresent: return PublishedPresence{kPublishedPresent, 0};
    case kEntering: return PublishedPresence{kPublishedEntering, 0};
    // Only this case carries an epoch; the other two report 0.
    default: return PublishedPresence{kPublishedExiting, n.presence_epoch};
  }
}

// Without a recorder this does nothing. No label means erase. The label is stored even if the id
// is not in the scene, but only a real change on an existing node marks it for resolving.
void scene_set_node_label(MotionScene& scene, NodeId id, std::optional<std::string_view> label) {
  if (!scene.recorder) return;
  auto i = scene_node_index(scene, id);
  auto& labels = scene.recorder->labels;
  auto it = labels.find(id);
  bool changed;
  if (label) {
    changed = it == labels.end() || it->second != *label;
    if (changed) labels[id] = std::string(*label);
  } else {
    changed = it != labels.end();
    if (changed) labels.erase(it);
  }
  if (changed && i) scene_mark_dirty(scene, *i);
}

// Follows the label function, with both names compared and stored as a pair.
void scene_set_node_names(MotionScene& scene, NodeId id,
                          std::optional<std::pair<std::string_view, std::string_view>> names) {
  if (!scene.recorder) return;
  auto i = scene_node_index(scene, id);
  auto& map = scene.recorder->names;
  auto it = map.find(id);
  bool changed;
  if (names) {
    changed = it == map.end() || it->second.first != names->first || it->second.second != names->second;
    if (changed) map[id] = {std::string(names->first), std::string(names->second)};
  } else {
    changed = it != map.end();
    if (changed) map.erase(it);
  }
  if (changed && i) scene_mark_dirty(scene, *i);
}

// Compares just the fields that matter to the kind: two Instant transitions are equal whatever
// param holds, and Decay ignores extra. The values must match exactly.
bool transition_equal(const Transition& a, const Transition& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TransitionKind::Spring:
    case TransitionKind::Cubic: return a.param == b.param && a.extra == b.extra;
    case TransitionKind::Eased: return a.param == b.param && easing_eq(a.easing, b.easing);
    case TransitionKind::Decay: return a.param == b.param;
    case TransitionKind::Instant: return true;
  }
  return false;
}

std::optional<uint32_t> scene_slot_track(const MotionScene& scene, uint32_t i, uint32_t slot) {
  if (slot >= kSceneSlots) fatal("scene property slot out of range");
  const TrackSlot s = slot_of(scene_node(scene, i), slot);
  if (!s.present) return std::nullopt;
  // A present slot is no proof of a track: the handle may be stale, and then this gives nullopt
  // too.
  return store_resolve(scene.store, s.handle);
}

bool scene_slot_moving(const MotionScene& scene, uint32_t i, uint32_t slot) {
  auto t = scene_slot_track(scene, i, slot);
  // The store gives a track a place in its active list while it moves; kNone means at rest.
  return t && scene.store.active_pos[*t] != kNone;
}

std::optional<std::span<const float>> store_track_values(const MotionScene& scene, uint32_t i, uint32_t slot) {
  auto t = scene_slot_track(scene, i, slot);
  if (!t) return std::nullopt;
  // A view into the store's lanes, not a copy. Do not keep it across changes that may move them.
  return std::span<const float>(scene.store.values.data() + scene.store.first_lane[*t], scene.store.lane_count[*t]);
}

void travel_end(MotionScene& scene, uint32_t i) {
  SceneNode& n = scene_node(scene, i);
  // From here on the node is placed by its frame again and no longer by the travel rectangle.
  n.travel_active = 0;
  std::erase(scene.travelling, i);
  if (auto t = store_find_track(scene.store, n.id, PropId::Travel)) {
    store_take_node_tracks(scene.store, n.id, *t);
    store_remove_track(scene.store, *t);
  }
  slot_clear(n, raw(PropId::Travel));
}

}  // namespace zarn::motion

namespace zarn::motion {

// True only if every fact agrees. An unknown id, or a node that is entering or exiting, counts as
// changed. With check_tracks off, running animations are not looked at, so the caller has to
// account for them.
bool scene_node_unchanged(const MotionScene& scene, const NodeUnchangedFacts& f) {
  if (f.old_id != f.new_id || f.old_rect != f.new_rect) return false;
  if (f.check_tracks && store_node_animating(scene.store, f.new_id)) return false;
  auto i = scene_node_index(scene, f.new_id);
  if (!i || scene.nodes[*i].presence.state != kPresent) return false;
  return f.motion_flag_clear && f.props_block_neutral && !f.in_flight_or_kept && f.text_current;
}

}  // namespace zarn::motion
