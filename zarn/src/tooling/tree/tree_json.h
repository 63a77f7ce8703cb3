#pragma once
// Element trees written as JSON with CSS properties, for the tools that render them: the tree
// form zarn-layout-dump reads ({"viewport": [w, h], "tree": NODE} or a bare NODE; NODE is
// {"style": {...}, "children": [NODE...]}) with paint properties beside the layout ones and a
// leaf "text": "…". Colours, fonts and text alignment inherit down the tree as in CSS.
#include <string>

#include <nlohmann/json.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/el/el.h"

namespace zarn {

struct TreeDocument {
  El root;
  float viewport_w = 800, viewport_h = 600;  // logical px
};

// Every property that is neither a layout nor a paint property is an error naming it.
Result<TreeDocument> tree_document_from_json(nlohmann::json doc, float viewport_w, float viewport_h);
Result<TreeDocument> tree_document_read(const std::string& path, float viewport_w, float viewport_h);

}  // namespace zarn
