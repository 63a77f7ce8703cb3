#pragma once
// Rows of a virtual list as selectable records only (no elements, layout or paint), and the
// per-list cache of the rows that hold a selection end while they are outside the window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/el/text_collect.h"

namespace zarn {

struct SelectionView;
struct IndexBuiltPart;

namespace row_cache_change {
struct Clear {};
// Keeps the records of the rows holding the selection's ends only.
struct Retain {
  std::optional<std::string> first, second;
};
struct Add {
  std::string row_key;
  std::vector<DetachedTextItem> records;
  std::vector<DetachedAction> handlers;
};
}  // namespace row_cache_change

using RowCacheChange =
    std::variant<row_cache_change::Clear, row_cache_change::Retain, row_cache_change::Add>;

void selection_row_cache_apply(std::optional<IndexBuiltPart>& cache, RowCacheChange change);

bool row_cache_has_row(const std::optional<IndexBuiltPart>& cache, std::string_view row_key);

// Builds row `r` of the list as records, appended to the two lists; nothing for an unknown
// list, a row past the rows or a list without a cache.
void realize_row_for_selection(const SelectionView& rt, const std::string& list_key, uint64_t r,
                               std::vector<DetachedTextItem>& records,
                               std::vector<DetachedAction>& handlers);

// Makes the list's cache hold row `r` (nothing for a realised row or one past the rows).
void selection_row_cache_add(const SelectionView& rt, const std::string& list_key, uint64_t r);

}  // namespace zarn
