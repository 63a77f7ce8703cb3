#include "zarn/src/runtime/dispatch/dispatch.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/dispatch/delivery.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/selection/service.h"

namespace zarn {

namespace {

using Member = Delivery::Member;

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
        else if constexpr (std::is_same_v<T, ix::LayoutTx>) return &ElHandlers::on_layout_tx;
        else if constexpr (std::is_same_v<T, ix::LayoutSnapshot>) return &ElHandlers::on_window_layout_tx;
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
                        interaction::SelectionChange, LayoutTx, LayoutSnapshot, DrawnLayoutTx, Visible, Press, DoublePress, Link,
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

}  // namespace

void Delivery::latch_rule(const Cx& cx) {
  if (latch != 0) latch = cx.live_latch ? 1 : 0;
}

// The lines of keys, also kept for the tracing flag alone.
void Delivery::trace_key(std::string line) {
  if (dv.in.input.trace.active()) trace_log_push(dv.in.input.trace.log, std::move(line));
}

Cx Delivery::new_cx() {
  Cx cx = handler_requests_new(tables.handler_seed);
  if (key_info) {
    cx.keyboard_seen = true;
    cx.key_target = key_info->target;
    cx.physical_code = key_info->builtin ? key_code::kNone : key_info->physical_code;
    cx.effects.repeat = key_info->repeat;
  }
  return cx;
}

void Delivery::run(const Handler& h, const Interaction& i) {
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
bool Delivery::offer(const Handler& h, const Interaction& i) {
  found = true;
  Cx cx = new_cx();
  const bool took = (*h)(cx, i);
  if (took) latch_rule(cx);
  else cx.effects.no_rebuild = false;
  finish(std::move(cx.effects), took);
  return took;
}

// The common end of a delivery that called something.
void Delivery::finish(TurnEffects&& e, bool result) {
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
    // What it changed shows through live values: an idle or running latch runs again.
    if (dv.frame_request_level != 0) dv.frame_request_level = 2;
    dv.frame_request_pending = true;
    return;
  }
  handled = handled || result;
}

// From the element up its parents to the first with the handler.
void Delivery::bubble(std::optional<uint32_t> from, Member m, const Interaction& i) {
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
bool Delivery::filtered(const KeyEvent& key) {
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

std::optional<uint32_t> Delivery::focused() {
  const auto* f = std::get_if<Focused>(&dv.in.input.focus.current);
  return f ? element_index_for_key(tables, f->key_path) : std::nullopt;
}

// The first live element with the key in table order that is neither leaving, hidden nor
// outside the modal scope, and the handler it has in the slot.
const Handler* Delivery::candidate_handler(const std::string& key, Member m) const {
  for (uint32_t e = 0; e < tables.elements.size(); ++e) {
    const ElementRecord& r = tables.elements[e];
    if (r.key_path != key || is_exit_masked(tables, e)) continue;
    if (r.hidden != 0 || (tables.modal && tables.modal->outside(e))) return nullptr;
    const Handler& h = record_handlers(r).*m;
    return h ? &h : nullptr;
  }
  return nullptr;
}

// The focused element when it can take keys now: a focus target visible for focus.
std::optional<uint32_t> Delivery::key_target() {
  std::optional<uint32_t> f = focused();
  if (f && element_is_focus_target(tables, tables.elements[*f]) && element_visible_for_focus(tables, *f)) return f;
  return std::nullopt;
}

bool Delivery::element_kind(const Interaction& i) {
  const Member m = element_handler(i);
  if (!m) return false;
  if (const std::string* key = interaction_key(i))
    if (auto e = element_index_for_key(tables, *key)) run(record_handlers(tables.elements[*e]).*m, i);
  return true;
}

bool interaction_dispatch(const DispatchView& dv, Interaction item, TurnEffects& effects) {
  Delivery d{dv, dv.in.tables(), effects, named_kind(item)};
  const Interaction& i = item;
  using namespace interaction;
  if (const auto* f = i.get_if<WindowFocus>()) d.window_focus(*f, i);
  else if (const auto* k = i.get_if<KeyboardInput>()) return d.keyboard_entry(*k, i);
  else if (const auto* s = i.get_if<KeyStroke>()) return d.key_stroke(*s, i);
  else if (const auto* up = i.get_if<KeyUp>()) d.key_up(up->event, i);
  else if (const auto* press = i.get_if<FieldPointer>()) d.field_pointer(*press);
  else if (const auto* menu = i.get_if<FieldMenu>()) (void)d.field_menu(menu->key, menu->window, menu->window);
  else if (const auto* paste = i.get_if<Paste>()) d.paste(*paste, i);
  else if (const auto* edit = i.get_if<KeyEdit>()) d.key_edit(*edit, i);
  else if (i.get_if<KeyEditCommit>()) d.finish_composition();
  else if (const auto* w = i.get_if<Wheel>()) d.wheel(*w, i);
  else if (const auto* g = i.get_if<Gesture>()) d.gesture(*g, i);
  else if (const auto* focus = i.get_if<FocusElement>()) d.focus_move(focus->key, false);
  else if (const auto* v = i.get_if<FocusElementOrNone>()) d.focus_highlight(v->key);
  else if (i.get_if<ClearFocus>()) d.focus_move(std::nullopt, dv.in.input.focus.visible);
  else if (const auto* dismiss = i.get_if<Dismiss>()) d.dismiss(dismiss->key, i);
  else if (const auto* link = i.get_if<Link>()) (void)d.link(*link, &ElHandlers::on_link, "link ");
  else if (const auto* second = i.get_if<LinkSecondary>())
    (void)d.link(*second, &ElHandlers::on_link_secondary, "link secondary ");
  else if (const auto* drop = i.get_if<DropFiles>()) d.drop_files(*drop);
  else if (const auto* fd = i.get_if<FileDialogResult>()) d.file_dialog(*fd);
  else if (const auto* drag = i.get_if<Drag>()) d.drag(drag->key, drag->event, i, false);
  else if (const auto* step = i.get_if<DragUpdate>()) d.drag(step->key, step->event, i, true);
  else if (const auto* end = i.get_if<DragEnd>()) d.drag_end(*end, i);
  else if (const auto* a = i.get_if<AccessibilityAction>()) d.accessibility(*a);
  else if (const auto* hc = i.get_if<HoverChange>()) d.hover_change(*hc, i);
  else (void)d.element_kind(i);
  return d.handled;
}

}  // namespace zarn
