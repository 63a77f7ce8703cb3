#pragma once
// Text that reaches a field whole: an input method's commit (as if typed), a paste (HTML with a
// plain alternative, the HTML kept when the field can keep its formatting), a replacement from
// a menu or an assistive technology. Each replaces the selection as one undo step.
#include <string_view>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

// As if typed: joins the open typing run.
void edit_paste_text(EditState& e, std::string_view text);
// Plain text over the selection as one step of its own.
void edit_insert_command(EditState& e, std::string_view text);
// A paste: `allow_pills` tells whether pills may come in with the HTML.
void edit_input_text(EditState& e, std::string_view html, std::string_view plain, bool allow_pills);

}  // namespace zarn
