/*
 * Resolves each watched name to a rectangle and compares it with the stored one to tell whether a
 * watch has changed. Names are resolved by scanning or through a key index, depending on how many
 * there are and whether the same committed table was queried before. The kept index and the stored
 * rectangles live in the state, so checks and refreshes share them.
 */
#include "zarn/src/runtime/layout_read/read_check.h"

#include <cmath>

namespace zarn {
namespace {

bool moved(float a, float b) { return std::fabs(a - b) > 0.5f; }  // NaN compares false

// More names than this are resolved through a key index rather than by scanning the table.
constexpr size_t kScanLimit = 8;

// The index to resolve `names` names against the table with, or null to scan. The committed
// table's index is kept in the state; a new build's is built in `local`.
const KeyIndex* resolving_index(LayoutReadState& state, std::span<const ElementRecord> elements, size_t names,
                                const std::optional<TableStamp>& committed, KeyIndex& local) {
  // Without a stamp nothing can be reused: 8 names scan the table, 9 build an index in the
  // caller's local, which must outlive the returned pointer.
  if (!committed) {
    if (names <= kScanLimit) return nullptr;
    key_index_rebuild(local, elements);
    return &local;
  }
  KeyIndex& index = state.index;
  const bool seen_before = index.last_query == committed;
  index.last_query = committed;
  if (index.built_for == committed) return &index;
  // A first query of a table with few names only records its stamp; the second with the same stamp
  // builds the index, and later ones reuse it.
  if (names <= kScanLimit && !seen_before) return nullptr;
  key_index_rebuild(index, elements);
  // The rebuild clears this stamp, so it has to be set afterwards.
  index.built_for = committed;
  return &index;
}

}  // namespace

bool layout_read_rect_changed(const std::optional<ReadRect>& a, const std::optional<ReadRect>& b) {
  // Appearing or vanishing is a change; a target absent both times is not.
  if (!a || !b) return a.has_value() != b.has_value();
  return moved(a->x, b->x) || moved(a->y, b->y) || moved(a->width, b->width) || moved(a->height, b->height);
}

bool layout_read_rect_changed(const LayoutReadWatch& w, const std::optional<ReadRect>& a,
                              const std::optional<ReadRect>& b) {
  if (!a || !b) return a.has_value() != b.has_value();
  // The watch's own comparison comes first, then the shared one, then the half-pixel rule. Both
  // comparisons are called only when both rectangles exist.
  if (w.same) return !w.same(*a, *b);
  if (w.same_shared && *w.same_shared) return !(*w.same_shared)(*a, *b);
  return layout_read_rect_changed(a, b);
}

std::vector<LayoutReadWatch> layout_read_watches_clone(const std::vector<LayoutReadWatch>& watches) {
  return std::vector<LayoutReadWatch>(watches.begin(), watches.end());
}

TableStamp layout_read_table_stamp(std::span<const ElementRecord> elements, uint64_t commit_stamp) {
  // Count and storage address are included, so a table of another size or at another address does
  // not match even under the same commit stamp.
  return TableStamp{commit_stamp, uint32_t(elements.size()), elements.data()};
}

bool layout_read_check(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                       bool store_always, std::optional<TableStamp> committed) {
  if (state.watches.empty()) return false;
  KeyIndex local;
  const KeyIndex* index = resolving_index(state, elements, state.watches.size(), committed, local);
  std::vector<std::optional<ReadRect>> now;
  now.reserve(state.watches.size());
  for (const LayoutReadWatch& w : state.watches)
    now.push_back(layout_read_target_rect(elements, index, w.name, in));
  // With nothing stored yet, the first check reports a change and sets the baseline.
  bool changed = state.stored.empty();
  for (size_t i = 0; !changed && i < state.watches.size(); ++i) {
    auto it = state.stored.find(state.watches[i].name);
    changed = it == state.stored.end() || layout_read_rect_changed(state.watches[i], it->second, now[i]);
  }
  // Left unstored, small moves add up: two steps of 0.4 reach 0.8 and are reported under the
  // half-pixel rule. With `store_always` each check becomes the baseline, so neither step is.
  if (changed || store_always)
    for (size_t i = 0; i < state.watches.size(); ++i) state.stored[state.watches[i].name] = now[i];
  return changed;
}

void layout_read_refresh(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                         TableStamp committed) {
  if (state.stored.empty()) return;
  KeyIndex local;
  const KeyIndex* index = resolving_index(state, elements, state.stored.size(), committed, local);
  // Only names already stored are updated, and without reporting, so the next check measures from
  // this table's rectangles.
  for (auto& [name, rect] : state.stored) rect = layout_read_target_rect(elements, index, name, in);
}

}  // namespace zarn
