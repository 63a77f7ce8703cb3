#pragma once
// Handlers and the scroll code name elements and viewports by key, never by index. A requested
// key names the first live element whose key path is the key, or whose own key ends it with the
// keyed segments before it matching the path's from the end ("#" list levels skipped: `b/x`
// names `a/b/#3/x`). From there: the viewport that scrolls it, a link inside a text, and the
// offset that brings an element to the top of its viewport. Lookups change nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

// No name: true. Otherwise whether some "/"-separated segment (empty ones too) is the name.
bool key_path_has_segment(std::string_view key_path, std::optional<std::string_view> name);

// Whether the key names the record: its whole key path, or its own key with the keyed segments
// before it.
bool key_names(std::string_view key, const ElementRecord& r);

// The first element in table order named by the key that is not leaving.
std::optional<uint32_t> element_named_by_key(const ScrollTables& t, std::string_view key);

// The vertical scroll viewport of the named element, the element itself first.
std::optional<uint32_t> scroll_viewport_for_key(const ScrollTables& t, std::string_view key);

// The viewport of the named element (or of the text holding the named link), the element itself
// first: either axis when both are asked, else the one asked; none when neither is.
std::optional<uint32_t> viewport_of_key(const ScrollTables& t, std::string_view key,
                                        bool horizontal, bool vertical);

struct LinkTarget {
  uint32_t element = 0;  // the first text with a named link
  ScrollRect rect;       // bounds of every named link's text, over all texts
};

// A key that names links inside texts: candidates from the key index when `t` has one, else
// every element; a text under a parent whose path lacks the scope segment is passed over.
std::optional<LinkTarget> link_target_by_key(const ScrollTables& t,
                                             std::optional<std::string_view> scope,
                                             std::string_view key);

struct ScrollTarget {
  uint32_t viewport = 0;
  float offset = 0;  // never below 0
};

// The offset that puts the named element (or link) `margin` px below the top of its vertical
// viewport.
std::optional<ScrollTarget> scroll_target_offset(const ScrollTables& t, std::string_view key,
                                                 float margin);

}  // namespace zarn
