// The animatable scalar and geometric properties of one element brought over to its scene node:
// each jumps, starts or retargets an animation, or is left alone when nothing changed.
#include <array>
#include <cmath>

#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/element_commit.h"
#include "zarn/src/runtime/element_motion/prop_requests.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;
using motion::ValueKind;
using motion::Vec2;

// Largest difference per corner at which a running radius animation's target still counts as the
// wanted radius.
constexpr float kSettleTolerance = 0.001f;

bool has_loop(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->loop;
}

// At namespace scope: a function-local one would test its guard on every call.
const MotionLook kNoLook{};

const MotionLook& look_of(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d ? d->motion : kNoLook;
}

motion::AnimateRequest request_of(const motion::Transition& t) {
  motion::AnimateRequest r;
  r.transition = t;
  return r;
}

// The motion spring's request, which the pass has built from the same pair before this step.
const motion::AnimateRequest& spring_of(const ElementCommit& e) { return e.layout; }

// Inline: the step asks it up to seven times an element, mostly of a node with no tracks.
[[gnu::always_inline]] inline std::optional<uint32_t> track_of(const CommitPass& p, const ElementCommit& e,
                                                                PropId prop) {
  const NodeTracks& t = e.tracks;
  // An incomplete list may lack a track the node does have, so only the store can answer.
  if (!t.complete) return motion::store_find_track(p.scene.store, NodeId{e.node}, prop);
  // The bit settles the absent case without a search; the loop below only finds which track it is.
  if (!(t.has & node_tracks_bit(prop))) return std::nullopt;
  for (uint8_t k = 0; k < t.count; ++k)
    if (t.props[k] == prop) return t.tracks[k];
  return std::nullopt;
}

// One walk of the node's chain instead of a store lookup per property.
void node_tracks_into(NodeTracks& out, const motion::MotionStore& store, NodeId node) {
  out.has = 0;
  out.count = 0;
  out.complete = true;
  motion::store_for_node_tracks(store, node, [&](uint32_t t) {
    // The list is full. Clearing `complete` sends every later track_of for this element to the
    // store; the return leaves only this callback, not the walk.
    if (out.count == out.props.size()) {
      out.complete = false;
      return;
    }
    const PropId prop = store.records[t].prop;
    out.has |= node_tracks_bit(prop);
    out.props[out.count] = prop;
    out.tracks[out.count++] = t;
  });
}

bool track_live(const CommitPass& p, uint32_t t) { return p.scene.store.active_pos[t] != motion::kNone; }

void write_slot(CommitPass& p, uint32_t node_index, PropId prop, const motion::PutResult& put) {
  // The slot takes the handle whether or not the value changed; only a changed value marks the
  // node dirty.
  motion::SceneNode& n = p.scene.nodes[node_index];
  motion::slot_put(n, motion::raw(prop), put.handle);
  if (put.changed) motion::scene_mark_dirty(p.scene, node_index);
}

// The element pass has just found the node and noted where on the record.
std::optional<uint32_t> node_of(const CommitPass& p, const ElementRecord& r, const ElementCommit& e) {
  return motion::scene_node_index_at(p.scene, NodeId{e.node}, r.scene_node);
}

// prop_rests_at_radius, with the track read off the listed ones.
[[gnu::always_inline]] inline bool radius_rests(const CommitPass& p, const ElementCommit& e, uint32_t node,
                                                const motion::Radii& radii) {
  const motion::SceneNode& n = p.scene.nodes[node];
  if (motion::slot_present(n, motion::raw(PropId::Radius)) || track_of(p, e, PropId::Radius)) return false;
  return n.radii[0] == radii[0] && n.radii[1] == radii[1] && n.radii[2] == radii[2] && n.radii[3] == radii[3];
}

// Either writes the radii at once or animates to them from what the node shows. Both ways first
// ask whether the node rests at the target, with neither slot nor track, so that an unchanged
// element gets no radius track.
void commit_radius(CommitPass& p, const ElementRecord& r, const ElementCommit& e, std::optional<uint32_t> n,
                   bool jump) {
  if (!n) return;
  const motion::Radii radii = corner_radii_of(r);
  if (jump) {
    if (p.scene.dedupe_targets) {
      // With deduplication on, a jump to where a live animation is already heading is dropped and
      // the animation runs on. A target of 8.0005 against a wanted 8 differs by 0.0005, within
      // 0.001, so it is left alone; one corner further off is enough to make the jump.
      if (auto t = track_of(p, e, PropId::Radius); t && track_live(p, *t)) {
        std::array<float, 4> f{};
        motion::store_final_targets(p.scene.store, motion::store_handle(p.scene.store, *t), f, 4);
        bool within = true;
        for (int k = 0; k < 4; ++k) within = within && std::fabs(f[k] - radii[k]) <= kSettleTolerance;
        if (within) return;
      }
    }
    if (!radius_rests(p, e, *n, radii))
      write_slot(p, *n, PropId::Radius, motion::store_put_radius(p.scene, NodeId{e.node}, radii));
    return;
  }
  if (!radius_rests(p, e, *n, radii)) {
    // The animation needs a starting value. Without a track, the node's present radii are put in
    // first, so that the corners move from what is shown and do not begin at the target.
    if (!motion::prop_has_track(p.scene, *n, PropId::Radius)) {
      const motion::Radii seed = p.scene.nodes[*n].radii;
      write_slot(p, *n, PropId::Radius, motion::store_put_radius(p.scene, NodeId{e.node}, seed));
    }
    motion::prop_animate_radius(p.scene, *n, radii, spring_of(e));
  }
  // Reached on the animated path even when the radii rest, so the change is noted for every
  // element that does not jump; an instant pair is noted with a time of 0.
  motion::scene_note_change(p.scene, NodeId{e.node}, motion::prop_dirty_bits(PropId::Radius),
                            instant_pair(e.D, e.B) ? 0.0f : e.D);
}

// `n`: where the node is in the scene, if it is there.
void commit_opacity(CommitPass& p, const ElementRecord& r, const ElementCommit& e, std::optional<uint32_t> n,
                    bool jump) {
  // A live binding drives the opacity itself, and a value written here would compete with it.
  if (has_live_binding(r.semantics.get(), LiveTarget::Opacity)) return;
  const NodeId id{e.node};
  const float v = r.visual.opacity;
  if (jump) {
    // What the setter finds of a node without an opacity track that already shows `v`: nothing to write.
    if (!track_of(p, e, PropId::Opacity)) {
      if (!n) return;
      const motion::SceneNode& sn = p.scene.nodes[*n];
      if (!motion::slot_present(sn, motion::raw(PropId::Opacity)) && sn.opacity == v) return;
    }
    motion::prop_set_f32(p.scene, id, PropId::Opacity, ValueKind::Level, v);
    return;
  }
  const ElProps* props = r.semantics.get();
  if (!props || !props->opacity_transition) {
    // A node without an opacity track that already shows `v` rests: the animation only notes the change.
    if (n && !track_of(p, e, PropId::Opacity)) {
      const motion::SceneNode& sn = p.scene.nodes[*n];
      if (!motion::slot_present(sn, motion::raw(PropId::Opacity)) && sn.opacity == v) {
        motion::scene_note_change(p.scene, id, motion::prop_dirty_bits(PropId::Opacity),
                                  motion::transition_time_scale(spring_of(e).transition));
        return;
      }
    }
    motion::prop_animate_f32(p.scene, id, PropId::Opacity, ValueKind::Level, spring_of(e), v);
    return;
  }
  // With a transition of its own the opacity is compared by its final target, not by what it
  // shows: an animation already on its way to `v` is not started again. Without a stored target
  // the node's plain opacity stands in.
  std::optional<float> target = motion::store_final_target_f32(p.scene, id, PropId::Opacity);
  if (!target && n) target = p.scene.nodes[*n].opacity;
  if (!(target && *target == v))
    motion::prop_animate_f32(p.scene, id, PropId::Opacity, ValueKind::Level, request_of(*props->opacity_transition), v);
}

Vec2 presented_offset(const CommitPass& p, uint64_t node) {
  // Asks the store and not the element's track list, which was made before commit_offset could
  // have added an offset track; commit_landing_shift depends on seeing that one.
  if (!motion::store_find_track(p.scene.store, NodeId{node}, PropId::Offset)) return {0, 0};
  return motion::prop_value_vec2(p.scene, NodeId{node}, PropId::Offset).value_or(Vec2{0, 0});
}

// Brings the offset over in one of three ways: set at once when `O` holds, animated when the
// target differs, or, with the target unchanged, shifted by `e.R` and animated back. Loops and
// live bindings keep the offset to themselves.
void commit_offset(CommitPass& p, const ElementRecord& r, const MotionLook& look, ElementCommit& e, bool O) {
  if (has_loop(r) || has_live_binding(r.semantics.get(), LiveTarget::Offset)) return;
  const NodeId id{e.node};
  const Vec2 offset{look.offset.x, look.offset.y};
  const std::optional<uint32_t> track = track_of(p, e, PropId::Offset);
  // Without a track the offset is zero already, so a zero offset with no shift needs no write and
  // creates no track.
  if (e.R == 0.0f && offset == Vec2{0, 0} && !track) return;
  if (O) {
    motion::prop_set_vec2(p.scene, id, PropId::Offset, ValueKind::Position, offset);
    return;
  }
  // The final target is compared, not the presented value, so an animation halfway to the same
  // offset does not count as a change.
  const Vec2 target = motion::store_final_target_vec2(p.scene, id, PropId::Offset).value_or(Vec2{0, 0});
  const motion::AnimateRequest own =
      look.offset_transition ? request_of(*look.offset_transition) : spring_of(e);
  if (!(target == offset)) {
    // The start is moved before the animation begins: an offset shown at 0 with `e.Y` of 20 is set
    // to 20 and then animated to the new target. The element is marked as moved, which its
    // children pick up in element_properties.
    if (e.Y != 0.0f) {
      const Vec2 at = presented_offset(p, e.node);
      motion::prop_set_vec2(p.scene, id, PropId::Offset, ValueKind::Position, {at.x, at.y + e.Y});
      set_moved(p, e.index);
    }
    motion::prop_animate_vec2(p.scene, id, PropId::Offset, ValueKind::Position, own, offset);
    return;
  }
  if (e.R == 0.0f) return;
  // A row moved by a reorder jumps by its offset and slides back, keeping the speed it had.
  const Vec2 at = presented_offset(p, e.node);
  std::array<float, 2> velocity{0, 0};
  // Read before the offset is set and animated below, so that the speed is still the one the row
  // had on screen. An offset takes two neighbouring lanes, x and then y.
  if (track) {
    const uint32_t lane = p.scene.store.first_lane[*track];
    velocity = {p.scene.store.velocities[lane], p.scene.store.velocities[lane + 1]};
  }
  motion::prop_set_vec2(p.scene, id, PropId::Offset, ValueKind::Position, {at.x, at.y + e.R});
  motion::prop_animate_vec2(p.scene, id, PropId::Offset, ValueKind::Position, e.layout, offset);
  // A row that was at rest needs nothing beyond the animation above. Otherwise the lanes are
  // animated again towards the same targets, now starting with the saved velocity.
  if (velocity[0] != 0.0f || velocity[1] != 0.0f) {
    const std::array<float, 2> targets{offset.x, offset.y};
    const uint32_t t = motion::store_ensure_track(p.scene.store, id, PropId::Offset, ValueKind::Position, targets);
    motion::store_animate_lanes(p.scene.store, t, targets, e.layout, std::span<const float>(velocity));
  }
  set_moved(p, e.index);
}

// Shifts an element sideways by its landing distance and lets it slide to its offset. It must run
// after commit_offset, as it starts from the offset that step left: shown at x = 5 with `dx` of
// -30, the slide begins at -25.
void commit_landing_shift(CommitPass& p, const ElementRecord& r, const MotionLook& look, const ElementCommit& e) {
  if (p.landing.empty() || has_loop(r) || has_live_binding(r.semantics.get(), LiveTarget::Offset)) return;
  for (const LandingOffset& l : p.landing) {
    if (l.element != e.index) continue;
    const NodeId id{e.node};
    const Vec2 at = presented_offset(p, e.node);
    motion::prop_set_vec2(p.scene, id, PropId::Offset, ValueKind::Position, {at.x + l.dx, at.y});
    const motion::AnimateRequest req = look.offset_transition ? request_of(*look.offset_transition) : spring_of(e);
    motion::prop_animate_vec2(p.scene, id, PropId::Offset, ValueKind::Position, req, {look.offset.x, look.offset.y});
    set_moved(p, e.index);
    // The first entry for an element is the one applied; later ones for the same element are not
    // read.
    return;
  }
}

void remove_track(CommitPass& p, uint64_t node, uint32_t t) {
  // The track is unhooked from the node's chain while it still exists, and removed from the store
  // after that.
  motion::store_take_node_tracks(p.scene.store, NodeId{node}, t);
  motion::store_remove_track(p.scene.store, t);
}

// Keeps a group's level in a GroupRest track. A group opacity drives the level to its value; when
// the element stops setting one, the level returns to 1 and a later commit removes the track. An
// element with neither value nor track leaves early, with both of its marks cleared.
void commit_group_opacity(CommitPass& p, ElementRecord& r, const MotionLook& look, const ElementCommit& e, bool O) {
  const std::optional<float> g = look.group_opacity;
  std::optional<uint32_t> t = track_of(p, e, PropId::GroupRest);
  r.group_opacity_returning = 0;
  // Paint multiplies the group by its track's level only for marked elements.
  r.group_rest = g ? 1 : 0;
  p.group_rests = p.group_rests || g;
  if (!g && !t) return;
  const NodeId id{e.node};
  const ElProps* props = r.semantics.get();
  const motion::AnimateRequest req =
      props && props->opacity_transition ? request_of(*props->opacity_transition) : spring_of(e);
  // An instant transition is handled as a jump, so that no animation is started for it.
  const bool G = O || req.transition.kind == motion::TransitionKind::Instant;
  if (g) {
    if (G) {
      motion::prop_set_f32(p.scene, id, PropId::GroupRest, ValueKind::Level, *g);
    } else if (t) {
      // Animated only when the target differs, so that repeated commits with the same value do not
      // restart the animation.
      if (motion::store_final_target_f32(p.scene, id, PropId::GroupRest) != g)
        motion::prop_animate_f32(p.scene, id, PropId::GroupRest, ValueKind::Level, req, *g);
    } else {
      // A group without a track has been showing at full level, so the track starts at 1: a new
      // group opacity of 0.4 runs from 1 to 0.4.
      motion::prop_set_f32(p.scene, id, PropId::GroupRest, ValueKind::Level, 1.0f);
      motion::prop_animate_f32(p.scene, id, PropId::GroupRest, ValueKind::Level, req, *g);
    }
    return;
  }
  if (!t) return;
  const std::optional<float> presented = motion::store_value_f32(p.scene, id, PropId::GroupRest);
  // The way back is over once the track is no longer live and shows exactly 1; removing it then
  // changes nothing on screen. A jump removes it at once, wherever the level stands.
  if (G || (!track_live(p, *t) && presented == 1.0f)) {
    remove_track(p, e.node, *t);
    return;
  }
  if (motion::store_final_target_f32(p.scene, id, PropId::GroupRest) != 1.0f)
    motion::prop_animate_f32(p.scene, id, PropId::GroupRest, ValueKind::Level, req, 1.0f);
  // The level is still below or on its way to 1, so the element stays marked although it no longer
  // sets a group opacity; without the mark paint would skip the level and the group would snap to
  // full.
  r.group_opacity_returning = 1;
  r.group_rest = 1;
  p.group_rests = true;
  group_rest_request(p.cs.prop_requests_queued, p.cs.prop_requests, e.node);
}

// A one-lane property that rests at `rest` when the element does not set it.
void animate_from_rest(CommitPass& p, const ElementCommit& e, PropId prop, ValueKind kind, bool jump,
                       const std::optional<motion::Transition>& transition, float value, float rest) {
  const NodeId id{e.node};
  if (jump) {
    motion::prop_set_f32(p.scene, id, prop, kind, value);
    return;
  }
  // A property already heading for the value is left to run on.
  if (motion::store_final_target_f32(p.scene, id, prop) == value) return;
  // Without a track the property has been at its rest value, so that is where the animation
  // starts: a first scale of 1.2 is set to 1 and then animated to 1.2.
  if (!track_of(p, e, prop)) motion::prop_set_f32(p.scene, id, prop, kind, rest);
  motion::prop_animate_f32(p.scene, id, prop, kind, transition ? request_of(*transition) : spring_of(e), value);
}

void commit_blur(CommitPass& p, const ElementRecord& r, const MotionLook& look, const ElementCommit& e, bool jump) {
  if (has_live_binding(r.semantics.get(), LiveTarget::Blur)) return;
  // Zero blur with no track needs no write; with a track, zero is still committed so that an
  // earlier blur goes away.
  if (look.blur == 0.0f && !track_of(p, e, PropId::Blur)) return;
  const NodeId id{e.node};
  // A new element has no earlier blur to move from and shows its value at once.
  if (jump || !e.existed) {
    motion::prop_set_f32(p.scene, id, PropId::Blur, ValueKind::Length, look.blur);
  } else if (look.blur_transition) {
    motion::prop_animate_f32(p.scene, id, PropId::Blur, ValueKind::Length, request_of(*look.blur_transition),
                             look.blur);
  } else {
    motion::prop_animate_f32(p.scene, id, PropId::Blur, ValueKind::Length, spring_of(e), look.blur);
  }
}

}  // namespace

// Commits one element's properties in a fixed order. The track list is filled first because the
// steps below look their tracks up in it; it is a snapshot, good for a property until the step
// that writes that property.
void element_properties(CommitPass& p, ElementCommit& e) {
  ElementRecord& r = p.table[e.index];
  node_tracks_into(e.tracks, p.scene.store, NodeId{e.node});
  const bool J = e.frame_hold || e.forced_jump;
  if (e.existed) {
    const std::optional<uint32_t> n = node_of(p, r, e);
    commit_radius(p, r, e, n, J);
    commit_opacity(p, r, e, n, J);
  }
  // The mark passes from parent to child, so a parent has to be committed before its children for
  // a whole subtree to be marked.
  if (!p.scratch.moved.empty() && r.parent && moved(p, *r.parent)) set_moved(p, e.index);
  // Wider than `J`: new and exiting elements and reduced motion also make offset, group opacity,
  // scale and rotation jump, while radius and opacity follow `J` alone.
  const bool O = e.frame_hold || !e.existed || e.exiting || p.cs.reduced_motion;
  const MotionLook& look = look_of(r);
  commit_offset(p, r, look, e, O);
  commit_landing_shift(p, r, look, e);
  commit_group_opacity(p, r, look, e, O);

  // A scale of 1 counts as active while a track remains, so an element returning from 1.2 to 1 is
  // still committed and marked until that track is gone.
  r.scale_active = !(r.scale() == 1.0f && !track_of(p, e, PropId::StyleScale));
  if (r.scale_active)
    animate_from_rest(p, e, PropId::StyleScale, ValueKind::Factor, O, look.scale_transition, r.scale(), 1.0f);
  if (look.rotation != 0.0f || track_of(p, e, PropId::Rotation))
    animate_from_rest(p, e, PropId::Rotation, ValueKind::Rotation, O, look.rotation_transition, look.rotation, 0.0f);
  commit_blur(p, r, look, e, paint_jump(p, e));
}

}  // namespace zarn
