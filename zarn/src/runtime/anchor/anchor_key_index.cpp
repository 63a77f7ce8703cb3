#include "zarn/src/runtime/anchor/anchor_key_index.h"

#include <functional>

namespace zarn {

std::optional<uint32_t> anchor_key_first(AnchorKeyIndex& index, std::span<const ElementRecord> records,
                                         std::string_view key, size_t end) {
  const std::hash<std::string_view> hash;
  if (records.size() < index.seen) {
    // A table that shrank is not the one indexed.
    index.first.clear();
    index.seen = 0;
  }
  for (size_t i = index.seen; i < records.size(); ++i)
    if (records[i].key()) index.first.try_emplace(hash(*records[i].key()), uint32_t(i));
  index.seen = records.size();
  end = std::min(end, records.size());

  auto it = index.first.find(hash(key));
  if (it == index.first.end()) return std::nullopt;
  if (*records[it->second].key() == key) return it->second < end ? std::optional<uint32_t>(it->second) : std::nullopt;
  // Another key with the same hash came first: this one is looked for the long way.
  for (size_t i = it->second + 1; i < end; ++i)
    if (records[i].key() && *records[i].key() == key) return uint32_t(i);
  return std::nullopt;
}

}  // namespace zarn
