#include "zarn/src/runtime/input/dispatch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/handler_requests.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/input/move_focus.h"
#include "zarn/src/runtime/input/pointer_state.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/runtime/input/tab_navigation.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

using Member = Handler ElHandlers::*;

// The handler of the kinds that name their element.
Member element_handler(const Interaction& i) {
  switch (i.index()) {
    case 5: return &ElHandlers::on_pointer_move_local;
    case 6: return &ElHandlers::on_hover;
    case 7: return &ElHandlers::on_hover_change;
    case 9: return &ElHandlers::on_at_end;
    case 10: return &ElHandlers::on_near_end;
    case 11: return &ElHandlers::on_virtual_window;
    case 12:
    case 13: return &ElHandlers::on_layout_tx;
    case 14: return &ElHandlers::on_drawn_layout_tx;
    case 15: return &ElHandlers::on_visible;
    case 16: return &ElHandlers::on_press;
    case 17: return &ElHandlers::on_double_press;
    case 20: return &ElHandlers::on_secondary_press;
    case 23: return &ElHandlers::on_drag_start;
    case 8: return &ElHandlers::on_selection_change;
    default: return nullptr;
  }
}

// The kinds whose handler has a name of its own, and window key events: a run of theirs that
// asks not to count only refreshes the live values.
bool named_kind(size_t v) {
  return v <= 1 || (v >= 5 && v <= 8) || v == 12 || v == 14 || v == 15 || (v >= 16 && v <= 24) ||
         (v >= 26 && v <= 29);
}

// The trace line a delivery writes before its handler runs.
std::optional<std::string> trace_text(const Interaction& i) {
  switch (i.index()) {
    case 16: return trace_line("press ", *interaction_key(i));
    case 17: return trace_line("double press ", *interaction_key(i));
    case 20: return trace_line("secondary press ", *interaction_key(i));
    default: break;
  }
  return std::nullopt;
}

// The button behind a press or drag step, as handlers read it from their record.
uint32_t input_state_of(uint16_t button, uint16_t extra_button) { return uint32_t(button) | uint32_t(extra_button) << 16; }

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
void press_candidate_rearm(Runtime& rt, const std::string& key, Nanos delay) {
  PointerState& ps = rt.input.pointer;
  const PointerPress* press = pressing(ps);
  if (!press || press->key != key || press->cancelled || press->outside == PressOutside::NotTracked) return;
  const double at = rt.now + std::chrono::duration<double>(delay).count();
  const PressTimerResult r = press_timer_update(ps.press_timer, press_timer_command::Arm{at, key});
  if (const auto* s = std::get_if<press_timer_result::Scheduled>(&r)) deadline_insert(rt.deadlines, s->deadline);
}

// A hover change reaches the live element's handler, else the one kept for an element that left
// while hovered, else (for the end of hover) the handler of a leaving element with the key.
Handler hover_change_handler(Runtime& rt, const interaction::HoverChange& hc) {
  std::vector<RetainedHoverHandler>& kept = rt.input.hover.retained;
  Handler fallback;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const RetainedHoverHandler& r) { return r.key == hc.key; });
  if (it != kept.end()) {
    fallback = std::move(it->handler);
    kept.erase(it);
  }
  const InputTables t = runtime_input_tables(rt);
  if (auto e = element_index_for_key(t, hc.key))
    if (const Handler& h = record_handlers(t.elements[*e]).on_hover_change) return h;
  if (fallback || hc.hovered) return fallback;
  for (const ElementRecord& r : rt.build.elements)
    if (r.key_path == hc.key) return record_handlers(r).on_hover_change;
  return {};
}

struct Delivery {
  Runtime& rt;
  InputTables tables;
  TurnEffects& effects;
  const size_t kind;
  bool handled = false;
  bool found = false;  // a handler was there to call

  void trace(std::string line) {
    if (rt.input.trace.active()) trace_log_push(rt.input.trace.log, std::move(line));
  }

  void run(const Handler& h, const Interaction& i) {
    if (!h) return;
    found = true;
    if (std::optional<std::string> line = trace_text(i)) trace(std::move(*line));
    Cx cx = handler_requests_new(tables.handler_seed);
    if (const auto* p = i.get_if<interaction::Press>()) cx.effects.event_input_state = input_state_of(p->button, p->extra_button);
    (*h)(cx, i);
    finish(std::move(cx.effects), true);
  }

  // The common end of a delivery that called something.
  void finish(TurnEffects&& e, bool result) {
    const bool no_rebuild = std::exchange(e.no_rebuild, false);
    const bool named = named_kind(kind);
    if (named && no_rebuild) {
      e.rebuild_hint = rebuild_hint::kNone;
      e.transition_request.reset();
      e.pending_value_request.reset();
      e.pending_flag_request = false;
    }
    turn_effects_merge(effects, std::move(e));
    if (named && no_rebuild && result) {
      ++rt.no_rebuild_count;
      rt.frame_request_pending = true;
      return;
    }
    handled = handled || result;
  }

  // From the element up its parents to the first with the handler.
  void bubble(std::optional<uint32_t> from, Member m, const Interaction& i) {
    for (std::optional<uint32_t> e = from; e && *e < tables.elements.size();) {
      const ElementRecord& r = tables.elements[*e];
      if (const Handler& h = record_handlers(r).*m) {
        run(h, i);
        return;
      }
      e = r.parent ? std::optional<uint32_t>(uint32_t(*r.parent)) : std::nullopt;
    }
  }

  // The application's key filter sees a key press before any element does.
  bool filtered(const KeyEvent& key) {
    if (!rt.key_filter) return false;
    Cx cx = handler_requests_new(tables.handler_seed);
    const bool took = rt.key_filter(cx, key.key);
    if (took) handled = true;
    turn_effects_merge(effects, std::move(cx.effects));
    return took;
  }

  std::optional<uint32_t> focused() {
    const auto* f = std::get_if<Focused>(&rt.input.focus.current);
    return f ? element_index_for_key(tables, f->key_path) : std::nullopt;
  }

  std::optional<uint32_t> first_of(const std::vector<std::string>& candidates, Member m) {
    for (const std::string& key : candidates)
      if (std::optional<uint32_t> e = element_index_for_key(tables, key); e && record_handlers(tables.elements[*e]).*m)
        return e;
    return std::nullopt;
  }

  // The focused element when it can take keys now: a focus target visible for focus.
  std::optional<uint32_t> key_target() {
    std::optional<uint32_t> f = focused();
    if (f && element_is_focus_target(tables, tables.elements[*f]) && element_visible_for_focus(tables, *f)) return f;
    return std::nullopt;
  }

  void press_element(uint32_t e) {
    run(record_handlers(tables.elements[e]).on_press, Interaction{interaction::Press{tables.elements[e].key_path}});
    handled = true;
  }

  // Space, and Enter where the element takes it, press the focused element or its focused link.
  bool activate(uint32_t f, const KeyEvent& event) {
    const ElementRecord& r = tables.elements[f];
    if (r.edit_state) return false;
    if (!key_is_space(event.key) && !(std::holds_alternative<key::Enter>(event.key) && element_activates_on_enter(tables, f)))
      return false;
    if (rt.link_focus) {
      const TextContent* text = r.text.get();
      const TextExtras* extras = text ? text->extras.get() : nullptr;
      if (extras && *rt.link_focus < extras->links.size() && record_handlers(r).on_link) {
        link(interaction::Link{r.key_path, *rt.link_focus, {}}, &ElHandlers::on_link, "link ");
        return handled = true;
      }
    }
    press_element(f);
    return true;
  }

  // A pressed key, offered in order to the focused element's key handlers, the window's key
  // filter, navigation, the modal's dismissal, activation, and the filter again when something
  // is focused; the first that takes it ends the walk.
  void key(const KeyEvent& event, const Interaction& i, bool repeat) {
    if (std::holds_alternative<key::Modifier>(event.key)) return;
    const Modifiers& m = event.modifiers;
    const bool plain = no_command_modifier(m);
    const bool had_focus = focused_key(rt.input.focus) != nullptr;
    if (plain && key_is_navigation(event.key)) focus_set_state(rt.input.focus, focus_request::ShowRing{});
    const std::optional<uint32_t> target = key_target();
    bubble(had_focus ? focused() : std::nullopt, &ElHandlers::on_key, i);
    if (found) return;
    if (!had_focus && filtered(event)) return;
    if (plain) {
      TurnEffects e;
      if (tab_navigation_key(rt, event, e)) return finish(std::move(e), true);
      if (std::holds_alternative<key::Escape>(event.key) && rt.input.modal.active()) {
        if (!repeat && rt.input.modal.scope_root < tables.elements.size())
          dismiss(tables.elements[rt.input.modal.scope_root].key_path, i);
        handled = true;
        return;
      }
      if (target && activate(*target, event)) return;
    }
    if (had_focus && filtered(event)) return;
  }

  void focus_move(std::optional<std::string> target, bool visible) {
    move_focus(rt, std::move(target), visible);
    handled = true;
  }

  // Focus placed by hover is a highlight: drawn focused without the ring; none ends it.
  void focus_highlight(const std::optional<std::string>& target) {
    if (target) {
      move_focus(rt, *target, false);
      focus_set_state(rt.input.focus, focus_request::SetHighlight{1});
      handled = true;
      return;
    }
    const auto* f = std::get_if<Focused>(&rt.input.focus.current);
    const bool had = f && f->highlight;
    focus_set_state(rt.input.focus, focus_request::SetHighlight{0});
    handled = handled || had;
  }

  void dismiss(const std::string& key, const Interaction& i) {
    std::optional<uint32_t> e = element_index_for_key(tables, key);
    if (!e) return;
    const auto& d = record_handlers(tables.elements[*e]).dismiss;
    if (!d || !d->handler) return;
    move_focus(rt, std::nullopt, rt.input.focus.visible);
    run(d->handler, i);
    handled = true;
  }

  // The element's link by index, its url handed to `on_link`; a link index past the element's
  // links (its text changed since the press) calls nothing.
  template <class LinkKind>
  void link(LinkKind item, Member m, std::string_view label) {
    std::optional<uint32_t> e = element_index_for_key(tables, item.key);
    if (!e) return;
    const ElementRecord& r = tables.elements[*e];
    const TextContent* text = r.text.get();
    const TextExtras* extras = text ? text->extras.get() : nullptr;
    const Handler& h = record_handlers(r).*m;
    if (!extras || !h || item.index >= extras->links.size()) return;
    item.url = extras->links[item.index].target;
    if (rt.input.trace.active()) {
      std::string line = trace_line(label, item.key);
      line += ' ';
      line += item.url;
      trace_log_push(rt.input.trace.log, std::move(line));
    }
    const Interaction with_url{std::move(item)};
    found = true;
    Cx cx = handler_requests_new(tables.handler_seed);
    (*h)(cx, with_url);
    finish(std::move(cx.effects), true);
  }

  // A step of a drag: the Down step starts the carried value at 0, each later one gets what the
  // step before left; a handler may ask for its held press to come again after a delay.
  void drag(const std::string& key, const DragEvent& event, const Interaction& i, bool out) {
    std::optional<uint32_t> e = element_index_for_key(tables, key);
    if (!e) return;
    const Handler& h = record_handlers(tables.elements[*e]).on_drag;
    if (!h) return;
    found = true;
    Cx cx = handler_requests_new(tables.handler_seed);
    if (event.phase == DragPhase::Move) cx.effects.rebuild_hint = rebuild_hint::set_first(cx.effects.rebuild_hint, true);
    cx.effects.event_input_state = input_state_of(event.button, event.extra_button);
    cx.effects.drag_out_flag = out;
    cx.drag_carry = event.phase == DragPhase::Start ? 0 : rt.drag_carry;
    (*h)(cx, i);
    rt.drag_carry = cx.drag_carry;
    if (std::optional<Nanos> delay = std::exchange(cx.effects.drag_repeat_delay, std::nullopt))
      press_candidate_rearm(rt, key, *delay);
    if (event.phase != DragPhase::Move) trace(trace_line(event.phase == DragPhase::Start ? "drag Down " : "drag Up ", key));
    finish(std::move(cx.effects), true);
  }

  // The end of a drag out is traced even when its element is gone.
  void drag_end(const interaction::DragEnd& end, const Interaction& i) {
    trace(trace_line("drag-end " + std::string(outcome_name(end.reason)) + " ", end.key));
    if (std::optional<uint32_t> e = element_index_for_key(tables, end.key))
      run(record_handlers(tables.elements[*e]).on_drag_end, i);
  }

  void file_dialog(const interaction::FileDialogResult& r) {
    Cx cx = handler_requests_new(tables.handler_seed);
    if (!file_dialog_result(rt, r.request_id, r.answer, cx)) return;
    file_dialog_requests_take(rt, cx.effects);
    finish(std::move(cx.effects), true);
  }
};

bool key_pressed(const KeyInput& input) {
  const auto* k = std::get_if<key_input::Key>(&input);
  return !k || k->pressed;
}

}  // namespace

bool interaction_dispatch(Runtime& rt, Interaction item, TurnEffects& effects) {
  Delivery d{rt, runtime_input_tables(rt), effects, item.index()};
  const Interaction& i = item;
  using namespace interaction;
  if (i.get_if<WindowFocus>()) {
    if (!d.tables.elements.empty()) d.run(record_handlers(d.tables.elements[0]).on_window_focus, i);
  } else if (const auto* k = i.get_if<KeyboardInput>()) {
    const auto* state = std::get_if<key_input::Key>(&k->input);
    if (k->event && key_pressed(k->input)) {
      d.key(k->event->event, i, state && state->repeat);
    } else if (k->event) {
      d.bubble(d.focused(), &ElHandlers::on_key, i);
    }
  } else if (const auto* s = i.get_if<KeyStroke>()) {
    if (!s->released) {
      d.key(s->event, i, s->repeat);
    } else {
      d.bubble(d.focused(), &ElHandlers::on_key, i);
    }
  } else if (i.get_if<KeyUp>()) {
    d.bubble(d.focused(), &ElHandlers::on_key_up, i);
  } else if (const auto* w = i.get_if<Wheel>()) {
    if (auto e = d.first_of(w->candidates, &ElHandlers::on_wheel)) d.run(record_handlers(d.tables.elements[*e]).on_wheel, i);
  } else if (const auto* g = i.get_if<Gesture>()) {
    const Member m = g->kind == GestureKind::Rotate ? &ElHandlers::on_rotate : &ElHandlers::on_magnify;
    if (auto e = d.first_of(g->candidates, m)) d.run(record_handlers(d.tables.elements[*e]).*m, i);
  } else if (const auto* f = i.get_if<FocusElement>()) {
    d.focus_move(f->key, false);
  } else if (const auto* v = i.get_if<FocusElementOrNone>()) {
    d.focus_highlight(v->key);
  } else if (i.get_if<ClearFocus>()) {
    d.focus_move(std::nullopt, rt.input.focus.visible);
  } else if (const auto* dismiss = i.get_if<Dismiss>()) {
    d.dismiss(dismiss->key, i);
  } else if (const auto* link = i.get_if<Link>()) {
    d.link(*link, &ElHandlers::on_link, "link ");
  } else if (const auto* second = i.get_if<LinkSecondary>()) {
    d.link(*second, &ElHandlers::on_link_secondary, "link secondary ");
  } else if (const auto* fd = i.get_if<FileDialogResult>()) {
    d.file_dialog(*fd);
  } else if (const auto* drag = i.get_if<Drag>()) {
    d.drag(drag->key, drag->event, i, false);
  } else if (const auto* step = i.get_if<DragUpdate>()) {
    d.drag(step->key, step->event, i, true);
  } else if (const auto* end = i.get_if<DragEnd>()) {
    d.drag_end(*end, i);
  } else if (const auto* hc = i.get_if<HoverChange>()) {
    d.run(hover_change_handler(rt, *hc), i);
  } else if (Member m = element_handler(i)) {
    if (const std::string* key = interaction_key(i))
      if (auto e = element_index_for_key(d.tables, *key)) d.run(record_handlers(d.tables.elements[*e]).*m, i);
  }
  return d.handled;
}

}  // namespace zarn
