#pragma once
// Clipboard HTML read into an edit document: its visible text, a block kind per line (paragraph,
// list item with its level, quote, code), line breaks inside blocks, and the inline marks (bold,
// italic, underline, strikethrough, code, links, pills). One left-to-right pass with a small
// stack of open elements; what it does not know it drops, what is malformed degrades to text.
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

EditState edit_paste_html(std::string_view html);

// The decoded value of the first attribute of that name in a tag's attribute part.
std::optional<std::string> html_attr_value(std::string_view attributes, std::string_view name);

// Whether a link target may become a link mark.
bool html_url_allowed(std::string_view href);

}  // namespace zarn
