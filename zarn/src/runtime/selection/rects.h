#pragma once
// Where the selection is on screen: one rectangle per line piece of an element's selected range,
// in window logical pixels.
#include <cstdint>
#include <vector>

namespace zarn {

struct Runtime;

struct SelectionRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Nothing unless the element has plain text content and the range is not empty once clamped.
void selection_rects(const Runtime& rt, uint32_t element, uint64_t start, uint64_t end,
                     std::vector<SelectionRect>& out);

// Every rectangle of the current selection, element by element in document order.
std::vector<SelectionRect> selection_all_rects(const Runtime& rt);

}  // namespace zarn
