#include "zarn/src/runtime/dispatch/field_edit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/edit/blocks.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/caret_motion.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/html_copy.h"
#include "zarn/src/edit/input.h"
#include "zarn/src/edit/insertion.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/edit/text_steps.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/field_records.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/selection/press.h"
#include "zarn/src/runtime/records/selection_state.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {
namespace {

// The owner's buffer follows the field's declaration: its kind and line mode come from the view.
void take_declaration(EditState& buffer, const EditState& field) {
  // A secret starts without history, and keeps none while it is one.
  edit_set_secure(buffer, field.secure != 0);
  buffer.reveal = field.reveal;
  buffer.mask_mode = field.mask_mode;
  buffer.editable = field.editable;
  buffer.single_line = field.single_line;
  buffer.line_mode = field.line_mode;
  buffer.rich = field.rich;
  buffer.marks_restricted = field.marks_restricted;
  buffer.allowed_marks = field.allowed_marks;
  buffer.blocks_restricted = field.blocks_restricted;
  buffer.allowed_blocks = field.allowed_blocks;
  buffer.focused = true;
}

// The working copy shows the edit at once; the rebuild that follows makes it anew.
void refresh_copy(EditState& field, const EditState& buffer) {
  if (&field == &buffer) return;
  field.text = buffer.text;
  field.anchor = buffer.anchor;
  field.caret = buffer.caret;
  field.composition = buffer.composition;
  field.marks = buffer.marks;
  field.blocks = buffer.blocks;
  field.soft_breaks = buffer.soft_breaks;
  field.typing_marks = buffer.typing_marks;
  field.typing_anchor = buffer.typing_anchor;
  field.typing_caret = buffer.typing_caret;
  field.goal_x = buffer.goal_x;
  field.history = buffer.history;
  field.changed = buffer.changed;
  field.upstream = buffer.upstream;
}

// The buffer the edit goes to: the owner's, else the field's own copy.
EditState& target_buffer(const InputTables& t, uint32_t element, Cx& cx) {
  EditState& field = *t.elements[element].edit_state();
  const std::shared_ptr<EditOwner>& owner = field.owner;
  EditState* buffer = owner && owner->buffer ? owner->buffer(cx.state.object, cx.state.type) : nullptr;
  if (!buffer) return field;
  take_declaration(*buffer, field);
  return *buffer;
}

// A command letter the field takes: Shift only with Z (Control+Shift+Y goes on to the window's
// keys), formatting letters only where the field allows that formatting.
bool field_command(const EditState& field, const KeyEvent& k, char32_t l) {
  const Modifiers& m = k.modifiers;
  if (m.super || m.alt || (m.shift && l != U'z')) return false;
  if (l == U'a' || l == U'c' || l == U'x' || l == U'y' || l == U'z') return true;
  if (l == U'b' || l == U'i' || l == U'u') return !field.secure && edit_mark_for_command(field, k).has_value();
  return false;
}

// Tab stays in the field while the selection covers list items (to indent or outdent them) or,
// unshifted, starts on a code line; elsewhere it moves focus.
bool field_takes_tab(const EditState& field, const KeyEvent& k) {
  const Modifiers& m = k.modifiers;
  if (m.control || m.alt || m.command || field.secure || edit_masked(field)) return false;
  if (edit_line_mode(field) == kLineSingle) return false;
  const auto [a, b] = edit_selection_range(field);
  const uint64_t first = edit_line_index_at(field, a), last = edit_line_index_at(field, b);
  for (uint64_t line = first; line <= last && line < field.blocks.size(); ++line) {
    const EditBlockKind kind = field.blocks[line].kind;
    if (kind == EditBlockKind::Bullet || kind == EditBlockKind::Numbered) return true;
  }
  return !m.shift && first < field.blocks.size() && field.blocks[first].kind == EditBlockKind::CodeBlock;
}

// Keys the field uses; the others go on (Tab to focus traversal, shortcuts to their owners).
bool field_key(const EditState& field, const KeyEvent& k) {
  const Key& key = k.key;
  if (const auto* c = std::get_if<key::Command>(&key)) return field_command(field, k, c->character);
  if (const auto* t = std::get_if<key::Text>(&key))
    return !((k.modifiers.control || k.modifiers.command) && !k.modifiers.alt) && !t->text.empty();
  if (std::holds_alternative<key::Tab>(key)) return field_takes_tab(field, k);
  return std::holds_alternative<key::Enter>(key) || std::holds_alternative<key::Backspace>(key) ||
         std::holds_alternative<key::Delete>(key) || std::holds_alternative<key::Left>(key) ||
         std::holds_alternative<key::Right>(key) || std::holds_alternative<key::Up>(key) ||
         std::holds_alternative<key::Down>(key) || std::holds_alternative<key::Home>(key) ||
         std::holds_alternative<key::End>(key) || std::holds_alternative<key::Escape>(key);
}

// A byte offset in the text the field shows, as one in its text: under a mask each bullet stands
// for one character, so a reader never learns more of a secret than its length.
uint64_t text_offset_of_shown(const EditState& e, uint64_t shown) {
  const std::string_view t = e.text.view();
  if (!edit_shows_mask(e)) return edit_snap(t, std::min<uint64_t>(shown, t.size()));
  // Twelve bullets stand for the whole secret: the caret can only be at its end.
  if (edit_fixed_mask(e)) return t.size();
  const uint64_t bullet = secure_bullets(1).size();
  uint64_t chars = shown / bullet, at = 0;
  while (at < t.size() && chars > 0) {
    ++at;
    while (at < t.size() && (uint8_t(t[at]) & 0xC0) == 0x80) ++at;
    --chars;
  }
  return at;
}

// A window point over a one-line field, moved by the field's sideways scroll onto its text.
Point unscrolled(const InputView& iv, uint32_t element, Point p) {
  const ElementRecord& r = iv.build.elements[element];
  if (!r.edit_state() || !r.edit_state()->single_line || !iv.content) return p;
  const FieldScrollMap& scroll = iv.content->field_scroll;
  if (auto it = scroll.find(r.key_path); it != scroll.end()) p.x += it->second * std::fmax(r.scale(), 0.0001f);
  return p;
}

// Takes the composition's text out of the buffer, as if it had never been typed.
void drop_composition(EditState& e) {
  if (!e.composition) return;
  const std::string_view t = e.text.view();
  const uint64_t start = edit_snap(t, std::min<uint64_t>(std::min(e.anchor, e.caret), t.size()));
  const uint64_t end = std::min<uint64_t>(start + e.composition->length, t.size());
  e.composition.reset();
  edit_replace_core(e, start, end, "", edit_marks_at(e, start), kInheritBlock, 0, false);
  e.anchor = e.caret = start;
}

// One field's buffer follows the focus: the application's buffer when the field has an owner
// (the next build's copy of it then carries the flag), else the field's own copy.
bool set_active(EditState& field, EditState* buffer, bool active) {
  if (!buffer || buffer == &field) {
    field.active = active ? 1 : 0;
    return false;
  }
  bool changed = false;
  if ((buffer->active != 0) != active) {
    buffer->active = active ? 1 : 0;
    changed = true;
    // Focus leaving in the middle of a composition keeps what was composed as typed text.
    if (!active && buffer->composition) {
      const uint64_t end = std::min(std::min(buffer->anchor, buffer->caret) + buffer->composition->length,
                                    uint64_t(buffer->text.size()));
      buffer->composition.reset();
      buffer->anchor = buffer->caret = end;
    }
    // Typing after focus comes back starts an undo step of its own.
    if (!active) edit_history_close_run(*buffer);
  }
  field.active = buffer->active;
  refresh_copy(field, *buffer);
  return changed;
}

EditState* owner_buffer(const InputView& iv, const EditState& field) {
  const std::shared_ptr<EditOwner>& owner = field.owner;
  return owner && owner->buffer ? owner->buffer(iv.state.object, iv.state.type) : nullptr;
}

}  // namespace

bool field_edit_activate_table(const InputView& iv, std::span<ElementRecord> table, std::span<const uint32_t> fields,
                               const std::optional<std::string>& focus) {
  const EditState* focused = nullptr;
  if (focus)
    for (uint32_t i : fields)
      if (const ElementRecord& r = table[i]; r.edit_state() && *focus == r.key_path) focused = owner_buffer(iv, *r.edit_state());
  bool changed = false;
  for (uint32_t i : fields) {
    ElementRecord& r = table[i];
    if (!r.edit_state()) continue;
    EditState& field = *r.edit_state();
    EditState* buffer = owner_buffer(iv, field);
    const bool want = focus && *focus == r.key_path;
    // Another element showing the focused field's buffer (a leaving copy) leaves it as it is.
    if (!want && buffer && buffer == focused) {
      field.active = 0;
      continue;
    }
    changed = set_active(field, buffer, want) || changed;
  }
  return changed;
}

bool field_edit_activate(const InputView& iv, const std::optional<std::string>& focus) {
  // A table the summary found no field in is not walked for its fields.
  const SummaryFlags* summary = iv.committed_summary ? iv.committed_summary() : nullptr;
  bool changed = (!summary || summary->has_edit_states) &&
                 field_edit_activate_table(iv, iv.build.elements, field_records(iv.build.elements), focus);
  for (auto& [key, field] : iv.build.subtree_scan)
    changed = set_active(field, owner_buffer(iv, field), focus && *focus == key) || changed;
  return changed;
}

bool field_takes_edits(const InputTables& t, uint32_t element) {
  if (element >= t.elements.size()) return false;
  const ElementRecord& r = t.elements[element];
  return record_editable(r) && r.edit_state()->editable;
}

FieldKeyOutcome field_edit_key(const InputView& iv, const InputTables& t, uint32_t element, const KeyEvent& event, Cx& cx) {
  if (!field_takes_edits(t, element)) return FieldKeyOutcome::NotTaken;
  const Modifiers& m = event.modifiers;
  const auto* paste = std::get_if<key::Command>(&event.key);
  if (paste && paste->character == U'v' && !m.shift && !m.alt && !m.super) {
    // The clipboard answers later, as a paste meant for this field alone.
    iv.clipboard.read = ClipboardReadRequest{t.elements[element].key_path, kPasteField, nullptr};
    return FieldKeyOutcome::Taken;
  }
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  if (!field_key(buffer, event)) return FieldKeyOutcome::NotTaken;
  const ElementRecord& r = t.elements[element];
  const ElementTextLayout* layout = r.text_layout && !buffer.secure ? &*r.text_layout : nullptr;
  // A rich field's copy carries its formatting too, taken before a cut removes the selection.
  const auto* command = std::get_if<key::Command>(&event.key);
  std::string html;
  if (command && (command->character == U'c' || command->character == U'x') && buffer.rich && !buffer.secure)
    html = edit_selected_text(buffer);
  EditInputResult out = edit_input(buffer, event, layout);
  refresh_copy(field, buffer);
  if (out.copied) {
    ClipboardWrite w;
    w.content.text = std::string(out.copied->view());
    if (!html.empty()) w.content.html = std::move(html);
    cx.effects.clipboard_write = std::move(w);
  }
  if (out.submit) return FieldKeyOutcome::Submit;
  if (out.pass_on) return FieldKeyOutcome::PassOn;
  iv.caret_reveal_requested = true;  // the turn keeps the moved caret in view
  return FieldKeyOutcome::Taken;
}

bool field_edit_insert(const InputView& iv, const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  iv.caret_reveal_requested = true;
  drop_composition(buffer);
  // A secret never comes in through the input method.
  if (!buffer.secure) edit_paste_text(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_compose(const InputView& iv, const InputTables& t, uint32_t element, std::string_view text,
                        std::optional<std::array<uint64_t, 2>> cursor, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  iv.caret_reveal_requested = true;
  drop_composition(buffer);
  if (!buffer.secure && !text.empty()) {
    const WipingString clean = edit_sanitize_input(false, edit_line_mode(buffer), text);
    const auto [a, b] = edit_selection_range(buffer);
    const std::string_view fits = edit_fit_inserted(buffer, a, b, clean.view());
    edit_history_close_run(buffer);
    edit_replace_core(buffer, a, b, fits, edit_marks_at(buffer, a), kInheritBlock, 0, false);
    buffer.anchor = buffer.caret = a;
    EditComposition c;
    c.length = fits.size();
    if (cursor && (*cursor)[0] <= (*cursor)[1] && (*cursor)[1] <= c.length) {
      c.caret = (*cursor)[0];
      c.clause_start = (*cursor)[0];
      c.clause_end = (*cursor)[1];
    }
    buffer.composition = c;
  }
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_finish_composition(const InputTables& t, uint32_t element, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  if (!buffer.composition) return false;
  const uint64_t end = std::min(std::min(buffer.anchor, buffer.caret) + buffer.composition->length, buffer.text.size());
  buffer.composition.reset();
  buffer.anchor = buffer.caret = end;
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_paste(const InputView& iv, const InputTables& t, uint32_t element, const ClipboardContent& content, Cx& cx) {
  (void)iv;
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  edit_input_text(buffer, content.html.value_or(""), content.text, content.flag != 0);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_press(const InputView& iv, const InputTables& t, uint32_t element, Point point, uint8_t clicks,
                      FieldPressMode mode, Cx& cx) {
  if (!field_takes_edits(t, element) || element >= iv.build.elements.size()) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  const std::optional<uint64_t> shown = element_text_offset_at_point(iv.selection_view(), element, unscrolled(iv, element, point));
  if (!shown) return false;
  edit_history_close_run(buffer);
  buffer.composition.reset();
  const uint64_t at = text_offset_of_shown(buffer, *shown);
  HeldPointerState& held = iv.input.pointer.held;
  auto unit_range = [&](uint8_t unit) -> std::pair<uint64_t, uint64_t> {
    if (unit == 0) return {at, at};
    return text_unit_range(buffer.text.view(), at, unit == 1 ? kGranularityWord : kGranularityLine);
  };
  if (mode == FieldPressMode::Drag) {
    const uint64_t before_anchor = buffer.anchor, before_caret = buffer.caret;
    if (buffer.secure) return false;
    // The press's own range stays selected whichever way the drag goes.
    const auto [start, end] = unit_range(held.field_drag_unit);
    const auto [anchor_start, anchor_end] = held.field_drag_anchor;
    if (start < anchor_start) {
      buffer.anchor = anchor_end;
      buffer.caret = start;
    } else {
      buffer.anchor = anchor_start;
      buffer.caret = std::max(anchor_end, end);
    }
    if (buffer.anchor == before_anchor && buffer.caret == before_caret) return false;
  } else if (mode == FieldPressMode::Extend) {
    held.field_drag_anchor = {buffer.anchor, buffer.anchor};
    held.field_drag_unit = 0;
    edit_set_caret_extend(buffer, at, true);
  } else if (clicks <= 1) {
    held.field_drag_anchor = {at, at};
    held.field_drag_unit = 0;
    edit_set_caret(buffer, at);
  } else if (buffer.secure) {
    held.field_drag_anchor = {0, buffer.text.size()};
    held.field_drag_unit = 2;
    buffer.anchor = 0;
    buffer.caret = buffer.text.size();
  } else {
    const uint8_t unit = clicks == 2 ? 1 : 2;
    const auto [a, b] = unit_range(unit);
    held.field_drag_anchor = {a, b};
    held.field_drag_unit = unit;
    buffer.anchor = a;
    buffer.caret = b;
  }
  buffer.typing_marks.reset();
  refresh_copy(field, buffer);
  return true;
}

std::optional<FieldMenuFacts> field_edit_menu_facts(const InputView& iv, const InputTables& t, uint32_t element,
                                                    std::optional<Point> point, Cx& cx) {
  if (!field_takes_edits(t, element)) return std::nullopt;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  if (point && !buffer.composition && element < iv.build.elements.size()) {
    if (std::optional<uint64_t> shown = element_text_offset_at_point(iv.selection_view(), element, unscrolled(iv, element, *point))) {
      const uint64_t at = text_offset_of_shown(buffer, *shown);
      const auto [a, b] = edit_selection_range(buffer);
      if (a == b || at < a || at > b) {
        edit_history_close_run(buffer);
        edit_set_caret(buffer, at);
        refresh_copy(field, buffer);
      }
    }
  }
  const auto [a, b] = edit_selection_range(buffer);
  return FieldMenuFacts{a != b, buffer.secure != 0, std::string(buffer.text.view()), buffer.caret};
}

bool field_edit_set_text(const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  buffer.anchor = 0;
  buffer.caret = buffer.text.size();
  edit_insert_command(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_replace_selection(const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  edit_insert_command(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_select(const InputTables& t, uint32_t element, uint64_t anchor, uint64_t focus, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state();
  EditState& buffer = target_buffer(t, element, cx);
  // Typing after the move starts an undo step of its own.
  edit_history_close_run(buffer);
  edit_set_caret_extend(buffer, text_offset_of_shown(buffer, anchor), false);
  edit_set_caret_extend(buffer, text_offset_of_shown(buffer, focus), true);
  buffer.composition.reset();
  refresh_copy(field, buffer);
  return true;
}

}  // namespace zarn
