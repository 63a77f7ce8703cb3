#pragma once
// The static page of a window laid out at one or more widths: the element tree of the narrowest
// width as HTML, and its CSS: a fixed base, one class rule per distinct declaration block, and the
// wider widths folded into min-width media rules over the same elements.
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/web/export/walk.h"

namespace zarn {

// One width of the export and its elements in table order.
struct ExportLayout {
  float width = 0;
  std::vector<ExportElement> elements;
};

// At most this many of the narrowest widths are folded into the page.
inline constexpr size_t kPageWidths = 6;

extern const std::string_view kBaseCss;
extern const std::string_view kDefaultPageTemplate;

struct Page {
  std::string body;
  std::string css;
};

// `layouts` in ascending width.
Page build_page(const std::vector<ExportLayout>& layouts);
// The CSS goes at "<!-- zarn:css -->", else before "</head>", else first; the body at
// "<!-- zarn:body -->", else just inside "<body …>", else last.
std::string fill_template(std::string_view page_template, std::string_view css, std::string_view body);

}  // namespace zarn
