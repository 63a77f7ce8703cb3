/*
 * Carries out the selections that handlers ask for. request_selection only stores the request in
 * the handler's effects; selection_request_apply later resolves its key against the element table
 * and sends a Set or Clear event, or selects between two locations. When the table cannot answer,
 * the unrealised rows of virtual lists are built as records and searched, and the row where the
 * target is found is put in its list's cache before its ends are located.
 */
#include "zarn/src/runtime/selection/requests.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/collect_range.h"
#include "zarn/src/runtime/selection/listeners.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/row_cache.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

namespace {

// The pieces are views into `s`, which must outlive them. Empty pieces are kept: an empty string
// gives one empty segment, and "a//b" gives "a", "" and "b".
std::vector<std::string_view> segments(std::string_view s) {
  std::vector<std::string_view> out;
  size_t begin = 0;
  while (true) {
    const size_t slash = s.find('/', begin);
    out.push_back(s.substr(begin, slash == std::string_view::npos ? slash : slash - begin));
    if (slash == std::string_view::npos) return out;
    begin = slash + 1;
  }
}

// An offset beyond the text becomes its length; one inside a character moves to its start.
uint64_t snap_down(std::string_view text, uint64_t offset) {
  // Also keeps the boundary test below within the text.
  if (offset >= text.size()) return text.size();
  while (offset > 0 && !is_char_boundary(text, offset)) --offset;
  return offset;
}

// Sends a selection of one text, whose key and text are moved into the anchor. `row` is given when
// the text lies in a virtual row.
void set_range(const SelectionView& rt, std::string key, std::string text, std::optional<SelectionRowPath> row,
               uint64_t a, uint64_t b) {
  SelectionFields f;
  // A start of 8 with an end of 3 puts both ends at 8, so the focus never comes before the anchor.
  f.anchor_offset = f.origin_start = snap_down(text, a);
  // The end is taken as the larger offset before either is snapped.
  f.focus_offset = f.origin_end = snap_down(text, std::max(a, b));
  // The row path carries its own copy of the offset, which has to agree with the snapped anchor.
  if (row) row->offset = f.anchor_offset;
  f.anchor = SelectionAnchor{std::move(key), std::move(text), std::move(row)};
  selection_send(rt, selection_event::Set{std::move(f)});
}

// The exact comparison is needed as well: key_request_matches refuses a record without a key of
// its own, and a requested path that spells out positional segments.
bool record_matches(const DetachedTextItem& r, std::string_view key) {
  return r.key_path == key || key_request_matches(key, r.key_path, r.key);
}

// Selects everything under element `i`.
void select_all_under(const SelectionView& rt, uint32_t i) {
  // Three ways are tried in turn: the collected range, then all the texts of the scope when `i` is
  // itself a scope, then a walk over the elements under `i`.
  if (const auto range = selection_collect_range(rt, i)) {
    select_between(rt, range->first, range->second);
    return;
  }
  if (rt.elements[i].selection_scope) {
    const std::vector<uint32_t> texts = selectable_elements_in_scope(rt, i);
    if (!texts.empty()) {
      select_between(rt, selection_location::Realised{texts.front()},
                     selection_location::Realised{texts.back()});
      return;
    }
  }
  // The walk relies on the elements under `i` following it without a gap, so it ends at the first
  // one that is not under it.
  const uint32_t n = uint32_t(rt.elements.size());
  auto under = [&](uint32_t e) { return e == i || element_is_descendant(rt, e, i); };
  auto usable = [&](uint32_t e) {
    return element_is_selectable_text(rt, e) && element_live(rt, e);
  };
  std::optional<uint32_t> q;
  for (uint32_t e = i; e < n && under(e) && !q; ++e)
    if (usable(e)) q = e;
  if (!q) return;
  // The last text must share the first one's scope, so texts of a nested or neighbouring scope do
  // not become the end. Without a scope, the first text alone is selected.
  uint32_t last = *q;
  if (const std::optional<uint32_t> s = element_scope(rt, *q))
    for (uint32_t e = i; e < n && under(e); ++e)
      if (usable(e) && element_scope(rt, e) == s) last = e;
  select_between(rt, selection_location::Realised{*q}, selection_location::Realised{last});
}

// Row `r` of list `list_key` as records; true when the request found its target there.
bool request_in_row(const SelectionView& rt, const std::string& list_key, uint64_t r,
                    const SelectionRequest& request) {
  // These records serve only the search and are dropped on return; selection_row_cache_add builds
  // the row again for the cache.
  std::vector<DetachedTextItem> records;
  std::vector<DetachedAction> handlers;
  realize_row_for_selection(rt, list_key, r, records, handlers);
  if (const auto* range = std::get_if<selection_request::Range>(&request.value)) {
    auto t = std::find_if(records.begin(), records.end(),
                          [&](const DetachedTextItem& i) { return record_matches(i, range->key); });
    // Nothing has been cached yet, so a row without the target leaves no trace in the list's
    // cache.
    if (t == records.end()) return false;
    std::string key = t->key_path, text = t->text.text;
    // The cache has to hold the row before the key is located, since the row has no elements in
    // the table.
    selection_row_cache_add(rt, list_key, r);
    const SelectionLocation l = selection_anchor_locate(rt, key, std::nullopt);
    if (!location_nowhere(l))
      set_range(rt, std::move(key), std::move(text), location_row_path(rt, l, 0), range->start,
                range->end);
    // The target was found, so the search ends here even if it could not be located and no
    // selection was set.
    return true;
  }
  const auto& all = std::get<selection_request::All>(request.value);
  const VirtualListState& s = rt.lists.at(list_key);
  const std::string row_path = list_key + "/" + s.row_keys[r];
  // A key that names the row takes in all its records; any other key has to match records one by
  // one.
  const bool whole_row =
      row_path == all.key || key_request_matches(all.key, row_path, s.row_keys[r]);
  std::vector<const DetachedTextItem*> picked;
  for (const DetachedTextItem& i : records)
    if (whole_row || record_matches(i, all.key)) picked.push_back(&i);
  if (picked.empty()) return false;
  // The end is the last picked record in the first one's scope: with scopes A, A, B, A the fourth
  // is the end. A first record without a scope is both ends.
  const DetachedTextItem* first = picked.front();
  const DetachedTextItem* last = first;
  if (first->selection_scope)
    for (const DetachedTextItem* i : picked)
      if (i->selection_scope == first->selection_scope) last = i;
  const std::string first_key = first->key_path, last_key = last->key_path;
  selection_row_cache_add(rt, list_key, r);
  const SelectionLocation a = selection_anchor_locate(rt, first_key, std::nullopt);
  const SelectionLocation b = selection_anchor_locate(rt, last_key, std::nullopt);
  if (!location_nowhere(a) && !location_nowhere(b)) select_between(rt, a, b);
  return true;
}

// Must not be called for a Clear request, where std::get would throw. The view points into the
// request.
std::string_view request_key(const SelectionRequest& r) {
  if (const auto* range = std::get_if<selection_request::Range>(&r.value)) return range->key;
  return std::get<selection_request::All>(r.value).key;
}

}  // namespace

// Nothing is selected here. A second request through the same `cx` replaces the first.
void request_selection(Cx& cx, SelectionRequest request) {
  cx.effects.selection_request = std::make_shared<const SelectionRequest>(std::move(request));
}

bool key_request_matches(std::string_view requested, std::string_view key_path,
                         std::optional<std::string_view> own_key) {
  // An element without a key of its own can only be named by its full path, which callers compare
  // themselves.
  if (!own_key) return false;
  if (requested == *own_key) return true;
  const std::string tail = "/" + std::string(*own_key);
  auto ends = [&](std::string_view s) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
  };
  // Past this point both strings end in "/" and the own key, so cutting the tail off below cannot
  // underflow.
  if (!ends(requested) || !ends(key_path)) return false;
  const std::vector<std::string_view> want =
      segments(requested.substr(0, requested.size() - tail.size()));
  const std::vector<std::string_view> have =
      segments(key_path.substr(0, key_path.size() - tail.size()));
  // Segments are compared from the root, stepping over those in the path that begin with '#'. For
  // the path "root/#0/panel/#2/title" and own key "title", the request "root/panel/title" matches
  // root, skips #0 and matches panel; "panel/title" fails at once, because panel is not root.
  size_t h = 0;
  for (std::string_view w : want) {
    while (h < have.size() && !have[h].empty() && have[h].front() == '#') ++h;
    if (h == have.size() || have[h] != w) return false;
    ++h;
  }
  return true;
}

// Several elements may share an own key; the first live one in table order wins.
std::optional<uint32_t> element_for_request_key(const SelectionView& rt, std::string_view key) {
  const std::vector<ElementRecord>& el = rt.elements;
  for (uint32_t i = 0; i < el.size(); ++i)
    if ((el[i].key_path == key || key_request_matches(key, el[i].key_path, el[i].key())) &&
        element_live(rt, i))
      return i;
  return std::nullopt;
}

std::vector<uint64_t> unrealised_rows_matching_key(const VirtualListState& s,
                                                   std::string_view key) {
  std::vector<uint64_t> out;
  const std::vector<std::string_view> parts = segments(key);
  for (uint64_t i = 0; i < s.row_count(); ++i) {
    // Realised rows have elements, which the caller has already searched by key.
    if (i >= s.window_start && i < s.window_end) continue;
    const std::string& k = s.row_keys[i];
    // The segment test finds a row named in the middle of a path: "list/row7/title" picks the row
    // with key "row7".
    if (key_path_at_or_under(key, k) || std::find(parts.begin(), parts.end(), k) != parts.end())
      out.push_back(i);
  }
  return out;
}

void selection_request_apply_virtual(const SelectionView& rt, const SelectionRequest& request) {
  // Keeps Clear away from request_key, which has no key to give for it.
  if (std::holds_alternative<selection_request::Clear>(request.value)) return;
  const std::string_view key = request_key(request);
  // The keys are copied, so no iterator into rt.lists is held while rows are being built.
  std::vector<std::string> lists;
  for (const auto& [k, s] : rt.lists)
    if (live_element_for_key(rt, k) && s.rows_hidden == 0) lists.push_back(k);
  for (const std::string& list : lists) {
    const VirtualListState& s = rt.lists.at(list);
    std::vector<uint64_t> rows = unrealised_rows_matching_key(s, key);
    // A key that names no row by its key: the rows are searched, within the budget.
    if (rows.empty())
      for (uint64_t i = 0; i < s.row_count() && rows.size() < kCopyRowBudget; ++i)
        if (i < s.window_start || i >= s.window_end) rows.push_back(i);
    // The first row that has the target ends the search for all lists.
    for (uint64_t r : rows)
      if (request_in_row(rt, list, r, request)) return;
  }
}

void selection_request_apply(const SelectionView& rt, const SelectionRequest& request, bool notify) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, selection_request::Range>) {
          const std::optional<uint32_t> i = element_for_request_key(rt, r.key);
          // An element that is found but is not selectable text also falls through to the virtual
          // rows.
          if (i && element_is_selectable_text(rt, *i)) {
            set_range(rt, rt.elements[*i].key_path, std::string(element_text(rt, *i)),
                      std::nullopt, r.start, r.end);
          } else {
            selection_request_apply_virtual(rt, request);
          }
        } else if constexpr (std::is_same_v<R, selection_request::All>) {
          if (const std::optional<uint32_t> i = element_for_request_key(rt, r.key)) {
            // A live element settles the request: if nothing under it can be selected, the virtual
            // rows are not searched and the selection stays as it was.
            select_all_under(rt, *i);
          } else {
            selection_request_apply_virtual(rt, request);
          }
        } else {
          selection_send(rt, selection_event::Clear{});
        }
      },
      request.value);
  // The listener asked for this itself: what it was told follows without telling it.
  if (notify) selection_change_notify(rt);
}

}  // namespace zarn
