#pragma once
// One key press applied to a field's buffer: caret motion by character, word, line and document,
// selection, deletion by grapheme and word, typed characters and line breaks, the block and mark
// commands of rich fields, copy, cut, undo and redo. What the caller has to do beyond the buffer
// comes back in the result.
#include <optional>

#include "zarn-base/src/wiping_string.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {

struct EditInputResult {
  std::optional<WipingString> copied;  // plain text for the clipboard (copy and cut)
  bool submit = false;                 // the key asks for the field's submit action
  bool pass_on = false;                // the field did not use the key; its owner may
};

// `layout` is the field's text as last laid out, none before its first layout.
EditInputResult edit_input(EditState& e, const KeyEvent& k, const ElementTextLayout* layout);

}  // namespace zarn
