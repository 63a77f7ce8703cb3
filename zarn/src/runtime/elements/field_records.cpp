#include "zarn/src/runtime/elements/field_records.h"

#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

std::vector<uint32_t> field_records(std::span<const ElementRecord> table) {
  std::vector<uint32_t> out;
  // A long table's records are out of the cache: the one field each reads is asked for ahead.
  const bool fetch = table.size() >= kLongTableRecords;
  for (uint32_t k = 0; k < table.size(); ++k) {
    if (fetch && k + kRecordFetchAhead < table.size()) __builtin_prefetch(&table[k + kRecordFetchAhead].edit_state);
    if (table[k].edit_state) out.push_back(k);
  }
  return out;
}

}  // namespace zarn
