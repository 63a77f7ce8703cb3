#include "zarn/src/runtime/dispatch/delivery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/wheel.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {

namespace {

std::string_view outcome_name(DropOutcome o) {
  switch (o) {
    case DropOutcome::Copied: return "Copied";
    case DropOutcome::Moved: return "Moved";
    case DropOutcome::Linked: return "Linked";
    case DropOutcome::Cancelled: break;
  }
  return "Cancelled";
}

// A held press comes again after the delay, while it is still held on the same element.
void press_candidate_rearm(const DispatchView& dv, const std::string& key, Nanos delay) {
  PointerState& ps = dv.in.input.pointer;
  const PointerPress* press = pressing(ps);
  if (!press || press->key != key || press->cancelled || press->outside == PressOutside::NotTracked) return;
  const double at = dv.in.now + std::chrono::duration<double>(delay).count();
  const PressTimerResult r = press_timer_update(ps.press_timer, press_timer_command::Arm{at, key});
  if (const auto* s = std::get_if<press_timer_result::Scheduled>(&r)) deadline_insert(dv.in.deadlines, s->deadline);
}

// A hover change reaches the live element's handler, else the one kept for an element that left
// while hovered, else (for the end of hover) the handler of a leaving element with the key.
Handler hover_change_handler(const DispatchView& dv, const interaction::HoverChange& hc) {
  std::vector<RetainedHoverHandler>& kept = dv.in.input.hover.retained;
  Handler fallback;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const RetainedHoverHandler& r) { return r.key == hc.key; });
  if (it != kept.end()) {
    fallback = std::move(it->handler);
    kept.erase(it);
  }
  const InputTables t = dv.in.tables();
  if (auto e = element_index_for_key(t, hc.key))
    if (const Handler& h = record_handlers(t.elements[*e]).on_hover_change) return h;
  if (fallback || hc.hovered) return fallback;
  for (const ElementRecord& r : dv.in.build.elements)
    if (r.key_path == hc.key) return record_handlers(r).on_hover_change;
  return {};
}

}  // namespace

Delivery::WheelAnswer Delivery::wheel_deliver(const std::string& key, const Interaction& i) {
  const Handler* h = candidate_handler(key, &ElHandlers::on_wheel);
  if (!h) return WheelAnswer::NoHandler;
  return offer(*h, i) ? WheelAnswer::Taken : WheelAnswer::Declined;
}

// One wheel event: the element that took the first event of its sequence gets the rest of it
// while it takes them; what no element takes, and the rest of a sequence its element
// declined, scrolls the viewport under the pointer.
void Delivery::wheel(const interaction::Wheel& w, const Interaction& i) {
  PointerState& p = dv.in.input.pointer;
  WheelLatch& latch = p.wheel_latch;
  auto scroll = [&] { wheel_scroll(dv.in, w.sequence, Point{w.x, w.y}, w.dx, w.dy); };
  bool offer_candidates = true;
  if (p.wheel_sequence != w.sequence) {
    p.wheel_sequence = w.sequence;
    latch = WheelLatch{};
  } else if (latch.kind == WheelLatch::Kind::Claimed) {
    offer_candidates = false;
    if (wheel_deliver(latch.key, i) != WheelAnswer::Taken) scroll();  // the axis latch follows
  } else if (latch.kind != WheelLatch::Kind::NoLatch) {
    offer_candidates = false;
    scroll();
  }
  if (offer_candidates) {
    const auto took = std::find_if(w.candidates.begin(), w.candidates.end(), [&](const std::string& k) {
      return wheel_deliver(k, i) == WheelAnswer::Taken;
    });
    if (took != w.candidates.end()) {
      latch = WheelLatch{WheelLatch::Kind::Claimed, *took};
    } else {
      scroll();
    }
  }
  // The input moved on to a new sequence and nothing of this one is left: its latch goes.
  const bool more = std::any_of(dv.in.input.interactions.begin(), dv.in.input.interactions.end(), [&](const InteractionEntry& e) {
    const auto* next = e.interaction.get_if<interaction::Wheel>();
    return next && next->sequence == w.sequence;
  });
  if (p.wheel_input_sequence != w.sequence && !more && p.wheel_sequence != p.wheel_input_sequence) {
    p.wheel_sequence = p.wheel_input_sequence;
    latch = WheelLatch{};
  }
}

void Delivery::focus_move(std::optional<std::string> target, bool visible) {
  move_focus(dv.in, std::move(target), visible);
  handled = true;
}

// Focus placed by hover is a highlight: drawn focused without the ring; none ends it.
void Delivery::focus_highlight(const std::optional<std::string>& target) {
  if (target) {
    move_focus(dv.in, *target, false);
    focus_set_state(dv.in.input.focus, focus_request::SetHighlight{1});
    handled = true;
    return;
  }
  const auto* f = std::get_if<Focused>(&dv.in.input.focus.current);
  const bool had = f && f->highlight;
  focus_set_state(dv.in.input.focus, focus_request::SetHighlight{0});
  handled = handled || had;
}

void Delivery::dismiss(const std::string& key, const Interaction& i) {
  std::optional<uint32_t> e = element_index_for_key(tables, key);
  if (!e) return;
  const auto& d = record_handlers(tables.elements[*e]).dismiss;
  if (!d || !d->handler) return;
  move_focus(dv.in, std::nullopt, dv.in.input.focus.visible);
  run(d->handler, i);
  handled = true;
}

// The element's link by index, its url handed to `on_link`; a link index past the element's
// links (its text changed since the press) calls nothing.
template <class LinkKind>
bool Delivery::link(LinkKind item, Member m, std::string_view label) {
  std::optional<uint32_t> e = element_index_for_key(tables, item.key);
  if (!e) return false;
  const ElementRecord& r = tables.elements[*e];
  const TextContent* text = r.text.get();
  const TextExtras* extras = text ? text->extras.get() : nullptr;
  const Handler& h = record_handlers(r).*m;
  if (!extras || !h || item.index >= extras->links.size()) return false;
  item.url = extras->links[item.index].target;
  if (dv.in.input.trace.active()) {
    std::string line = trace_line(label, item.key);
    line += ' ';
    line += item.url;
    trace_log_push(dv.in.input.trace.log, std::move(line));
  }
  const Interaction with_url{std::move(item)};
  found = true;
  Cx cx = new_cx();
  (*h)(cx, with_url);
  latch_rule(cx);
  finish(std::move(cx.effects), true);
  return true;
}

// A step of a drag: the Down step starts the carried value at 0, each later one gets what the
// step before left; a handler may ask for its held press to come again after a delay.
void Delivery::drag(const std::string& key, const DragEvent& event, const Interaction& i, bool out) {
  std::optional<uint32_t> e = element_index_for_key(tables, key);
  if (!e) return;
  const Handler& h = record_handlers(tables.elements[*e]).on_drag;
  if (!h) return;
  found = true;
  Cx cx = new_cx();
  if (event.phase == DragPhase::Move) cx.effects.rebuild_hint = rebuild_hint::set_first(cx.effects.rebuild_hint, true);
  cx.effects.event_input_state = input_state_of(event.button, event.extra_button);
  cx.effects.drag_out_flag = out;
  cx.drag_carry = event.phase == DragPhase::Start ? 0 : dv.drag_carry;
  (*h)(cx, i);
  dv.drag_carry = cx.drag_carry;
  if (std::optional<Nanos> delay = std::exchange(cx.effects.drag_repeat_delay, std::nullopt))
    press_candidate_rearm(dv, key, *delay);
  if (event.phase != DragPhase::Move) trace([&] { return trace_line(event.phase == DragPhase::Start ? "drag Down " : "drag Up ", key); });
  finish(std::move(cx.effects), true);
}

// The end of a drag out is traced even when its element is gone.
void Delivery::drag_end(const interaction::DragEnd& end, const Interaction& i) {
  trace([&] { return trace_line("drag-end " + std::string(outcome_name(end.reason)) + " ", end.key); });
  if (std::optional<uint32_t> e = element_index_for_key(tables, end.key))
    run(record_handlers(tables.elements[*e]).on_drag_end, i);
}

void Delivery::window_focus(const interaction::WindowFocus& f, const Interaction& i) {
  // A key that went down before the window lost the keyboard never shows its release here.
  if (!f.focused) dv.in.input.keys.held_key.reset();
  if (const std::optional<uint32_t> root = window_root_element(tables))
    run(record_handlers(tables.elements[*root]).on_window_focus, i);
}

void Delivery::gesture(const interaction::Gesture& g, const Interaction& i) {
  const Member m = g.kind == GestureKind::Rotate         ? &ElHandlers::on_rotate
                   : g.kind == GestureKind::SmartMagnify ? &ElHandlers::on_smart_magnify
                                                         : &ElHandlers::on_magnify;
  for (const std::string& key : g.candidates)
    if (const Handler* h = candidate_handler(key, m); h && offer(*h, i)) break;
}

void Delivery::hover_change(const interaction::HoverChange& hc, const Interaction& i) {
  run(hover_change_handler(dv, hc), i);
}

template bool Delivery::link(interaction::Link item, Member m, std::string_view label);
template bool Delivery::link(interaction::LinkSecondary item, Member m, std::string_view label);

}  // namespace zarn
