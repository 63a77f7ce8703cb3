/*
 * Reads, sets and animates the properties of scene nodes, each held as a track of one to four
 * float lanes in the motion store, with the node's static value standing in while there is no
 * track. Setters drop a write that changes nothing, then put the value, record the track's handle
 * in the node's slot and mark the node dirty. Animating calls first seed a missing track from the
 * static value, then start the request on it and note the change on the scene. Rects travel as
 * edges and colours as mix-space lanes, so both are converted on the way in and out. The last
 * spring request and the last converted colour are kept per thread.
 */
#include "zarn-motion/src/scene/props.h"

#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

// The largest difference per lane, in the lane's own unit, at which a restated target still counts
// as the same one.
constexpr float kDedupe = 0.001f;

// Properties 0 to 11 have a handle slot on the node itself; the others are found only through the
// store.
bool scene_level(PropId p) { return raw(p) <= 11; }
// Properties whose static base can seed a scalar track: 0..10 except scroll.
bool scalar_base(PropId p) { return raw(p) <= 10 && p != PropId::Scroll; }
// Leaves out 0 and 1, which scalar_base accepts: their static value isn't read as a pair.
bool vec2_base(PropId p) { return raw(p) >= 2 && raw(p) <= 10 && p != PropId::Scroll; }

std::optional<uint32_t> track_of(const MotionScene& scene, NodeId id, PropId prop) {
  return store_find_track(scene.store, id, prop);
}

// A track can exist and be idle: only one with a place in the store's active list counts as
// running. No track gives false.
bool track_active(const MotionScene& scene, std::optional<uint32_t> t) {
  return t && scene.store.active_pos[*t] != kNone;
}

// Presented values of a track's lanes after checking the lane count.
std::span<const float> presented(const MotionStore& store, uint32_t t, uint32_t n) {
  // The check comes first because the span is cut from the shared values array: a count too large
  // would run into the lanes of another track.
  store_check_lane_count(store, t, n);
  return {store.values.data() + store.first_lane[t], n};
}

// Four lanes come back whatever n is, so a caller reads only the first n of them.
std::array<float, 4> final_targets(const MotionStore& store, uint32_t t, uint32_t n) {
  std::array<float, 5> out{};
  store_check_lane_count(store, t, n);
  store_final_targets(store, store_handle(store, t), out, n);
  return {out[0], out[1], out[2], out[3]};
}

// The slot is refreshed even when nothing changed, so that it holds the handle of the track just
// used; the node is marked dirty only for a real change.
void handle_write(MotionScene& scene, uint32_t i, PropId prop, TrackHandle h, bool changed) {
  SceneNode& n = scene_node(scene, i);
  if (scene_level(prop)) slot_put(n, raw(prop), h);
  if (changed) scene_mark_dirty(scene, i);
}

// The same for a start on track t: only a scene-level slot keeps the handle, so only it reads
// the track's generation.
void track_write(MotionScene& scene, uint32_t i, PropId prop, uint32_t t, bool changed) {
  if (scene_level(prop)) {
    handle_write(scene, i, prop, store_handle(scene.store, t), changed);
  } else if (changed) {
    scene_mark_dirty(scene, i);
  }
}

// Sets a track to v at once, making the track if needed. The result tells whether anything
// changed, and a caller that works on a scene node passes it to handle_write; this function
// touches neither slot nor dirty mark. A new track counts as changed even when v equals the static
// value.
PutResult put(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, std::span<const float> v) {
  MotionStore& store = scene.store;
  if (auto t = track_of(scene, id, prop)) {
    store_check_lane_count(store, *t, static_cast<uint32_t>(v.size()));
    // A track already at rest on v is left alone, so restating a value dirties nothing.
    if (store_rests_at(store, *t, v)) return {store_handle(store, *t), false};
  }
  const uint32_t t = store_ensure_track(store, id, prop, kind, v);
  store_put_lanes(store, t, v);
  return {store_handle(store, t), true};
}

// Starts the request on an existing track, or puts the value when there is none to move from.
void retarget(MotionScene& scene, uint32_t i, PropId prop, ValueKind kind, const AnimateRequest& req,
              std::span<const float> v) {
  // Nothing is seeded here: without a track the value jumps to v and the request goes unused.
  // Callers that want movement from the static value seed the track first, as prop_animate_f32
  // does.
  const NodeId id = scene_node(scene, i).id;
  if (auto t = track_of(scene, id, prop)) {
    store_check_lane_count(scene.store, *t, static_cast<uint32_t>(v.size()));
    const bool started = store_animate_lanes(scene.store, *t, v, req);
    track_write(scene, i, prop, *t, started);
    return;
  }
  const PutResult r = put(scene, id, prop, kind, v);
  handle_write(scene, i, prop, r.handle, r.changed);
}

// A commit animates most nodes to the colour the node before went to: the last conversion is
// kept, keyed by the colour's bits.
std::array<float, 4> mix_lanes(Color c) {
  struct Last {
    bool valid = false;
    Color in;
    std::array<float, 4> out{};
  };
  thread_local Last last;
  // The valid flag keeps the first call from matching the default-made key and returning four
  // zeros. Comparing bits means a repeated NaN is still found, while 0 and -0 are converted
  // separately.
  if (!last.valid || std::memcmp(&last.in, &c, sizeof c) != 0) last = {true, c, color_to_mix_space(c)};
  return last.out;
}

bool within(std::span<const float> a, std::span<const float> b) {
  for (size_t k = 0; k < a.size(); ++k) {
    if (!(std::fabs(a[k] - b[k]) <= kDedupe)) return false;
  }
  return true;
}

// The dedupe rule of the setters: a commit restating a running animation's end leaves it alone.
bool dedupe(const MotionScene& scene, NodeId id, PropId prop, std::span<const float> value) {
  // Compares with where the track will end, not with what it shows now. For a track at 40 on its
  // way to 100, setting 100 returns true and the run goes on; setting 40 returns false and the
  // setter cuts the run short. An idle track is left to put, which has its own rest test.
  if (!scene.dedupe_targets) return false;
  auto t = track_of(scene, id, prop);
  if (!track_active(scene, t)) return false;
  const auto f = final_targets(scene.store, *t, static_cast<uint32_t>(value.size()));
  return within(std::span<const float>(f.data(), value.size()), value);
}

}  // namespace

namespace {

// A commit asks for the same pair for element after element: the last request is kept, keyed
// by the pair's bits.
struct LastSpring {
  // Stays false until the first request is made, so the zeroed pair can't be taken for an answer.
  bool valid = false;
  float pair[2] = {};
  AnimateRequest request;
};
// One per thread, so no lock is needed, and a reference to its request must stay on the thread
// that asked.
thread_local LastSpring last_spring;

// Out of line, so that the call answered from the kept request saves no registers.
[[gnu::noinline]] AnimateRequest spring_pair_request_new(float duration, float bounce) {
  AnimateRequest r;
  // The exact pair (0.000001, 0), which is also SpringPair's default, selects the instant
  // transition; any other pair becomes a spring.
  r.transition = duration == 0.000001f && bounce == 0.0f ? Transition::instant()
                                                        : transition_spring_from_data(duration, bounce);
  last_spring = {true, {duration, bounce}, r};
  return r;
}

// The kept request itself, for a caller that only reads it before the next ask.
const AnimateRequest& kept_spring_request(float duration, float bounce) {
  // The reference returned points into last_spring: the next ask on this thread with another pair
  // overwrites what it refers to.
  const float pair[2] = {duration, bounce};
  if (!(last_spring.valid && std::memcmp(last_spring.pair, pair, sizeof pair) == 0))
    spring_pair_request_new(duration, bounce);
  return last_spring.request;
}

}  // namespace

// Returns a copy, so the caller may keep it across later asks.
AnimateRequest spring_pair_request(float duration, float bounce) { return kept_spring_request(duration, bounce); }

// The value a property has while no track exists, as four lanes with the unused ones 0. The frame
// is given as edges and the fill as Oklab lanes, the same forms their tracks use, so a base can
// seed a track directly. Properties without a static value give nullopt, which callers treat as
// nothing to seed from or compare with.
std::optional<std::array<float, 4>> prop_static_base(const SceneNode& n, PropId prop) {
  switch (prop) {
    case PropId::Opacity: return std::array<float, 4>{n.opacity, 0, 0, 0};
    case PropId::Frame: return rect_edges({n.frame[0], n.frame[1], n.frame[2], n.frame[3]});
    case PropId::Offset:
    case PropId::Rotation:
    case PropId::Blur:
    case PropId::Mask: return std::array<float, 4>{0, 0, 0, 0};
    case PropId::Scale:
    case PropId::Presence: return std::array<float, 4>{1, 0, 0, 0};
    case PropId::Radius: return n.radii;
    case PropId::Fill: {
      std::array<float, 4> lanes{};
      color_to_oklab_lanes(n.fill, lanes);
      return lanes;
    }
    default: return std::nullopt;
  }
}

bool prop_has_track(const MotionScene& scene, uint32_t i, PropId prop) {
  const SceneNode& n = scene_node(scene, i);
  // A filled slot answers without a store lookup; an empty one proves nothing, so the store is
  // still asked.
  if (scene_level(prop) && slot_present(n, raw(prop))) return true;
  return track_of(scene, n.id, prop).has_value();
}

bool store_track_live(const MotionScene& scene, NodeId id, PropId prop) {
  return track_active(scene, track_of(scene, id, prop));
}

// The first lane as it is now. There is no fallback to the static value: nullopt means no track.
std::optional<float> store_value_f32(const MotionScene& scene, NodeId id, PropId prop) {
  auto t = track_of(scene, id, prop);
  if (!t) return std::nullopt;
  return scene.store.values[scene.store.first_lane[*t]];
}

// A track answers even if the id isn't in the scene; only the static fallback needs the node.
std::optional<Vec2> prop_value_vec2(const MotionScene& scene, NodeId id, PropId prop) {
  if (auto t = track_of(scene, id, prop)) {
    auto v = presented(scene.store, *t, 2);
    return Vec2{v[0], v[1]};
  }
  auto i = scene_node_index(scene, id);
  if (!i || !vec2_base(prop)) return std::nullopt;
  auto base = prop_static_base(scene.nodes[*i], prop);
  if (!base) return std::nullopt;
  return Vec2{(*base)[0], (*base)[1]};
}

namespace {

// A node's quad without a track: its static value.
std::optional<Rect> static_quad(const MotionScene& scene, NodeId id, PropId prop, uint32_t hint = kNone) {
  // The hint is an index where the caller expects the node; kNone means it has none.
  auto i = scene_node_index_at(scene, id, hint);
  if (!i) return std::nullopt;
  auto base = prop_static_base(scene.nodes[*i], prop);
  if (!base) return std::nullopt;
  return edges_rect(*base);
}

}  // namespace

std::optional<Rect> prop_value_quad(const MotionScene& scene, NodeId id, PropId prop) {
  if (auto t = track_of(scene, id, prop)) return edges_rect(presented(scene.store, *t, 4));
  return static_quad(scene, id, prop);
}

// The static lanes go through the same conversion as a track's lanes, so a colour reads alike from
// either source.
std::optional<Color> prop_static_color(const MotionScene& scene, uint32_t i, PropId prop) {
  auto base = prop_static_base(scene_node(scene, i), prop);
  if (!base) return std::nullopt;
  return color_from_mix_space(*base);
}

std::optional<Color> prop_value_color(const MotionScene& scene, NodeId id, PropId prop) {
  if (auto t = track_of(scene, id, prop)) return color_from_mix_space(presented(scene.store, *t, 4));
  auto i = scene_node_index(scene, id);
  if (!i) return std::nullopt;
  return prop_static_color(scene, *i, prop);
}

// Where the track ends up, not its present value, and nullopt without a track.
std::optional<float> store_final_target_f32(const MotionScene& scene, NodeId id, PropId prop) {
  auto t = track_of(scene, id, prop);
  if (!t) return std::nullopt;
  std::array<float, 5> out{};
  store_final_targets(scene.store, store_handle(scene.store, *t), out, 1);
  return out[0];
}

std::optional<Vec2> store_final_target_vec2(const MotionScene& scene, NodeId id, PropId prop) {
  auto t = track_of(scene, id, prop);
  if (!t) return std::nullopt;
  auto f = final_targets(scene.store, *t, 2);
  return Vec2{f[0], f[1]};
}

std::optional<Rect> store_final_target_quad(const MotionScene& scene, NodeId id, PropId prop) {
  auto t = track_of(scene, id, prop);
  if (!t) return std::nullopt;
  return edges_rect(final_targets(scene.store, *t, 4));
}

// Gives the rect a node is heading for, or its static one when no track exists. The hint serves
// only the static case, as the track is found by id.
std::optional<Rect> prop_final_target_or_value_quad(const MotionScene& scene, NodeId id, PropId prop,
                                                    uint32_t hint) {
  if (auto t = track_of(scene, id, prop)) return edges_rect(final_targets(scene.store, *t, 4));
  return static_quad(scene, id, prop, hint);
}

// True only if there is no track at all: an idle track holding v gives false, and its rest is
// tested by put instead. The comparison is exact, so a setter can skip making a track without
// losing a small change.
bool prop_rests_at_vec2(const MotionScene& scene, uint32_t i, PropId prop, Vec2 v) {
  if (prop_has_track(scene, i, prop) || !vec2_base(prop)) return false;
  auto base = prop_static_base(scene_node(scene, i), prop);
  return base && (*base)[0] == v.x && (*base)[1] == v.y;
}

bool prop_rests_at_quad(const MotionScene& scene, uint32_t i, PropId prop, Rect r) {
  if (prop_has_track(scene, i, prop) || !scalar_base(prop)) return false;
  auto base = prop_static_base(scene_node(scene, i), prop);
  if (!base) return false;
  const auto& b = *base;
  // The base holds edges, so the size is a difference: x 10 and width 20 are held as 10 and 30,
  // and (30 - 10) + 10 equals 10 + 20. Adding the origin back compares far edges with far edges,
  // each computed from an origin and a size.
  return b[0] == r.x && b[1] == r.y && (b[2] - b[0]) + b[0] == r.x + r.w && (b[3] - b[1]) + b[1] == r.y + r.h;
}

// Both colours are compared as mix-space lanes, exactly and without the setters' tolerance.
bool prop_rests_at_color(const MotionScene& scene, uint32_t i, PropId prop, Color c) {
  if (prop_has_track(scene, i, prop)) return false;
  auto s = prop_static_color(scene, i, prop);
  return s && color_to_mix_space(*s) == color_to_mix_space(c);
}

bool prop_rests_at_radius(const MotionScene& scene, uint32_t i, const Radii& radii) {
  const SceneNode& n = scene_node(scene, i);
  if (slot_present(n, raw(PropId::Radius)) || track_of(scene, n.id, PropId::Radius)) return false;
  return n.radii == radii;
}

// True only if a put of v would leave the track as it is: not active, no token, value and target
// both at v, no velocity, nothing scheduled or stacked, and a resting segment. The caller checks
// the lane count first, since the loop trusts v's size and would read past the track's lanes. A
// NaN in v never matches, so it is written each time.
bool store_rests_at(const MotionStore& s, uint32_t t, std::span<const float> v) {
  if (s.active_pos[t] != kNone || s.records[t].token != 0) return false;
  const uint32_t f = s.first_lane[t];
  for (size_t i = 0; i < v.size(); ++i) {
    const uint32_t k = f + static_cast<uint32_t>(i);
    if (!(v[i] == s.targets[k] && v[i] == s.values[k]) || s.velocities[k] != 0.0f || s.scheduled_heads[k] != kNone ||
        s.stacked_heads[k] != kNone || s.segments[k].kind != SegmentKind::Rest) {
      return false;
    }
  }
  return true;
}

// The store_put functions write the track only. For a property with a slot, the caller still has
// to record the returned handle and mark the node dirty, as handle_write does.
PutResult store_put_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value) {
  const std::array<float, 1> v = {value};
  return put(scene, id, prop, kind, v);
}

PutResult store_put_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value) {
  const std::array<float, 2> v = {value.x, value.y};
  return put(scene, id, prop, kind, v);
}

PutResult store_put_quad(MotionScene& scene, NodeId id, PropId prop, Rect value) {
  // Stored as edges, so readers turn the four lanes back with edges_rect.
  return put(scene, id, prop, ValueKind::PixelGroup, rect_edges(value));
}

PutResult store_put_color(MotionScene& scene, NodeId id, PropId prop, Color value) {
  return put(scene, id, prop, ValueKind::Color, color_to_mix_space(value));
}

PutResult store_put_radius(MotionScene& scene, NodeId id, const Radii& radii) {
  return put(scene, id, PropId::Radius, ValueKind::PixelGroup, radii);
}

// An SrgbColor goes straight to Oklab lanes, the same conversion prop_static_base uses for the
// fill, so a put of the static fill gives the same lanes.
PutResult store_put_fill(MotionScene& scene, NodeId id, SrgbColor fill) {
  std::array<float, 4> lanes{};
  color_to_oklab_lanes(fill, lanes);
  return put(scene, id, PropId::Fill, ValueKind::Color, lanes);
}

PutResult prop_put_presence(MotionScene& scene, NodeId id, float value) {
  const std::array<float, 1> v = {value};
  return put(scene, id, PropId::Presence, ValueKind::Presence, v);
}

// Writes the track but not the node's own frame; prop_set_frame keeps the two in step.
void prop_put_frame(MotionScene& scene, uint32_t i, Rect r) {
  const PutResult p = put(scene, scene_node(scene, i).id, PropId::Frame, ValueKind::Position, rect_edges(r));
  handle_write(scene, i, PropId::Frame, p.handle, p.changed);
}

// Sets a value without animation. The order matters: a restated end of a running animation is
// dropped first, before anything could cut that run short; then a missing node or an equal static
// value ends the call; only then is a track written.
void prop_set_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value) {
  const std::array<float, 1> v = {value};
  if (dedupe(scene, id, prop, v)) return;
  auto i = scene_node_index(scene, id);
  if (!i) return;
  // While no track exists, a value equal to the static one needs none. With opacity 1 on the node,
  // setting 1 leaves the store untouched.
  if (!prop_has_track(scene, *i, prop) && scalar_base(prop)) {
    auto base = prop_static_base(scene.nodes[*i], prop);
    if (base && (*base)[0] == value) return;
  }
  const PutResult r = put(scene, id, prop, kind, v);
  handle_write(scene, *i, prop, r.handle, r.changed);
}

void prop_set_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value) {
  const std::array<float, 2> v = {value.x, value.y};
  if (dedupe(scene, id, prop, v)) return;
  auto i = scene_node_index(scene, id);
  if (!i || prop_rests_at_vec2(scene, *i, prop, value)) return;
  const PutResult r = put(scene, id, prop, kind, v);
  handle_write(scene, *i, prop, r.handle, r.changed);
}

void prop_set_quad(MotionScene& scene, NodeId id, PropId prop, Rect value) {
  // The edges serve both the dedupe test, which reads the track's lanes, and the put; the static
  // test takes the rect itself.
  const auto e = rect_edges(value);
  if (dedupe(scene, id, prop, e)) return;
  auto i = scene_node_index(scene, id);
  if (!i || prop_rests_at_quad(scene, *i, prop, value)) return;
  const PutResult r = put(scene, id, prop, ValueKind::PixelGroup, e);
  handle_write(scene, *i, prop, r.handle, r.changed);
}

void prop_set_color(MotionScene& scene, NodeId id, PropId prop, Color value) {
  const auto lanes = color_to_mix_space(value);
  if (scene.dedupe_targets) {
    auto t = track_of(scene, id, prop);
    if (track_active(scene, t)) {
      const auto f = final_targets(scene.store, *t, 4);
      // The lanes of the track's end go through Color and back before the comparison, so they are
      // judged as the colour a reader of the track would get.
      if (within(color_to_mix_space(color_from_mix_space(f)), lanes)) return;
    }
  }
  auto i = scene_node_index(scene, id);
  if (!i || prop_rests_at_color(scene, *i, prop, value)) return;
  const PutResult r = put(scene, id, prop, ValueKind::Color, lanes);
  handle_write(scene, *i, prop, r.handle, r.changed);
}

// Makes a track resting at the static value, so that the retarget that follows has a start to move
// from. It does nothing if a track exists, which keeps a running animation's present value, or if
// the property has no scalar base.
void prop_seed_f32(MotionScene& scene, uint32_t i, PropId prop, ValueKind kind) {
  if (prop_has_track(scene, i, prop) || !scalar_base(prop)) return;
  auto base = prop_static_base(scene_node(scene, i), prop);
  if (!base) return;
  const PutResult r = store_put_f32(scene, scene.nodes[i].id, prop, kind, (*base)[0]);
  handle_write(scene, i, prop, r.handle, r.changed);
}

void prop_seed_vec2(MotionScene& scene, uint32_t i, PropId prop, ValueKind kind) {
  if (prop_has_track(scene, i, prop) || !vec2_base(prop)) return;
  auto base = prop_static_base(scene_node(scene, i), prop);
  if (!base) return;
  const PutResult r = store_put_vec2(scene, scene.nodes[i].id, prop, kind, {(*base)[0], (*base)[1]});
  handle_write(scene, i, prop, r.handle, r.changed);
}

// Not limited to one property: whatever has no static colour is simply left without a track.
void prop_seed_color(MotionScene& scene, uint32_t i, PropId prop) {
  if (prop_has_track(scene, i, prop)) return;
  auto c = prop_static_color(scene, i, prop);
  if (!c) return;
  const PutResult r = store_put_color(scene, scene.nodes[i].id, prop, *c);
  handle_write(scene, i, prop, r.handle, r.changed);
}

// The retarget functions expect a seeded or existing track; without one the value is put at once
// and nothing moves.
void prop_retarget_f32(MotionScene& scene, uint32_t i, PropId prop, ValueKind kind, const AnimateRequest& req,
                       float value) {
  const std::array<float, 1> v = {value};
  retarget(scene, i, prop, kind, req, v);
}

void prop_retarget_vec2(MotionScene& scene, uint32_t i, PropId prop, ValueKind kind, const AnimateRequest& req,
                        Vec2 value) {
  const std::array<float, 2> v = {value.x, value.y};
  retarget(scene, i, prop, kind, req, v);
}

void prop_retarget_color(MotionScene& scene, uint32_t i, PropId prop, Color value, const AnimateRequest& req) {
  retarget(scene, i, prop, ValueKind::Color, req, color_to_mix_space(value));
}

// Animates from the present value, or from the static one when no track exists. With static
// opacity 1 and a target of 0, the track is seeded at 1 and then started towards 0; with a target
// of 1 no track is made. A property without a scalar base can't be seeded, so its first call jumps
// to the target.
void prop_animate_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, const AnimateRequest& req,
                      float value) {
  auto i = scene_node_index(scene, id);
  if (!i) return;
  bool rests = false;
  if (!prop_has_track(scene, *i, prop) && scalar_base(prop)) {
    auto base = prop_static_base(scene.nodes[*i], prop);
    rests = base && (*base)[0] == value;
  }
  if (!rests) {
    prop_seed_f32(scene, *i, prop, kind);
    prop_retarget_f32(scene, *i, prop, kind, req, value);
  }
  // Noted even when the value rests already, so the scene learns of each request on a node it has.
  scene_note_change(scene, id, prop_dirty_bits(prop), transition_time_scale(req.transition));
}

void prop_animate_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, const AnimateRequest& req,
                       Vec2 value) {
  auto i = scene_node_index(scene, id);
  if (!i) return;
  // The rest test, seed and retarget each look for the track again, since the seed may just have
  // made it.
  if (!prop_rests_at_vec2(scene, *i, prop, value)) {
    prop_seed_vec2(scene, *i, prop, kind);
    prop_retarget_vec2(scene, *i, prop, kind, req, value);
  }
  scene_note_change(scene, id, prop_dirty_bits(prop), transition_time_scale(req.transition));
}

void prop_spring_f32(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, float value, float duration,
                     float bounce) {
  prop_animate_f32(scene, id, prop, kind, spring_pair_request(duration, bounce), value);
}

void prop_spring_vec2(MotionScene& scene, NodeId id, PropId prop, ValueKind kind, Vec2 value, float duration,
                      float bounce) {
  prop_animate_vec2(scene, id, prop, kind, spring_pair_request(duration, bounce), value);
}

// The rest test, seed and retarget of prop_animate_color in one go: the track is looked up once
// and the target converted once, for what is most commits' most frequent call.
void prop_animate_color(MotionScene& scene, NodeId id, PropId prop, Color value, float duration, float bounce) {
  // The track is found here once and handed on, so a caller that already holds it can go to
  // prop_animate_color_found directly.
  prop_animate_color_found(scene, id, prop, track_of(scene, id, prop), value, duration, bounce);
}

// The track passed must be the one of this id and property, or nullopt if there is none: it isn't
// looked up again, and a stale index would animate some other track.
void prop_animate_color_found(MotionScene& scene, NodeId id, PropId prop, std::optional<uint32_t> t, Color value,
                              float duration, float bounce, uint32_t hint) {
  auto i = scene_node_index_at(scene, id, hint);
  if (!i) return;
  // Read before anything asks for another pair.
  const AnimateRequest& req = kept_spring_request(duration, bounce);
  const std::array<float, 4> lanes = mix_lanes(value);
  // Together with t this stands for prop_has_track: a filled slot also rules out seeding from the
  // static colour.
  const bool slot = scene_level(prop) && slot_present(scene.nodes[*i], raw(prop));
  bool rests = false;
  if (!t && !slot) {
    // No track: a static colour equal to the target rests; otherwise it seeds the track.
    if (auto s = prop_static_color(scene, *i, prop)) {
      const std::array<float, 4> from = color_to_mix_space(*s);
      // Compared as lanes, so the static colour is converted once and serves as the seed if it
      // differs.
      rests = from == lanes;
      if (!rests) {
        const PutResult r = put(scene, id, prop, ValueKind::Color, from);
        handle_write(scene, *i, prop, r.handle, r.changed);
        // The start below then runs on the track just made, from the static colour to the target.
        t = r.handle.track;
      }
    }
  }
  if (!rests) {
    if (t) {
      // The start checks the lane count first.
      const bool started = store_animate_lanes(scene.store, *t, lanes, req);
      track_write(scene, *i, prop, *t, started);
    } else {
      // Without a track or a static colour there is nothing to move from, so the target is put at
      // once.
      const PutResult r = put(scene, id, prop, ValueKind::Color, lanes);
      handle_write(scene, *i, prop, r.handle, r.changed);
    }
  }
  scene_note_change(scene, id, prop_dirty_bits(prop), transition_time_scale(req.transition));
}

// Doesn't seed: without a track the radii take the target at once. Nothing is noted on the scene
// either, so a caller that needs a change noted does it itself.
void prop_animate_radius(MotionScene& scene, uint32_t i, const Radii& radii, const AnimateRequest& req) {
  const NodeId id = scene_node(scene, i).id;
  if (auto t = track_of(scene, id, PropId::Radius)) {
    store_check_lane_count(scene.store, *t, 4);
    const bool started = store_animate_lanes(scene.store, *t, radii, req);
    track_write(scene, i, PropId::Radius, *t, started);
    return;
  }
  const PutResult r = store_put_radius(scene, id, radii);
  handle_write(scene, i, PropId::Radius, r.handle, r.changed);
}

// Moves a node to a frame at once, ending any travel and any animation of the frame. The node's
// own frame and its track are both written, so readers of either agree.
void prop_set_frame(MotionScene& scene, NodeId id, Rect r) {
  auto i = scene_node_index(scene, id);
  if (!i) return;
  SceneNode& n = scene.nodes[*i];
  // The same frame is skipped only if there is no travel and the frame's track is idle; otherwise
  // the call has to go on, to stop the movement at this frame.
  if (n.frame[0] == r.x && n.frame[1] == r.y && n.frame[2] == r.w && n.frame[3] == r.h && !n.travel_active) {
    if (!track_active(scene, track_of(scene, id, PropId::Frame))) return;
  }
  // Has to run before the frame is overwritten, as it needs the old width: going from 100 to 120
  // passes 20. The negated test lets a NaN width count as a change.
  if (!(n.frame[2] == r.w)) store_trailing_shift(scene, *i, r.w - n.frame[2]);
  travel_end(scene, *i);
  // The node is reached through its index again after the calls above rather than through n.
  scene.nodes[*i].frame = {r.x, r.y, r.w, r.h};
  prop_put_frame(scene, *i, r);
  scene_mark_dirty(scene, *i);
}

// True only for a node that is fully present, isn't travelling, shows exactly r and has nothing
// animating, not just its frame. An unknown id gives false.
bool prop_frame_rests_at(const MotionScene& scene, NodeId id, Rect r) {
  auto i = scene_node_index(scene, id);
  if (!i) return false;
  const SceneNode& n = scene.nodes[*i];
  if (n.presence.state != kPresent || n.travel_active) return false;
  Rect cur{n.frame[0], n.frame[1], n.frame[2], n.frame[3]};
  // The track's present values win over the static frame, which may differ from what is shown
  // during an animation.
  if (auto v = store_track_values(scene, *i, raw(PropId::Frame))) {
    if (v->size() < 4) fatal("frame track with fewer than four lanes");
    cur = edges_rect(*v);
  }
  if (!(cur == r)) return false;
  // An empty active list answers for all nodes, without a look at this one.
  return scene.store.active.empty() || !store_node_animating(scene.store, id);
}

// Only a running track overrides the caller's colour: an idle one is passed over, even if it holds
// another value.
Color prop_animated_or_color(const MotionScene& scene, NodeId id, PropId prop, Color fallback) {
  if (track_active(scene, track_of(scene, id, prop))) {
    if (auto c = prop_value_color(scene, id, prop)) return *c;
  }
  return fallback;
}

MotionShadow prop_animated_or_shadow(const MotionScene& scene, NodeId id, uint32_t shadow,
                                     const MotionShadow& fallback) {
  // Only shadows 0 to 3 have a property, at consecutive ids from Shadow0; any higher index keeps
  // its fallback. With nothing active in the store, the lookup is spared.
  if (shadow > 3 || scene.store.active.empty()) return fallback;
  const PropId prop{static_cast<uint16_t>(raw(PropId::Shadow0) + shadow)};
  if (!track_active(scene, track_of(scene, id, prop))) return fallback;
  auto q = prop_value_quad(scene, id, prop);
  if (!q) return fallback;
  // Fields that aren't animated here keep the caller's values.
  MotionShadow out = fallback;
  // The shadow is stored like a rect: lanes 2, 4, 10, 5 read back as x 2, y 4, width 8 and height
  // 1, which are the offset, blur 8 and spread 1.
  out.x = q->x;
  out.y = q->y;
  out.blur = q->w > 0.0f ? q->w : 0.0f;  // also turns NaN into 0
  out.spread = q->h;
  return out;
}

// Stops at the first running track. A property has to be in this list to count, and an idle track
// doesn't.
bool node_paint_props_live(const MotionScene& scene, NodeId id) {
  for (uint16_t p : {88, 69, 70, 71, 72, 90, 91, 92, 93}) {
    if (track_active(scene, track_of(scene, id, PropId{p}))) return true;
  }
  return false;
}

// True if a listed property, a paint property or the node's loop is running. Reduced motion leaves
// only the loop out: tracks still count.
bool node_motion_live(const MotionScene& scene, NodeId id, bool reduced_motion, const LoopMap& loops) {
  for (uint16_t p : {1, 11, 10, 2, 3, 79, 89, 4}) {
    if (track_active(scene, track_of(scene, id, PropId{p}))) return true;
  }
  if (node_paint_props_live(scene, id)) return true;
  if (!reduced_motion) {
    if (auto it = loops.find(id); it != loops.end()) {
      // The loop is judged at the node's own clock time, not at a shared one.
      return loop_is_running(it->second, store_node_clock_time(scene.store, id));
    }
  }
  return false;
}

float prop_group_rest_value(const MotionScene& scene, const GroupRestInputs& in, float mix) {
  float rest, engaged;
  if (in.rest_pair) {
    rest = in.rest_pair->first;
    engaged = in.rest_pair->second;
  } else if (!in.group_rest_marker) {
    return 1.0f;
  } else {
    rest = engaged = 1.0f;
  }
  if (scene_node_index(scene, in.id)) {
    // The track replaces the rest end only, and only for a node in the scene; the engaged end
    // stays as given.
    if (auto v = store_value_f32(scene, in.id, PropId::GroupRest)) rest = *v;
  }
  // Visible focus inside the group counts as fully engaged, whatever mix was passed.
  if (in.focus_visible && in.focus_within) mix = 1.0f;
  return rest + (engaged - rest) * mix;
}

}  // namespace zarn::motion

namespace zarn::motion {

// Collects the indices of marked elements whose group rest isn't animating now. They come in the
// order of the entries, and an element named twice is listed twice.
std::vector<uint32_t> runtime_prop_request(const MotionScene& scene, std::span<const PropRequestEntry> entries,
                                           const std::function<std::optional<PropRequestElement>(uint64_t)>& element) {
  std::vector<uint32_t> out;
  for (const PropRequestEntry& e : entries) {
    if (e.kind != 0 || e.prop != PropId::GroupRest) continue;
    // Asked only for entries that passed the test above; an id that gives no element is skipped.
    auto el = element(e.element_id);
    if (!el || !el->group_rest_marker) continue;
    if (track_active(scene, track_of(scene, el->id, PropId::GroupRest))) continue;
    out.push_back(el->index);
  }
  return out;
}

}  // namespace zarn::motion
