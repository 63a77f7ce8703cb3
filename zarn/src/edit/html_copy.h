#pragma once
// A rich field's selection written as an HTML fragment that the HTML paste reads back: blocks as
// paragraphs, quotes, code and nested lists, soft breaks as line breaks, marks as nested inline
// tags, pills as spans carrying their value.
#include <string>
#include <string_view>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

// Empty for an empty selection or a secure field.
std::string edit_selected_text(const EditState& e);

void html_escape_text(std::string_view s, std::string& out);

}  // namespace zarn
