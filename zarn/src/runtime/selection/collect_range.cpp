/*
 * Finds both ends of a range that selects everything under an element, building as few list rows
 * as it can. The first virtual list with rows splits the subtree: the first end is sought before
 * the list and then down its rows, the last end after the list and then up its rows. Rows in the
 * window are read from the element table; others are built one at a time, and both searches share
 * one budget. With 1000 rows that all hold matching text, a window of 40 to 60 and no text around
 * the list, just rows 0 and 999 are built.
 */
#include "zarn/src/runtime/selection/collect_range.h"

#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/row_cache.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

namespace {

struct Range {
  const SelectionView& rt;
  uint32_t m;
  std::string list_key;
  uint32_t list = 0;                 // the list element
  std::optional<std::string> scope;  // S0
  uint64_t built = 0;                // rows built on the fly, within the budget

  uint32_t size() const { return uint32_t(rt.elements.size()); }
  bool under_m(uint32_t i) const { return i == m || element_is_descendant(rt, i, m); }

  std::optional<std::string> scope_key_of(uint32_t i) const {
    const std::optional<uint32_t> s = element_scope(rt, i);
    if (!s) return std::nullopt;
    return rt.elements[*s].key_path;
  }
  bool qualifies(uint32_t i, const std::optional<std::string>& in_scope) const {
    return element_is_selectable_text(rt, i) && element_live(rt, i) &&
           (!in_scope || scope_key_of(i) == in_scope);
  }
  bool in_row(uint32_t i, const std::string& row_path) const {
    const std::string& k = rt.elements[i].key_path;
    return key_path_at_or_under(k, row_path);
  }
  // The first element after the list element that lies outside its subtree.
  uint32_t list_end() const {
    // Relies on a subtree being one unbroken run in the element table, so the first element that
    // is not a descendant ends it.
    uint32_t i = list + 1;
    while (i < size() && element_is_descendant(rt, i, list)) ++i;
    return i;
  }

  const VirtualListState& state() const { return rt.lists.at(list_key); }
  bool realised(uint64_t r) const {
    const VirtualListState& s = state();
    return r >= s.window_start && r < s.window_end;
  }

  // A row outside the window: its first (or last) record in the scope, kept in the cache.
  std::optional<SelectionLocation> built_row(uint64_t r, const std::optional<std::string>& in,
                                             bool last) {
    if (built == kCopyRowBudget) return std::nullopt;
    // Counts rows that turn out to hold no text in the scope as well.
    ++built;
    std::vector<DetachedTextItem> records;
    std::vector<DetachedAction> handlers;
    realize_row_for_selection(rt, list_key, r, records, handlers);
    // With `last` set each match replaces the one before; otherwise the first match stays. Without
    // a scope any record matches.
    const DetachedTextItem* pick = nullptr;
    for (const DetachedTextItem& i : records)
      if ((!in || i.selection_scope == in) && (!pick || last)) pick = &i;
    if (!pick) return std::nullopt;
    const std::string key = pick->key_path;
    // The records built above are gone when this call returns, so the row goes into the list's
    // cache before the key is located there.
    selection_row_cache_add(rt, list_key, r);
    return selection_anchor_locate(rt, key, std::nullopt);
  }

  // A realised row: its first (or last) element in the scope.
  std::optional<uint32_t> realised_row(uint64_t r, const std::optional<std::string>& in,
                                       bool last) const {
    const std::string row_path = list_key + "/" + state().row_keys[r];
    std::optional<uint32_t> pick;
    const uint32_t end = list_end();
    for (uint32_t i = list + 1; i < end; ++i)
      if (in_row(i, row_path) && qualifies(i, in) && (!pick || last)) pick = i;
    return pick;
  }

  std::optional<SelectionLocation> first() {
    for (uint32_t i = m; i < list; ++i)
      if (under_m(i) && qualifies(i, scope)) return selection_location::Realised{i};
    for (uint64_t r = 0; r < state().row_count(); ++r) {
      if (realised(r)) {
        if (std::optional<uint32_t> e = realised_row(r, scope, false))
          return selection_location::Realised{*e};
        continue;
      }
      // built_row also gives none for a row without a match, which may be skipped; a spent budget
      // has to end the search, or rows would be passed over unseen.
      if (built == kCopyRowBudget) return std::nullopt;
      if (std::optional<SelectionLocation> l = built_row(r, scope, false)) {
        // This row does hold matching text, so going on to the next one would start the range too
        // late.
        if (location_nowhere(*l)) return std::nullopt;
        return l;
      }
    }
    return std::nullopt;
  }

  std::optional<SelectionLocation> last(const std::string& in) {
    // Text after the list comes later in the document than its rows, so it is tried first, and its
    // last match wins.
    std::optional<uint32_t> pick;
    for (uint32_t i = list_end(); i < size() && under_m(i); ++i)
      if (qualifies(i, in)) pick = i;
    if (pick) return selection_location::Realised{*pick};
    // The test comes before the decrement, so the unsigned index runs from row_count() - 1 down to
    // 0 without wrapping.
    for (uint64_t r = state().row_count(); r-- > 0;) {
      if (realised(r)) {
        if (std::optional<uint32_t> e = realised_row(r, in, true))
          return selection_location::Realised{*e};
        continue;
      }
      if (built == kCopyRowBudget) return std::nullopt;
      if (std::optional<SelectionLocation> l = built_row(r, in, true))
        return location_nowhere(*l) ? std::nullopt : l;
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::pair<SelectionLocation, SelectionLocation>> selection_collect_range(const SelectionView& rt,
                                                                                       uint32_t m) {
  Range g{rt, m, {}, 0, std::nullopt, 0};
  for (uint32_t i = m; i < g.size() && g.under_m(i); ++i) {
    auto it = rt.lists.find(rt.elements[i].key_path);
    if (it != rt.lists.end() && it->second.row_count() > 0) {
      g.list_key = it->first;
      break;
    }
  }
  if (g.list_key.empty()) return std::nullopt;
  const std::optional<uint32_t> c = live_element_for_key(rt, g.list_key);
  if (!c) return std::nullopt;
  g.list = *c;
  if (rt.elements[m].selection_scope) {
    g.scope = rt.elements[m].key_path;
  } else if (const std::optional<uint32_t> s = element_scope(rt, m)) {
    g.scope = rt.elements[*s].key_path;
  }
  const std::optional<SelectionLocation> first = g.first();
  if (!first) return std::nullopt;
  // Without a scope around the element, the first text's own scope limits the search for the last
  // end. If that is none too, or the search finds nothing, the range is the first text alone.
  const std::optional<std::string> in = g.scope ? g.scope : location_scope_key(rt, *first);
  SelectionLocation last = *first;
  if (in)
    if (std::optional<SelectionLocation> l = g.last(*in)) last = *l;
  // Building rows may have moved the cache's records: both ends are found again by key.
  const SelectionLocation a = selection_anchor_locate(rt, location_key(rt, *first), std::nullopt);
  const SelectionLocation b = selection_anchor_locate(rt, location_key(rt, last), std::nullopt);
  if (location_nowhere(a) || location_nowhere(b)) return std::nullopt;
  return std::pair{a, b};
}

}  // namespace zarn
