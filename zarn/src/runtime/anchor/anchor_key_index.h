#pragma once
// The first record of each key, for anchored elements looking up their anchor: one pass over
// the table instead of a search per anchored element. The index grows over records appended
// since it was last asked, so it serves a table being built as well as a finished one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct AnchorKeyIndex {
  std::unordered_map<uint64_t, uint32_t> first;  // key hash -> first record with that hash
  size_t seen = 0;
};

// The first record before `end` whose key is `key`.
std::optional<uint32_t> anchor_key_first(AnchorKeyIndex& index, std::span<const ElementRecord> records,
                                         std::string_view key, size_t end);

}  // namespace zarn
