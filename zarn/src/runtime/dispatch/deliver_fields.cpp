#include "zarn/src/runtime/dispatch/delivery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/dispatch/field_menu.h"
#include "zarn/src/runtime/dispatch/group_keys.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/selection/service.h"

namespace zarn {

// The focused field's own keys go to its buffer; a submit runs the form's default action and
// what the field passes on goes on through key handling.
bool Delivery::field_key(const KeyEvent& event, bool repeat) {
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
bool Delivery::field_text(const std::string_view* commit, const interaction::Paste* paste) {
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
void Delivery::paste(const interaction::Paste& p, const Interaction& i) {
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
bool Delivery::window_text_input(const ImeInput& input, const Interaction& i) {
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

void Delivery::key_edit(const interaction::KeyEdit& edit, const Interaction& i) {
  const bool textless = std::holds_alternative<ime::Enabled>(edit.input) || std::holds_alternative<ime::Disabled>(edit.input);
  const std::optional<uint32_t> f = focused();
  const bool field = f && (tables.elements[*f].edit_state() || focused_text_input_target(tables));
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
void Delivery::finish_composition() {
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
bool Delivery::field_menu(const std::string& key, std::optional<Point> caret_at, Point at) {
  Cx cx = new_cx();
  if (!field_menu_build(dv.in, tables, key, caret_at, at, cx)) return false;
  found = true;
  finish(std::move(cx.effects), true);
  return true;
}

// The focused link's own menu, at the bottom-left corner of the link's first piece.
bool Delivery::focused_link_menu(uint32_t f) {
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
bool Delivery::context_menu_key(const KeyEvent& event, bool repeat) {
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

void Delivery::field_compose(const ime::Preedit& pre) {
  const std::optional<uint32_t> f = key_target();
  if (!f) return;
  Cx cx = new_cx();
  if (!field_edit_compose(dv.in, tables, *f, pre.text.view(), pre.cursor, cx)) return;
  found = true;
  finish(std::move(cx.effects), true);
}

// The press's own record, when the pointer left one for this field; else a single click.
void Delivery::field_press(const interaction::FieldPointer& press) {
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
  const Point at{r.abs_rect[0] + r.insets()[0] + press.local.x, r.abs_rect[1] + r.insets()[1] + press.local.y};
  Cx cx = new_cx();
  const FieldPressMode mode = drag                                          ? FieldPressMode::Drag
                              : record.kind == FieldPressKind::ShiftPress ? FieldPressMode::Extend
                                                                          : FieldPressMode::Press;
  if (!field_edit_press(dv.in, tables, *e, at, record.click_count, mode, cx)) return;
  found = true;
  finish(std::move(cx.effects), true);
}

void Delivery::field_finish_composition() {
  const std::optional<uint32_t> f = focused();
  if (!f) return;
  Cx cx = new_cx();
  if (!field_edit_finish_composition(tables, *f, cx)) return;
  found = true;
  finish(std::move(cx.effects), true);
}

void Delivery::field_pointer(const interaction::FieldPointer& press) {
  const std::deque<FieldPress>& pending = dv.in.input.pointer.held.field_presses;
  const bool step = !pending.empty() && pending.front().key == press.key &&
                    pending.front().kind >= FieldPressKind::Drag;
  if (!step && element_index_for_key(tables, press.key)) focus_move(press.key, false);
  field_press(press);
}

}  // namespace zarn
