#pragma once
// The runs of element records that a relayout of the previous table must revisit. Records are
// read through functions found by argument-dependent lookup:
//   std::optional<uint32_t> relayout_parent(const R&)   the parent's index
//   bool relayout_placeholder(const R&)                 group placeholders and synthesised records
// plus the key index's accessors, to resolve the virtual lists' keys.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

struct RelayoutRun {
  uint32_t first = 0;
  uint32_t first_again = 0;
  uint32_t length = 0;
  uint8_t flag_a = 1;
  uint8_t flag_b = 1;
};

template <typename R>
void relayout_mark_up(std::span<const R> records, std::vector<uint8_t>& marks, uint32_t i) {
  while (true) {
    if (i >= records.size()) return;
    if (marks[i]) return;
    marks[i] = 1;
    std::optional<uint32_t> p = relayout_parent(records[i]);
    if (!p) return;
    i = *p;
  }
}

// Fills `runs` and `marks` (one byte per element). `list_keys` are the keys of the runtime's
// virtual lists; `index` resolves them.
template <typename R>
void relayout_collect(std::span<const R> records, std::span<const std::string_view> list_keys,
                      const KeyIndex& index, std::vector<RelayoutRun>& runs,
                      std::vector<uint8_t>& marks) {
  runs.clear();
  marks.assign(records.size(), 0);
  for (std::string_view key : list_keys) {
    if (std::optional<uint32_t> e = key_index_lookup_path(index, records, key)) {
      relayout_mark_up(records, marks, *e);
    }
  }
  auto parent_of = [&](uint32_t i) { return relayout_parent(records[i]); };
  auto is_root = [&](std::optional<uint32_t> i) { return i && !parent_of(*i); };
  for (uint32_t i = 0; i < records.size(); ++i) {
    if (!relayout_placeholder(records[i])) {
      relayout_mark_up(records, marks, i);
      continue;
    }
    bool first_child_next = i + 1 < records.size() && parent_of(i + 1) == i;
    std::optional<uint32_t> p = parent_of(i);
    std::optional<uint32_t> gp = p ? parent_of(*p) : std::nullopt;
    if (first_child_next && (!p || is_root(p) || is_root(gp))) marks[i] = 1;
  }
  for (uint32_t k = 0; k < records.size();) {
    if (!relayout_placeholder(records[k])) {
      ++k;
      continue;
    }
    uint32_t len = 1;
    if (!marks[k]) {
      // k's subtree in document order.
      while (k + len < records.size()) {
        std::optional<uint32_t> p = parent_of(k + len);
        if (!p || *p < k) break;
        ++len;
      }
    }
    runs.push_back({k, k, len, 1, 1});
    k += len;
  }
}

}  // namespace zarn
