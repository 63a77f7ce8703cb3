// What Copy puts on the clipboard: the joined copy text of the selection, or what a copy handler
// of an element around both ends answers in its place.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

namespace {

bool is_or_contains(const SelectionView& rt, uint32_t ancestor, uint32_t e) {
  return ancestor == e || element_is_descendant(rt, e, ancestor);
}

// The nearest element from `from` up that has a copy handler and holds `other` too.
std::optional<uint32_t> copy_handler_element(const SelectionView& rt, uint32_t from, uint32_t other) {
  const std::vector<ElementRecord>& el = rt.elements;
  // The walk starts at the element itself and follows its parents, so the innermost handler
  // holding both ends wins; a handler around only one end is passed over.
  for (std::optional<uint64_t> e = from; e; e = el.at(*e).parent) {
    const uint32_t i = uint32_t(*e);
    if (record_handlers(el[i]).on_copy && is_or_contains(rt, i, other)) return i;
  }
  return std::nullopt;
}

// The element standing for an end: its own, or the virtual list holding its record.
std::optional<uint32_t> end_element(const SelectionView& rt, const SelectionLocation& l) {
  if (const std::optional<uint32_t> e = location_element(l)) return e;
  // A record of a row outside the window has no element, so the handler search starts at its list,
  // above anything inside the row.
  if (const auto* c = std::get_if<selection_location::Cached>(&l))
    if (const DetachedTextItem* item = cached_record_at(rt, c->list, c->record))
      return live_element_for_key(rt, item->list_key);
  return std::nullopt;
}

}  // namespace

// Lists the selectable texts under the handler that share the first range's scope, selected or
// not. An unselected one gets the range 0 to 0: of three texts with the middle one selected from 2
// to 5, the blocks read 0 to 0, 2 to 5 and 0 to 0.
std::vector<SelectedBlock> copy_handler_blocks(const SelectionView& rt, uint32_t handler,
                                               std::span<const SelectedRange> ranges) {
  std::vector<SelectedBlock> out;
  if (ranges.empty()) return out;
  const uint32_t first = ranges.front().element;
  const std::optional<uint32_t> scope = element_scope(rt, first);
  const uint32_t n = uint32_t(rt.elements.size());
  size_t next = 0;  // ranges are in document order, as the walk is
  for (uint32_t i = handler; i < n && is_or_contains(rt, handler, i); ++i) {
    if (!element_is_selectable_text(rt, i) || !element_live(rt, i)) continue;
    // Without a scope, only the first range's own element is kept.
    if (scope ? element_scope(rt, i) != scope : i != first) continue;
    while (next < ranges.size() && ranges[next].element < i) ++next;
    const bool selected = next < ranges.size() && ranges[next].element == i;
    const uint64_t s = selected ? ranges[next].start : 0, e = selected ? ranges[next].end : 0;
    out.push_back(selected_block_build(rt, i, s, e, handler));
  }
  return out;
}

std::optional<JoinedCopy> selection_copy_text(const SelectionView& rt) {
  // Rows outside the window are not in the element table, so here the blocks come from
  // selection_collect and not from element ranges.
  if (selection_spans_unrealised_rows(rt)) {
    const SelectionLocation a = selection_anchor_location(rt);
    if (location_nowhere(a)) return std::nullopt;
    const SelectionLocation f = selection_focus_location(rt, a);
    if (location_nowhere(f)) return std::nullopt;
    const std::optional<uint32_t> ae = end_element(rt, a);
    if (!ae) return std::nullopt;
    const std::optional<uint32_t> fe = end_element(rt, f);
    // If the focus has no element, the copy goes on without a handler.
    const std::optional<uint32_t> h = fe ? copy_handler_element(rt, *ae, *fe) : std::nullopt;
    std::optional<SelectionContent> content = selection_collect(rt, h);
    if (!content) return std::nullopt;
    // The handler may decline by returning none, and then the joined text is used. An answer, even
    // an empty one, replaces that text whole and does not count as truncated.
    if (h)
      if (std::optional<std::string> own = (*record_handlers(rt.elements[*h]).on_copy)(*content))
        return JoinedCopy{std::move(*own), false};
    if (content->text.empty()) return std::nullopt;
    return JoinedCopy{std::move(content->text), content->truncated};
  }
  const std::vector<SelectedRange> ranges = selection_element_ranges(rt);
  if (ranges.empty()) return std::nullopt;
  JoinedCopy copy = copy_join_ranges(rt, ranges);
  if (const std::optional<uint32_t> h =
          copy_handler_element(rt, ranges.front().element, ranges.back().element)) {
    SelectionContent content;
    content.blocks = copy_handler_blocks(rt, *h, ranges);
    // Copied and not moved, since the joined text is still needed when the handler declines.
    content.text = copy.text;
    content.backward = selection_is_backward(rt);
    if (std::optional<std::string> own = (*record_handlers(rt.elements[*h]).on_copy)(content))
      return JoinedCopy{std::move(*own), false};
  }
  // Reached without a handler or after it declined; an empty text gives none instead of an empty
  // copy.
  if (copy.text.empty()) return std::nullopt;
  return copy;
}

}  // namespace zarn
