#include "zarn/src/runtime/elements/unseen_fields.h"

#include <algorithm>

#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

void unseen_changes_note(UnseenChanges& changes, std::span<const ElementRecord> table, uint64_t stamp) {
  changes.from_stamp = changes.noted ? std::optional<uint64_t>(changes.stamp) : std::nullopt;
  changes.stamp = stamp;
  changes.noted = true;
  changes.changed.clear();
  const size_t kept = std::min(changes.fields.size(), table.size());
  changes.parents_kept = changes.from_stamp && changes.fields.size() == table.size();
  changes.fields.resize(table.size());
  const bool fetch = table.size() >= kLongTableRecords;
  for (size_t i = 0; i < table.size(); ++i) {
    // The record's later lines.
    if (fetch && i + kRecordFetchAhead < table.size()) {
      const ElementRecord& a = table[i + kRecordFetchAhead];
      __builtin_prefetch(&a.edit_state);
      __builtin_prefetch(&a.scale);
      __builtin_prefetch(&a.group_rest);
    }
    const UnseenFields f = unseen_fields(table[i]);
    if (i < kept && changes.fields[i] == f) continue;
    if (i < kept && changes.fields[i].parent != f.parent) changes.parents_kept = false;
    changes.fields[i] = f;
    changes.changed.push_back(uint32_t(i));
  }
}

}  // namespace zarn
