#pragma once
// The focused field's own keys, pastes and input-method commits: applied to the application's
// buffer through the field's owner (to the field's working copy when the owner has none), the
// working copy refreshed from it. UI thread only.
#include <cstdint>
#include <string_view>

#include "zarn/src/clipboard/content.h"
#include "zarn/src/runtime/cx.h"
#include "zarn/src/runtime/input/input_tables.h"
#include "zarn/src/runtime/input/key.h"

namespace zarn {

struct Runtime;

enum class FieldKeyOutcome : uint8_t {
  NotTaken = 0,  // the key goes on to the rest of key handling
  Taken = 1,
  Submit = 2,  // the field asks for its form's default action
  PassOn = 3,  // the field did not use it (Escape); its owner may
};

// Whether the element is a field that takes edits: an edit buffer, editable, bound to an owner.
bool field_takes_edits(const InputTables& t, uint32_t element);

FieldKeyOutcome field_edit_key(Runtime& rt, const InputTables& t, uint32_t element, const KeyEvent& event, Cx& cx);

// Text arriving whole (a paste or an input method's commit) replaces the field's selection.
bool field_edit_insert(Runtime& rt, const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
bool field_edit_paste(Runtime& rt, const InputTables& t, uint32_t element, const ClipboardContent& content, Cx& cx);

// An assistive technology's edits, each one undo step: the whole text replaced, the selection
// replaced, or a selection set from byte offsets in the text the field shows.
bool field_edit_set_text(const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
bool field_edit_replace_selection(const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
bool field_edit_select(const InputTables& t, uint32_t element, uint64_t anchor, uint64_t focus, Cx& cx);

}  // namespace zarn
