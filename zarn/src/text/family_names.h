#pragma once
// Family-list texts as the configured families and named styles give them.
#include <string_view>
#include <vector>

#include "text_engine/src/fonts/family_list.h"

namespace zarn {

using text_engine::FamilyEntry;

// A text without a comma is one family, the whole text unchanged; a text with a comma is a
// CSS font-family list whose first malformed entry ends it.
std::vector<FamilyEntry> split_family_names(std::string_view text);

// Whether the text, read as a CSS font-family list, names the unquoted keyword ui-monospace.
bool names_ui_monospace(std::string_view text);

}  // namespace zarn
