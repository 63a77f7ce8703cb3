#pragma once
// Typed property operations: set, animate, seed, retarget, put and read the animated properties
// of scene nodes, creating tracks lazily from the node's static values.
#include <array>
#include <functional>
#include <vector>
#include <optional>
#include <span>

#include "zarn-motion/src/geometry.h"
#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

struct PutResult {
  TrackHandle handle;
  bool changed = false;  // the track was created or its lanes written
};

using Radii = std::array<float, 4>;

// The request of a spring pair; (1e-6, 0) exactly means no animation (Instant).
AnimateRequest spring_pair_request(float duration, float bounce);

// Reads.
std::optional<float> store_value_f32(const MotionScene& scene, NodeId id, PropId prop);
std::optional<Vec2> prop_value_vec2(const MotionScene& scene, NodeId id, PropId prop);
std::optional<Rect> prop_value_quad(const MotionScene& scene, NodeId id, PropId prop);
std::optional<Color> prop_value_color(const MotionScene& scene, NodeId id, PropId prop);
std::optional<std::array<float, 4>> prop_static_base(const SceneNode& node, PropId prop);
std::optional<Color> prop_static_color(const MotionScene& scene, uint32_t index, PropId prop);
std::optional<float> store_final_target_f32(const MotionScene& scene, NodeId id, PropId prop);
std::optional<Vec2> store_final_target_vec2(const MotionScene& scene, NodeId id, PropId prop);
std::optional<Rect> store_final_target_quad(const MotionScene& scene, NodeId id, PropId prop);
// The track's final target, else the presented value: the two above with one track lookup.
// `hint`: where the node is likely found (see scene_node_index_at).
std::optional<Rect> prop_final_target_or_value_quad(const MotionScene& scene, NodeId id, PropId prop,
                                                    uint32_t hint = kNone);
bool prop_has_track(const MotionScene& scene, uint32_t index, PropId prop);
// The node has a track of the property and it is moving.
bool store_track_live(const MotionScene& scene, NodeId id, PropId prop);
bool prop_rests_at_vec2(const MotionScene& scene, uint32_t index, PropId prop, Vec2 v);
bool prop_rests_at_quad(const MotionScene& scene, uint32_t index, PropId prop, Rect r);
bool prop_rests_at_color(const MotionScene& scene, uint32_t index, PropId prop, Color c);
bool prop_rests_at_radius(const MotionScene& scene, uint32_t index, const Radii& radii);
Color prop_animated_or_color(const MotionScene& scene, NodeId id, PropId prop, Color fallback);
MotionShadow prop_animated_or_shadow(const MotionScene& scene, NodeId id, uint32_t shadow, const MotionShadow& fallback);
bool prop_frame_rests_at(const MotionScene& scene, NodeId id, Rect r);
bool node_paint_props_live(const MotionScene& scene, NodeId id);
// Whether the element still moves; `loops` and `reduced_motion` are the runtime's.
bool node_motion_live(const MotionScene& scene, NodeId id, bool reduced_motion, const LoopMap& loops);

// What the group-rest multiplier needs to know of an element.
struct GroupRestInputs {
  std::optional<std::pair<float, float>> rest_pair;  // (rest, engaged) of the element's style
  bool group_rest_marker = false;
  NodeId id{};
  bool focus_visible = false;
  bool focus_within = false;  // the focused element is this one or below it by key path
};
float prop_group_rest_value(const MotionScene& scene, const GroupRestInputs& in, float mix);

// Writes: jumps.
void prop_set_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value);
void prop_set_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value);
void prop_set_quad(MotionScene& scene, NodeId id, PropId prop, Rect value);
void prop_set_color(MotionScene& scene, NodeId id, PropId prop, Color value);

// Writes: animations.
void prop_animate_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, const AnimateRequest& req, float value);
void prop_animate_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, const AnimateRequest& req, Vec2 value);
void prop_spring_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value, float duration, float bounce);
void prop_spring_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value, float duration, float bounce);
void prop_animate_color(MotionScene& scene, NodeId id, PropId prop, Color value, float duration, float bounce);
// The same for a caller that has just looked the property's track up and written nothing since.
// `hint`: where the node is likely found (see scene_node_index_at).
void prop_animate_color_found(MotionScene& scene, NodeId id, PropId prop, std::optional<uint32_t> track, Color value,
                              float duration, float bounce, uint32_t hint = kNone);
void prop_animate_radius(MotionScene& scene, uint32_t index, const Radii& radii, const AnimateRequest& req);
void prop_seed_f32(MotionScene& scene, uint32_t index, PropId prop, ValueKind kind);
void prop_seed_vec2(MotionScene& scene, uint32_t index, PropId prop, ValueKind kind);
void prop_seed_color(MotionScene& scene, uint32_t index, PropId prop);
void prop_retarget_f32(MotionScene& scene, uint32_t index, PropId prop, ValueKind kind, const AnimateRequest& req, float value);
void prop_retarget_vec2(MotionScene& scene, uint32_t index, PropId prop, ValueKind kind, const AnimateRequest& req, Vec2 value);
void prop_retarget_color(MotionScene& scene, uint32_t index, PropId prop, Color value, const AnimateRequest& req);

// Writes: puts (never start motion).
PutResult store_put_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value);
PutResult store_put_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value);
PutResult store_put_quad(MotionScene& scene, NodeId id, PropId prop, Rect value);
PutResult store_put_color(MotionScene& scene, NodeId id, PropId prop, Color value);
PutResult store_put_radius(MotionScene& scene, NodeId id, const Radii& radii);
PutResult store_put_fill(MotionScene& scene, NodeId id, SrgbColor fill);
PutResult prop_put_presence(MotionScene& scene, NodeId id, float value);
bool store_rests_at(const MotionStore& store, uint32_t track, std::span<const float> values);
void prop_put_frame(MotionScene& scene, uint32_t index, Rect r);
void prop_set_frame(MotionScene& scene, NodeId id, Rect r);

// Rectangles as the edges that frame and shadow lanes hold.
inline std::array<float, 4> rect_edges(Rect r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }
inline Rect edges_rect(std::span<const float> e) { return {e[0], e[1], e[2] - e[0], e[3] - e[1]}; }

}  // namespace zarn::motion

namespace zarn::motion {

// A pending property request of the runtime, and what the runtime knows of its element.
struct PropRequestEntry {
  uint8_t kind = 0;
  PropId prop{};
  uint64_t element_id = 0;
};
struct PropRequestElement {
  uint32_t index = 0;  // element index
  NodeId id{};
  bool group_rest_marker = false;
};

// The element indices of the group-rest requests that the frame update is to apply, in order.
std::vector<uint32_t> runtime_prop_request(const MotionScene& scene, std::span<const PropRequestEntry> entries,
                                           const std::function<std::optional<PropRequestElement>(uint64_t)>& element);

}  // namespace zarn::motion
