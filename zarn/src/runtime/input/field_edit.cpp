#include "zarn/src/runtime/input/field_edit.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/caret_motion.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/html_copy.h"
#include "zarn/src/edit/input.h"
#include "zarn/src/edit/insertion.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/edit/text_steps.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

// The owner's buffer follows the field's declaration: its kind and line mode come from the view.
void take_declaration(EditState& buffer, const EditState& field) {
  if (field.secure && !buffer.secure) {
    // A secret starts without history, and keeps none while it is one.
    buffer.history = std::make_shared<EditHistory>();
    if (buffer.history_mode != HistoryMode::Normal) buffer.history_mode = HistoryMode::Suspended;
  }
  buffer.secure = field.secure;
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
  EditState& field = *t.elements[element].edit_state;
  const std::shared_ptr<EditOwner>& owner = field.owner;
  EditState* buffer = owner && owner->buffer ? owner->buffer(cx.state.object, cx.state.type) : nullptr;
  if (!buffer) return field;
  take_declaration(*buffer, field);
  return *buffer;
}

// Keys the field uses; the others go on (Tab to focus traversal, shortcuts to their owners).
bool field_key(const KeyEvent& k) {
  const Key& key = k.key;
  if (const auto* c = std::get_if<key::Command>(&key)) {
    const char32_t l = c->character;
    return l == U'a' || l == U'b' || l == U'i' || l == U'u' || l == U'c' || l == U'x' || l == U'y' || l == U'z';
  }
  if (const auto* t = std::get_if<key::Text>(&key))
    return !((k.modifiers.control || k.modifiers.command) && !k.modifiers.alt) && !t->text.empty();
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
  const uint64_t bullet = secure_bullets(1).size();
  uint64_t chars = shown / bullet, at = 0;
  while (at < t.size() && chars > 0) {
    ++at;
    while (at < t.size() && (uint8_t(t[at]) & 0xC0) == 0x80) ++at;
    --chars;
  }
  return at;
}

}  // namespace

bool field_takes_edits(const InputTables& t, uint32_t element) {
  if (element >= t.elements.size()) return false;
  const ElementRecord& r = t.elements[element];
  return record_editable(r) && r.edit_state->editable;
}

FieldKeyOutcome field_edit_key(Runtime& rt, const InputTables& t, uint32_t element, const KeyEvent& event, Cx& cx) {
  if (!field_takes_edits(t, element)) return FieldKeyOutcome::NotTaken;
  const Modifiers& m = event.modifiers;
  const auto* paste = std::get_if<key::Command>(&event.key);
  if (paste && paste->character == U'v' && !m.shift && !m.alt && !m.super) {
    // The clipboard answers later, as a paste meant for this field alone.
    rt.clipboard.read = ClipboardReadRequest{t.elements[element].key_path, kPasteField, nullptr};
    return FieldKeyOutcome::Taken;
  }
  if (!field_key(event)) return FieldKeyOutcome::NotTaken;
  EditState& field = *t.elements[element].edit_state;
  EditState& buffer = target_buffer(t, element, cx);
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
  return FieldKeyOutcome::Taken;
}

bool field_edit_insert(Runtime& rt, const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  (void)rt;
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state;
  EditState& buffer = target_buffer(t, element, cx);
  // A secret never comes in through the input method.
  if (buffer.secure) buffer.composition.reset();
  else edit_paste_text(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_paste(Runtime& rt, const InputTables& t, uint32_t element, const ClipboardContent& content, Cx& cx) {
  (void)rt;
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state;
  EditState& buffer = target_buffer(t, element, cx);
  edit_input_text(buffer, content.html.value_or(""), content.text, content.flag != 0);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_set_text(const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state;
  EditState& buffer = target_buffer(t, element, cx);
  buffer.anchor = 0;
  buffer.caret = buffer.text.size();
  edit_insert_command(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_replace_selection(const InputTables& t, uint32_t element, std::string_view text, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state;
  EditState& buffer = target_buffer(t, element, cx);
  edit_insert_command(buffer, text);
  refresh_copy(field, buffer);
  return true;
}

bool field_edit_select(const InputTables& t, uint32_t element, uint64_t anchor, uint64_t focus, Cx& cx) {
  if (!field_takes_edits(t, element)) return false;
  EditState& field = *t.elements[element].edit_state;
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
