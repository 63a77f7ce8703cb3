#pragma once
// Trees described in JSON with CSS properties, and their laid-out rectangles as JSON:
//   {"style": {"display": "flex", "width": "100px"}, "children": [...],
//    "content": [w, h] | "text": [[w, h], ...]}
// "content" gives a leaf a fixed content size, "text" a row of word boxes that wrap into lines.
// Nodes start from the engine's defaults with position relative, like the framework's elements.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "zarn-layout/src/engine/standalone.h"
#include "zarn-base/src/result.h"

namespace zarn::layout {

zarn::Result<uint32_t> standalone_from_json(StandaloneTree& tree, const nlohmann::json& node);

// A dump document: {"viewport": [w, h], "tree": {...}} (the viewport may be left out), or a
// bare node, laid out in `fallback`. A viewport that is not two numbers of at least 0 is an
// error.
struct LayoutDocument {
  nlohmann::json tree;
  Size<float> viewport;
};
zarn::Result<LayoutDocument> layout_document_from_json(nlohmann::json doc, Size<float> fallback);

// {"x", "y", "width", "height", "children"} per node, x and y relative to the root's parent.
nlohmann::json standalone_rects_json(const StandaloneTree& tree, uint32_t root);

}  // namespace zarn::layout
