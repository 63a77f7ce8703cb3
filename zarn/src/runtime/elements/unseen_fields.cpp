#include "zarn/src/runtime/elements/unseen_fields.h"

#include <algorithm>

#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

size_t unseen_changes_begin(UnseenChanges& changes, size_t table_size, uint64_t stamp) {
  changes.from_stamp = changes.noted ? std::optional<uint64_t>(changes.stamp) : std::nullopt;
  changes.stamp = stamp;
  changes.noted = true;
  changes.changed.clear();
  const size_t kept = std::min(changes.fields.size(), table_size);
  changes.parents_kept = changes.from_stamp && changes.fields.size() == table_size;
  changes.fields.resize(table_size);
  return kept;
}

void unseen_changes_note(UnseenChanges& changes, std::span<const ElementRecord> table, uint64_t stamp) {
  const size_t kept = unseen_changes_begin(changes, table.size(), stamp);
  const bool fetch = table.size() >= kLongTableRecords;
  for (size_t i = 0; i < table.size(); ++i) {
    // The record's later lines.
    if (fetch && i + kRecordFetchAhead < table.size()) {
      const ElementRecord& a = table[i + kRecordFetchAhead];
      __builtin_prefetch(&a.edit_state);
      __builtin_prefetch(&a.scale);
      __builtin_prefetch(&a.group_rest);
    }
    unseen_changes_record(changes, kept, i, table[i]);
  }
}

}  // namespace zarn
