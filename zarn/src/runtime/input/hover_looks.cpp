/*
 * Turns pointer, press and focus state into animation targets for the hover, press and press-scale
 * properties. Facts shared by the whole table are gathered once into `HoverLookInputs`, then
 * `hover_entry_for_element` decides for one element at a time without writing anything.
 * `hover_update` starts press animations during its walk but collects hover changes first, because
 * the motion guard must see them before they are applied. Whether something changed is judged
 * against the final target stored in the scene, so an animation already heading the right way
 * isn't started again.
 */
#include "zarn/src/runtime/input/hover_looks.h"

#include <algorithm>

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/element_motion/tracks.h"

namespace zarn {

namespace {

using motion::PropId;
using motion::ValueKind;

bool has_hover_look(const ElementRecord& r) {
  const Border* b = r.visual.border.get();
  return (b && b->hover_color.a > 0.0f) || (r.tail_flags & kTailHoverEffect);
}

// Such an element has a hover decision even without a hover colour or effect of its own, since the
// visible focus at or under it turns its hover on.
bool follows_ring(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d && d->hover_follows_focus_ring;
}

bool has_press_look(const ElementRecord& r) {
  const Border* b = r.visual.border.get();
  return b && b->press_color.a > 0.0f;
}

std::optional<float> press_scale_of(const ElementRecord& r) {
  const ElHandlers* h = r.handlers.get();
  return h ? h->press_scale : std::nullopt;
}

// Hover comes on at once and leaves over a tenth of a second, easing out.
motion::Transition default_transition(bool on) {
  if (on) return motion::Transition::instant();
  return motion::Transition::eased(0.1f, motion::Easing::cubic_bezier(0, 0, 0.58f, 1));
}

// The element's own transitions when it declares them, else the defaults.
motion::Transition transition_of(const ElementRecord& r, bool on) {
  const Decoration* d = r.visual.decoration.get();
  if (d && d->hover_transitions) return on ? d->hover_transitions->enter : d->hover_transitions->leave;
  return default_transition(on);
}

bool declares_transitions(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d && d->hover_transitions;
}

// The modal test goes by table index, so `i` must belong to the current build table.
bool reachable(const InputView& iv, uint32_t i) { return !iv.build.elements[i].hidden && !iv.input.modal.outside(i); }

motion::AnimateRequest request_of(const motion::Transition& t) {
  motion::AnimateRequest r;
  r.transition = t;
  return r;
}

// The element table is the one the last paint drew.
bool table_painted(const InputView& iv) {
  // Compares node ids position by position, so an added, removed or reordered element makes the
  // tables differ. The walk needs this match because it pairs table indexes with what was painted.
  const std::vector<uint64_t>& nodes = *iv.painted_nodes;
  const std::vector<ElementRecord>& el = iv.build.elements;
  if (nodes.size() != el.size()) return false;
  for (size_t i = 0; i < el.size(); ++i)
    if (nodes[i] != el[i].node_id) return false;
  return true;
}

// `none` is the value a property without a stored target is taken to rest at: 0 for hover and
// press, 1 for the scale.
float final_target(const InputView& iv, uint64_t node, PropId p, float none) {
  return motion::store_final_target_f32(iv.scene, motion::NodeId{node}, p).value_or(none);
}

bool has_track(const InputView& iv, uint64_t node, PropId p) {
  return motion::store_value_f32(iv.scene, motion::NodeId{node}, p).has_value();
}

// Seeds a property at rest only when it must move off it; answers whether it has a track now.
bool ensure_track(const InputView& iv, uint64_t node, PropId p, ValueKind kind, float rest, float target) {
  // With rest 1.0 and target 0.95 the track is seeded at 1.0 so the spring has a start. With
  // target 1.0 and no track nothing is created, which keeps elements that were never pressed out
  // of the scene.
  if (has_track(iv, node, p)) return true;
  if (target == rest) return false;
  motion::prop_set_f32(iv.scene, motion::NodeId{node}, p, kind, rest);
  return true;
}

}  // namespace

// The pointer leads into the input state, so it holds only as long as that press does; null means
// no press with a key.
const std::string* hover_pressed_key(const InputView& iv) {
  if (const PointerPress* p = pressing(iv.input.pointer)) return &p->key;
  const std::optional<PendingSecondary>& s = iv.input.pointer.secondary;
  return s && s->key ? &*s->key : nullptr;
}

// An exiting, hidden or modal-blocked element can't isolate. On equal path lengths `>=` lets the
// later element in the table win.
std::optional<uint32_t> hover_isolation_target(const InputView& iv, const InputTables& t) {
  const std::optional<Point>& p = iv.input.pointer.pointer_position;
  if (!p) return std::nullopt;
  std::optional<uint32_t> best;
  const std::vector<ElementRecord>& el = iv.build.elements;
  for (uint32_t i = 0; i < el.size(); ++i) {
    const Decoration* d = el[i].visual.decoration.get();
    if (!d || !d->hover_isolation || is_exit_masked(t, i) || !reachable(iv, i)) continue;
    if (!element_hit_contains(t, i, *p)) continue;
    if (!best || el[i].key_path.size() >= el[*best].key_path.size()) best = i;
  }
  return best;
}

// A name can appear more than once when several members qualify; the result is only searched, so
// that does no harm. The focus counts only while it is visible, and it can add a group with no
// pointer position at all.
std::vector<std::string> hover_groups_under_pointer(const InputView& iv, const InputTables& t) {
  std::vector<std::string> out;
  const std::optional<Point>& p = iv.input.pointer.pointer_position;
  const std::string* focused = iv.input.focus.visible ? focused_key(iv.input.focus) : nullptr;
  const std::vector<ElementRecord>& el = iv.build.elements;
  for (uint32_t i = 0; i < el.size(); ++i) {
    const Decoration* d = el[i].visual.decoration.get();
    if (!d || !d->hover_group || is_exit_masked(t, i) || !reachable(iv, i)) continue;
    if ((p && element_hit_contains(t, i, *p)) || (focused && key_path_at_or_under(*focused, el[i].key_path)))
      out.push_back(*d->hover_group);
  }
  return out;
}

// Two of these answers scan the whole table, so a pass computes them once instead of once per
// element.
HoverLookInputs hover_look_inputs(const InputView& iv, const InputTables& t) {
  return {hover_pressed_key(iv), hover_isolation_target(iv, t), hover_groups_under_pointer(iv, t)};
}

std::optional<HoverEntry> hover_entry_for_element(const InputView& iv, const InputTables& t, uint32_t index,
                                                  const HoverLookInputs& in) {
  const ElementRecord& r = iv.build.elements[index];
  if ((!has_hover_look(r) && !follows_ring(r)) || is_exit_masked(t, index)) return std::nullopt;
  const PointerState& ps = iv.input.pointer;
  bool hovered = ps.pointer_position && element_hit_contains(t, index, *ps.pointer_position);
  const Decoration* d = r.visual.decoration.get();
  // A member of a group lights up when any element in `in.groups` shares its name, even if the
  // pointer is elsewhere.
  if (!hovered && d && d->hover_group)
    hovered = std::find(in.groups.begin(), in.groups.end(), *d->hover_group) != in.groups.end();
  if (!hovered && follows_ring(r) && iv.input.focus.visible)
    if (const std::string* f = focused_key(iv.input.focus)) hovered = key_path_at_or_under(*f, r.key_path);
  const std::string* pressed_key = in.pressed_key;
  bool press_match = false;
  if (pressed_key && *pressed_key == r.key_path) {
    // A secondary press is tested by the hover just found, while a primary press carries its own
    // record of whether the pointer is still inside.
    if (ps.secondary)
      press_match = hovered;
    else if (const PointerPress* p = pressing(ps))
      press_match = p->outside == PressOutside::Inside;
  }
  HoverEntry e;
  e.element = index;
  e.node = r.node_id;
  // An unreachable element keeps the default target of off, and the flag lets that reach the scene
  // even while the guard blocks other changes.
  if (!reachable(iv, index)) {
    e.apply_when_blocked = true;
  } else {
    // The order matters: the two tests below can only take hover away. Isolation skips the
    // isolating element itself, because at-or-under also matches an equal path.
    e.target = press_match || hovered;
    // The ancestors of an isolating element under the pointer lose their hover look.
    if (in.isolation && *in.isolation != index && key_path_at_or_under(iv.build.elements[*in.isolation].key_path, r.key_path))
      e.target = false;
    // During a press only the pressed element and its ancestors show hover.
    if (pressed_key && e.target) e.target = key_path_at_or_under(*pressed_key, r.key_path);
  }
  // Chosen after the target is final, since entering and leaving may use different transitions.
  e.transition = transition_of(r, e.target);
  e.changed = (e.target ? 1.0f : 0.0f) != final_target(iv, r.node_id, PropId::Hover, 0.0f);
  return e;
}

// Includes entries whose target hasn't changed, unlike the list `hover_update` applies, and leaves
// the scene alone.
std::vector<HoverEntry> hover_look_entries(const InputView& iv) {
  std::vector<HoverEntry> out;
  const InputTables t = iv.tables();
  const HoverLookInputs in = hover_look_inputs(iv, t);
  for (uint32_t i = 0; i < iv.build.elements.size(); ++i)
    if (std::optional<HoverEntry> e = hover_entry_for_element(iv, t, i, in)) out.push_back(*e);
  return out;
}

bool hover_update(const InputView& iv, uint8_t mode) {
  // Must come first: on a mismatch nothing is touched, neither the scene nor the guard nor the
  // reused list.
  if (!table_painted(iv)) return false;
  // Takes the list out of the state to reuse its storage; it is handed back empty at the end.
  std::vector<HoverEntry> entries = std::move(iv.input.hover.entries);
  entries.clear();
  const InputTables t = iv.tables();
  const HoverLookInputs in = hover_look_inputs(iv, t);
  const std::string* pressed_key = in.pressed_key;
  const PointerState& ps = iv.input.pointer;
  const bool reduced = iv.reduced_motion != 0;
  motion::MotionScene& scene = iv.scene;
  bool changed = false;
  const std::vector<ElementRecord>& el = iv.build.elements;
  for (uint32_t i = 0; i < el.size(); ++i) {
    const ElementRecord& r = el[i];
    const std::optional<float> scale = press_scale_of(r);
    if (!has_hover_look(r) && !follows_ring(r) && !has_press_look(r) && !scale) continue;
    if (is_exit_masked(t, i)) continue;
    if (std::optional<HoverEntry> e = hover_entry_for_element(iv, t, i, in)) {
      if (e->changed) {
        entries.push_back(*e);
      } else if (declares_transitions(r) && !has_track(iv, r.node_id, PropId::Hover)) {
        // A declared transition starts from a track of its own, even at rest.
        motion::prop_set_f32(scene, motion::NodeId{r.node_id}, PropId::Hover, ValueKind::Level, 0.0f);
        motion::prop_animate_f32(scene, motion::NodeId{r.node_id}, PropId::Hover, ValueKind::Level,
                                 request_of(e->transition), e->target ? 1.0f : 0.0f);
      }
    }
    // Press looks are driven right here and aren't held back by the motion guard.
    if (!has_press_look(r) && !scale) continue;
    bool inside = false;
    if (ps.secondary)
      inside = ps.pointer_position && element_hit_contains(t, i, *ps.pointer_position);
    else if (const PointerPress* p = pressing(ps))
      inside = p->outside == PressOutside::Inside;
    // Only the element whose own path was pressed qualifies, not its ancestors, and it must still
    // be reachable.
    const bool pressed = inside && reachable(iv, i) && pressed_key && *pressed_key == r.key_path;
    const motion::NodeId id{r.node_id};
    const float press_target = pressed && has_press_look(r) ? 1.0f : 0.0f;
    // Compared before the spring below stores the new target, which would make the two equal.
    if (press_target != final_target(iv, r.node_id, PropId::Press, 0.0f)) changed = true;
    if (has_press_look(r) || has_track(iv, r.node_id, PropId::Press)) {
      // A press track is created only when a press begins. Once it exists it is also sprung back
      // to 0, even if the element has since lost its press colour.
      if (!has_track(iv, r.node_id, PropId::Press) && press_target == 1.0f)
        motion::prop_set_f32(scene, id, PropId::Press, ValueKind::Level, 0.0f);
      if (has_track(iv, r.node_id, PropId::Press))
        motion::prop_spring_f32(scene, id, PropId::Press, ValueKind::Level, press_target,
                                press_target == 1.0f ? 0.1f : 0.25f, 0.0f);
    }
    if (scale) {
      // Reduced motion keeps the target at 1.0, so a press then creates no scale track, and an
      // existing one returns to rest.
      const float target = pressed && !reduced ? *scale : 1.0f;
      if (ensure_track(iv, r.node_id, PropId::PressScale, ValueKind::Factor, 1.0f, target)) {
        if (target != final_target(iv, r.node_id, PropId::PressScale, 1.0f)) changed = true;
        motion::prop_spring_f32(scene, id, PropId::PressScale, ValueKind::Factor, target, pressed ? 0.1f : 0.25f,
                                pressed ? 0.0f : 0.15f);
      }
    }
  }
  // Mode 1 means blocked and mode 0 free; mode 2 has the low bit clear and is settled just below.
  bool blocked = (mode & 1) != 0;
  if (mode == 2) {
    std::optional<uint32_t> target;
    // The element under the pointer is looked up only without a primary press and with the guard
    // on; otherwise the guard gets no target.
    if (ps.pointer_position && !pressing(ps) && iv.input.hover.guard != HoverGuard::Off)
      target = press_target_at(t, *ps.pointer_position);
    const std::optional<HoverCandidates> c = hover_candidates_collect(iv);
    blocked = hover_blocked_by_motion(iv, target, c ? &*c : nullptr, &entries);
  }
  std::vector<uint8_t> hidden;
  bool hidden_made = false;
  for (const HoverEntry& e : entries) {
    // A held-back entry isn't lost: its track keeps the old target, so the next pass finds it
    // changed again.
    if (blocked && !e.apply_when_blocked) continue;
    const motion::NodeId id{e.node};
    // Without a track, going off needs no work; going on needs a start value of 0.
    if (!has_track(iv, e.node, PropId::Hover)) {
      if (!e.target) continue;
      motion::prop_set_f32(scene, id, PropId::Hover, ValueKind::Level, 0.0f);
    }
    // Marking hidden elements is put off until an entry really gets applied, and is done at most
    // once per call.
    if (!hidden_made) {
      hidden = tracks_mark_hidden(el, *iv.painted_visible, iv.painted_opacity, true, true);
      hidden_made = true;
    }
    const float v = e.target ? 1.0f : 0.0f;
    // A hidden element takes its value at once instead of running an animation.
    if (e.element < hidden.size() && hidden[e.element])
      motion::prop_set_f32(scene, id, PropId::Hover, ValueKind::Level, v);
    else
      motion::prop_animate_f32(scene, id, PropId::Hover, ValueKind::Level, request_of(e.transition), v);
    // Reached only by applied entries, so blocked hover changes alone don't ask for another frame.
    changed = true;
  }
  entries.clear();
  iv.input.hover.entries = std::move(entries);
  // `Off` is left as it is; this pass switches only between blocked and armed.
  if (iv.input.hover.guard != HoverGuard::Off)
    iv.input.hover.guard = blocked ? HoverGuard::Blocked : HoverGuard::Armed;
  return changed;
}

}  // namespace zarn
