/*
 * Builds virtual-list rows as selectable records and keeps some of them in the list's
 * IndexBuiltPart. selection_row_cache_add passes over rows that are realised or already held,
 * builds the row through realize_row_for_selection and stores the result with an Add change.
 * Retain and Clear later shrink the cache through the same apply function.
 */
#include "zarn/src/runtime/selection/row_cache.h"

#include <algorithm>

#include "zarn/src/el/key_check.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

void selection_row_cache_apply(std::optional<IndexBuiltPart>& cache, RowCacheChange change) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, row_cache_change::Clear>) {
          // Clearing empties the three lists but leaves the part itself in place, since it also
          // holds the row builder.
          if (!cache) return;
          cache->registration_keys.clear();
          cache->registration_records.clear();
          cache->registration_paths.clear();
        } else if constexpr (std::is_same_v<C, row_cache_change::Retain>) {
          if (!cache) cache.emplace();
          std::vector<std::string>& keys = cache->registration_keys;
          keys.clear();
          if (c.first) keys.push_back(*c.first);
          // When both ends lie in one row, its key is listed once.
          if (c.second && (!c.first || *c.second != *c.first)) keys.push_back(*c.second);
          std::erase_if(cache->registration_records, [&](const DetachedTextItem& r) {
            return std::find(keys.begin(), keys.end(), r.row_key) == keys.end();
          });
        } else {
          if (!cache) cache.emplace();
          std::vector<std::string>& keys = cache->registration_keys;
          // The key is added once, but records and handlers are appended every time, so the caller
          // must first make sure the row is not held.
          if (std::find(keys.begin(), keys.end(), c.row_key) == keys.end())
            keys.push_back(c.row_key);
          for (DetachedTextItem& r : c.records) cache->registration_records.push_back(std::move(r));
          for (DetachedAction& h : c.handlers) cache->registration_paths.push_back(std::move(h));
        }
      },
      change);
}

// Goes by the records, not the key list: a row that gave no records counts as not held and is
// built again when next asked for.
bool row_cache_has_row(const std::optional<IndexBuiltPart>& cache, std::string_view row_key) {
  if (!cache) return false;
  const std::vector<DetachedTextItem>& r = cache->registration_records;
  return std::any_of(r.begin(), r.end(),
                     [&](const DetachedTextItem& i) { return i.row_key == row_key; });
}

void realize_row_for_selection(const SelectionView& rt, const std::string& list_key, uint64_t r,
                               std::vector<DetachedTextItem>& records,
                               std::vector<DetachedAction>& handlers) {
  auto it = rt.lists.find(list_key);
  if (it == rt.lists.end()) return;
  const VirtualListState& s = it->second;
  if (r >= s.row_count() || !s.index_built_part) return;
  const std::string& row_key = s.row_keys[r];
  const VirtualRows* rows = s.index_built_part->row_builder.get();
  // A builder makes the row afresh; without one the row can only come from the parked rows.
  if (rows && rows->build) {
    // The state of the current request takes precedence over the runtime's own.
    void* state = rt.request.state ? rt.request.state : rt.state.object;
    El row = rows->build(RowContext{state, r}, r);
    // The key is set from the list's row keys, whatever the builder gave, so that the records'
    // paths agree with the list.
    row.key = row_key;
    // Repeated sibling keys get the element model's repair; its report is the commit's to give.
    dup_key_report_and_repair(row, list_key + "/" + row_key);
    subtree_text_collect_at(row, list_key, row_key, r, s.rows_selection_path, s.rows_hidden != 0,
                            records, handlers);
    return;
  }
  auto parked = s.parked_rows.find(r);
  if (parked == s.parked_rows.end()) return;
  subtree_text_collect_at(parked->second, list_key, row_key, r, s.rows_selection_path,
                          s.rows_hidden != 0, records, handlers);
}

void selection_row_cache_add(const SelectionView& rt, const std::string& list_key, uint64_t r) {
  auto it = rt.lists.find(list_key);
  if (it == rt.lists.end()) return;
  VirtualListState& s = it->second;
  if ((r >= s.window_start && r < s.window_end) || r >= s.row_count()) return;
  // Copied, because the row is built before the key is last used.
  const std::string row_key = s.row_keys[r];
  if (row_cache_has_row(s.index_built_part, row_key)) return;
  row_cache_change::Add add{row_key, {}, {}};
  realize_row_for_selection(rt, list_key, r, add.records, add.handlers);
  // Building runs the row builder, so the list is looked up again instead of relying on the
  // earlier iterator.
  it = rt.lists.find(list_key);
  if (it == rt.lists.end()) return;
  selection_row_cache_apply(it->second.index_built_part, std::move(add));
}

}  // namespace zarn
