/*
 * Looks up how far one row is shifted after a reorder: from the element to its parent, then by
 * stable node ids through the parent's record, with 0 at each missing step.
 */
#include "zarn/src/runtime/virtual/row_reorder.h"

#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

float row_reorder_offset(const RowReorderRecords& records, std::span<const ElementRecord> elements,
                         uint64_t index) {
  auto check = [&](uint64_t i) {
    if (i >= elements.size())
      fatal_index_out_of_bounds(elements.size(), i);
  };
  check(index);
  const ElementRecord& e = elements[index];
  if (!e.parent) return 0.0f;
  // A parent index out of range is fatal even when there are no records.
  check(*e.parent);
  if (records.empty()) return 0.0f;
  auto rec = records.find(elements[*e.parent].node_id);
  if (rec == records.end() || rec->second.offsets.empty()) return 0.0f;
  auto it = rec->second.offsets.find(e.node_id);
  return it == rec->second.offsets.end() ? 0.0f : it->second;
}

}  // namespace zarn
