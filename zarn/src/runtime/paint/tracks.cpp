/*
 * Turns the difference between an element's old and new record into motion-store tracks for its
 * colours, shadow geometry and icon turn. element_paint_tracks goes through the record's paint
 * values and hands them to helpers, with a flag that tells a jump from an animation. For colours
 * and shadows a helper leaves early when nothing changed, seeds a missing track with the previous
 * value, then sets or animates it towards the new one. The fill alone uses the track list gathered
 * earlier in the same commit; the other values look their tracks up in the store.
 */
#include "zarn/src/runtime/paint/tracks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/element_commit.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;

// Gradient stops from index 8 on get no colour track.
constexpr uint32_t kRadialStops = 8;

// Relies on numbered properties having consecutive ids: ShadowColor0 with i = 2 is the third
// shadow's colour.
PropId prop_at(PropId base, uint32_t i) { return PropId{uint16_t(motion::raw(base) + i)}; }

// Views at most the first four shadows, so a list of six yields four. The span points into the
// record's decoration and must not outlive it.
std::span<const Shadow> shadows_of(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  if (!d) return {};
  return std::span<const Shadow>(d->shadows).first(std::min<size_t>(d->shadows.size(), 4));
}

// Not an area: the four lanes carry offset x, offset y, blur and spread, so that one quad property
// animates them together.
motion::Rect geometry(const Shadow& s) { return {s.x, s.y, s.blur, s.spread}; }

bool has_track(const motion::MotionScene& scene, NodeId id, PropId prop) {
  return motion::store_find_track(scene.store, id, prop).has_value();
}

// The colour rule applied to a shadow's geometry, which moves with the element's motion spring.
void commit_shadow_geometry(CommitPass& p, const ElementCommit& e, uint32_t i, const std::optional<motion::Rect>& prev,
                            const motion::Rect& now, bool jump) {
  const NodeId id{e.node};
  const PropId prop = prop_at(PropId::Shadow0, i);
  // An unchanged target leaves a running spring alone; only a jump goes on, to cut that spring
  // short.
  if (prev && !jump && *prev == now) return;
  const bool track = has_track(p.scene, id, prop);
  if (prev && *prev == now) {
    if (!track) return;
  } else if (!track) {
    // A shadow with no earlier geometry, or a jump, needs no track. Otherwise the track is seeded
    // with the old geometry, to give the spring a starting point.
    if (!prev || jump) return;
    motion::prop_set_quad(p.scene, id, prop, *prev);
  }
  if (jump) {
    motion::prop_set_quad(p.scene, id, prop, now);
    return;
  }
  auto n = p.scene_index(e.node);
  if (!n) return;
  // A property already resting at the target is not retargeted, but the change is still noted at
  // the end.
  if (!motion::prop_rests_at_quad(p.scene, *n, prop, now)) {
    bool changed = false;
    // Looked up again because the seeding above may just have created the track; the flag read
    // earlier would then be out of date.
    if (auto t = motion::store_find_track(p.scene.store, id, prop)) {
      motion::store_check_lane_count(p.scene.store, *t, 4);
      changed = motion::store_animate_lanes(p.scene.store, *t, motion::rect_edges(now),
                                            motion::spring_pair_request(e.D, e.B));
    } else {
      changed = motion::store_put_quad(p.scene, id, prop, now).changed;
    }
    if (changed) motion::scene_mark_dirty(p.scene, *n);
  }
  motion::scene_note_change(p.scene, id, motion::kDirtyStyle, instant_pair(e.D, e.B) ? 0.0f : e.D);
}

// Does nothing when the property has no track, so callers need not test first.
void remove_track(motion::MotionScene& scene, NodeId id, PropId prop) {
  if (auto t = motion::store_find_track(scene.store, id, prop)) {
    motion::store_take_node_tracks(scene.store, id, *t);
    motion::store_remove_track(scene.store, *t);
  }
}

void commit_icon_turn(CommitPass& p, const ElementRecord& r, const ElementCommit& e, bool P) {
  const Decoration* d = r.visual.decoration.get();
  if (!d || !d->icon) return;
  const NodeId id{e.node};
  const float turn = d->motion.icon_turn;
  const bool track = has_track(p.scene, id, PropId::IconTurn);
  // An icon that is not turned and never had a track gets none. Once a track exists, a return to 0
  // still goes through it.
  if (turn == 0.0f && !track) return;
  // Without a track the icon of an existing element counts as standing at 0. A change to 0.5 is
  // therefore seeded at 0 and springs from there, while a new element takes 0.5 at once.
  if (e.existed && !track) motion::prop_set_f32(p.scene, id, PropId::IconTurn, motion::ValueKind::Rotation, 0.0f);
  if (P || !e.existed) {
    motion::prop_set_f32(p.scene, id, PropId::IconTurn, motion::ValueKind::Rotation, turn);
  } else {
    motion::prop_spring_f32(p.scene, id, PropId::IconTurn, motion::ValueKind::Rotation, turn, e.D, e.B);
  }
}

// The node's track of `prop`: the property step listed the node's tracks just before, and a
// listed track still alive for the same node and property is it, without a store lookup. The
// property step writes no colour, so a colour missing from a complete list has no track.
std::optional<uint32_t> listed_track(const motion::MotionScene& scene, const NodeTracks* listed, NodeId id,
                                     PropId prop) {
  // Only a complete list can prove that a track is absent; with a partial list or none, the store
  // has to be asked.
  if (listed && listed->complete) {
    const motion::MotionStore& s = scene.store;
    for (uint8_t k = 0; k < listed->count; ++k) {
      if (listed->props[k] != prop) continue;
      const uint32_t t = listed->tracks[k];
      // The index is checked against the record because the slot may no longer belong to this node
      // and property; on a mismatch the store lookup decides.
      if (t < s.records.size() && s.records[t].alive && s.records[t].node == id && s.records[t].prop == prop) return t;
      return motion::store_find_track(scene.store, id, prop);
    }
    return std::nullopt;
  }
  return motion::store_find_track(scene.store, id, prop);
}

// Inline: the fill of every element comes here, and most leave at the first tests.
[[gnu::always_inline]] inline void commit_color_prop_listed(motion::MotionScene& scene, NodeId id, PropId prop,
                                                            const std::optional<Color>& previous, const Color& now,
                                                            bool jump, float duration, float bounce,
                                                            const NodeTracks* listed, uint32_t hint) {
  // A missing previous colour never counts as the same, so a first colour goes on to the track
  // tests.
  const bool same = previous && *previous == now;
  if (same && !jump) return;
  const std::optional<uint32_t> track = listed_track(scene, listed, id, prop);
  if (!track) {
    // No track: an unchanged colour or a jump leaves the node's static colour to paint.
    if (same || !previous || jump) return;
    motion::prop_set_color(scene, id, prop, *previous);
  }
  // This also runs for an unchanged colour that has a track: a jump ends its animation at the
  // final value.
  if (jump) {
    motion::prop_set_color(scene, id, prop, now);
  } else if (track) {
    motion::prop_animate_color_found(scene, id, prop, track, now, duration, bounce, hint);
  } else {
    // Seeded just above: the track is looked up again.
    motion::prop_animate_color(scene, id, prop, now, duration, bounce);
  }
}

}  // namespace

// Passes no track list, so the track is found through the store. This suits callers that may have
// written colour tracks since the list was made.
void commit_color_prop(motion::MotionScene& scene, NodeId id, PropId prop, const std::optional<Color>& previous,
                       const Color& now, bool jump, float duration, float bounce) {
  commit_color_prop_listed(scene, id, prop, previous, now, jump, duration, bounce, nullptr, motion::kNone);
}

void element_paint_tracks(CommitPass& p, ElementCommit& e) {
  const ElementRecord& r = p.table[e.index];
  // An old record that cannot be compared gives nothing to animate from.
  const ElementRecord* old = e.old && !e.old->not_comparable ? e.old : e.old ? &r : nullptr;
  const NodeId id{e.node};
  // One jump decision serves the whole element; only the shadows below can add a jump of their
  // own.
  const bool P = paint_jump(p, e);
  auto prev = [&](auto get) -> std::optional<Color> { return old ? get(*old) : std::nullopt; };

  // A fill with a live binding is left out here, so that the commit does not write over what the
  // binding drives. The border, text, first shadow and gradient colours follow the same rule.
  if (!has_live_binding(r.semantics.get(), LiveTarget::FillColor)) {
    commit_color_prop_listed(p.scene, id, PropId::FillColor,
                             prev([](const ElementRecord& o) { return std::optional<Color>(o.visual.background); }),
                             r.visual.background, P, e.Dc, e.Bc, &e.tracks, r.scene_node);
  }
  const Border* border = r.visual.border.get();
  auto old_border = [&]() -> const Border* { return old ? old->visual.border.get() : nullptr; };
  const Decoration* d = r.visual.decoration.get();
  // The old decoration counts in the early return below: an element that has just lost its
  // decoration must still reach the loop that removes its shadow tracks.
  const Decoration* od = old ? old->visual.decoration.get() : nullptr;
  // A plain box (a list's row): every colour below lives in a border, a decoration or a text.
  if (!border && !d && !od && !r.text.get()) return;
  if (border && border->width > 0.0f) {
    const Border* ob = old_border();
    const std::optional<Color> bottom = d ? d->bottom_border_color : std::nullopt;
    // Read before the seeding below, which may create this very track.
    const bool had_bottom = has_track(p.scene, id, PropId::BorderBottomColor);
    // A bottom edge of its own starts from the border colour shown now.
    if (!had_bottom && bottom) {
      std::optional<Color> from = motion::prop_value_color(p.scene, id, PropId::BorderColor);
      if (!from && ob) from = ob->color;
      if (from) motion::prop_set_color(p.scene, id, PropId::BorderBottomColor, *from);
    }
    // Comes after the bottom edge was seeded, since that seed needs the border colour as it stood
    // before this commit changes it.
    if (!has_live_binding(r.semantics.get(), LiveTarget::BorderColor)) {
      commit_color_prop(p.scene, id, PropId::BorderColor, ob ? std::optional<Color>(ob->color) : std::nullopt,
                        border->color, P, e.Dc, e.Bc);
    }
    if (had_bottom || bottom) {
      // A bottom edge that lost its own colour heads back to the border's. With a red border and a
      // new blue bottom, the track is seeded red and animates to blue; when the blue is dropped,
      // the track animates to red again.
      const Color target = bottom ? *bottom : border->color;
      if (P) {
        motion::prop_set_color(p.scene, id, PropId::BorderBottomColor, target);
      } else {
        motion::prop_animate_color(p.scene, id, PropId::BorderBottomColor, target, e.Dc, e.Bc);
      }
    }
  }
  // Text colour uses its own duration, Dt, but shares the bounce Bc with the other colours.
  if (std::optional<Color> tint = content_tint(r); tint && !has_live_binding(r.semantics.get(), LiveTarget::TextColor)) {
    commit_color_prop(p.scene, id, PropId::TextColor, old ? content_tint(*old) : std::nullopt, *tint, P, e.Dt,
                      e.Bc);
  }
  commit_icon_turn(p, r, e, P);
  if (border) {
    const Border* ob = old_border();
    // A fully transparent hover colour without a track is skipped. With a track it is still
    // committed, so the colour can fade out. The press colour works alike.
    if (border->hover_color.a > 0.0f || has_track(p.scene, id, PropId::HoverColor)) {
      commit_color_prop(p.scene, id, PropId::HoverColor, ob ? std::optional<Color>(ob->hover_color) : std::nullopt,
                        border->hover_color, P, e.Dc, e.Bc);
    }
    if (border->press_color.a > 0.0f || has_track(p.scene, id, PropId::PressColor)) {
      commit_color_prop(p.scene, id, PropId::PressColor, ob ? std::optional<Color>(ob->press_color) : std::nullopt,
                        border->press_color, P, e.Dc, e.Bc);
    }
  }

  const std::span<const Shadow> shadows = shadows_of(r);
  const std::span<const Shadow> old_shadows = old ? shadows_of(*old) : std::span<const Shadow>{};
  for (uint32_t i = 0; i < shadows.size(); ++i) {
    const Shadow& s = shadows[i];
    const Shadow* before = i < old_shadows.size() ? &old_shadows[i] : nullptr;
    // A shadow that flips between inset and outer is a different shape with no in-between, so its
    // colour and geometry jump.
    const bool J = P || (before && before->inset != s.inset);
    if (!(i == 0 && has_live_binding(r.semantics.get(), LiveTarget::ShadowColor))) {
      commit_color_prop(p.scene, id, prop_at(PropId::ShadowColor0, i),
                        before ? std::optional<Color>(before->color) : std::nullopt, s.color, J, e.Dc, e.Bc);
    }
    commit_shadow_geometry(p, e, i, before ? std::optional<motion::Rect>(geometry(*before)) : std::nullopt,
                           geometry(s), J);
  }
  // Drops the tracks of shadows that are gone: from three shadows to one, indices 1 and 2 are
  // removed. Left in place, they would hand stale values to a shadow added later at the same
  // index.
  for (uint32_t i = uint32_t(shadows.size()); i < old_shadows.size(); ++i) {
    remove_track(p.scene, id, prop_at(PropId::ShadowColor0, i));
    remove_track(p.scene, id, prop_at(PropId::Shadow0, i));
  }

  if (d && d->vertical_gradient) {
    const bool had = od && od->vertical_gradient;
    for (uint32_t k = 0; k < 2; ++k) {
      // Each end is tested separately, so one can be bound while the other still animates.
      if (has_live_binding(r.semantics.get(), LiveTarget(10 + k))) continue;
      commit_color_prop(p.scene, id, prop_at(PropId::GradientColor0, k),
                        had ? std::optional<Color>((*od->vertical_gradient)[k]) : std::nullopt,
                        (*d->vertical_gradient)[k], P, e.Dc, e.Bc);
    }
  }
  if (d && d->stop_gradient) {
    const std::vector<GradientStop>& stops = d->stop_gradient->stops;
    const std::vector<GradientStop>* before = od && od->stop_gradient ? &od->stop_gradient->stops : nullptr;
    // Stops are paired by index. Going from three stops to five, stops 3 and 4 have no previous
    // colour and, without a track, start at their final one.
    for (uint32_t k = 0; k < stops.size() && k < kRadialStops; ++k) {
      commit_color_prop(p.scene, id, prop_at(PropId::RadialColor0, k),
                        before && k < before->size() ? std::optional<Color>((*before)[k].color) : std::nullopt,
                        stops[k].color, P, e.Dc, e.Bc);
    }
  }
  if (d && d->motion.outline) {
    // An outline that was not there before has no colour to animate from.
    const std::optional<Color> before =
        od && od->motion.outline ? std::optional<Color>(od->motion.outline->color) : std::nullopt;
    commit_color_prop(p.scene, id, PropId::OutlineColor, before, d->motion.outline->color, P, e.Dc, e.Bc);
  }
}

}  // namespace zarn
