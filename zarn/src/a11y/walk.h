#pragma once
// One pass over the element table in document order: which elements become nodes, under which
// parent, where they sit (the scroll offsets they inherit), which node has the focus, and a
// fingerprint per node that says whether it must be sent again.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/a11y/node.h"
#include "zarn/src/a11y/view.h"

namespace zarn {

struct A11yPlacement {
  uint32_t parent_entry = 0;  // the walk entry of the nearest ancestor with a node; 0 the window
  std::array<float, 2> scroll_offset{0, 0};
  bool in_scroll = false;
  bool operator==(const A11yPlacement&) const = default;
};

struct A11yWalkEntry {
  bool window = false;
  uint32_t element = 0;
  std::optional<uint64_t> declared_set_size;
  A11yPlacement placement;
  uint64_t node_id = kA11yRootId;
  uint64_t fingerprint = 0;
  A11yRole role = A11yRole::Window;
};

struct A11yWalk {
  std::vector<A11yWalkEntry> entries;                     // the window first
  std::vector<std::pair<uint32_t, uint64_t>> child_links;  // (parent entry, child id)
  std::vector<std::pair<uint32_t, A11yPlacement>> scroll_viewports;
  uint64_t focus = kA11yRootId;
};

inline uint64_t a11y_element_node_id(uint64_t stable_id) { return stable_id << 16; }

A11yWalk a11y_walk(const A11yView& v);

// The element's node without children (the emission adds them).
A11yNode a11y_node_properties(const A11yView& v, uint32_t index, A11yRole role, const A11yPlacement& p);

// The focused node: the focused element's node (or its focused link), when the walk made one.
std::optional<uint32_t> a11y_focused_element(const A11yView& v);

// Name pieces: trimmed, one space between, at most 400 bytes, cut on a character boundary.
void append_name_text(std::string& name, std::string_view text);
std::string a11y_element_name_text(const A11yView& v, uint32_t index);
std::string a11y_descendant_name_text(const A11yView& v, uint32_t index);

}  // namespace zarn
