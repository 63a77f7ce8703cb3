/*
 * Brings scene nodes in and out by one animated number per node, the presence, which mixes a from
 * look at 0 with a to look at 1. Callers wrap what they need in an event for presence_step, which
 * touches nothing but the node's block and epoch and returns effects. presence_apply_effects then
 * carries these out in order on the scene, its tracks and its removal queue. A new node takes the
 * same path, except that its block is stepped before the node exists. When a run is interrupted
 * midway, an end look is solved afresh so that the picture doesn't jump.
 */
#include "zarn-motion/src/scene/presence.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

namespace ev = presence_event;
namespace fx = presence_effect;

// Equal to kDirtyOpacity | kDirtyEffect, which is also what kSceneDirty holds for presence.
constexpr uint32_t kPresenceBits = 20;

// Looks come from element styles: a NaN takes the neutral value instead of reaching geometry.
float clamp_or(float v, float lo, float hi, float neutral) { return std::isnan(v) ? neutral : std::clamp(v, lo, hi); }
float finite_or(float v, float neutral) { return std::isfinite(v) ? v : neutral; }

AnimateRequest spring_request(SpringPair p, float delay = 0) {
  AnimateRequest r = spring_pair_request(p.duration, p.bounce);
  r.velocity_mode = VelocityMode::Keep;
  r.delay = std::isfinite(delay) && delay > 0.0f ? delay : 0.0f;
  return r;
}

bool is_neutral(const ClampedLook& l) {
  const auto& v = l.values;
  return l.edge == kNoEdge && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0 && v[0] == 1 && v[8] == 1 &&
         v[6] == 0 && v[1] == 1;
}

// None when the node has no track to sample; presence_reenter and presence_exit then take 1, a
// fully present node.
std::optional<float> sampled_presence(const MotionScene& scene, uint32_t i) {
  const TrackSlot slot = slot_of(scene.nodes[i], raw(PropId::Presence));
  if (!slot.present) return std::nullopt;
  auto s = store_sample_track(scene.store, slot.handle);
  if (!s) return std::nullopt;
  return s->values[0];
}

bool has_presence_track(const MotionScene& scene, uint32_t i) {
  return slot_present(scene.nodes[i], raw(PropId::Presence)) ||
         store_find_track(scene.store, scene.nodes[i].id, PropId::Presence).has_value();
}

void set_presence(MotionScene& scene, uint32_t i, float v) {
  const PutResult r = prop_put_presence(scene, scene.nodes[i].id, v);
  SceneNode& n = scene.nodes[i];
  slot_put(n, raw(PropId::Presence), r.handle);
  if (r.changed) scene_mark_dirty(scene, i);
}

// The node's entry becomes the one equal to `settings`; the table is asked only when it changes.
void put_settings(MotionScene& scene, uint32_t i, const PresenceSpec& settings) {
  const uint32_t old = scene.nodes[i].presence_entry;
  if (presence_same(scene.presences.entries[old], settings)) return;
  const uint32_t entry = presence_table_add(scene.presences, settings);
  presence_table_drop(scene.presences, old);
  scene.nodes[i].presence_entry = entry;
}

void run(MotionScene& scene, uint32_t i, const PresenceEvent& e) {
  auto effects = presence_step_node(scene, i, e);
  presence_apply_effects(scene, i, effects);
}

}  // namespace

std::vector<PresenceEffect> presence_step_node(MotionScene& scene, uint32_t i, const PresenceEvent& e) {
  SceneNode& n = scene.nodes[i];
  const bool was_exiting = n.presence.state == kExiting;
  auto effects = presence_step(n.presence, n.presence_epoch, e);
  // Keeps the scene's count of exiting nodes: a beginning exit adds 1, and a node turned back adds
  // 0 - 1, which wraps to a decrement and needs a counter of the same width. A state change that
  // bypasses this function would put the count off.
  scene.exiting += uint32_t(n.presence.state == kExiting) - uint32_t(was_exiting);
  return effects;
}

ClampedLook presence_clamp_look(const PresenceLook& l) {
  ClampedLook c;
  c.feather = finite_or(l.edge_feather, 0);
  c.edge = l.edge;
  c.pivot = {finite_or(l.pivot.x, 0.5f), finite_or(l.pivot.y, 0.5f)};
  c.flags = l.flags;
  const float ox = finite_or(l.offset.x, 0), oy = finite_or(l.offset.y, 0);
  const float fx_ = finite_or(l.offset_fraction.x, 0), fy = finite_or(l.offset_fraction.y, 0);
  // Blur is kept for looks that stay in place: 6 becomes 4 without an offset and 0 with one.
  const bool still = ox == 0 && oy == 0 && fx_ == 0 && fy == 0;
  // Bit 0 of the flags permits a stronger shrink: a scale of 0.7 stays with it and becomes 0.9
  // without.
  const float scale_lo = (l.flags & 1) ? 0.5f : 0.9f;
  c.values = {clamp_or(l.opacity, 0, 1, 1),
              clamp_or(l.scale, scale_lo, 1.1f, 1),
              ox,
              oy,
              fx_,
              fy,
              still ? clamp_or(l.blur, 0, 4, 0) : 0.0f,
              l.edge != kNoEdge ? 1.0f : 0.0f,
              clamp_or(l.fade, 0, 1, 1)};
  return c;
}

LookValues presence_look_mix(const LookValues& from, const LookValues& to, float x) {
  LookValues out{};
  for (size_t k = 0; k < out.size(); ++k) out[k] = to[k] * x + from[k] * (1.0f - x);
  return out;
}

std::vector<PresenceEffect> presence_step(PresenceBlock& b, uint32_t& epoch, const PresenceEvent& event) {
  std::vector<PresenceEffect> out;
  if (auto* m = std::get_if<ev::Mount>(&event)) {
    b.from = m->look.values;
    b.to = kNeutralLook;
    b.state = m->animate ? kEntering : kPresent;
    if (m->animate) {
      out = {fx::SetPresence{0}, fx::Animate{1, m->request},
             fx::NoteChange{transition_time_scale(m->request.transition), kPresenceBits}};
    } else {
      out = {fx::SetPresenceIfNeeded{1}};
    }
  } else if (auto* r = std::get_if<ev::Reenter>(&event)) {
    const float p = r->presence;
    if (p <= 0.001f) {
      b.from = r->look.values;
    } else {
      LookValues current{};
      for (size_t k = 0; k < 9; ++k) current[k] = b.from[k] * (1.0f - p) + b.to[k] * p;
      const float div = std::max(1.0f - p, 0.001f);
      // Solves for the from look that, mixed with the neutral one at p, gives what shows now;
      // neutral is 1 for opacity and scale and 0 for the others here. With opacity showing 0.4 at
      // p 0.5, from becomes -0.2, as -0.2 * 0.5 + 0.5 is 0.4, so the result may leave the normal
      // range. The floor on div keeps it finite at p 1, and index 8, the fade, isn't touched.
      for (size_t k = 0; k < 8; ++k) b.from[k] = (current[k] - (k < 2 ? p : 0.0f)) / div;
    }
    b.to = kNeutralLook;
    b.state = kEntering;
    ++epoch;
    out = {fx::MarkDirty{}, fx::Animate{1, r->request},
           fx::NoteChange{transition_time_scale(r->request.transition), kPresenceBits}};
  } else if (auto* s = std::get_if<ev::SetLook>(&event)) {
    b.from = s->look.values;
    b.to = kNeutralLook;
    b.state = kPresent;
    ++epoch;
    out = {fx::SetPivot{s->look.pivot}, fx::SetEdge{s->look.feather, s->look.edge}, fx::SetPresence{1}};
  } else if (std::holds_alternative<ev::Reset>(event)) {
    b.from = kNeutralLook;
    b.state = kPresent;
    out = {fx::SetPresence{1}};
  } else if (auto* w = std::get_if<ev::EnterWith>(&event)) {
    b.state = kEntering;
    out = {fx::SetPresence{0}, fx::Animate{1, w->request}};
  } else if (auto* x = std::get_if<ev::Exit>(&event)) {
    if (b.state == kExiting) return out;
    const float p = x->presence;
    // Nothing to see yet, so the node goes at once and its block stays as it was. A from opacity
    // of 0 at presence 0 qualifies; one of 0.5 fades out normally.
    if (p < 0.001f && b.to[0] * p + b.from[0] * (1.0f - p) < 1.0f / 512.0f) {
      out = {fx::RemoveNow{}};
      return out;
    }
    LookValues current;
    if (p < 0.001f) {
      current = presence_look_mix(b.from, b.to, p);
    } else if (p >= 0.999f) {
      current = kNeutralLook;
    } else {
      current = presence_look_mix(b.from, b.to, p);
      current[8] = b.to[8];
    }
    const LookValues& exit = x->look.values;
    if (p < 0.001f || p >= 0.999f) {
      b.to = current;
    } else {
      const float div = std::max(p, 0.001f);
      // The same solving for the other end: to is chosen so that mixing it with the exit look at p
      // gives the current one. Entering from opacity 0.4 at p 0.25 shows 0.55, and leaving towards
      // 0 needs a to of 0.55 / 0.25, or 2.2.
      for (size_t k = 0; k < 8; ++k) b.to[k] = (current[k] - exit[k]) / div + exit[k];
    }
    b.from = exit;
    b.state = kExiting;
    ++epoch;
    // With an exit scale of 1 the pivot in force stays, so a scaling still in progress keeps its
    // centre.
    if (exit[1] != 1.0f) out.push_back(fx::SetPivot{x->look.pivot});
    if (x->look.edge != kNoEdge) out.push_back(fx::SetEdge{x->look.feather, x->look.edge});
    out.push_back(fx::MarkDirty{});
    if (p < 0.001f) {
      // The to look is now what was showing near 0, so the presence jumps to 1 without a visible
      // change and the exit has its whole range to run down.
      out.push_back(fx::SetPresence{1});
    } else {
      // Must come before Animate, which puts the target straight away on a node without a track:
      // the node would vanish instead of fading.
      out.push_back(fx::EnsureSeeded{});
    }
    out.push_back(fx::Animate{0, x->request});
    out.push_back(fx::NoteChange{transition_time_scale(x->request.transition), kPresenceBits});
  } else if (std::holds_alternative<ev::Settled>(event)) {
    if (b.state == kEntering) {
      b.state = kPresent;
    } else if (b.state == kExiting) {
      out = {fx::ScheduleRemoval{}};
    }
  } else if (auto* g = std::get_if<ev::Progress>(&event)) {
    // Ends the exit as soon as the mixed opacity falls below 1/255 rather than waiting for the
    // spring to settle: with from 0 and to 1, a presence of 0.003 is enough.
    if (b.state == kExiting && (b.to[0] - b.from[0]) * g->presence + b.from[0] < 1.0f / 255.0f) {
      out = {fx::ScheduleRemoval{}};
    }
  }
  return out;
}

void presence_apply_effects(MotionScene& scene, uint32_t i, const std::vector<PresenceEffect>& effects) {
  for (const PresenceEffect& e : effects) {
    if (!scene_node(scene, i).alive) return;  // removed by an earlier effect
    if (auto* s = std::get_if<fx::SetPresence>(&e)) {
      set_presence(scene, i, s->value);
    } else if (auto* s = std::get_if<fx::SetPresenceIfNeeded>(&e)) {
      // A missing track already reads as 1, so none is made for a node that simply appears.
      if (!has_presence_track(scene, i) && s->value == 1.0f) continue;
      set_presence(scene, i, s->value);
    } else if (std::holds_alternative<fx::EnsureSeeded>(e)) {
      if (!has_presence_track(scene, i)) set_presence(scene, i, 1.0f);
    } else if (auto* a = std::get_if<fx::Animate>(&e)) {
      auto t = store_find_track(scene.store, scene.nodes[i].id, PropId::Presence);
      if (!t) {
        set_presence(scene, i, a->target);
        continue;
      }
      store_check_lane_count(scene.store, *t, 1);
      const std::array<float, 1> target = {a->target};
      const bool started = store_animate_lanes(scene.store, *t, target, a->request);
      SceneNode& n = scene.nodes[i];
      slot_put(n, raw(PropId::Presence), store_handle(scene.store, *t));
      if (started) scene_mark_dirty(scene, i);
    } else if (std::holds_alternative<fx::MarkDirty>(e)) {
      scene_mark_dirty(scene, i);
    } else if (auto* p = std::get_if<fx::SetPivot>(&e)) {
      scene.nodes[i].pivot = {p->pivot.x, p->pivot.y};
    } else if (auto* g = std::get_if<fx::SetEdge>(&e)) {
      scene.nodes[i].edge_feather = g->feather;
      scene.nodes[i].edge = g->edge;
    } else if (std::holds_alternative<fx::ScheduleRemoval>(e)) {
      // Settled and Progress can both ask for the same node, and it must be queued once. The node
      // itself stays alive here; removal is left to whoever empties the list.
      if (std::find(scene.exit_finished.begin(), scene.exit_finished.end(), i) == scene.exit_finished.end()) {
        scene.exit_finished.push_back(i);
      }
    } else if (std::holds_alternative<fx::RemoveNow>(e)) {
      scene_remove_node(scene, i);
    } else if (auto* c = std::get_if<fx::NoteChange>(&e)) {
      scene_note_change(scene, scene.nodes[i].id, c->bits, c->value);
    }
  }
}

void presence_snap_present(MotionScene& scene, uint32_t i) {
  run(scene, i, ev::SetLook{presence_clamp_look(scene_presence_of(scene, i).enter_look)});
}

void presence_reenter(MotionScene& scene, uint32_t i) {
  const float p = sampled_presence(scene, i).value_or(1.0f);
  const PresenceSpec& spec = scene_presence_of(scene, i);
  run(scene, i, ev::Reenter{p, presence_clamp_look(spec.enter_look), spring_request(spec.enter_spring)});
}

void presence_exit(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i || scene.nodes[*i].presence.state == kExiting) return;
  const float p = sampled_presence(scene, *i).value_or(1.0f);
  const PresenceSpec& spec = scene_presence_of(scene, *i);
  ClampedLook look = presence_clamp_look(spec.exit_look);
  // Whatever the style says, an exit ends at opacity 0; the Progress test in presence_step depends
  // on it.
  look.values[0] = 0.0f;
  run(scene, *i, ev::Exit{p, look, spring_request(spec.exit_spring)});
}

void presence_replay(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i || scene.nodes[*i].presence.state != kPresent) return;
  // Put to 0 first so that presence_reenter samples 0 and takes the enter look as it stands
  // instead of solving from a full presence.
  set_presence(scene, *i, 0.0f);
  presence_reenter(scene, *i);
}

void presence_update(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i || scene.nodes[*i].presence.state != kEntering) return;
  auto p = sampled_presence(scene, *i);
  // Ends an entrance that has hardly begun; one further along, or a node without a track, is left
  // alone.
  if (p && *p < 0.001f) presence_snap_present(scene, *i);
}

void presence_finish(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (i && scene.nodes[*i].presence.state == kEntering) presence_snap_present(scene, *i);
}

void presence_hide(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i) return;
  // State and settings stay, so the node remains in the scene, merely at presence 0.
  set_presence(scene, *i, 0.0f);
  scene_mark_dirty(scene, *i);
}

void presence_set_spec(MotionScene& scene, NodeId id, const PresenceSpec& spec) {
  if (auto i = scene_node_index(scene, id)) presence_set_spec_at(scene, *i, spec);
}

void presence_set_spec_at(MotionScene& scene, uint32_t index, const PresenceSpec& spec) {
  if (scene.nodes[index].presence.state != kExiting) put_settings(scene, index, spec);
}

void presence_put_entry(MotionScene& scene, uint32_t index, uint32_t entry) {
  SceneNode& n = scene.nodes[index];
  // The new one first: were both the same, its last user would drop it before it was held again.
  presence_table_hold(scene.presences, entry);
  presence_table_drop(scene.presences, n.presence_entry);
  n.presence_entry = entry;
}

// A known id gets new settings and a frame, and the mount's parent, radii, fill and opacity and
// the delay go unused; an unknown id becomes a new node.
void presence_enter(MotionScene& scene, NodeId id, const PresenceMount& mount, bool animate, float delay) {
  if (auto known = scene_node_index(scene, id)) {
    const uint32_t i = *known;
    put_settings(scene, i, mount.spec);
    if (scene.nodes[i].presence.state == kExiting) {
      if (!animate) {
        presence_snap_present(scene, i);
        scene_update_node_frame(scene, id, mount.frame, FrameMotion::instant(), {0, 0, 0, 0});
        return;
      }
      presence_reenter(scene, i);
    }
    const SceneNode& n = scene.nodes[i];
    if (n.frame == mount.frame || n.travel_active) return;
    FrameMotion m;
    m.horizontal.transition = Transition::spring(spring_new(0.4f, 0.0f));
    m.vertical = m.horizontal;
    scene_update_node_frame(scene, id, mount.frame, m, {0, 0, 0, 0});
    return;
  }

  std::optional<uint32_t> parent;
  if (mount.parent) {
    parent = scene_node_index(scene, *mount.parent);
    if (!parent) {
      fatal("insert " + debug_form(id) + ": parent " + debug_form(*mount.parent) + " isn't in the scene");
    }
  }
  const PresenceLook& look = mount.spec.enter_look;
  const bool plain_fade = !(delay > 0.0f) && look.opacity == 0 && look.scale == 1 && look.pivot.x == 0.5f &&
                          look.pivot.y == 0.5f && look.offset.x == 0 && look.offset.y == 0 &&
                          look.offset_fraction.x == 0 && look.offset_fraction.y == 0 && look.blur == 0 &&
                          look.fade == 1 && look.flags == 0 && look.edge == kNoEdge;
  if (parent) {
    std::optional<uint32_t> deciding = parent;
    // A plain fade looks past present ancestors to the nearest one still coming or going, while
    // other looks ask the direct parent alone.
    if (plain_fade) {
      deciding.reset();
      for (uint32_t a = *parent; a != kNone; a = scene.nodes[a].parent) {
        if (scene.nodes[a].presence.state != kPresent) {
          deciding = a;
          break;
        }
      }
    }
    if (deciding) {
      const uint32_t state = scene.nodes[*deciding].presence.state;
      if (state == kEntering) {
        // A child of a node less than halfway in appears along with it: at 0.3 it has no entrance
        // of its own, at 0.6 it may.
        if (auto p = sampled_presence(scene, *deciding)) animate = animate && *p >= 0.5f;
      } else if (state == kExiting) {
        animate = false;
      }
    }
  }
  const ClampedLook clamped = presence_clamp_look(look);
  // A look equal to the end state would animate nothing, yet leave the node entering until its
  // spring settled.
  animate = animate && !is_neutral(clamped);
  const AnimateRequest request = spring_request(mount.spec.enter_spring, delay);

  PresenceBlock block;
  uint32_t epoch = 0;
  // Stepped directly because the effects need an index that scene_insert_node has yet to give. The
  // exiting count can be bypassed, as Mount yields entering or present.
  const auto effects = presence_step(block, epoch, ev::Mount{animate, clamped, request});

  SceneNode init;
  init.edge_feather = clamped.feather;
  init.edge = clamped.edge;
  init.pivot = {clamped.pivot.x, clamped.pivot.y};
  init.frame = mount.frame;
  init.radii = mount.radii;
  init.fill = mount.fill;
  init.opacity = mount.opacity;
  init.presence = block;
  init.presence_epoch = epoch;
  init.presence_entry = presence_table_add(scene.presences, mount.spec);
  const uint32_t i = scene_insert_node(scene, id, parent, init);
  presence_apply_effects(scene, i, effects);
}

}  // namespace zarn::motion
