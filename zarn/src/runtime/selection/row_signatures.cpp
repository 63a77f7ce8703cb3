/*
 * Detects whether rows inside a selection have changed while its ends stay put. selection_row_span
 * finds the list and the rows the selection covers, and virtual_row_signature hashes the
 * selectable texts of one realised row. selection_row_signatures_record stores the hashes of the
 * inner rows in the listen state, and selection_row_signatures_hold compares against them later,
 * so a record has to come first for the answer to refer to the current selection.
 */
#include "zarn/src/runtime/selection/row_signatures.h"

#include <algorithm>
#include <bit>

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/listen_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

std::optional<RowSpan> selection_row_span(const SelectionView& rt, const SelectionLocation& x,
                                          const SelectionLocation& y) {
  // Either argument may be the earlier one; from here on `s` is the start and `e` the end in
  // document order.
  const DocPosition px = location_doc_position(rt, x), py = location_doc_position(rt, y);
  const bool swap = py < px;
  const SelectionLocation& s = swap ? y : x;
  const SelectionLocation& e = swap ? x : y;
  const DocPosition ps = swap ? py : px, pe = swap ? px : py;
  const std::optional<SelectionRowPath> rs = location_row_path(rt, s, 0);
  const std::optional<SelectionRowPath> re = location_row_path(rt, e, 0);
  // With neither end in a virtual row, the first list found between them is taken whole.
  if (!rs && !re) {
    for (const auto& [key, list] : rt.lists) {
      if (list.row_count() == 0) continue;
      const std::optional<uint32_t> l = live_element_for_key(rt, key);
      if (!l) continue;
      // Element `l` has major position 2 * l. For a list at index 4 that is 8: an end with row and
      // minor both 0 must have a major of at least 10 to cover it, while any other end needs only
      // 9.
      const uint64_t major = 2 * uint64_t(*l);
      const bool before_end =
          pe.row == 0 && pe.minor == 0 ? major + 1 < pe.major : major < pe.major;
      if (ps.major <= major && before_end) return RowSpan{key, 0, list.row_count() - 1};
    }
    return std::nullopt;
  }
  // The selection begins outside the rows, so it covers the list from row 0 to the row holding the
  // end.
  if (!rs) return RowSpan{re->list_key, 0, re->row_index};
  if (!re) {
    auto it = rt.lists.find(rs->list_key);
    if (it == rt.lists.end() || it->second.row_count() == 0) return std::nullopt;
    return RowSpan{rs->list_key, rs->row_index, it->second.row_count() - 1};
  }
  // Ends in different lists have no common span, and ends in the same row have no rows between
  // them.
  if (rs->list_key != re->list_key || rs->row_index == re->row_index) return std::nullopt;
  return RowSpan{rs->list_key, std::min(rs->row_index, re->row_index),
                 std::max(rs->row_index, re->row_index)};
}

std::optional<uint64_t> virtual_row_signature(const SelectionView& rt, const std::string& list_key,
                                              const std::string& row_key,
                                              const std::optional<std::string>& scope_key) {
  const std::optional<uint32_t> l = live_element_for_key(rt, list_key);
  if (!l) return std::nullopt;
  const std::vector<ElementRecord>& el = rt.elements;
  const std::string path = list_key + "/" + row_key;
  // The row's element is a direct child of the list with the exact path; a deeper element with
  // that path does not count. If there is none, the row is not realised and has no signature.
  uint32_t row = *l + 1;
  while (row < el.size() &&
         !(el[row].parent == std::optional<uint64_t>(*l) && el[row].key_path == path))
    ++row;
  if (row >= el.size()) return std::nullopt;
  SignatureHash h;
  for (uint32_t i = row; i < el.size() && (i == row || element_is_descendant(rt, i, row)); ++i) {
    if (!element_is_selectable_text(rt, i) || !element_live(rt, i)) continue;
    const std::optional<uint32_t> s = element_scope(rt, i);
    const std::optional<std::string> key =
        s ? std::optional<std::string>(el[*s].key_path) : std::nullopt;
    // Only texts of the selection's scope count, so a change in another scope within the row goes
    // unnoticed.
    if (key != scope_key) continue;
    // The key path is hashed along with the text, so the same words under another key give a
    // different signature.
    h.str(el[i].key_path);
    h.str(element_text(rt, i));
  }
  return std::rotl(h.h, 26);
}

namespace {

// Visits the realised rows strictly inside the selection's span: `visit(row key, signature)`
// answers false to stop.
template <class Visit>
bool inner_rows(const SelectionView& rt, Visit visit) {
  const SelectionLocation a = selection_anchor_location(rt);
  // Answers true whenever there is nothing to visit, so a selection without inner rows counts as
  // unchanged.
  if (location_nowhere(a)) return true;
  const SelectionLocation fl = selection_focus_location(rt, a);
  const std::optional<std::string> scope = location_scope_key(rt, a);
  if (location_nowhere(fl) || !scope) return true;
  const std::optional<RowSpan> span = selection_row_span(rt, a, fl);
  if (!span) return true;
  auto it = rt.lists.find(span->list_key);
  if (it == rt.lists.end()) return true;
  const VirtualListState& s = it->second;
  // Both end rows are left out: a span of 3 to 7 visits 4, 5 and 6. The row count is checked too,
  // as it guards the access to row_keys.
  for (uint64_t r = span->first + 1; r < span->last && r < s.row_count(); ++r) {
    if (r < s.window_start || r >= s.window_end) continue;
    const std::optional<uint64_t> sig =
        virtual_row_signature(rt, span->list_key, s.row_keys[r], scope);
    if (sig && !visit(s.row_keys[r], *sig)) return false;
  }
  return true;
}

}  // namespace

void selection_row_signatures_record(const SelectionView& rt) {
  std::unordered_map<std::string, uint64_t>& map = rt.selection_listen.row_signatures;
  // Signatures from an earlier selection must not be compared with this one's rows.
  map.clear();
  inner_rows(rt, [&](const std::string& key, uint64_t sig) {
    map[key] = sig;
    return true;
  });
}

// Not a pure check: it also adds rows to the stored map. It stops at the first row whose signature
// differs and leaves the stored value as it was, so the answer stays false until the row changes
// back or the signatures are recorded again.
bool selection_row_signatures_hold(const SelectionView& rt) {
  std::unordered_map<std::string, uint64_t>& map = rt.selection_listen.row_signatures;
  return inner_rows(rt, [&](const std::string& key, uint64_t sig) {
    // A row never seen realised during the selection is recorded when it first is.
    auto [it, added] = map.emplace(key, sig);
    return added || it->second == sig;
  });
}

}  // namespace zarn
