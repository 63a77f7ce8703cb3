/*
 * Turns the pointer's position into two separate results: one hover target, the element that would
 * take a press, kept as `hover_key`, and a set of hovered keys built from elements with a
 * hover-change handler. A pointer move updates both; a refresh updates only the set. Both collect
 * candidates first, then ask whether motion blocks the change, store the answer in the guard, and
 * only then update the set, because the earlier steps compare against the previous set. Changes
 * leave as queued interactions, and delayed ones pass through the per-key delay table first.
 */
#include "zarn/src/runtime/input/hover.h"

#include <algorithm>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/frame_outputs.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover_looks.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/element_motion/geometry_motion.h"
#include "zarn/src/runtime/element_motion/geometry_motion_view.h"
#include "zarn/src/runtime/input/exit_mask.h"

namespace zarn {

namespace {

bool pressing_now(const InputView& iv) { return pressing(iv.input.pointer) != nullptr; }

bool contains(const std::vector<std::string>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Per element: shown and inside the modal scope (attachment and leaving are asked by key).
std::vector<uint8_t> hoverable_mask(const InputView& iv) {
  std::vector<uint8_t> mask(iv.build.elements.size(), 0);
  for (uint32_t i = 0; i < mask.size(); ++i) mask[i] = !iv.build.elements[i].hidden && !iv.input.modal.outside(i);
  return mask;
}

const ElHandlers* handlers_of(const ElementRecord& r) { return r.handlers.get(); }

bool has_hover_change(const ElementRecord& r) {
  const ElHandlers* h = handlers_of(r);
  return h && h->on_hover_change;
}

void guard_store(const InputView& iv, bool blocked) {
  // Off is left alone, so storing a result cannot re-arm a guard that user input switched off;
  // `hover_pointer_moved` arms it again once motion no longer needs a frame.
  if (iv.input.hover.guard != HoverGuard::Off) iv.input.hover.guard = blocked ? HoverGuard::Blocked : HoverGuard::Armed;
}

// A highlight focus left from before is cleared.
void highlight_clear(const InputView& iv) {
  const auto* f = std::get_if<Focused>(&iv.input.focus.current);
  if (f && f->highlight) push_interaction(iv.input.interactions, interaction::FocusElementOrNone{std::nullopt});
}

// A focused text field keeps its focus whatever the pointer passes over.
bool text_field_focused(const InputView& iv, const InputTables& t) {
  const std::string* key = focused_key(iv.input.focus);
  if (!key) return false;
  // Two ways to count as a text field: the focused element is live and has edit state, or its key
  // still has an entry in the retained edits.
  if (const std::optional<uint32_t> e = element_index_for_key(t, *key); e && iv.build.elements[*e].edit_state())
    return true;
  return t.retained_edits && t.retained_edits->count(*key);
}

// The first focusable element from the new target up takes focus as a highlight when it asks
// for that; otherwise a highlight focus goes.
void highlight_follow(const InputView& iv, uint32_t target) {
  const InputTables t = iv.tables();
  const std::vector<ElementRecord>& el = iv.build.elements;
  // The climb stops at the nearest focusable element, or runs past the root and leaves `e` empty.
  // If that nearest element has no `focus_hint`, the ancestors above it are not tried and an
  // existing highlight is cleared instead.
  std::optional<uint32_t> e = target;
  while (e && !element_is_focusable(t, el[*e])) e = el[*e].parent ? std::optional<uint32_t>(uint32_t(*el[*e].parent)) : std::nullopt;
  if (e && record_focus(el[*e]).focus_hint && element_visible_for_focus(t, *e) && !text_field_focused(iv, t)) {
    const auto* f = std::get_if<Focused>(&iv.input.focus.current);
    // Already highlighted, so moving between children of the same element queues nothing new.
    if (f && f->key_path == el[*e].key_path && f->highlight) return;
    push_interaction(iv.input.interactions, interaction::FocusElementOrNone{el[*e].key_path});
    return;
  }
  highlight_clear(iv);
}

}  // namespace

void schedule_element_deadlines(const InputView& iv, std::string_view key, const HoverDelayEvent& event) {
  const HoverDelayOutcome out = hover_delay_step(iv.input.hover_delays, key, event);
  if (const auto* w = std::get_if<hover_delay_outcome::Wake>(&out)) deadline_insert(iv.deadlines, w->time);
  if (const auto* c = std::get_if<hover_delay_outcome::Changed>(&out))
    push_interaction(iv.input.interactions, interaction::HoverChange{std::string(key), c->on});
}

void hover_guard_input(const InputView& iv) {
  HoverState& h = iv.input.hover;
  // An Off guard stays Off on further input. An Armed or Blocked one goes Off while motion needs a
  // frame, and otherwise ends up Armed.
  if (h.guard == HoverGuard::Off) return;
  h.guard = motion_needs_frame(iv.geometry_motion()) ? HoverGuard::Off : HoverGuard::Armed;
}

std::optional<uint32_t> hover_key_lookup(const InputView& iv, std::string_view key_path) {
  const std::vector<ElementRecord>& el = iv.build.elements;
  if (iv.scene.nodes.empty()) return std::nullopt;
  const std::span<const uint8_t> exit = iv.exit_mask;
  for (uint32_t i = 0; i < el.size(); ++i) {
    if (el[i].key_path != key_path) continue;
    // A leaving element is passed over and the search goes on, so a live element with the same key
    // further down the table can still be found. The later tests end the search instead: an
    // unattached, hidden or out-of-scope match answers none. Indexes beyond the mask count as not
    // leaving.
    if (i < exit.size() && exit[i]) continue;
    for (std::optional<uint64_t> a = i; a; a = el[*a].parent)
      if (!motion::scene_node_index(iv.scene, motion::NodeId{el[*a].node_id})) return std::nullopt;
    if (el[i].hidden || iv.input.modal.outside(i)) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

std::optional<HoverCandidates> hover_candidates_collect(const InputView& iv) {
  const std::vector<ElementRecord>& el = iv.build.elements;
  const HitRegions& hits = iv.frame.hits;
  const HoverState& h = iv.input.hover;
  auto element = [&](const HitRegion& r) -> const ElementRecord* {
    auto it = hits.element_of_node.find(r.node_id);
    return it == hits.element_of_node.end() || it->second >= el.size() ? nullptr : &el[it->second];
  };
  // Returning nullopt differs from returning an empty set. Nullopt means nothing is hovered, no
  // delay is running and no region could become hovered, so callers skip the set update. An empty
  // set means the pointer is over no candidate, and whatever was hovered has to be updated against
  // that.
  if (h.hovered_keys.empty() && iv.input.hover_delays.empty()) {
    const bool any = std::any_of(hits.regions.begin(), hits.regions.end(), [&](const HitRegion& r) {
      const ElementRecord* e = element(r);
      return e && has_hover_change(*e);
    });
    if (!any) return std::nullopt;
  }
  HoverCandidates c;
  const PointerState& ps = iv.input.pointer;
  if (ps.pointer_position) {
    const InputTables t = iv.tables();
    for (const HitRegion& r : hits.regions) {
      const ElementRecord* e = element(r);
      if (!e || !has_hover_change(*e) || !hit_rect_lookup(t, r.node_id, r.rect, *ps.pointer_position)) continue;
      // An element with several regions under the point is listed once, under its first matching
      // region.
      if (contains(c.keys, e->key_path)) continue;
      if (!contains(h.hovered_keys, e->key_path)) c.new_indexes.push_back(hits.element_of_node.at(r.node_id));
      c.keys.push_back(e->key_path);
    }
  }
  // While the primary button is held, the pressed element and its ancestors stay hovered.
  if (const PointerPress* press = pressing(ps)) {
    for (const std::string& k : h.hovered_keys) {
      // Only keys that were already hovered are kept this way; a press adds no new ones. The
      // pressed key must equal `k` or lie under it, and the table must still have a shown,
      // in-scope element with that key.
      if (contains(c.keys, k) || !(press->key == k || key_path_under(press->key, k))) continue;
      for (uint32_t i = 0; i < el.size(); ++i) {
        if (el[i].key_path == k && !el[i].hidden && !iv.input.modal.outside(i)) {
          c.keys.push_back(k);
          break;
        }
      }
    }
  }
  return c;
}

bool element_or_ancestor_moving(const InputView& iv, uint32_t index) {
  const std::vector<ElementRecord>& el = iv.build.elements;
  const GeometryMotionView moving = iv.geometry_motion();
  for (std::optional<uint64_t> a = index; a && *a < el.size(); a = el[*a].parent)
    if (node_geometry_moving(moving, el[*a].node_id)) return true;
  return false;
}

bool hover_blocked_by_motion(const InputView& iv, std::optional<uint32_t> target, const HoverCandidates* candidates,
                             const std::vector<HoverEntry>* entries) {
  const PointerState& ps = iv.input.pointer;
  // With no pointer, during a press, or after user input switched the guard off, motion does not
  // hold hover back.
  if (!ps.pointer_position || pressing_now(iv) || iv.input.hover.guard == HoverGuard::Off) return false;
  const std::vector<ElementRecord>& el = iv.build.elements;
  auto moving_key = [&](const std::string& key) {
    const std::optional<uint32_t> e = hover_key_lookup(iv, key);
    return e && element_or_ancestor_moving(iv, *e);
  };
  // A target that is already `hover_key` is no change, so it is left to the next test, which looks
  // at the current hover element whether or not it is still the target.
  if (target && *target < el.size() && (!ps.hover_key || el[*target].key_path != *ps.hover_key) &&
      element_or_ancestor_moving(iv, *target))
    return true;
  if (ps.hover_key && moving_key(*ps.hover_key)) return true;
  if (candidates) {
    // Only keys that would change are tested. With hovered keys {a, b} and candidates {b, c},
    // motion of c blocks through `new_indexes` and motion of a blocks through the loop below,
    // while b stays hovered either way and is not asked about here.
    for (uint32_t i : candidates->new_indexes)
      if (element_or_ancestor_moving(iv, i)) return true;
    for (const std::string& k : iv.input.hover.hovered_keys)
      if (!contains(candidates->keys, k) && moving_key(k)) return true;
  }
  // Without this frame's look decisions, the ones the table would give now.
  const std::vector<HoverEntry> own = entries ? std::vector<HoverEntry>{} : hover_look_entries(iv);
  // A look decision blocks only when it would change something and is not marked to apply even
  // while blocked.
  for (const HoverEntry& e : entries ? *entries : own)
    if (e.changed && !e.apply_when_blocked && element_or_ancestor_moving(iv, e.element)) return true;
  return false;
}

void hover_set_update(const InputView& iv, const HoverCandidates& candidates, bool blocked) {
  const InputTables t = iv.tables();
  const std::vector<uint8_t> mask = hoverable_mask(iv);
  const std::vector<std::string> pending = hover_delay_keys(iv.input.hover_delays);
  const std::vector<HoverDeadline> delayed = filter_exit_masked_ids(
      t, mask, pending, iv.input.hover.hovered_keys, candidates.keys, blocked, iv.input.interactions);
  // This becomes `eligible` in the delay step, where it matters only for entering. While the
  // window is unfocused or a press is held, no new enter starts and a waiting one is dropped, but
  // leaves still run.
  const bool free = !iv.input.hover.delay_hold && !pressing_now(iv);
  for (const HoverDeadline& d : delayed) {
    // With no element behind the id there are no delays to apply, so the machine is reset; if it
    // had reported an enter, that queues the leave.
    if (!d.element) {
      schedule_element_deadlines(iv, d.id, hover_delay_event::Reset{});
      continue;
    }
    schedule_element_deadlines(iv, d.id, hover_delay_event::Update{d.hovered, free, d.hover_in, d.hover_out, iv.now});
  }
}

bool hover_pointer_moved(const InputView& iv, Point p) {
  HoverState& h = iv.input.hover;
  PointerState& ps = iv.input.pointer;
  // Must come before the blocking test, which answers false for an Off guard. Once motion has
  // settled, this move arms the guard, so later motion can block again.
  if (h.guard == HoverGuard::Off && !motion_needs_frame(iv.geometry_motion())) h.guard = HoverGuard::Armed;
  const InputTables t = iv.tables();
  std::optional<uint32_t> target = press_target_at(t, p);
  const std::optional<HoverCandidates> candidates = hover_candidates_collect(iv);
  const bool blocked = hover_blocked_by_motion(iv, target, candidates ? &*candidates : nullptr, nullptr);
  guard_store(iv, blocked);
  if (candidates) hover_set_update(iv, *candidates, blocked);
  if (blocked) {
    // While blocked, the element under the pointer is ignored and the current hover element is
    // looked up in its place, so the target normally stays the same. If that element is leaving,
    // hidden or out of scope, the lookup is empty and the code below still clears `hover_key`.
    if (!ps.hover_key) return blocked;
    target = hover_key_lookup(iv, *ps.hover_key);
  }
  const std::vector<ElementRecord>& el = iv.build.elements;
  if (target) {
    const std::string& key = el[*target].key_path;
    if (ps.hover_key && *ps.hover_key == key) return blocked;
    ps.hover_key = key;
    push_interaction(iv.input.interactions, interaction::Hover{key});
    highlight_follow(iv, *target);
    return blocked;
  }
  if (!ps.hover_key) return blocked;
  // Moving onto nothing queues no `Hover`; only the key and a highlight focus go.
  ps.hover_key.reset();
  highlight_clear(iv);
  return blocked;
}

void hover_refresh(const InputView& iv) {
  const std::optional<HoverCandidates> candidates = hover_candidates_collect(iv);
  if (!candidates) return;
  const PointerState& ps = iv.input.pointer;
  std::optional<uint32_t> target;
  // Under the opposite of these conditions `hover_blocked_by_motion` answers false before it looks
  // at the target, so the hit test can be skipped.
  if (ps.pointer_position && !pressing_now(iv) && iv.input.hover.guard != HoverGuard::Off)
    target = press_target_at(iv.tables(), *ps.pointer_position);
  const bool blocked = hover_blocked_by_motion(iv, target, &*candidates, nullptr);
  guard_store(iv, blocked);
  hover_set_update(iv, *candidates, blocked);
}

void hover_window_focus(const InputView& iv, bool focused) {
  iv.input.hover.delay_hold = !focused;
  if (focused) return;
  // The loop runs over a copy of the keys because each Reset erases its entry from the table.
  // Entries that had reported an enter queue a leave; those still waiting to enter go silently.
  for (const std::string& key : hover_delay_keys(iv.input.hover_delays))
    schedule_element_deadlines(iv, key, hover_delay_event::Reset{});
}

void hover_element_removed(const InputView& iv, const ElementRecord& record) {
  HoverState& h = iv.input.hover;
  const std::string& key = record.key_path;
  auto at = std::find(h.hovered_keys.begin(), h.hovered_keys.end(), key);
  const bool immediate_hovered = at != h.hovered_keys.end();
  if (immediate_hovered) h.hovered_keys.erase(at);
  bool delay_hovered = false;
  auto d = std::find_if(iv.input.hover_delays.begin(), iv.input.hover_delays.end(),
                        [&](const HoverDelayEntry& e) { return e.key == key; });
  if (d != iv.input.hover_delays.end()) {
    // Read before the erase. WaitingOn has not reported an enter, so no leave is owed; On and
    // WaitingOff both have.
    delay_hovered = d->state != HoverDelayState::WaitingOn;
    iv.input.hover_delays.erase(d);
  }
  const ElHandlers* hs = handlers_of(record);
  // A nonzero delay in either direction means the delay table, not `hovered_keys`, knows whether
  // the element heard an enter.
  const bool delayed = hs && (hs->hover_enter_delay != 0.0f || hs->hover_leave_delay != 0.0f);
  const bool was_hovered = delayed ? delay_hovered : immediate_hovered;
  if (!hs || !hs->on_hover_change || !was_hovered) return;
  // The queued change carries only the key, so the handler is kept in `retained` to outlive the
  // removed record.
  h.retained.push_back({key, hs->on_hover_change});
  push_interaction(iv.input.interactions, interaction::HoverChange{key, false});
}

}  // namespace zarn
