#pragma once
// A text element in the page: its text declarations, and its inner markup with styled spans as
// inline spans and links as anchors, cut at every span and link boundary.
#include <string>
#include <string_view>

#include "zarn/src/el/text_content.h"
#include "zarn/src/runtime/web/export/css.h"

namespace zarn {

void text_css(const TextContent& text, CssDecls& decls);
std::string text_runs_html(const TextContent& text);

// Whether the page may link to the URL: http, https and mailto, or a relative reference. Other
// schemes (javascript:, data:, file:) and URLs with control characters or blanks at their ends,
// which browsers strip before they read the scheme, get no href.
bool export_link_allowed(std::string_view url);

}  // namespace zarn
