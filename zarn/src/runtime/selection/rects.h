#pragma once
// Where the selection is on screen: one rectangle per line piece of an element's selected range,
// in window logical pixels.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarn {

struct SelectionView;
struct ElementRecord;

struct SelectionRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Nothing unless the element has plain text content and the range is not empty once clamped.
void selection_rects(const SelectionView& rt, uint32_t element, uint64_t start, uint64_t end,
                     std::vector<SelectionRect>& out);

// Every rectangle of the current selection, element by element in document order.
std::vector<SelectionRect> selection_overlay_rects(const SelectionView& rt);

// The selection's ranges by key path, for answering against a table built since.
struct KeyedRange {
  std::string key;
  uint64_t start = 0, end = 0;
};
std::vector<KeyedRange> selection_keyed_ranges(const SelectionView& rt);

// The rectangles of keyed ranges in another table, laid out at device scale `scale`: each range
// on the first element with its key path.
std::vector<SelectionRect> keyed_range_rects(std::span<const ElementRecord> table, float scale,
                                             std::span<const KeyedRange> ranges);

}  // namespace zarn
