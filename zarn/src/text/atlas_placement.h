#pragma once
// A box placed in the glyph atlas, and a range of rows still to be uploaded.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace zarn {

struct AtlasPlacement {
  uint32_t x = 0, y = 0;  // top-left texel of the box within its page
  uint32_t w = 0, h = 0;
  int32_t left = 0, top = 0;  // the glyph's bearing, passed through
  uint16_t page = 0;          // 0 = page 0, i = extra page i
  bool operator==(const AtlasPlacement&) const = default;
};

// Half-open [from, to).
struct RowRange {
  uint32_t from = 0, to = 0;
  bool operator==(const RowRange&) const = default;
};

// Widens a dirty range so that it also covers [from, to).
inline void widen_rows(std::optional<RowRange>& range, uint32_t from, uint32_t to) {
  if (range) {
    range = RowRange{std::min(range->from, from), std::max(range->to, to)};
  } else {
    range = RowRange{from, to};
  }
}

}  // namespace zarn
