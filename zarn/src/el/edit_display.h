#pragma once
// A text field on screen: an ordinary text element that shows the display form of an edit buffer
// (its text, or a secure field's bullets) and carries a working copy of the buffer, which the
// runtime edits through the copy's owner, paints the caret and selection of, and scrolls.
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn-base/src/wiping_string.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/el/el.h"
#include "zarn/src/text/span.h"

namespace zarn {

// What the field lays out: its text, or the mask of a secure field that is not revealed. The
// composition in progress is part of the text; its range comes with it (none when masked).
struct EditDisplay {
  WipingString text;
  std::optional<std::pair<uint64_t, uint64_t>> composition;
};
EditDisplay edit_display_text(const EditState& e);

// A field editing a copy of `buffer` in `style`: focusable, with the role "textbox", multi-line
// (a secure one shows the fixed mask). The caller keys it and sets its owner, placeholder,
// colours and label.
El text_field_el(const EditState& buffer, const TextStyle& style);

// The same field on one line: it scrolls sideways to keep its caret in view, and a secure one
// shows a bullet per character.
El text_field_single_line(El e);

// The field drawn into a layer of its own and composited as one, at any opacity: a fade over it
// takes its selection and glyphs together, rather than showing one through the other.
El text_field_one_layer(El e);

}  // namespace zarn
