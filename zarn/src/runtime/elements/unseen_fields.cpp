/*
 * Starts a comparison pass by moving the stamps on and fitting the list to the new table.
 */
#include "zarn/src/runtime/elements/unseen_fields.h"

#include <algorithm>

namespace zarn {

size_t unseen_changes_begin(UnseenChanges& changes, size_t table_size, uint64_t stamp) {
  changes.from_stamp = changes.noted ? std::optional<uint64_t>(changes.stamp) : std::nullopt;
  changes.stamp = stamp;
  changes.noted = true;
  changes.changed.clear();
  // Taken before the resize: going from 7 records to 10 compares 7.
  const size_t kept = std::min(changes.fields.size(), table_size);
  changes.parents_kept = changes.from_stamp && changes.fields.size() == table_size;
  changes.fields.resize(table_size);
  return kept;
}

}  // namespace zarn
