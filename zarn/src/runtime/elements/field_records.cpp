#include "zarn/src/runtime/elements/field_records.h"

#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

std::vector<uint32_t> field_records(std::span<const ElementRecord> table) {
  std::vector<uint32_t> out;
  const ElementRecord* records = table.data();
  const size_t n = table.size();
  size_t k = 0;
  // A long table's records are out of the cache: the one field each reads is asked for ahead.
  // A field's edit state is among its rare parts, whose handle lies on the first line.
  if (n >= kLongTableRecords)
    for (; k + kRecordFetchAhead < n; ++k) {
      __builtin_prefetch(&records[k + kRecordFetchAhead].rare);
      if (records[k].edit_state()) out.push_back(uint32_t(k));
    }
  for (; k < n; ++k)
    if (records[k].edit_state()) out.push_back(uint32_t(k));
  return out;
}

}  // namespace zarn
