/*
 * Keys each list by the text's 64-bit digest alone, so texts with equal digests share one list.
 */
#include "zarn/src/runtime/checked_ranges.h"

#include <unordered_map>

#include "zarn/src/text/span.h"

namespace zarn {

namespace {

constexpr size_t kTableLimit = 256;

bool blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && (c < 9 || c > 13)) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<CheckedRanges> intern_str_key(std::string_view text) {
  if (blank(text)) return std::make_shared<CheckedRanges>();
  thread_local std::unordered_map<uint64_t, std::shared_ptr<CheckedRanges>> table;
  const uint64_t h = text_digest(text);
  if (auto it = table.find(h); it != table.end()) return it->second;
  // Tested before the insert, so the table can reach 257 entries; clearing drops only its own
  // references, and lists held elsewhere live on.
  if (table.size() > kTableLimit) table.clear();
  return table.emplace(h, std::make_shared<CheckedRanges>()).first->second;
}

}  // namespace zarn
