#pragma once
// The paint order of a window's flat element table: siblings by their stacking order, sticky
// and anchored content above ordinary content of the same order, and elements that fly or sit
// in the top layer after everything else (each with its subtree). An order equal to document
// order comes back empty, so readers walk the indices directly.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct PaintOrderInputs {
  std::span<const ElementRecord> elements;
  std::span<const uint32_t> lifted;  // flying elements' indices, any order
  bool has_sticky = false;
  bool has_top_layer = false;
  bool has_z_order = false;
};

void frame_index_tree(const PaintOrderInputs& in, std::vector<uint32_t>& paint_order);

// The element's stacking order as a signed value.
int16_t element_z_order(const ElementRecord& r);

}  // namespace zarn
