#pragma once
// One laid-out width of a window as the page's elements: every shown element of the table, in
// table order, with the tag it becomes, its attributes, inner markup and declarations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/web/export/css.h"

namespace zarn {

struct InputTables;
struct RuntimeBuildState;

struct ExportElement {
  std::string key_path;  // the same element at the other widths
  std::string attributes;  // each with its leading space
  std::string inner_html;  // text runs or an SVG; empty for most elements
  CssDecls decls;
  std::string_view tag;
  uint64_t depth = 0;  // exported ancestors around it
  float width = 0;     // laid out, points
  bool has_text = false;
};

// Hidden, leaving and nearly transparent elements are left out with their subtrees; an editable
// field keeps its place and its placeholder, never its text; what lies behind an open modal is
// hidden from assistive technologies. `page_mode` adds the text-selection rules; `auto_height`:
// the window fits its height to its content.
std::vector<ExportElement> export_elements(const InputTables& tables, const RuntimeBuildState& build, bool auto_height,
                                           bool page_mode);

}  // namespace zarn
