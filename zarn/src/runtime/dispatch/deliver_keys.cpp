#include "zarn/src/runtime/dispatch/delivery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/dispatch/group_keys.h"
#include "zarn/src/runtime/dispatch/tab_navigation.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/input/modifier_tracker.h"
#include "zarn/src/runtime/input/page_keys.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/selection/service.h"

namespace zarn {

namespace {

bool key_pressed(const KeyInput& input) {
  const auto* k = std::get_if<key_input::Key>(&input);
  return !k || k->pressed;
}

}  // namespace

void Delivery::press_element(uint32_t e) {
  run(record_handlers(tables.elements[e]).on_press, Interaction{interaction::Press{tables.elements[e].key_path}});
  handled = true;
}

// Space, and Enter where the element takes it, press the focused element or its focused link.
// An element that takes focus as a highlight is pressed only once keys showed focus on it:
// until then the key only keeps the ring hidden.
bool Delivery::activate(uint32_t f, const KeyEvent& event, bool shown) {
  const ElementRecord& r = tables.elements[f];
  if (r.edit_state()) return false;
  if (!key_is_space(event.key) && !(std::holds_alternative<key::Enter>(event.key) && element_activates_on_enter(tables, f)))
    return false;
  if (!shown && record_focus(r).focus_hint) {
    focus_set_state(dv.in.input.focus, focus_request::HideRing{});
    return handled = true;
  }
  if (dv.in.link_focus) {
    const TextContent* text = r.text.get();
    const TextExtras* extras = text ? text->extras.get() : nullptr;
    if (extras && *dv.in.link_focus < extras->links.size() && record_handlers(r).on_link) {
      (void)link(interaction::Link{r.key_path, *dv.in.link_focus, {}}, &ElHandlers::on_link, "link ");
      return handled = true;
    }
  }
  press_element(f);
  return true;
}

// The focused element's key handlers, nearest first, collected before any runs; the walk
// ends at a hidden, leaving or out-of-scope element. The first that takes the key ends it;
// what all decline goes on to the built-in keys. Text fields take keys through their own
// path, not these.
bool Delivery::offer_to_key_handlers(const Interaction& i) {
  std::optional<uint32_t> f = key_target();
  if (!f && dv.playground_routing_target) f = dv.playground_routing_target();
  if (!f || tables.elements[*f].edit_state()) return false;
  std::vector<Handler> chain;
  for (std::optional<uint32_t> e = f; e && *e < tables.elements.size(); e = element_parent(tables, *e)) {
    const ElementRecord& r = tables.elements[*e];
    if (r.hidden != 0 || (tables.modal && tables.modal->outside(*e)) || is_exit_masked(tables, *e)) break;
    if (const Handler& h = record_handlers(r).on_key) chain.push_back(h);
  }
  for (const Handler& h : chain)
    if (offer(h, i)) return true;
  return false;
}

bool Delivery::filter_with_trace(const KeyEvent& event) {
  if (!filtered(event)) return false;
  if (!dv.in.input.trace.active()) return true;
  // A character typed while a password field has focus stays out of the trace.
  const std::string* focused = focused_key(dv.in.input.focus);
  const std::optional<uint32_t> f = focused ? element_exists_for_key(tables, *focused) : std::nullopt;
  const bool secure = f && tables.elements[*f].edit_state() && tables.elements[*f].edit_state()->secure;
  trace_key("key " + trace_key_text(event.key, secure));
  return true;
}

KeyStageCalls Delivery::stage_calls() {
  return KeyStageCalls{[this] { return new_cx(); },
                       [this](Cx&& cx) {
                         latch_rule(cx);
                         finish(std::move(cx.effects), true);
                       }};
}

// A modifier key going down or up: the window's filter when nothing is focused, else the
// filter after the focused field; a release goes on to the key-up listeners.
void Delivery::modifier_key(const KeyEvent& event, const Interaction& i) {
  if (!dv.in.input.keys.modifiers.enabled) return;
  const bool had_focus = focused_key(dv.in.input.focus) != nullptr;
  if (had_focus ? filter_with_trace(event) : filtered(event)) return;
  const auto& m = std::get<key::Modifier>(event.key);
  if (!m.pressed) key_up(event, i);
}

// Control+V with no field focused asks the clipboard for the window root's paste handler;
// the paste arrives later as its own interaction.
bool Delivery::window_paste_key(const KeyEvent& event) {
  const auto* c = std::get_if<key::Command>(&event.key);
  const Modifiers& m = event.modifiers;
  if (!c || (c->character != U'v' && c->character != U'V') || !m.control || m.shift || m.alt || m.super) return false;
  if (typing_into_field()) return false;
  const std::optional<uint32_t> root = window_scope_root(tables);
  if (!root || !record_handlers(tables.elements[*root]).on_window_paste) return false;
  effects.paste_request = true;
  return handled = true;
}

// A pressed key, offered in order to the focused element's key handlers (nearest first, until
// one takes it), Enter's default action, the playground, the window's key filter when nothing
// is focused, a focused field, Tab and F6, the modal's dismissal, value steps and group
// navigation, activation, the filter when something is focused, select all and copy, the
// context-menu key and the page keys; the first that takes it ends the walk.
void Delivery::key(const KeyEvent& event, const Interaction& i, bool repeat, uint8_t physical_code) {
  if (std::holds_alternative<key::Modifier>(event.key)) {
    if (!repeat) modifier_key(event, i);
    return;
  }
  key_info = KeyInfo{focused_link_target(tables), physical_code, repeat, false};
  if (window_paste_key(event)) return;
  auto builtin = [this](bool on) { key_info->builtin = on; };
  const Modifiers& m = event.modifiers;
  const bool plain = no_command_modifier(m);
  const bool had_focus = focused_key(dv.in.input.focus) != nullptr;
  const PlaygroundFilter window_filter = dv.playground_filter ? dv.playground_filter() : PlaygroundFilter::Normal;
  const auto* focused_now = std::get_if<Focused>(&dv.in.input.focus.current);
  const bool shown = (focused_now && focused_now->highlight) || dv.in.input.focus.visible;
  if (plain && key_is_navigation(event.key)) focus_set_state(dv.in.input.focus, focus_request::ShowRing{});
  const std::optional<uint32_t> target = key_target();
  // Enter and Escape belong to an input method's composition while one is in progress.
  if (std::holds_alternative<key::Enter>(event.key) || std::holds_alternative<key::Escape>(event.key)) {
    const std::optional<uint32_t> f = focused();
    const Box<EditState>* edit = f ? &tables.elements[*f].edit_state() : nullptr;
    if (edit && *edit && (*edit)->composition) {
      handled = true;
      return;
    }
  }
  if (offer_to_key_handlers(i)) return;
  if (window_filter == PlaygroundFilter::First && filtered(event)) return;
  builtin(true);
  KeyStageCalls calls = stage_calls();
  const bool bare = !m.shift && plain;
  if (bare && std::holds_alternative<key::Enter>(event.key)) {
    const std::optional<uint32_t> f = focused();
    const bool takes_enter = f && (tables.elements[*f].edit_state() || element_activates_on_enter(tables, *f));
    if (!takes_enter && default_action_run(dv.in, tables, repeat, calls)) {
      handled = true;
      return;
    }
  }
  builtin(false);
  if (dv.playground_open_shortcut(event, repeat)) {
    handled = true;
    return;
  }
  if (dv.playground_filter_key(event)) {
    handled = true;
    return;
  }
  if (field_key(event, repeat)) return;
  {
    Cx cx = handler_requests_new(tables.handler_seed);
    if (dv.playground_key(event, repeat, cx)) {
      latch_rule(cx);
      finish(std::move(cx.effects), true);
      handled = true;
      return;
    }
  }
  if (!had_focus && window_filter == PlaygroundFilter::Normal && filtered(event)) return;
  builtin(true);
  if (plain) {
    const auto* fn = std::get_if<key::Function>(&event.key);
    const bool f6 = fn && fn->number == 6;
    if (!(f6 && dv.in.input.modal.active())) {
      TurnEffects e;
      if (tab_navigation_key(dv.in, event, e)) {
        dv.in.input.keys.typeahead.reset();
        return finish(std::move(e), true);
      }
    }
    if (std::holds_alternative<key::Escape>(event.key) && dv.in.input.modal.active()) {
      if (!repeat && dv.in.input.modal.scope_root < tables.elements.size())
        dismiss(tables.elements[dv.in.input.modal.scope_root].key_path, i);
      handled = true;
      return;
    }
    if (target && !f6 && !std::holds_alternative<key::Tab>(event.key)) {
      const KeyStage stage = focused_element_keys(dv.in, tables, *target, event, shown, calls);
      if (stage == KeyStage::Handled) {
        handled = true;
        return;
      }
      if (stage == KeyStage::Activation && activate(*target, event, shown)) return;
    }
  }
  builtin(false);
  if (had_focus && window_filter == PlaygroundFilter::Normal && filter_with_trace(event)) return;
  builtin(true);
  if (!repeat) {
    // Select All and Copy of a text selection, then Select All of the whole window.
    const auto* command = std::get_if<key::Command>(&event.key);
    if (command && m.control && !m.alt && !m.shift && !m.super) {
      for (const bool without_selection : {false, true}) {
        TurnEffects e;
        if (!selection_key_command(dv.in.selection_view(), command->character, e, without_selection)) continue;
        handled = true;
        return finish(std::move(e), true);
      }
    }
    if (context_menu_key(event, repeat)) return;
  }
  if (page_key_scroll(dv.in, event)) {
    handled = true;
    return;
  }
  if (dv.playground_escape && dv.playground_escape(event)) handled = true;
}

// The elements that had focus when the key went down and that have it now, each with its
// ancestors (up to a hidden or out-of-scope one), the key-down branch first; with neither,
// or with focus on the modal's root, every key-up listener in scope from the last element.
void Delivery::key_up(const KeyEvent& event, const Interaction& i, uint8_t physical_code) {
  if (!std::holds_alternative<key::Modifier>(event.key) && typing_release()) return;
  key_info = KeyInfo{focused_link_target(tables), physical_code, false, false};
  std::optional<uint32_t> down;
  if (std::optional<KeyDownTarget>& k = dv.in.input.keys.key_down_target) {
    const std::optional<std::string> path = k->focus_path;
    if (k->presses > 0) --k->presses;
    if (k->presses == 0) k.reset();
    if (path) down = element_exists_for_key(tables, *path);
  }
  const std::string* focused_path = focused_key(dv.in.input.focus);
  const std::optional<uint32_t> now = focused_path ? element_exists_for_key(tables, *focused_path) : std::nullopt;
  auto secure = [&](std::optional<uint32_t> e) {
    return e && tables.elements[*e].edit_state() && tables.elements[*e].edit_state()->secure;
  };
  const bool redacted = secure(down) || secure(now);
  std::vector<uint32_t> list;
  auto walk = [&](std::optional<uint32_t> from) {
    for (std::optional<uint32_t> e = from; e; e = element_parent(tables, *e)) {
      if (tables.elements[*e].hidden != 0 || (tables.modal && tables.modal->outside(*e))) break;
      if (std::find(list.begin(), list.end(), *e) == list.end()) list.push_back(*e);
    }
  };
  walk(down);
  walk(now);
  const bool on_modal_root = tables.modal && tables.modal->active() && now && *now == tables.modal->scope_root &&
                             (!down || *down == *now);
  if (list.empty() || on_modal_root) {
    for (uint32_t e = uint32_t(tables.elements.size()); e-- > 0;) {
      const ElementRecord& r = tables.elements[e];
      if (!key_up_handler(r) || r.hidden != 0 || (tables.modal && tables.modal->outside(e))) continue;
      if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
    }
  } else if (down && now && *down != *now && list.size() >= 2) {
    std::vector<uint32_t> chain;
    for (std::optional<uint32_t> e = now; e; e = element_parent(tables, *e)) chain.push_back(*e);
    auto rank = [&](uint32_t e) {
      auto it = std::find(chain.begin(), chain.end(), e);
      return it == chain.end() ? size_t(0) : size_t(it - chain.begin()) + 1;
    };
    std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) { return rank(a) < rank(b); });
  }
  // Collected first: a handler that changes the tree does not change who hears this release.
  std::vector<Handler> chain;
  for (uint32_t e : list)
    if (const Handler& h = key_up_handler(tables.elements[e])) chain.push_back(h);
  for (const Handler& h : chain) {
    if (!offer(h, i)) continue;
    trace_key(redacted ? std::string("key-up [redacted]") : "key-up " + key_debug_text(event.key));
    handled = true;
    return;
  }
}

bool Delivery::composing() {
  const std::optional<uint32_t> f = focused();
  const Box<EditState>* edit = f ? &tables.elements[*f].edit_state() : nullptr;
  return edit && *edit && (*edit)->composition;
}

bool Delivery::typing_into_field() {
  if (composing() || focused_text_input_target(tables)) return true;
  const std::optional<uint32_t> f = focused();
  return f && field_takes_edits(tables, *f);
}

// A key going down while a field has the focus joins the typing run; any other fresh press
// ends it and notes the focus its release goes to.
void Delivery::typing_press(bool repeat) {
  TypingRun& run = dv.in.input.keys.typing_run;
  using State = TypingRun::State;
  if (typing_into_field()) {
    if (run.state == State::Held) {
      if (!repeat && run.held < UINT32_MAX) ++run.held;
    } else if (repeat) {
      run.state = State::Released;
    } else {
      run = TypingRun{State::Held, 1};
    }
    return;
  }
  if (repeat) return;
  run.state = State::Idle;
  std::optional<KeyDownTarget>& target = dv.in.input.keys.key_down_target;
  const std::string* f = focused_key(dv.in.input.focus);
  const uint32_t presses = target ? (target->presses == UINT32_MAX ? UINT32_MAX : target->presses + 1) : 1;
  target = KeyDownTarget{f ? std::optional<std::string>(*f) : std::nullopt, presses};
}

// The release of a key of the typing run is the field's: no key-up handler hears it.
bool Delivery::typing_release() {
  TypingRun& run = dv.in.input.keys.typing_run;
  using State = TypingRun::State;
  const bool in_composition = composing();
  if (run.state == State::Held) {
    if (run.held > 0) --run.held;
    if (run.held == 0) run.state = in_composition ? State::Released : State::Idle;
    return true;
  }
  if (in_composition) return true;
  if (run.state == State::Released) {
    run.state = State::Idle;
    return true;
  }
  return false;
}

const Handler& Delivery::key_up_handler(const ElementRecord& r) {
  const Handler& h = record_handlers(r).on_key_up;
  return h ? h : record_focus(r).on_key_up;
}

// Keyboard entry: the modifier keys' state and their `Modifier` events, the focus a press
// leaves for its release, then the key's release or its press.
// An auto-repeat of the held activation key once focus moved since it went down (a held
// Enter doesn't press the dialog its first press opened); a press keeps or ends the hold.
bool Delivery::hold_dropped(uint8_t code, const Key* key, bool repeat) {
  return key_repeat_guard(dv.in.input.keys.held_key, code, key, repeat, focused_key(dv.in.input.focus));
}

void Delivery::keyboard(const interaction::KeyboardInput& k, const Interaction& i) {
  const auto* state = std::get_if<key_input::Key>(&k.input);
  std::optional<LastKeyDown>& held = dv.in.input.keys.held_key;
  if (state && state->pressed && hold_dropped(state->code, k.event ? &k.event->event.key : nullptr, state->repeat))
    return;
  if (state && !state->pressed && held && state->code != key_code::kNone && held->code == state->code) held.reset();
  if (state && state->pressed && !modifier_or_caps_code(state->code)) typing_press(state->repeat);
  if (std::holds_alternative<key_input::Reset>(k.input)) {
    held.reset();
    dv.in.input.keys.key_down_target.reset();
    dv.in.input.keys.typing_run = TypingRun{};
  }
  // What the focused element's raw handler consumed is no modifier press and goes no further.
  const bool raw = focused_raw_key(i);
  for (const KeyEvent& m : modifier_key_events(dv.in.input.keys.modifiers, k.input, raw))
    key(m, Interaction{interaction::KeyStroke{m, false, false, false}}, false);
  if (!raw && k.event) {
    const uint8_t code = state ? state->code : key_code::kNone;
    if (key_pressed(k.input)) {
      key(k.event->event, i, state && state->repeat, code);
    } else {
      key_up(k.event->event, i, code);
    }
  }
  modifiers_report();
}

// The focused live element's raw key handler sees the window's key event before anything else.
bool Delivery::focused_raw_key(const Interaction& i) {
  const std::string* f = focused_key(dv.in.input.focus);
  const std::optional<uint32_t> e = f ? element_index_for_key(tables, *f) : std::nullopt;
  if (!e) return false;
  const Rc<RawKeyFn>& h = record_focus(tables.elements[*e]).raw_key;
  if (!h) return false;
  found = true;
  Cx cx = new_cx();
  const auto* k = i.get_if<interaction::KeyboardInput>();
  const auto* state = k ? std::get_if<key_input::Key>(&k->input) : nullptr;
  cx.effects.repeat = state && state->repeat;
  const bool took = (*h)(cx, i);
  if (took) latch_rule(cx);
  finish(std::move(cx.effects), took);
  return took;
}

// The application hears of a new modifier state once per change, not once per key.
void Delivery::modifiers_report() {
  if (!dv.modifiers_report) return;
  const Modifiers& now = dv.in.input.pointer.current_modifiers;
  if (now == dv.in.input.keys.reported_modifiers) return;
  dv.in.input.keys.reported_modifiers = now;
  Cx cx = new_cx();
  dv.modifiers_report(cx, now);
  latch_rule(cx);
  finish(std::move(cx.effects), true);
}

bool Delivery::keyboard_entry(const interaction::KeyboardInput& k, const Interaction& i) {
  keyboard(k, i);
  // Handlers that all left the live latch set changed only live values: the next frame's latch
  // shows them, and the key counts as no change of the state.
  if (handled && latch == 1) {
    ++dv.no_rebuild_count;
    dv.latch_wake = true;  // the frame's latch run is forced
    dv.frame_request_pending = true;
    return false;
  }
  return handled;
}

bool Delivery::key_stroke(const interaction::KeyStroke& s, const Interaction& i) {
  if (!s.released && hold_dropped(key_code::kNone, &s.event.key, s.repeat)) return false;
  if (!s.released && s.to_story && dv.playground_route_key) {
    (void)dv.playground_route_key([&] {
      key(s.event, i, false);
      return handled;
    });
  } else if (!s.released) {
    if (!std::holds_alternative<key::Modifier>(s.event.key)) typing_press(s.repeat);
    key(s.event, i, s.repeat);
  } else {
    key_up(s.event, i);
  }
  return handled;
}

}  // namespace zarn
