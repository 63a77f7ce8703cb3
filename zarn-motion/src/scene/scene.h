#pragma once
// The motion scene: one record per animated element, in the element tree's shape, over the
// track store. Paint reads the records that the per-frame resolve publishes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn-motion/src/geometry.h"
#include "zarn-motion/src/scene/presence_table.h"
#include "zarn-motion/src/scene/records.h"
#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/store.h"
#include "zarn-motion/src/trace.h"

namespace zarn::motion {

inline constexpr uint32_t kSceneSlots = 12;

// Presence states as kept in the node.
inline constexpr uint32_t kPresent = 0;
inline constexpr uint32_t kEntering = 1;
inline constexpr uint32_t kExiting = 2;

struct TrackSlot {
  bool present = false;
  TrackHandle handle;
};

struct NodeGeometry {
  std::array<float, 4> settled_rect{};
  std::array<float, 2> settled_origin{};
  bool displaced = false;
};

// The nine look values: opacity factor, scale, offset x, offset y, offset fraction x and y,
// blur, edge amount, fade.
using LookValues = std::array<float, 9>;
inline constexpr LookValues kNeutralLook = {1, 1, 0, 0, 0, 0, 0, 0, 1};

// The state first: the node puts it at the end of its commit line.
struct PresenceBlock {
  uint32_t state = kPresent;
  LookValues from = kNeutralLook;
  LookValues to = kNeutralLook;
};

// Whether it runs is the node's travel_active.
struct TravelState {
  std::array<float, 2> from_origin{};
  std::array<float, 2> from_size{};
  std::array<float, 4> target{};  // the frame at travel start, relative to the parent
  std::array<float, 2> ancestors{};
};

// On a line of its own, so that its fields fall on the same lines in every node.
struct alignas(64) SceneNode {
  // Up to the presence state: what a commit reads and writes of an element that changed, in the
  // one line its read-ahead asks for. The rest is the resolve's.
  NodeId id{};
  std::array<float, 4> frame{};  // x, y, w, h relative to the parent's content origin
  std::array<float, 4> radii{};
  bool alive = false;
  bool trailing = false;
  bool dirty = false;
  uint8_t edge = kNoEdge;
  float opacity = 1;
  uint32_t travel_active = 0;  // 1 while `travel` runs
  uint32_t presence_entry = 0;  // its settings in the scene's presence table
  uint16_t slots_present = 0;  // bit k: the slot of scene-level property k holds a track
  PresenceBlock presence;
  std::array<TrackHandle, kSceneSlots> slot_handles{};  // a slot's handle, kept when it is cleared
  uint32_t parent = kNone;
  TravelState travel;
  SrgbColor fill;
  std::array<float, 2> pivot{0.5f, 0.5f};
  std::array<float, 4> placement{};
  std::array<float, 2> content_origin{};
  float edge_feather = 0;
  uint32_t first_child = kNone, last_child = kNone, next_sibling = kNone, prev_sibling = kNone;
  uint32_t presence_epoch = 0;
  NodeOutput output;
};
static_assert(kSceneSlots <= 16, "a node's slots are bits of a 16-bit word");

// A node's slot of scene-level property `prop`.
inline bool slot_present(const SceneNode& n, uint32_t prop) { return (n.slots_present >> prop & 1u) != 0; }
inline TrackSlot slot_of(const SceneNode& n, uint32_t prop) { return {slot_present(n, prop), n.slot_handles[prop]}; }
inline void slot_put(SceneNode& n, uint32_t prop, TrackHandle handle) {
  n.slots_present = uint16_t(n.slots_present | 1u << prop);
  n.slot_handles[prop] = handle;
}
inline void slot_clear(SceneNode& n, uint32_t prop) { n.slots_present = uint16_t(n.slots_present & ~(1u << prop)); }

// Where a scene's count of noted look changes starts: scenes made one after another never share
// a count, so that a reader of one never takes another's for it.
uint64_t scene_look_origin();

struct MotionScene {
  MotionStore store;
  std::optional<MotionRecorder> recorder;
  std::vector<SceneNode> nodes;
  std::vector<NodeGeometry> geometry;
  std::vector<uint32_t> free;
  std::vector<uint32_t> order;
  std::vector<uint32_t> order_pos;    // a linked node's place in `order`
  std::vector<uint32_t> dirty_nodes;  // marked since the last resolve, so that it visits only them
  std::vector<uint32_t> resolve_pass;
  std::vector<NodeOutput> rows;
  std::vector<NodeOutput> carried_rows;
  std::vector<NodeId> removed;
  size_t removed_published = 0;
  std::vector<uint32_t> exit_finished;
  std::vector<uint32_t> travelling;
  std::vector<ChangeRecord> changes;
  FlatIndex<NodeId, NodeIdHash> index;
  PresenceTable presences;  // each live node is a user of its entry
  uint32_t first_root = kNone, last_root = kNone;
  // Nodes, live or freed, whose presence is exiting: every write of a node's presence state
  // keeps it, so that a reader can tell none leaves without looking at each node.
  uint32_t exiting = 0;
  bool order_dirty = false;
  bool any_dirty = false;  // some node waits to be resolved; a scene at rest resolves nothing
  bool dedupe_targets = false;
  float pixel_scale = 1;  // device pixels per layout unit, at least 1
  // Nodes whose output changed in what the paint's short way for elements off the window reads,
  // or that came or went, in the order noted. `look_serial` counts every change noted,
  // `look_base` those dropped from the front.
  std::vector<NodeId> look_changes;
  uint64_t look_serial = scene_look_origin();
  uint64_t look_base = look_serial;
};

// Whether two outputs differ in their tag, rectangle, mask, feather, opacity, scale, turn or blur.
bool output_look_differs(const NodeOutput& a, const NodeOutput& b);
void scene_note_look(MotionScene& scene, NodeId id);
// Drops the look changes a reader has seen, up to its serial.
void scene_look_seen(MotionScene& scene, uint64_t serial);

// The node index of a live id. Inline: the commit asks it several times for every element.
inline std::optional<uint32_t> scene_node_index(const MotionScene& scene, NodeId id) {
  const uint32_t* at = scene.index.find(id);
  if (!at) return std::nullopt;
  return *at;
}
// The same, tried first at `hint`: a live node there under `id` is the one the index holds, as
// only insertion and removal write either. A long walk whose ids' index slots are out of the
// cache reads the node it needs next instead.
inline std::optional<uint32_t> scene_node_index_at(const MotionScene& scene, NodeId id, uint32_t hint) {
  if (hint < scene.nodes.size() && scene.nodes[hint].alive && scene.nodes[hint].id == id) return hint;
  return scene_node_index(scene, id);
}
SceneNode& scene_node(MotionScene& scene, uint32_t index);
const SceneNode& scene_node(const MotionScene& scene, uint32_t index);
// How the node at `index` enters and leaves.
inline const PresenceSpec& scene_presence_of(const MotionScene& scene, uint32_t index) {
  return scene.presences.entries[scene_node(scene, index).presence_entry];
}

// A new node, last child of `parent` (or last root); only presence enter calls it. The node takes
// over the user of `init`'s presence entry that the caller added.
uint32_t scene_insert_node(MotionScene& scene, NodeId id, std::optional<uint32_t> parent, const SceneNode& init);
void scene_remove_node(MotionScene& scene, uint32_t index);
void scene_rebuild_order(MotionScene& scene);

// Marks a node for the next resolve; every change of what a node shows goes through it.
inline void scene_mark_dirty(MotionScene& scene, uint32_t index) {
  SceneNode& n = scene.nodes[index];
  if (!n.dirty) scene.dirty_nodes.push_back(index);
  n.dirty = true;
  scene.any_dirty = true;
}
inline void scene_mark_all_dirty(MotionScene& scene) {
  for (uint32_t i = 0; i < scene.nodes.size(); ++i)
    if (scene.nodes[i].alive) scene_mark_dirty(scene, i);
}

// Inline: the commit notes a change for most elements it re-aims, and only a recorder keeps it.
inline void scene_note_change(MotionScene& scene, NodeId id, uint32_t dirty_bits, float value) {
  if (scene.recorder) scene.changes.push_back(ChangeRecord{id, dirty_bits, value});
}
std::optional<NodeOutput> scene_node_output(const MotionScene& scene, NodeId id);
struct PublishedPresence {
  uint32_t state = kPublishedPresent;
  uint32_t epoch = 0;
};
std::optional<PublishedPresence> scene_presence_state(const MotionScene& scene, NodeId id);
void scene_set_node_label(MotionScene& scene, NodeId id, std::optional<std::string_view> label);
void scene_set_node_names(MotionScene& scene, NodeId id, std::optional<std::pair<std::string_view, std::string_view>> names);

bool transition_equal(const Transition& a, const Transition& b);
// The time scale a change note records for a transition. Inline, beside the note.
inline float transition_time_scale(const Transition& t) {
  switch (t.kind) {
    case TransitionKind::Spring:
    case TransitionKind::Eased:
    case TransitionKind::Cubic: return t.param;
    case TransitionKind::Decay: return 1.0f / (std::isnan(t.param) ? 0.001f : std::max(t.param, 0.001f));
    case TransitionKind::Instant: return 0.0f;
  }
  return 0.0f;
}

// The slot's track if the slot is present and its handle still resolves.
std::optional<uint32_t> scene_slot_track(const MotionScene& scene, uint32_t index, uint32_t slot);
// Live and in the store's active list.
bool scene_slot_moving(const MotionScene& scene, uint32_t index, uint32_t slot);
std::optional<std::span<const float>> store_track_values(const MotionScene& scene, uint32_t index, uint32_t slot);
void store_trailing_shift(MotionScene& scene, uint32_t index, float dx);
void travel_end(MotionScene& scene, uint32_t index);

}  // namespace zarn::motion

namespace zarn::motion {

// What commit apply knows of an element when it asks whether its node needs no motion work.
struct NodeUnchangedFacts {
  NodeId old_id{}, new_id{};
  std::array<float, 4> old_rect{}, new_rect{};  // absolute rectangles
  bool check_tracks = false;
  bool motion_flag_clear = true;     // the new record's motion flag byte is clear
  bool props_block_neutral = true;   // the old properties block is absent or in its none/zero state
  bool in_flight_or_kept = false;    // the id is in the in-flight list or the kept ids
  bool text_current = true;          // no text, a negative measure key, or a current text record
};
bool scene_node_unchanged(const MotionScene& scene, const NodeUnchangedFacts& facts);

}  // namespace zarn::motion
