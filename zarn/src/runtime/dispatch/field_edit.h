#pragma once
// The focused field's own keys, pastes and input-method commits: applied to the application's
// buffer through the field's owner (to the field's working copy when the owner has none), the
// working copy refreshed from it. UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarn/src/clipboard/content.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

enum class FieldKeyOutcome : uint8_t {
  NotTaken = 0,  // the key goes on to the rest of key handling
  Taken = 1,
  Submit = 2,  // the field asks for its form's default action
  PassOn = 3,  // the field did not use it (Escape); its owner may
};

// Exactly the fields whose key path is `focus` are active (show their caret, take the input
// method); true when a buffer changed. A composition in progress stays as typed text.
bool field_edit_activate(const InputView& iv, const std::optional<std::string>& focus);
// The same over a table the commit is about to apply, so that it shows the focus it moved to.
bool field_edit_activate_table(const InputView& iv, std::span<ElementRecord> table, std::span<const uint32_t> fields,
                               const std::optional<std::string>& focus);

// Whether the element is a field that takes edits: an edit buffer, editable, bound to an owner.
bool field_takes_edits(const InputTables& t, uint32_t element);

FieldKeyOutcome field_edit_key(const InputView& iv, const InputTables& t, uint32_t element, const KeyEvent& event, Cx& cx);

// Text arriving whole (a paste or an input method's commit) replaces the field's selection.
bool field_edit_insert(const InputView& iv, const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
// An input method's composition in progress: shown in the field where the selection starts,
// replaced by the next one and taken out again by the commit. A secure field takes neither.
bool field_edit_compose(const InputView& iv, const InputTables& t, uint32_t element, std::string_view text,
                        std::optional<std::array<uint64_t, 2>> cursor, Cx& cx);
// The composition keeps what it has as typed text (the window lost the keyboard).
bool field_edit_finish_composition(const InputTables& t, uint32_t element, Cx& cx);
bool field_edit_paste(const InputView& iv, const InputTables& t, uint32_t element, const ClipboardContent& content, Cx& cx);

// A primary press in the field at a window point: one click places the caret (extends the
// selection with Shift), two select the word, three and more the line; a secure field gives
// its whole text to any multiple click. A drag step moves the selection's free end there, by
// the unit its press chose.
enum class FieldPressMode : uint8_t { Press = 0, Extend = 1, Drag = 2 };
bool field_edit_press(const InputView& iv, const InputTables& t, uint32_t element, Point point, uint8_t clicks,
                      FieldPressMode mode, Cx& cx);

// What a field's own menu needs to know of it. A right-click (its window point) moves the caret
// there unless it lands inside the selection; none when the element is no field that edits.
struct FieldMenuFacts {
  bool selection = false;  // something is selected
  bool secure = false;
  std::string text;  // the field's text and its caret, where spelling is looked up
  uint64_t caret = 0;
};
std::optional<FieldMenuFacts> field_edit_menu_facts(const InputView& iv, const InputTables& t, uint32_t element,
                                                    std::optional<Point> point, Cx& cx);

// An assistive technology's edits, each one undo step: the whole text replaced, the selection
// replaced, or a selection set from byte offsets in the text the field shows.
bool field_edit_set_text(const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
bool field_edit_replace_selection(const InputTables& t, uint32_t element, std::string_view text, Cx& cx);
bool field_edit_select(const InputTables& t, uint32_t element, uint64_t anchor, uint64_t focus, Cx& cx);

}  // namespace zarn
