#pragma once
// The pieces every field of the provider editor is made of: a small label, a hint under the
// field, the label-and-control column, and the box around one text input. They read no state.
#include <memory>
#include <string>
#include <string_view>

#include "app/src/state.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/el.h"

namespace vantorell {

using zarn::El;

// A lens: the edit state inside the application state that an input reads and edits.
using EditLens = std::function<zarn::EditState&(AppState&)>;

// 12 px, one line.
El form_label(std::string_view text);
// 12 px, wrapping at the width the parent gives.
El form_hint(std::string text);
// The label above the control, full width.
El form_field(std::string_view label, El control);

// A one-line text field showing `buffer` in the editor's look, its edits going to `owner`; the
// caller keys and labels it.
El field_el(const zarn::EditState& buffer, const std::string& placeholder, std::shared_ptr<zarn::EditOwner> owner);

struct TextInput {
  const zarn::EditState& shown;  // what the input shows now
  EditLens lens;                 // where its edits land
  std::string key;
  std::string placeholder;
  std::string label;
  bool autofocus = false;
};
// The input alone: Enter in it presses the dialog's default button, as every editor field does.
El text_input(const TextInput& in);
// The 34-px box that fills the room its row leaves, holding the input.
El text_input_box(El input);

// Makes a text input secure: bullets on screen, the secret kept out of its text, its history
// wiped once it is edited.
El el_secure(El input);

}  // namespace vantorell
