/*
 * Resolves keys to elements, links, viewports and offsets by scanning the element table and
 * climbing parent indexes. Elements take precedence over links: a link is looked up when no live
 * element answers to the key. The offset lookup builds on the others, first finding the target's
 * top and then its viewport. Missing results travel up as empty optionals.
 */
#include "zarn/src/runtime/scroll/key_lookup.h"

#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

bool key_names(std::string_view key, const ElementRecord& r) {
  return r.key_path == key || key_path_matches(key, r.key_path, r.key());
}

namespace {

bool parent_has_scope(const ScrollTables& t, uint32_t i, std::optional<std::string_view> scope) {
  std::optional<uint32_t> p = parent_index(t, i);
  // An element without a parent passes any scope, since there is no path to test.
  return !p || key_path_has_segment(t.elements[*p].key_path, scope);
}

const std::vector<TextLink>* links_of(const ElementRecord& r) {
  const TextContent* text = r.text.get();
  const TextExtras* extras = text ? text->extras.get() : nullptr;
  if (!extras || extras->links.empty()) return nullptr;
  return &extras->links;
}

// A link's name is named as an element keyed by it inside the text would be.
bool key_names_link(std::string_view key, const ElementRecord& text, const std::string& name) {
  if (key == name) return true;
  // For a text at `a/b` with a link named `x`, the key is matched against the path `a/b/x`.
  return key_path_matches(key, text.key_path + "/" + name, &name);
}

void bound(std::optional<ScrollRect>& acc, const ScrollRect& r) {
  if (!acc) {
    acc = r;
    return;
  }
  // `fmin` and `fmax` ignore a NaN operand, so one bad side does not spoil the bounds gathered so
  // far.
  acc->x0 = std::fmin(acc->x0, r.x0);
  acc->y0 = std::fmin(acc->y0, r.y0);
  acc->x1 = std::fmax(acc->x1, r.x1);
  acc->y1 = std::fmax(acc->y1, r.y1);
}

bool viewport_kind(const ElementRecord& r, bool horizontal, bool vertical) {
  // Asking for both axes accepts a viewport of either one; it does not demand one that scrolls
  // both ways.
  if (horizontal && vertical) return is_scroll_viewport(r);
  if (horizontal) return is_horizontal_viewport(r);
  return is_vertical_viewport(r);
}

}  // namespace

bool key_path_has_segment(std::string_view key_path, std::optional<std::string_view> name) {
  if (!name) return true;
  size_t from = 0;
  while (true) {
    const size_t slash = key_path.find('/', from);
    const std::string_view seg = key_path.substr(
        from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    // Whole segments are compared: `list/row` has the segment `row` but not `ro`, and `a//b` also
    // has an empty one.
    if (seg == *name) return true;
    if (slash == std::string_view::npos) return false;
    from = slash + 1;
  }
}

std::optional<uint32_t> element_named_by_key(const ScrollTables& t, std::string_view key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (key_names(key, t.elements[i]) && !scroll_exit_masked(t, i)) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> scroll_viewport_for_key(const ScrollTables& t, std::string_view key) {
  // The climb starts from the first live match alone; if that one has no vertical viewport, later
  // matches are not tried.
  std::optional<uint32_t> i = element_named_by_key(t, key);
  for (; i; i = parent_index(t, *i)) {
    if (is_vertical_viewport(t.elements[*i])) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> viewport_of_key(const ScrollTables& t, std::string_view key,
                                        bool horizontal, bool vertical) {
  if (!horizontal && !vertical) return std::nullopt;
  std::optional<uint32_t> i = element_named_by_key(t, key);
  // A link has no element of its own, so the climb starts from the text that holds it.
  if (!i) {
    std::optional<LinkTarget> link = link_target_by_key(t, std::nullopt, key);
    if (!link) return std::nullopt;
    i = link->element;
  }
  for (; i; i = parent_index(t, *i)) {
    if (viewport_kind(t.elements[*i], horizontal, vertical)) return i;
  }
  return std::nullopt;
}

std::optional<LinkTarget> link_target_by_key(const ScrollTables& t,
                                             std::optional<std::string_view> scope,
                                             std::string_view key) {
  std::optional<uint32_t> first;
  std::optional<ScrollRect> rect;
  auto visit = [&](uint32_t i) {
    // Candidates may come from the key index, so an index past the table is ignored rather than
    // read.
    if (i >= t.elements.size()) return;
    const ElementRecord& r = t.elements[i];
    if (!parent_has_scope(t, i, scope)) return;
    const std::vector<TextLink>* links = links_of(r);
    if (!links) return;
    for (const TextLink& link : *links) {
      if (!link.name || !key_names_link(key, r, *link.name)) continue;
      if (!first) first = i;
      // Without a bounds callback no rectangle is ever gathered, and the lookup as a whole finds
      // nothing.
      if (!t.text_range_bounds) continue;
      if (std::optional<ScrollRect> b = t.text_range_bounds(i, link.range)) bound(rect, *b);
    }
  };
  // The index merely narrows the candidates; `visit` applies the same scope and name tests either
  // way.
  if (t.key_index) {
    for (uint32_t i : key_index_resolve(*t.key_index, key)) visit(i);
  } else {
    for (uint32_t i = 0; i < t.elements.size(); ++i) visit(i);
  }
  if (!first || !rect) return std::nullopt;
  return LinkTarget{*first, *rect};
}

// With the target's top at 500, the viewport's at 100 and a margin of 16, the offset is 384.
std::optional<ScrollTarget> scroll_target_offset(const ScrollTables& t, std::string_view key,
                                                 float margin) {
  float top = 0;
  if (std::optional<uint32_t> i = element_named_by_key(t, key)) {
    top = t.elements[*i].abs_rect[1];
  } else if (std::optional<LinkTarget> link = link_target_by_key(t, std::nullopt, key);
             link && !scroll_exit_masked(t, link->element)) {
    top = link->rect.y0;
  } else {
    return std::nullopt;
  }
  // This resolves the key a second time in the same order, element before link, so the viewport
  // belongs to the target measured above.
  std::optional<uint32_t> v = viewport_of_key(t, key, false, true);
  if (!v) return std::nullopt;
  // A target above the viewport's top scrolls to the top, never above it.
  return ScrollTarget{*v, std::fmax(top - t.elements[*v].abs_rect[1] - margin, 0.0f)};
}

}  // namespace zarn
