#pragma once
// The offsets of rows that slide after a reorder: per container (by stable node id) a map from
// a child's stable node id to its offset along the stack axis. Commit apply keeps them; the
// build only reads them.
#include <cstdint>
#include <span>
#include <unordered_map>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct RowReorderRecord {
  std::unordered_map<uint64_t, float> offsets;
};

using RowReorderRecords = std::unordered_map<uint64_t, RowReorderRecord>;

// The offset of the element at `index` within its parent's reorder record; 0 without one.
float row_reorder_offset(const RowReorderRecords& records, std::span<const ElementRecord> elements,
                         uint64_t index);

}  // namespace zarn
