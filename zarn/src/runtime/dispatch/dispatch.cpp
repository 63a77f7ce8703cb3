#include "zarn/src/runtime/dispatch/dispatch.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/dispatch/field_menu.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/file_drop.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/dispatch/group_keys.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/input/modifier_tracker.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/input/page_keys.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/dispatch/tab_navigation.h"
#include "zarn/src/runtime/input/wheel.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/selection/service.h"

namespace zarn {
namespace {

using Member = Handler ElHandlers::*;

// The handler of the kinds that name their element.
Member element_handler(const Interaction& i) {
  return std::visit(
      [](const auto& v) -> Member {
        using T = std::decay_t<decltype(v)>;
        namespace ix = interaction;
        if constexpr (std::is_same_v<T, ix::PointerMoveLocal>) return &ElHandlers::on_pointer_move_local;
        else if constexpr (std::is_same_v<T, ix::Hover>) return &ElHandlers::on_hover;
        else if constexpr (std::is_same_v<T, ix::HoverChange>) return &ElHandlers::on_hover_change;
        else if constexpr (std::is_same_v<T, ix::ElementFlag>) return &ElHandlers::on_at_end;
        else if constexpr (std::is_same_v<T, ix::ElementFlagAlt>) return &ElHandlers::on_near_end;
        else if constexpr (std::is_same_v<T, ix::VirtualRange>) return &ElHandlers::on_virtual_window;
        else if constexpr (std::is_same_v<T, ix::LayoutTx> || std::is_same_v<T, ix::LayoutSnapshot>)
          return &ElHandlers::on_layout_tx;
        else if constexpr (std::is_same_v<T, ix::DrawnLayoutTx>) return &ElHandlers::on_drawn_layout_tx;
        else if constexpr (std::is_same_v<T, ix::Visible>) return &ElHandlers::on_visible;
        else if constexpr (std::is_same_v<T, ix::Press>) return &ElHandlers::on_press;
        else if constexpr (std::is_same_v<T, ix::DoublePress>) return &ElHandlers::on_double_press;
        else if constexpr (std::is_same_v<T, ix::SecondaryPress>) return &ElHandlers::on_secondary_press;
        else if constexpr (std::is_same_v<T, ix::DragStart>) return &ElHandlers::on_drag_start;
        else if constexpr (std::is_same_v<T, ix::SelectionChange>) return &ElHandlers::on_selection_change;
        else return nullptr;
      },
      i.value);
}

// The kinds whose handler has a name of its own, and window key events: a run of theirs that
// asks not to count only refreshes the live values.
bool named_kind(const Interaction& i) {
  using namespace interaction;
  return interaction_is<WindowFocus, KeyboardInput, PointerMoveLocal, Hover, HoverChange,
                        interaction::SelectionChange, LayoutTx, DrawnLayoutTx, Visible, Press, DoublePress, Link,
                        LinkSecondary, SecondaryPress, Drag, DragUpdate, DragStart, DragEnd, KeyStroke, KeyUp, Wheel,
                        Gesture>(i);
}

// The trace line a delivery writes before its handler runs.
std::optional<std::string> trace_text(const Interaction& i) {
  if (i.get_if<interaction::Press>()) return trace_line("press ", *interaction_key(i));
  if (i.get_if<interaction::DoublePress>()) return trace_line("double press ", *interaction_key(i));
  if (i.get_if<interaction::SecondaryPress>()) return trace_line("secondary press ", *interaction_key(i));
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

bool key_pressed(const KeyInput& input) {
  const auto* k = std::get_if<key_input::Key>(&input);
  return !k || k->pressed;
}

struct Delivery {
  const DispatchView& dv;
  InputTables tables;
  TurnEffects& effects;
  const bool named;
  bool handled = false;
  bool found = false;  // a handler was there to call
  // The live-latch rule of keyboard entry: 2 until a handler consumes, then each consuming
  // handler's own word, and 0 for good once one left it clear.
  uint8_t latch = 2;

  void latch_rule(const Cx& cx) {
    if (latch != 0) latch = cx.live_latch ? 1 : 0;
  }

  // What the handlers of one key press read of it: set at the key's entry; `physical_code` is
  // the key's own while application handlers run and none while built-in actions do.
  struct KeyInfo {
    std::optional<std::string> target;
    uint8_t physical_code = key_code::kNone;
    bool repeat = false;
    bool builtin = false;
  };
  std::optional<KeyInfo> key_info = std::nullopt;

  // The dispatch's own lines, for a trace sink and the motion recording's marks; `line` builds
  // the text only when one of them is there.
  template <class Line>
  void trace(Line&& line) {
    input_trace(dv.in.input.trace, &dv.in.scene, std::forward<Line>(line));
  }

  // The lines of keys, also kept for the tracing flag alone.
  void trace_key(std::string line) {
    if (dv.in.input.trace.active()) trace_log_push(dv.in.input.trace.log, std::move(line));
  }

  Cx new_cx() {
    Cx cx = handler_requests_new(tables.handler_seed);
    if (key_info) {
      cx.keyboard_seen = true;
      cx.key_target = key_info->target;
      cx.physical_code = key_info->builtin ? key_code::kNone : key_info->physical_code;
      cx.effects.repeat = key_info->repeat;
    }
    return cx;
  }

  void run(const Handler& h, const Interaction& i) {
    if (!h) return;
    found = true;
    if (interaction_is<interaction::Press, interaction::DoublePress, interaction::SecondaryPress>(i))
      trace([&] { return *trace_text(i); });
    Cx cx = new_cx();
    if (const auto* p = i.get_if<interaction::Press>()) cx.effects.event_input_state = input_state_of(p->button, p->extra_button);
    (*h)(cx, i);
    latch_rule(cx);
    finish(std::move(cx.effects), true);
  }

  // A handler whose delivery passes a declined event on: its answer. What a declining handler
  // asked for is merged all the same, but it changed nothing that skips a rebuild, and it
  // leaves the live latch cleared.
  bool offer(const Handler& h, const Interaction& i) {
    found = true;
    Cx cx = new_cx();
    const bool took = (*h)(cx, i);
    if (took) latch_rule(cx);
    else cx.effects.no_rebuild = false;
    finish(std::move(cx.effects), took);
    return took;
  }

  // The common end of a delivery that called something.
  void finish(TurnEffects&& e, bool result) {
    const bool no_rebuild = std::exchange(e.no_rebuild, false);
    if (named && no_rebuild) {
      e.rebuild_hint = rebuild_hint::kNone;
      e.transition_request.reset();
      e.pending_value_request.reset();
      e.pending_flag_request = false;
    }
    turn_effects_merge(effects, std::move(e));
    if (named && no_rebuild && result) {
      ++dv.no_rebuild_count;
      dv.frame_request_pending = true;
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
    if (!dv.key_filter) return false;
    Cx cx = new_cx();
    const bool took = dv.key_filter(cx, key.key);
    if (took) {
      handled = true;
      latch_rule(cx);
    }
    turn_effects_merge(effects, std::move(cx.effects));
    return took;
  }

  std::optional<uint32_t> focused() {
    const auto* f = std::get_if<Focused>(&dv.in.input.focus.current);
    return f ? element_index_for_key(tables, f->key_path) : std::nullopt;
  }

  // The first live element with the key in table order that is neither leaving, hidden nor
  // outside the modal scope, and the handler it has in the slot.
  const Handler* candidate_handler(const std::string& key, Member m) const {
    for (uint32_t e = 0; e < tables.elements.size(); ++e) {
      const ElementRecord& r = tables.elements[e];
      if (r.key_path != key || is_exit_masked(tables, e)) continue;
      if (r.hidden != 0 || (tables.modal && tables.modal->outside(e))) return nullptr;
      const Handler& h = record_handlers(r).*m;
      return h ? &h : nullptr;
    }
    return nullptr;
  }

  enum class WheelAnswer : uint8_t { Declined, Taken, NoHandler };
  WheelAnswer wheel_deliver(const std::string& key, const Interaction& i) {
    const Handler* h = candidate_handler(key, &ElHandlers::on_wheel);
    if (!h) return WheelAnswer::NoHandler;
    return offer(*h, i) ? WheelAnswer::Taken : WheelAnswer::Declined;
  }

  // One wheel event: the element that took the first event of its sequence gets the rest of it
  // while it takes them; what no element takes, and the rest of a sequence its element
  // declined, scrolls the viewport under the pointer.
  void wheel(const interaction::Wheel& w, const Interaction& i) {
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
  // An element that takes focus as a highlight is pressed only once keys showed focus on it:
  // until then the key only keeps the ring hidden.
  bool activate(uint32_t f, const KeyEvent& event, bool shown) {
    const ElementRecord& r = tables.elements[f];
    if (r.edit_state) return false;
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
  bool offer_to_key_handlers(const Interaction& i) {
    std::optional<uint32_t> f = key_target();
    if (!f && dv.playground_routing_target) f = dv.playground_routing_target();
    if (!f || tables.elements[*f].edit_state) return false;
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

  // The focused field's own keys go to its buffer; a submit runs the form's default action and
  // what the field passes on goes on through key handling.
  bool field_key(const KeyEvent& event, bool repeat) {
    const std::optional<uint32_t> f = key_target();
    if (!f || !field_takes_edits(tables, *f)) return false;
    Cx cx = new_cx();
    const FieldKeyOutcome o = field_edit_key(dv.in, tables, *f, event, cx);
    if (o == FieldKeyOutcome::NotTaken || o == FieldKeyOutcome::PassOn) return false;
    found = true;
    latch_rule(cx);
    finish(std::move(cx.effects), true);
    if (o == FieldKeyOutcome::Submit) {
      KeyStageCalls calls = stage_calls();
      (void)default_action_run(dv.in, tables, repeat, calls);
    }
    return true;
  }

  // Text that arrives whole goes to the focused field: an input method's commit, or a paste.
  bool field_text(const std::string_view* commit, const interaction::Paste* paste) {
    const std::optional<uint32_t> f = key_target();
    if (!f) return false;
    Cx cx = new_cx();
    const bool took = paste ? field_edit_paste(dv.in, tables, *f, paste->content, cx)
                            : field_edit_insert(dv.in, tables, *f, *commit, cx);
    if (!took) return false;
    found = true;
    finish(std::move(cx.effects), true);
    return true;
  }

  // A paste goes to the focused field, else to the window root's paste handler. One asked for
  // by key goes only where it was asked for: to the field that still has the focus, or, asked
  // for with no field focused, nowhere once a field took the focus.
  void paste(const interaction::Paste& p, const Interaction& i) {
    const std::optional<std::string> field = focused_text_input_target(tables);
    if (p.check == PasteCheck::Key && (!field || *field != p.expected_key)) return;
    if (p.check == PasteCheck::NoCheck && field) return;
    if (field_text(nullptr, &p)) {
      trace("paste field");
      return;
    }
    const std::optional<uint32_t> root = window_scope_root(tables);
    const Handler* h = root ? &record_handlers(tables.elements[*root]).on_window_paste : nullptr;
    if (!h || !*h || !offer(*h, i)) return;
    trace("paste window");
    handled = true;
  }

  // Input-method text the focused field does not take goes to the window root's text-input
  // handler, which also hears the input method turning on and off.
  bool window_text_input(const ImeInput& input, const Interaction& i) {
    const std::optional<uint32_t> root = window_root_element(tables);
    const Handler* h = root ? &record_handlers(tables.elements[*root]).on_window_text_input : nullptr;
    if (!h || !*h) return false;
    std::optional<WipingString>& composition = dv.in.input.keys.text_input_composition;
    if (const auto* pre = std::get_if<ime::Preedit>(&input)) {
      composition.reset();
      if (!pre->text.view().empty()) composition.emplace(pre->text.view());
    } else if (std::holds_alternative<ime::Commit>(input)) {
      composition.reset();
    }
    if (!offer(*h, i)) return false;
    handled = true;
    return true;
  }

  void key_edit(const interaction::KeyEdit& edit, const Interaction& i) {
    const bool textless = std::holds_alternative<ime::Enabled>(edit.input) || std::holds_alternative<ime::Disabled>(edit.input);
    const std::optional<uint32_t> f = focused();
    const bool field = f && (tables.elements[*f].edit_state || focused_text_input_target(tables));
    if (dv.in.input.keys.text_input_composition || textless || !field) {
      (void)window_text_input(edit.input, i);
      return;
    }
    if (const auto* commit = std::get_if<ime::Commit>(&edit.input)) {
      const std::string_view text = commit->text.view();
      (void)field_text(&text, nullptr);
    } else if (const auto* pre = std::get_if<ime::Preedit>(&edit.input)) {
      field_compose(*pre);
    }
    // Text the field took came from keys: the release of the one still down is the field's.
    TypingRun& run = dv.in.input.keys.typing_run;
    if (found && run.state == TypingRun::State::Idle) run.state = TypingRun::State::Released;
  }

  // The window losing the keyboard ends a composition: the window's own is committed as it
  // stands, a field's is kept as its text.
  void finish_composition() {
    std::optional<WipingString>& composition = dv.in.input.keys.text_input_composition;
    if (composition) {
      ime::Commit commit{std::move(*composition)};
      composition.reset();
      const Interaction as_commit{interaction::KeyEdit{std::move(commit)}};
      (void)window_text_input(std::get<interaction::KeyEdit>(as_commit.value).input, as_commit);
      return;
    }
    field_finish_composition();
  }

  // A field's own menu, for a right-click on it or the context-menu key.
  bool field_menu(const std::string& key, std::optional<Point> caret_at, Point at) {
    Cx cx = new_cx();
    if (!field_menu_build(dv.in, tables, key, caret_at, at, cx)) return false;
    found = true;
    finish(std::move(cx.effects), true);
    return true;
  }

  // The focused link's own menu, at the bottom-left corner of the link's first piece.
  bool focused_link_menu(uint32_t f) {
    if (!dv.in.link_focus) return false;
    const ElementRecord& r = tables.elements[f];
    const TextContent* text = r.text.get();
    const TextExtras* extras = text ? text->extras.get() : nullptr;
    const uint64_t k = *dv.in.link_focus;
    if (!extras || k >= extras->links.size() || !record_handlers(r).on_link_secondary) return false;
    const SelectionView sv = dv.in.selection_view();
    for (const LinkRect& piece : link_rects(sv, f, element_text_frame(sv, f))) {
      if (piece.link != k) continue;
      const Point at{piece.x0, piece.y1};
      const bool ran = link(interaction::LinkSecondary{r.key_path, k, {}, element_local_point(tables, f, at), at},
                            &ElHandlers::on_link_secondary, "link secondary ");
      if (ran) handled = true;
      return ran;
    }
    return false;
  }

  // The context-menu key, or Shift+F10: the focused link's menu, the focused field's menu, else
  // the nearest secondary press handler from the focused element up, at the element's
  // bottom-left corner.
  bool context_menu_key(const KeyEvent& event, bool repeat) {
    const Modifiers& m = event.modifiers;
    if (repeat || m.control || m.alt || m.command || m.super) return false;
    const auto* fn = std::get_if<key::Function>(&event.key);
    if (!std::holds_alternative<key::ContextMenu>(event.key) && !(fn && fn->number == 10 && m.shift)) return false;
    const std::optional<uint32_t> f = key_target();
    if (!f) return false;
    if (focused_link_menu(*f)) return true;
    const ElementRecord& r = tables.elements[*f];
    const Point at{r.abs_rect[0], r.abs_rect[3]};
    if (!record_handlers(r).on_secondary_press && field_takes_edits(tables, *f)) return field_menu(r.key_path, std::nullopt, at);
    for (std::optional<uint32_t> e = f; e && *e < tables.elements.size(); e = element_parent(tables, *e)) {
      const ElementRecord& up = tables.elements[*e];
      if (up.hidden != 0 || (tables.modal && tables.modal->outside(*e))) return false;
      if (!record_handlers(up).on_secondary_press) continue;
      run(record_handlers(up).on_secondary_press,
          Interaction{interaction::SecondaryPress{up.key_path, element_local_point(tables, *e, at), at}});
      handled = true;
      return true;
    }
    return false;
  }

  void field_compose(const ime::Preedit& pre) {
    const std::optional<uint32_t> f = key_target();
    if (!f) return;
    Cx cx = new_cx();
    if (!field_edit_compose(dv.in, tables, *f, pre.text.view(), pre.cursor, cx)) return;
    found = true;
    finish(std::move(cx.effects), true);
  }

  // The press's own record, when the pointer left one for this field; else a single click.
  void field_press(const interaction::FieldPointer& press) {
    std::deque<FieldPress>& pending = dv.in.input.pointer.held.field_presses;
    FieldPress record{press.key, FieldPressKind::Press, 1};
    if (!pending.empty() && pending.front().key == press.key) {
      record = std::move(pending.front());
      pending.pop_front();
    }
    // A step of a drag that a later press cut off moves nothing; a drag moves only the focused
    // field's selection.
    if (record.kind == FieldPressKind::CancelledDrag) return;
    const bool drag = record.kind == FieldPressKind::Drag;
    const std::string* focused_path = focused_key(dv.in.input.focus);
    if (drag && (!focused_path || *focused_path != press.key)) return;
    const std::optional<uint32_t> e = element_index_for_key(tables, press.key);
    if (!e) return;
    const ElementRecord& r = tables.elements[*e];
    const Point at{r.abs_rect[0] + r.insets[0] + press.local.x, r.abs_rect[1] + r.insets[1] + press.local.y};
    Cx cx = new_cx();
    const FieldPressMode mode = drag                                          ? FieldPressMode::Drag
                                : record.kind == FieldPressKind::ShiftPress ? FieldPressMode::Extend
                                                                            : FieldPressMode::Press;
    if (!field_edit_press(dv.in, tables, *e, at, record.click_count, mode, cx)) return;
    found = true;
    finish(std::move(cx.effects), true);
  }

  void field_finish_composition() {
    const std::optional<uint32_t> f = focused();
    if (!f) return;
    Cx cx = new_cx();
    if (!field_edit_finish_composition(tables, *f, cx)) return;
    found = true;
    finish(std::move(cx.effects), true);
  }

  bool filter_with_trace(const KeyEvent& event) {
    if (!filtered(event)) return false;
    trace_key("key " + key_debug_text(event.key));
    return true;
  }

  KeyStageCalls stage_calls() {
    return KeyStageCalls{[this] { return new_cx(); },
                         [this](Cx&& cx) {
                           latch_rule(cx);
                           finish(std::move(cx.effects), true);
                         }};
  }

  // A modifier key going down or up: the window's filter when nothing is focused, else the
  // filter after the focused field; a release goes on to the key-up listeners.
  void modifier_key(const KeyEvent& event, const Interaction& i) {
    if (!dv.in.input.keys.modifiers.enabled) return;
    const bool had_focus = focused_key(dv.in.input.focus) != nullptr;
    if (had_focus ? filter_with_trace(event) : filtered(event)) return;
    const auto& m = std::get<key::Modifier>(event.key);
    if (!m.pressed) key_up(event, i);
  }

  // Control+V with no field focused asks the clipboard for the window root's paste handler;
  // the paste arrives later as its own interaction.
  bool window_paste_key(const KeyEvent& event) {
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
  void key(const KeyEvent& event, const Interaction& i, bool repeat, uint8_t physical_code = key_code::kNone) {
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
      const Box<EditState>* edit = f ? &tables.elements[*f].edit_state : nullptr;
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
      const bool takes_enter = f && (tables.elements[*f].edit_state || element_activates_on_enter(tables, *f));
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
  void key_up(const KeyEvent& event, const Interaction& i, uint8_t physical_code = key_code::kNone) {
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
      return e && tables.elements[*e].edit_state && tables.elements[*e].edit_state->secure;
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

  bool composing() {
    const std::optional<uint32_t> f = focused();
    const Box<EditState>* edit = f ? &tables.elements[*f].edit_state : nullptr;
    return edit && *edit && (*edit)->composition;
  }

  bool typing_into_field() {
    if (composing() || focused_text_input_target(tables)) return true;
    const std::optional<uint32_t> f = focused();
    return f && field_takes_edits(tables, *f);
  }

  // A key going down while a field has the focus joins the typing run; any other fresh press
  // ends it and notes the focus its release goes to.
  void typing_press(bool repeat) {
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
  bool typing_release() {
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

  static const Handler& key_up_handler(const ElementRecord& r) {
    const Handler& h = record_handlers(r).on_key_up;
    return h ? h : record_focus(r).on_key_up;
  }

  // Keyboard entry: the modifier keys' state and their `Modifier` events, the focus a press
  // leaves for its release, then the key's release or its press.
  // An auto-repeat of the held activation key once focus moved since it went down (a held
  // Enter doesn't press the dialog its first press opened); a press keeps or ends the hold.
  bool hold_dropped(uint8_t code, const Key* key, bool repeat) {
    return key_repeat_guard(dv.in.input.keys.held_key, code, key, repeat, focused_key(dv.in.input.focus));
  }

  void keyboard(const interaction::KeyboardInput& k, const Interaction& i) {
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
  bool focused_raw_key(const Interaction& i) {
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
  void modifiers_report() {
    if (!dv.modifiers_report) return;
    const Modifiers& now = dv.in.input.pointer.current_modifiers;
    if (now == dv.in.input.keys.reported_modifiers) return;
    dv.in.input.keys.reported_modifiers = now;
    Cx cx = new_cx();
    dv.modifiers_report(cx, now);
    latch_rule(cx);
    finish(std::move(cx.effects), true);
  }

  void focus_move(std::optional<std::string> target, bool visible) {
    move_focus(dv.in, std::move(target), visible);
    handled = true;
  }

  // Focus placed by hover is a highlight: drawn focused without the ring; none ends it.
  void focus_highlight(const std::optional<std::string>& target) {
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

  void dismiss(const std::string& key, const Interaction& i) {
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
  bool link(LinkKind item, Member m, std::string_view label) {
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
  void drag(const std::string& key, const DragEvent& event, const Interaction& i, bool out) {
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
  void drag_end(const interaction::DragEnd& end, const Interaction& i) {
    trace([&] { return trace_line("drag-end " + std::string(outcome_name(end.reason)) + " ", end.key); });
    if (std::optional<uint32_t> e = element_index_for_key(tables, end.key))
      run(record_handlers(tables.elements[*e]).on_drag_end, i);
  }

  // What an assistive technology asked of an element, through the paths pointer and keys take.
  void accessibility(const interaction::AccessibilityAction& a) {
    const std::string& key = a.key;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, a11y_action::Focus>) {
            trace([&] { return trace_line("a11y focus ", key); });
            move_focus(dv.in, key, true);
            if (k.link) dv.in.link_focus = *k.link;
            handled = true;
          } else if constexpr (std::is_same_v<K, a11y_action::Step>) {
            std::optional<uint32_t> e = element_index_for_key(tables, key);
            if (!e) return;
            const Rc<ValueStepFn>& step = record_focus(tables.elements[*e]).value_step;
            if (!step) return;
            found = true;
            trace([&] { return trace_line("a11y step " + std::to_string(k.count) + " ", key); });
            Cx cx = new_cx();
            (*step)(cx, k.count);
            finish(std::move(cx.effects), true);
          } else if constexpr (std::is_same_v<K, a11y_action::SetText> || std::is_same_v<K, a11y_action::ReplaceSelection> ||
                               std::is_same_v<K, a11y_action::SetSelection>) {
            const auto* f = std::get_if<Focused>(&dv.in.input.focus.current);
            if (!f || f->key_path != key) move_focus(dv.in, key, true);
            trace([&] { return trace_line("a11y edit ", key); });
            // The text goes only where focus really is now: a target that could not take focus
            // leaves it on another field, perhaps a secure one, which must not be typed into.
            f = std::get_if<Focused>(&dv.in.input.focus.current);
            if (!f || f->key_path != key) return;
            std::optional<uint32_t> e = element_index_for_key(tables, key);
            if (!e) return;
            Cx cx = new_cx();
            bool took = false;
            if constexpr (std::is_same_v<K, a11y_action::SetText>) took = field_edit_set_text(tables, *e, k.text, cx);
            else if constexpr (std::is_same_v<K, a11y_action::ReplaceSelection>)
              took = field_edit_replace_selection(tables, *e, k.text, cx);
            else took = field_edit_select(tables, *e, k.anchor, k.focus, cx);
            if (!took) return;
            found = true;
            finish(std::move(cx.effects), true);
          } else if constexpr (std::is_same_v<K, a11y_action::Reveal>) {
            effects.reveals.push_back(RevealRequest{key, std::nullopt, std::nullopt, false, std::nullopt, 0});
            handled = true;
          } else if constexpr (std::is_same_v<K, a11y_action::Scroll>) {
            std::optional<uint32_t> e;
            for (uint32_t j = 0; j < tables.elements.size(); ++j)
              if (tables.elements[j].key_path == key) {
                e = j;
                break;
              }
            if (!e) return;
            auto it = dv.in.build.scroll.states.find(tables.elements[*e].node_id);
            if (it == dv.in.build.scroll.states.end()) return;
            if (k.dx == 0 && k.unit == 1) {
              effects.page_scroll_requests.push_back(PageScrollRequest{key, k.dy});
              handled = true;
              return;
            }
            float sx = 40, sy = 40;
            if (k.unit == 1) {
              const std::optional<ElementBox> b = *e < tables.boxes.size() ? tables.boxes[*e] : std::nullopt;
              sx = b ? 0.9f * b->width : 0;
              sy = b ? 0.9f * b->height : 0;
            }
            const ScrollState& st = it->second;
            effects.scroll_to_requests.push_back(ScrollToRequest{key, float(st.x_offset) + float(k.dx) * sx,
                                                                 float(st.offset) + float(k.dy) * sy, std::nullopt, 0});
            handled = true;
          } else {
            effects.scroll_to_requests.push_back(ScrollToRequest{key, k.x, k.y, std::nullopt, 0});
            handled = true;
          }
        },
        a.action);
  }

  // A file-drop handler runs with the point it is about, when known.
  template <class F>
  void drop_run(F&& call, std::optional<std::array<float, 4>> point) {
    found = true;
    Cx cx = new_cx();
    cx.effects.drop_point = point;
    call(cx);
    cx.effects.drop_point.reset();
    finish(std::move(cx.effects), true);
  }

  // Local and window coordinates of the point in the first element with the key.
  std::optional<std::array<float, 4>> drop_point_for(const std::string& key, std::optional<Point> at) {
    if (!at) return std::nullopt;
    const std::optional<uint32_t> e = element_exists_for_key(tables, key);
    if (!e) return std::nullopt;
    const Point local = element_local_point(tables, *e, *at);
    return std::array<float, 4>{local.x, local.y, at->x, at->y};
  }

  using DropHoverFn = std::function<void(Cx&, bool)>;
  DropHoverFn drop_hover_handler(const std::string& key, bool accepts) {
    const std::optional<uint32_t> e = element_index_for_key(tables, key);
    if (!e) return {};
    const std::shared_ptr<const DropTargetSpec>& spec = record_handlers(tables.elements[*e]).drop_target;
    if (!spec) return {};
    return accepts ? spec->on_drop_hover : spec->on_drop_rejected_hover;
  }

  // The element showing the drop hover changes: the old one hears it leave (through the handler
  // that heard it enter when it is gone), then the new one hears it enter.
  bool drop_hover(std::optional<std::pair<std::string, bool>> next, std::optional<Point> at) {
    DropHoverState& state = dv.in.input.file_drag.hover;
    if (!next && !state.target) return false;
    if (next && state.target && next->first == *state.target && next->second == state.accepts) return false;
    DropHoverState old = std::exchange(state, DropHoverState{});
    DropHoverState now;
    if (next) {
      now = DropHoverState{next->first, next->second, drop_hover_handler(next->first, next->second)};
      state = now;
    }
    bool ran = false;
    auto notice = [&](const DropHoverState& h, bool entered) {
      if (!h.target) return;
      DropHoverFn fn = drop_hover_handler(*h.target, h.accepts);
      if (!fn) fn = h.handler;
      if (!fn) return;
      trace([&] { return std::string(h.accepts ? "drop-hover" : "drop-rejected-hover") + (entered ? ":true:" : ":false:") + *h.target; });
      drop_run([&](Cx& cx) { fn(cx, entered); }, entered ? drop_point_for(*h.target, at) : std::nullopt);
      ran = true;
    };
    notice(old, false);
    notice(now, true);
    return ran;
  }

  // Files over the window: the target under the pointer gets the hover, and follows the
  // pointer while it takes them.
  bool drop_move(const std::vector<std::string>& paths, std::optional<Point> at) {
    std::optional<DropTarget> found_target = drop_target_find(tables, paths, at);
    std::optional<std::pair<std::string, bool>> next;
    if (found_target) next.emplace(tables.elements[found_target->element].key_path, !found_target->accepted.empty());
    if (std::optional<FileDragHover>& drag = dv.in.input.file_drag.drag) {
      drag->target = next ? std::optional<std::string>(next->first) : std::nullopt;
      drag->target_accepts = next && next->second;
    }
    const bool hovered = drop_hover(next, at);
    if (!next || !next->second || !at) return hovered;
    const std::optional<uint32_t> e = element_index_for_key(tables, next->first);
    if (!e) return hovered;
    const std::shared_ptr<const DropTargetSpec> spec = record_handlers(tables.elements[*e]).drop_target;
    const std::optional<std::array<float, 4>> point = drop_point_for(next->first, at);
    if (!spec || !spec->on_drop_move || !point) return hovered;
    trace([&] { return "drop-move:" + next->first; });
    drop_run([&](Cx& cx) { spec->on_drop_move(cx, (*point)[0], (*point)[1], (*point)[2], (*point)[3]); }, point);
    return true;
  }

  void drop_files(interaction::DropFiles& d) {
    switch (d.phase) {
      case 0:
        handled = drop_move(d.paths, d.point) || handled;
        return;
      case 1: {
        std::optional<FileDragHover>& drag = dv.in.input.file_drag.drag;
        if (!drag) return;
        drag->move_pending = false;
        const std::vector<std::string> paths = drag->paths;
        handled = drop_move(paths, drag->position) || handled;
        return;
      }
      case 2: {
        std::optional<DropTarget> target = drop_target_find(tables, d.paths, d.point);
        handled = drop_hover(std::nullopt, d.point) || handled;
        if (!target) return;
        const ElementRecord& r = tables.elements[target->element];
        const std::shared_ptr<const DropTargetSpec> spec = record_handlers(r).drop_target;
        if (!spec) return;
        const std::string key = r.key_path;
        const std::optional<std::array<float, 4>> point = drop_point_for(key, d.point);
        if (!target->accepted.empty() && spec->on_drop_files) {
          trace([&] { return "drop-files:" + std::to_string(target->accepted.size()) + ":" + key; });
          drop_run([&](Cx& cx) { spec->on_drop_files(cx, target->accepted); }, point);
          handled = true;
        }
        if (!target->rejected.empty() && spec->on_drop_rejected) {
          trace([&] { return "drop-rejected:" + std::to_string(target->rejected.size()) + ":" + key; });
          drop_run([&](Cx& cx) { spec->on_drop_rejected(cx, target->rejected); }, point);
          handled = true;
        }
        return;
      }
      default:
        handled = drop_hover(std::nullopt, d.point) || handled;
        return;
    }
  }

  void file_dialog(const interaction::FileDialogResult& r) {
    Cx cx = new_cx();
    if (!file_dialog_result(dv.in, r.request_id, r.answer, cx)) return;
    file_dialog_requests_take(dv.in, cx.effects);
    finish(std::move(cx.effects), true);
  }
};

}  // namespace

bool interaction_dispatch(const DispatchView& dv, Interaction item, TurnEffects& effects) {
  Delivery d{dv, dv.in.tables(), effects, named_kind(item)};
  const Interaction& i = item;
  using namespace interaction;
  if (const auto* f = i.get_if<WindowFocus>()) {
    // A key that went down before the window lost the keyboard never shows its release here.
    if (!f->focused) dv.in.input.keys.held_key.reset();
    if (const std::optional<uint32_t> root = window_root_element(d.tables))
      d.run(record_handlers(d.tables.elements[*root]).on_window_focus, i);
  } else if (const auto* k = i.get_if<KeyboardInput>()) {
    d.keyboard(*k, i);
    // Handlers that all left the live latch set changed only live values: the next frame's latch
    // shows them, and the key counts as no change of the state.
    if (d.handled && d.latch == 1) {
      ++dv.no_rebuild_count;
      dv.latch_wake = true;  // the frame's latch run is forced
      dv.frame_request_pending = true;
      return false;
    }
  } else if (const auto* s = i.get_if<KeyStroke>()) {
    if (!s->released && d.hold_dropped(key_code::kNone, &s->event.key, s->repeat)) return false;
    if (!s->released && s->to_story && dv.playground_route_key) {
      (void)dv.playground_route_key([&] {
        d.key(s->event, i, false);
        return d.handled;
      });
    } else if (!s->released) {
      if (!std::holds_alternative<key::Modifier>(s->event.key)) d.typing_press(s->repeat);
      d.key(s->event, i, s->repeat);
    } else {
      d.key_up(s->event, i);
    }
  } else if (const auto* up = i.get_if<KeyUp>()) {
    d.key_up(up->event, i);
  } else if (const auto* press = i.get_if<FieldPointer>()) {
    // A press in a field gives it the keyboard and places the caret or selects; a drag step
    // extends the selection.
    const std::deque<FieldPress>& pending = dv.in.input.pointer.held.field_presses;
    const bool step = !pending.empty() && pending.front().key == press->key &&
                      pending.front().kind >= FieldPressKind::Drag;
    if (!step && element_index_for_key(d.tables, press->key)) d.focus_move(press->key, false);
    d.field_press(*press);
  } else if (const auto* menu = i.get_if<FieldMenu>()) {
    (void)d.field_menu(menu->key, menu->window, menu->window);
  } else if (const auto* paste = i.get_if<Paste>()) {
    d.paste(*paste, i);
  } else if (const auto* edit = i.get_if<KeyEdit>()) {
    d.key_edit(*edit, i);
  } else if (i.get_if<KeyEditCommit>()) {
    d.finish_composition();
  } else if (const auto* w = i.get_if<Wheel>()) {
    d.wheel(*w, i);
  } else if (const auto* g = i.get_if<Gesture>()) {
    const Member m = g->kind == GestureKind::Rotate         ? &ElHandlers::on_rotate
                     : g->kind == GestureKind::SmartMagnify ? &ElHandlers::on_smart_magnify
                                                            : &ElHandlers::on_magnify;
    for (const std::string& key : g->candidates)
      if (const Handler* h = d.candidate_handler(key, m); h && d.offer(*h, i)) break;
  } else if (const auto* f = i.get_if<FocusElement>()) {
    d.focus_move(f->key, false);
  } else if (const auto* v = i.get_if<FocusElementOrNone>()) {
    d.focus_highlight(v->key);
  } else if (i.get_if<ClearFocus>()) {
    d.focus_move(std::nullopt, dv.in.input.focus.visible);
  } else if (const auto* dismiss = i.get_if<Dismiss>()) {
    d.dismiss(dismiss->key, i);
  } else if (const auto* link = i.get_if<Link>()) {
    (void)d.link(*link, &ElHandlers::on_link, "link ");
  } else if (const auto* second = i.get_if<LinkSecondary>()) {
    (void)d.link(*second, &ElHandlers::on_link_secondary, "link secondary ");
  } else if (const auto* drop = i.get_if<DropFiles>()) {
    interaction::DropFiles files = *drop;
    d.drop_files(files);
  } else if (const auto* fd = i.get_if<FileDialogResult>()) {
    d.file_dialog(*fd);
  } else if (const auto* drag = i.get_if<Drag>()) {
    d.drag(drag->key, drag->event, i, false);
  } else if (const auto* step = i.get_if<DragUpdate>()) {
    d.drag(step->key, step->event, i, true);
  } else if (const auto* end = i.get_if<DragEnd>()) {
    d.drag_end(*end, i);
  } else if (const auto* a = i.get_if<AccessibilityAction>()) {
    d.accessibility(*a);
  } else if (const auto* hc = i.get_if<HoverChange>()) {
    d.run(hover_change_handler(dv, *hc), i);
  } else if (Member m = element_handler(i)) {
    if (const std::string* key = interaction_key(i))
      if (auto e = element_index_for_key(d.tables, *key)) d.run(record_handlers(d.tables.elements[*e]).*m, i);
  }
  return d.handled;
}

}  // namespace zarn
