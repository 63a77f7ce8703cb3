/*
 * Turns what the bridge left pending into interactions on the runtime's queue. a11y_wake takes the
 * record, applies the activation change, then runs the requests against one view. A click that
 * names an item of the shown menu is answered there; the rest go through a11y_request_decide,
 * which resolves the node id to an element or one of its links and then picks an interaction by
 * action. Deciding only reads the view and the request.
 */
#include "zarn/src/a11y/requests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"
#include "zarn/src/a11y/menu_nodes.h"
#include "zarn/src/a11y/text_runs.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

using A = A11yBridgeAction;

struct Target {
  uint32_t index = 0;
  bool link = false;
  uint64_t link_index = 0;
};

// Node 1 and every id below an element's range name no element; a hidden, disabled, leaving
// element or one outside an open modal takes no action of any kind.
std::optional<Target> resolve_target(const A11yView& v, uint64_t id) {
  if (id < (uint64_t(1) << 16) || v.t.elements.empty()) return std::nullopt;
  const uint64_t stable = id >> 16;
  std::optional<uint32_t> found;
  // Stable ids are not positions in the list, so the element is searched for. The index found
  // holds only for this view's elements.
  for (uint32_t i = 0; i < v.t.elements.size(); ++i)
    if (v.t.elements[i].node_id == stable) {
      found = i;
      break;
    }
  if (!found) return std::nullopt;
  const ElementRecord& r = v.t.elements[*found];
  if (r.hidden != 0 || record_props(r).disabled != 0) return std::nullopt;
  if (v.t.modal && v.t.modal->outside(*found)) return std::nullopt;
  if (is_exit_masked(v.t, *found)) return std::nullopt;
  Target t{*found};
  // Id (5 << 16) + 32770 names link 2 of element 5, since 32770 - 32768 = 2. A text-run id such as
  // (5 << 16) + 3 resolves to the element itself.
  const uint64_t sub = id & 0xFFFF;
  if (sub >= kA11yLinkBase) {
    t.link = true;
    t.link_index = sub - kA11yLinkBase;
  }
  return t;
}

// Whole steps from the current value to `target` clamped into the range; only a stepped range
// has them.
std::optional<int32_t> value_steps_for(const ElementRecord& r, double target) {
  const StateExtra* x = record_props(r).state_extra.get();
  if (!x || !x->range || !x->range->step || !(*x->range->step > 0)) return std::nullopt;
  const A11yRange& range = *x->range;
  // std::clamp needs its low bound first, so a range whose min exceeds its max is put in order.
  // With range 0 to 10, value 4 and step 2, a target of 50 clamps to 10 and gives 3 steps.
  const double clamped = std::clamp(target, std::min(range.min, range.max), std::max(range.min, range.max));
  const double n = std::round((clamped - range.value) / *range.step);
  // A NaN cannot be cast to an integer; zero steps makes SetValue refuse the request.
  if (std::isnan(n)) return 0;
  // Limited before the cast, because converting a double outside int32_t's range is undefined.
  return int32_t(std::clamp(n, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// A selection end names a text run of the element and a character in it; its byte offset in the
// displayed text, when it does.
std::optional<uint64_t> run_offset(const std::vector<text_engine::A11yTextRun>& runs, uint64_t stable, const A11yTextEnd& end) {
  const uint64_t sub = end.node & 0xFFFF;
  // Run ids count from 1, so low bits 1 mean runs[0]. An end that lies in another element, or
  // names a link or a run past the last, is refused.
  if ((end.node >> 16) != stable || sub < 1 || sub >= kA11yLinkBase || sub - 1 >= runs.size()) return std::nullopt;
  const text_engine::A11yTextRun& run = runs[sub - 1];
  uint64_t at = run.start;
  // A character index past the run stops at the run's end. For a run starting at byte 10 with
  // lengths 1, 2 and 1, character 2 gives 13 and character 99 gives 14.
  const size_t count = std::min<uint64_t>(end.character, run.char_lengths.size());
  for (size_t c = 0; c < count; ++c) at += run.char_lengths[c];
  return at;
}

Point bottom_left(const A11yView& v, uint32_t i) {
  const ElementRecord& r = v.t.elements[i];
  // A box without any extent is passed over for the rectangle kept in the record.
  if (i < v.t.boxes.size() && v.t.boxes[i] && (v.t.boxes[i]->width > 0 || v.t.boxes[i]->height > 0)) {
    const ElementBox& b = *v.t.boxes[i];
    return Point{b.x, b.y + b.height};
  }
  return Point{r.abs_rect[0], r.abs_rect[3]};
}

a11y_action::Scroll scroll_of(const A11yRequestData& data, int32_t dx, int32_t dy) {
  const auto* unit = std::get_if<A11yScrollUnit>(&data);
  // A request that carries no unit scrolls by page, the value 1.
  return a11y_action::Scroll{uint8_t(unit ? uint8_t(*unit) : 1), dx, dy};
}

}  // namespace

std::optional<Interaction> a11y_request_decide(const A11yView& v, const A11yBridgeRequest& req) {
  const std::optional<Target> target = resolve_target(v, req.target);
  if (!target) return std::nullopt;
  const uint32_t i = target->index;
  const ElementRecord& r = v.t.elements[i];
  const ElHandlers& h = record_handlers(r);
  const std::string& key = r.key_path;
  const bool editable = record_editable(r);
  const bool focus_eligible = element_is_focus_target(v.t, r) && element_visible_for_focus(v.t, i);
  const bool scrolls = record_props(r).scroll_mode != 2;
  auto action = [&](A11yActionKind k) -> std::optional<Interaction> {
    return Interaction(interaction::AccessibilityAction{key, std::move(k)});
  };
  // A link node answers four actions; anything else is refused here and never falls through to the
  // element that holds the link.
  if (target->link) {
    switch (req.action) {
      case A::Click: return Interaction(interaction::Link{key, target->link_index, {}});
      case A::Focus:
        if (focus_eligible) return action(a11y_action::Focus{target->link_index});
        return std::nullopt;
      case A::ScrollIntoView: return action(a11y_action::Reveal{});
      case A::ShowContextMenu: {
        const auto rects = a11y_link_rects(v, i);
        // The index comes from the bridge, and a link may have no rectangle, so both are checked
        // before the first one is read.
        if (target->link_index >= rects.size() || rects[target->link_index].empty()) return std::nullopt;
        const auto& first = rects[target->link_index][0];
        // The menu's point is the bottom left of the link's first rectangle, which for a wrapped
        // link is only its first piece.
        const Point w{float(first[0]), float(first[3])};
        return Interaction(interaction::LinkSecondary{key, target->link_index, {}, element_local_point(v.t, i, w), w});
      }
      default: return std::nullopt;
    }
  }
  switch (req.action) {
    case A::Click:
      // A press handler wins over focusing, so a text field that has one is pressed, and one
      // without it is focused.
      if (h.on_press) return Interaction(interaction::Press{key, 0, 0});
      if (r.edit_state()) return action(a11y_action::Focus{});
      return std::nullopt;
    case A::Focus:
      if (focus_eligible) return action(a11y_action::Focus{});
      return std::nullopt;
    case A::Expand:
    case A::Collapse: {
      const uint8_t expanded = record_props(r).expanded;
      // A press is queued only when it would change the state: Collapse needs expanded to be 1 and
      // Expand needs 0. Any other value refuses both.
      if (h.on_press && expanded == (req.action == A::Collapse ? 1 : 0)) return Interaction(interaction::Press{key, 0, 0});
      return std::nullopt;
    }
    case A::Increment:
    case A::Decrement:
      if (record_focus(r).value_step) return action(a11y_action::Step{req.action == A::Increment ? 1 : -1});
      return std::nullopt;
    case A::ReplaceSelectedText:
      if (const auto* s = std::get_if<std::string>(&req.data); s && editable)
        return action(a11y_action::ReplaceSelection{*s});
      return std::nullopt;
    case A::ScrollDown: return scrolls ? action(scroll_of(req.data, 0, 1)) : std::nullopt;
    case A::ScrollUp: return scrolls ? action(scroll_of(req.data, 0, -1)) : std::nullopt;
    case A::ScrollLeft: return scrolls ? action(scroll_of(req.data, -1, 0)) : std::nullopt;
    case A::ScrollRight: return scrolls ? action(scroll_of(req.data, 1, 0)) : std::nullopt;
    case A::ScrollIntoView: return action(a11y_action::Reveal{});
    case A::SetScrollOffset:
      // Infinity also becomes 0 instead of the cap; finite offsets above 1e9 are cut to 1e9.
      if (const auto* p = std::get_if<A11yPointData>(&req.data); p && scrolls) {
        // Offsets from the bus that are no number, or point before the start, stop at the start.
        auto clamp = [](double d) { return std::isfinite(d) && d > 0 ? float(std::min(d, 1e9)) : 0.0f; };
        return action(a11y_action::SetScrollOffset{clamp(p->x), clamp(p->y)});
      }
      return std::nullopt;
    case A::SetTextSelection: {
      const auto* sel = std::get_if<A11yTextSelectionData>(&req.data);
      if (!sel || !editable) return std::nullopt;
      const std::vector<text_engine::A11yTextRun> runs = a11y_element_text_runs(v, i);
      const std::optional<uint64_t> anchor = run_offset(runs, r.node_id, sel->anchor);
      const std::optional<uint64_t> focus = run_offset(runs, r.node_id, sel->focus);
      // Both ends must resolve, or nothing is selected. Their order is kept, so the anchor may lie
      // after the focus.
      if (!anchor || !focus) return std::nullopt;
      return action(a11y_action::SetSelection{*anchor, *focus});
    }
    case A::SetValue:
      // An editable element takes text only: a number sent to it is refused here, before the
      // stepped range below is tried.
      if (editable) {
        if (const auto* s = std::get_if<std::string>(&req.data)) return action(a11y_action::SetText{*s});
        return std::nullopt;
      }
      if (const auto* d = std::get_if<double>(&req.data); d && record_focus(r).value_step)
        if (std::optional<int32_t> n = value_steps_for(r, *d); n && *n != 0) return action(a11y_action::Step{*n});
      return std::nullopt;
    case A::ShowContextMenu:
      if (h.on_secondary_press) {
        const Point w = bottom_left(v, i);
        return Interaction(interaction::SecondaryPress{key, element_local_point(v.t, i, w), w});
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool a11y_wake(Runtime& rt, WindowA11y& w, A11yPending& pending, const std::string& title) {
  // Leaves before the take, so without a bridge the pending record stays as it is.
  if (w.state == kA11yNoBridge) return false;
  // The first wake drops the cache before the activation change is applied; doing it afterwards
  // would throw away what activating had set up.
  if (w.state == kA11yFresh) w.cache.reset();
  w.state = kA11yRunning;
  A11yTaken taken = a11y_pending_take(pending);
  if (taken.activation == kA11yDeactivated) a11y_deactivate(w);
  if (taken.activation == kA11yActivated) a11y_activate(w, title);
  const bool log_on = a11y_log_on();
  if (taken.activation != kA11yNoChange && log_on)
    log("a11y " + title + ": " + (taken.activation == kA11yActivated ? "activated" : "deactivated"));
  if (taken.requests.empty()) return false;
  // Interactions are only queued in this loop, so a later request of the batch is decided before
  // an earlier one's interaction has run.
  const A11yView v = a11y_view_of(rt);
  bool queued = false;
  for (const A11yBridgeRequest& r : taken.requests) {
    // A click on an item of the menu on show answers the menu, as a pick with the keys would.
    if (r.action == A11yBridgeAction::Click) {
      // Tried before the general path, and a refused pick still ends the request, so a click on a
      // menu item can never turn into a press on an element.
      if (std::optional<std::string> item = a11y_menu_item_pick(v, r.target)) {
        const bool picked = bool(field_menu_result(runtime_popup_view(rt), *item));
        if (log_on)
          log("a11y " + title + ": Click on #" + std::to_string(r.target) + (picked ? " picked " + *item : " refused"));
        queued = queued || picked;
        continue;
      }
    }
    std::optional<Interaction> i = a11y_request_decide(v, r);
    if (log_on)
      log("a11y " + title + ": " + std::string(a11y_bridge_action_name(r.action)) + " on #" + std::to_string(r.target) +
          (i ? " queued" : " refused"));
    if (!i) continue;
    push_interaction(rt.input.interactions, std::move(*i));
    queued = true;
  }
  return queued;
}

}  // namespace zarn
