#include "zarn/src/runtime/input/hover.h"

#include <algorithm>

#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover_looks.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/runtime/motion/geometry_motion.h"
#include "zarn/src/runtime/paint/exit_mask.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

namespace {

bool pressing_now(const Runtime& rt) { return pressing(rt.input.pointer) != nullptr; }

bool contains(const std::vector<std::string>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Per element: shown and inside the modal scope (attachment and leaving are asked by key).
std::vector<uint8_t> hoverable_mask(const Runtime& rt) {
  std::vector<uint8_t> mask(rt.build.elements.size(), 0);
  for (uint32_t i = 0; i < mask.size(); ++i) mask[i] = !rt.build.elements[i].hidden && !rt.input.modal.outside(i);
  return mask;
}

const ElHandlers* handlers_of(const ElementRecord& r) { return r.handlers.get(); }

bool has_hover_change(const ElementRecord& r) {
  const ElHandlers* h = handlers_of(r);
  return h && h->on_hover_change;
}

void guard_store(Runtime& rt, bool blocked) {
  if (rt.input.hover.guard != HoverGuard::Off) rt.input.hover.guard = blocked ? HoverGuard::Blocked : HoverGuard::Armed;
}

// A highlight focus left from before is cleared.
void highlight_clear(Runtime& rt) {
  const auto* f = std::get_if<Focused>(&rt.input.focus.current);
  if (f && f->highlight) push_interaction(rt.input.interactions, interaction::FocusElementOrNone{std::nullopt});
}

// A focused text field keeps its focus whatever the pointer passes over.
bool text_field_focused(Runtime& rt, const InputTables& t) {
  const std::string* key = focused_key(rt.input.focus);
  if (!key) return false;
  if (const std::optional<uint32_t> e = element_index_for_key(t, *key); e && rt.build.elements[*e].edit_state)
    return true;
  return t.retained_edits && t.retained_edits->count(*key);
}

// The first focusable element from the new target up takes focus as a highlight when it asks
// for that; otherwise a highlight focus goes.
void highlight_follow(Runtime& rt, uint32_t target) {
  const InputTables t = runtime_input_tables(rt);
  const std::vector<ElementRecord>& el = rt.build.elements;
  std::optional<uint32_t> e = target;
  while (e && !element_is_focusable(t, el[*e])) e = el[*e].parent ? std::optional<uint32_t>(uint32_t(*el[*e].parent)) : std::nullopt;
  if (e && record_focus(el[*e]).focus_hint && element_visible_for_focus(t, *e) && !text_field_focused(rt, t)) {
    const auto* f = std::get_if<Focused>(&rt.input.focus.current);
    if (f && f->key_path == el[*e].key_path && f->highlight) return;
    push_interaction(rt.input.interactions, interaction::FocusElementOrNone{el[*e].key_path});
    return;
  }
  highlight_clear(rt);
}

}  // namespace

void schedule_element_deadlines(Runtime& rt, std::string_view key, const HoverDelayEvent& event) {
  const HoverDelayOutcome out = hover_delay_step(rt.input.hover_delays, key, event);
  if (const auto* w = std::get_if<hover_delay_outcome::Wake>(&out)) deadline_insert(rt.deadlines, w->time);
  if (const auto* c = std::get_if<hover_delay_outcome::Changed>(&out))
    push_interaction(rt.input.interactions, interaction::HoverChange{std::string(key), c->on});
}

void hover_guard_input(Runtime& rt) {
  HoverState& h = rt.input.hover;
  if (h.guard == HoverGuard::Off) return;
  h.guard = motion_needs_frame(runtime_geometry_motion_view(rt)) ? HoverGuard::Off : HoverGuard::Armed;
}

std::optional<uint32_t> hover_key_lookup(const Runtime& rt, std::string_view key_path) {
  const std::vector<ElementRecord>& el = rt.build.elements;
  if (rt.commit.scene.nodes.empty()) return std::nullopt;
  const std::span<const uint8_t> exit = frame_exit_mask(rt);
  for (uint32_t i = 0; i < el.size(); ++i) {
    if (el[i].key_path != key_path) continue;
    if (i < exit.size() && exit[i]) continue;
    for (std::optional<uint64_t> a = i; a; a = el[*a].parent)
      if (!motion::scene_node_index(rt.commit.scene, motion::NodeId{el[*a].node_id})) return std::nullopt;
    if (el[i].hidden || rt.input.modal.outside(i)) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

std::optional<HoverCandidates> hover_candidates_collect(Runtime& rt) {
  const std::vector<ElementRecord>& el = rt.build.elements;
  const HitRegions& hits = rt.frame.hits;
  const HoverState& h = rt.input.hover;
  auto element = [&](const HitRegion& r) -> const ElementRecord* {
    auto it = hits.element_of_node.find(r.node_id);
    return it == hits.element_of_node.end() || it->second >= el.size() ? nullptr : &el[it->second];
  };
  if (h.hovered_keys.empty() && rt.input.hover_delays.empty()) {
    const bool any = std::any_of(hits.regions.begin(), hits.regions.end(), [&](const HitRegion& r) {
      const ElementRecord* e = element(r);
      return e && has_hover_change(*e);
    });
    if (!any) return std::nullopt;
  }
  HoverCandidates c;
  const PointerState& ps = rt.input.pointer;
  if (ps.pointer_position) {
    const InputTables t = runtime_input_tables(rt);
    for (const HitRegion& r : hits.regions) {
      const ElementRecord* e = element(r);
      if (!e || !has_hover_change(*e) || !hit_rect_lookup(t, r.node_id, r.rect, *ps.pointer_position)) continue;
      if (contains(c.keys, e->key_path)) continue;
      if (!contains(h.hovered_keys, e->key_path)) c.new_indexes.push_back(hits.element_of_node.at(r.node_id));
      c.keys.push_back(e->key_path);
    }
  }
  // While the primary button is held, the pressed element and its ancestors stay hovered.
  if (const PointerPress* press = pressing(ps)) {
    for (const std::string& k : h.hovered_keys) {
      if (contains(c.keys, k) || !(press->key == k || key_path_under(press->key, k))) continue;
      for (uint32_t i = 0; i < el.size(); ++i) {
        if (el[i].key_path == k && !el[i].hidden && !rt.input.modal.outside(i)) {
          c.keys.push_back(k);
          break;
        }
      }
    }
  }
  return c;
}

bool element_or_ancestor_moving(const Runtime& rt, uint32_t index) {
  const std::vector<ElementRecord>& el = rt.build.elements;
  const GeometryMotionView moving = runtime_geometry_motion_view(rt);
  for (std::optional<uint64_t> a = index; a && *a < el.size(); a = el[*a].parent)
    if (node_geometry_moving(moving, el[*a].node_id)) return true;
  return false;
}

bool hover_blocked_by_motion(Runtime& rt, std::optional<uint32_t> target, const HoverCandidates* candidates,
                             const std::vector<HoverEntry>* entries) {
  const PointerState& ps = rt.input.pointer;
  if (!ps.pointer_position || pressing_now(rt) || rt.input.hover.guard == HoverGuard::Off) return false;
  const std::vector<ElementRecord>& el = rt.build.elements;
  auto moving_key = [&](const std::string& key) {
    const std::optional<uint32_t> e = hover_key_lookup(rt, key);
    return e && element_or_ancestor_moving(rt, *e);
  };
  if (target && *target < el.size() && (!ps.hover_key || el[*target].key_path != *ps.hover_key) &&
      element_or_ancestor_moving(rt, *target))
    return true;
  if (ps.hover_key && moving_key(*ps.hover_key)) return true;
  if (candidates) {
    for (uint32_t i : candidates->new_indexes)
      if (element_or_ancestor_moving(rt, i)) return true;
    for (const std::string& k : rt.input.hover.hovered_keys)
      if (!contains(candidates->keys, k) && moving_key(k)) return true;
  }
  // Without this frame's look decisions, the ones the table would give now.
  const std::vector<HoverEntry> own = entries ? std::vector<HoverEntry>{} : hover_look_entries(rt);
  for (const HoverEntry& e : entries ? *entries : own)
    if (e.changed && !e.apply_when_blocked && element_or_ancestor_moving(rt, e.element)) return true;
  return false;
}

void hover_set_update(Runtime& rt, const HoverCandidates& candidates, bool blocked) {
  const InputTables t = runtime_input_tables(rt);
  const std::vector<uint8_t> mask = hoverable_mask(rt);
  const std::vector<std::string> pending = hover_delay_keys(rt.input.hover_delays);
  const std::vector<HoverDeadline> delayed = filter_exit_masked_ids(
      t, mask, pending, rt.input.hover.hovered_keys, candidates.keys, blocked, rt.input.interactions);
  const bool free = !rt.input.hover.delay_hold && !pressing_now(rt);
  for (const HoverDeadline& d : delayed) {
    if (!d.element) {
      schedule_element_deadlines(rt, d.id, hover_delay_event::Reset{});
      continue;
    }
    schedule_element_deadlines(rt, d.id, hover_delay_event::Update{d.hovered, free, d.hover_in, d.hover_out, rt.now});
  }
}

bool hover_pointer_moved(Runtime& rt, Point p) {
  HoverState& h = rt.input.hover;
  PointerState& ps = rt.input.pointer;
  if (h.guard == HoverGuard::Off && !motion_needs_frame(runtime_geometry_motion_view(rt))) h.guard = HoverGuard::Armed;
  const InputTables t = runtime_input_tables(rt);
  std::optional<uint32_t> target = press_target_at(t, p);
  const std::optional<HoverCandidates> candidates = hover_candidates_collect(rt);
  const bool blocked = hover_blocked_by_motion(rt, target, candidates ? &*candidates : nullptr, nullptr);
  guard_store(rt, blocked);
  if (candidates) hover_set_update(rt, *candidates, blocked);
  if (blocked) {
    if (!ps.hover_key) return blocked;
    target = hover_key_lookup(rt, *ps.hover_key);
  }
  const std::vector<ElementRecord>& el = rt.build.elements;
  if (target) {
    const std::string& key = el[*target].key_path;
    if (ps.hover_key && *ps.hover_key == key) return blocked;
    ps.hover_key = key;
    push_interaction(rt.input.interactions, interaction::Hover{key});
    highlight_follow(rt, *target);
    return blocked;
  }
  if (!ps.hover_key) return blocked;
  ps.hover_key.reset();
  highlight_clear(rt);
  return blocked;
}

void hover_refresh(Runtime& rt) {
  const std::optional<HoverCandidates> candidates = hover_candidates_collect(rt);
  if (!candidates) return;
  const PointerState& ps = rt.input.pointer;
  std::optional<uint32_t> target;
  if (ps.pointer_position && !pressing_now(rt) && rt.input.hover.guard != HoverGuard::Off)
    target = press_target_at(runtime_input_tables(rt), *ps.pointer_position);
  const bool blocked = hover_blocked_by_motion(rt, target, &*candidates, nullptr);
  guard_store(rt, blocked);
  hover_set_update(rt, *candidates, blocked);
}

void hover_window_focus(Runtime& rt, bool focused) {
  rt.input.hover.delay_hold = !focused;
  if (focused) return;
  for (const std::string& key : hover_delay_keys(rt.input.hover_delays))
    schedule_element_deadlines(rt, key, hover_delay_event::Reset{});
}

void hover_element_removed(Runtime& rt, const ElementRecord& record) {
  HoverState& h = rt.input.hover;
  const std::string& key = record.key_path;
  auto at = std::find(h.hovered_keys.begin(), h.hovered_keys.end(), key);
  const bool immediate_hovered = at != h.hovered_keys.end();
  if (immediate_hovered) h.hovered_keys.erase(at);
  bool delay_hovered = false;
  auto d = std::find_if(rt.input.hover_delays.begin(), rt.input.hover_delays.end(),
                        [&](const HoverDelayEntry& e) { return e.key == key; });
  if (d != rt.input.hover_delays.end()) {
    delay_hovered = d->state != HoverDelayState::WaitingOn;
    rt.input.hover_delays.erase(d);
  }
  const Decoration* deco = record.visual.decoration.get();
  const bool delayed = deco && (deco->hover_in_delay != 0.0f || deco->hover_out_delay != 0.0f);
  const bool was_hovered = delayed ? delay_hovered : immediate_hovered;
  const ElHandlers* hs = handlers_of(record);
  if (!hs || !hs->on_hover_change || !was_hovered) return;
  h.retained.push_back({key, hs->on_hover_change});
  push_interaction(rt.input.interactions, interaction::HoverChange{key, false});
}

}  // namespace zarn
