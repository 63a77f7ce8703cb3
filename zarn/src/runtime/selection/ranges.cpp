/*
 * Turns the two ends of a selection into byte ranges per element, and carries out Select All by
 * composing a new selection. An end is a location: a realised element, or a cached record of a
 * list row outside its window, and most branches here exist because of that second kind.
 * select_all looks for a target, first among records and then among elements, and passes the first
 * and last location to select_between. That sends a Set event; the selection is not changed here
 * directly.
 */
#include "zarn/src/runtime/selection/ranges.h"

#include <algorithm>

#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/collect_range.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

std::vector<SelectedRange> selection_element_ranges(const SelectionView& rt) {
  std::vector<SelectedRange> out;
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (!f || location_nowhere(a) || location_nowhere(fl)) return out;
  const std::optional<uint32_t> ae = location_element(a), fe = location_element(fl);
  // Within one text the ends are ordered by offset, so 8 and 3 give [3, 8). A range reaching past
  // the text's end is dropped whole, not shortened as it is between two texts. An end that is not
  // realised has no element and gives no range.
  if (a == fl) {
    const uint64_t lo = std::min(f->anchor_offset, f->focus_offset),
                   hi = std::max(f->anchor_offset, f->focus_offset);
    if (ae && lo < hi && hi <= element_text_len(rt, *ae)) out.push_back({*ae, lo, hi});
    return out;
  }
  // The anchor may lie after the focus when the user selected backwards. From here on, first and
  // last are in document order, and each offset must stay with its own end.
  const bool forward = location_doc_position(rt, a) < location_doc_position(rt, fl);
  const SelectionLocation& first = forward ? a : fl;
  const SelectionLocation& last = forward ? fl : a;
  const uint64_t first_off = forward ? f->anchor_offset : f->focus_offset;
  const uint64_t last_off = forward ? f->focus_offset : f->anchor_offset;
  const std::optional<std::string> scope_key = location_scope_key(rt, a);
  const std::optional<uint32_t> scope =
      scope_key ? live_element_for_key(rt, *scope_key) : std::nullopt;
  // A selection across texts exists only inside a scope, taken from the anchor. If that scope is
  // not live, there are no ranges.
  if (!scope) return out;
  // Cuts the first text at its start and the last at its end; those between are whole. From offset
  // 4 of a 10-byte text to offset 3 of another gives [4, 10) and [0, 3). Offsets are clamped to
  // the current length, and empty ranges are left out.
  auto emit = [&](uint32_t i) {
    const SelectionLocation l = selection_location::Realised{i};
    const uint64_t len = element_text_len(rt, i);
    const uint64_t s = l == first ? std::min(len, first_off) : 0;
    const uint64_t e = l == last ? std::min(len, last_off) : len;
    if (s < e) out.push_back({i, s, e});
  };
  if (ae && fe) {
    // Relies on element indexes running in document order. Texts of other scopes between the ends
    // are passed over.
    for (uint32_t i = std::min(*ae, *fe); i <= std::max(*ae, *fe); ++i)
      if (selectable_in_scope(rt, i, *scope)) emit(i);
    return out;
  }
  // An end in a row outside the window: the realised texts between the ends by position.
  const DocPosition lo = location_doc_position(rt, first), hi = location_doc_position(rt, last);
  // A cached end never equals a realised location, so emit does not cut for it, and realised texts
  // on its side come whole. The text of rows outside the window is not part of this result.
  for (uint32_t i : selectable_elements_in_scope(rt, *scope)) {
    const DocPosition p = location_doc_position(rt, selection_location::Realised{i});
    // Keeps both ends inclusive while using only the less-than comparison of positions.
    if (!(p < lo) && !(hi < p)) emit(i);
  }
  return out;
}

// The caller passes the ends in document order, as nothing is sorted here. The selection runs to
// the end of the last text, and each anchor carries a copy of its text with its key and row path.
void select_between(const SelectionView& rt, const SelectionLocation& first, const SelectionLocation& last) {
  SelectionFields f;
  f.anchor = SelectionAnchor{location_key(rt, first), std::string(location_text(rt, first)),
                             location_row_path(rt, first, 0)};
  // A selection within one text leaves focus unset, and readers then take the focus offset as
  // lying in the anchor's text. Both kinds of selection must keep to this.
  if (first == last) {
    f.focus_offset = f.anchor.text.size();
    f.origin_end = f.anchor.text.size();
  } else {
    const std::string_view text = location_text(rt, last);
    f.focus = SelectionAnchor{location_key(rt, last), std::string(text),
                              location_row_path(rt, last, text.size())};
    f.focus_offset = text.size();
  }
  selection_send(rt, selection_event::Set{std::move(f)});
}

namespace {

// The scope an element's selection would run in: its scope, or the text itself without one.
uint32_t target_of(const SelectionView& rt, uint32_t e) { return element_scope(rt, e).value_or(e); }

// Finds the one target shared by all live selectable texts. Two texts without a scope are each
// their own target, so they already differ and give none; a lone text gives itself.
std::optional<uint32_t> window_target(const SelectionView& rt) {
  std::optional<uint32_t> target;
  for (uint32_t i = 0; i < rt.elements.size(); ++i) {
    if (!element_is_selectable_text(rt, i) || !element_live(rt, i)) continue;
    const uint32_t t = target_of(rt, i);
    if (!target) {
      target = t;
    } else if (*target != t) {
      return std::nullopt;  // texts of different scopes: nothing is "all"
    }
  }
  return target;
}

// Goes from the most specific hint to the least: the selection's anchor, then the focused element,
// then the whole window. An anchor in a cached row settles the matter even when its scope is not
// live, and then there is no target.
std::optional<uint32_t> choose_target(const SelectionView& rt) {
  const SelectionLocation a = selection_anchor_location(rt);
  if (const std::optional<uint32_t> e = location_element(a)) return target_of(rt, *e);
  // An anchor in a row outside its window: the scope its record names.
  if (std::holds_alternative<selection_location::Cached>(a)) {
    const std::optional<std::string> scope = location_scope_key(rt, a);
    return scope ? live_element_for_key(rt, *scope) : std::nullopt;
  }
  if (const std::string* f = focused_key(rt.focus)) {
    if (const std::optional<uint32_t> e = live_element_for_key(rt, *f)) {
      const ElementRecord& r = rt.elements[*e];
      // A focused element counts if it is a selectable text without a scope of its own, or a scope
      // with at least one selectable text. Anything else, such as a focused button, falls through
      // to the window.
      if (!r.selection_scope && element_is_selectable_text(rt, *e)) return *e;
      if (r.selection_scope && !selectable_elements_in_scope(rt, *e).empty()) return *e;
    }
  }
  return window_target(rt);
}

}  // namespace

namespace {

void trace_select_all(const SelectionView& rt, const std::string& key) {
  if (rt.trace.active()) trace_log_push(rt.trace.log, "select all " + key);
}

// Select All from an anchor in a row outside its window whose scope is not realised: that
// record alone without a scope, else the list's records of the scope. None: not handled here.
std::optional<bool> select_all_in_records(const SelectionView& rt, const selection_location::Cached& c) {
  const DetachedTextItem* record = cached_record_at(rt, c.list, c.record);
  if (!record) return std::nullopt;
  if (!record->selection_scope) {
    const SelectionLocation l = c;
    select_between(rt, l, l);
    trace_select_all(rt, location_key(rt, l));
    return true;
  }
  const std::string scope = *record->selection_scope;
  // A realised scope is left to the element path in select_all, which can reach it through
  // choose_target.
  if (live_element_for_key(rt, scope)) return std::nullopt;
  const VirtualListState* list = list_at_ordinal(rt, c.list, nullptr);
  const std::vector<DetachedTextItem>& records = list->index_built_part->registration_records;
  std::optional<uint32_t> first, last;
  // Only the outermost records of the scope are needed, since a selection is defined by its two
  // ends.
  for (uint32_t i = 0; i < records.size(); ++i)
    if (records[i].selection_scope == scope) {
      if (!first) first = i;
      last = i;
    }
  // False differs from none here: it ends select_all with nothing selected, while none lets it go
  // on to the element path.
  if (!first) return false;
  select_between(rt, selection_location::Cached{c.list, *first},
                 selection_location::Cached{c.list, *last});
  trace_select_all(rt, scope);
  return true;
}

}  // namespace

bool select_all(const SelectionView& rt) {
  if (const SelectionLocation a = selection_anchor_location(rt);
      const auto* c = std::get_if<selection_location::Cached>(&a))
    if (const std::optional<bool> done = select_all_in_records(rt, *c)) return *done;
  const std::optional<uint32_t> target = choose_target(rt);
  if (!target) return false;
  // Without a scope the target is the text itself, so both ends are the same location and
  // select_between takes its one-text form.
  if (!rt.elements[*target].selection_scope) {
    select_between(rt, selection_location::Realised{*target},
                   selection_location::Realised{*target});
  } else if (const auto range = selection_collect_range(rt, *target)) {
    select_between(rt, range->first, range->second);
  } else {
    // Used when selection_collect_range gives no range: the first and last realised texts of the
    // scope. A scope without texts leaves the current selection untouched.
    const std::vector<uint32_t> texts = selectable_elements_in_scope(rt, *target);
    if (texts.empty()) return false;
    select_between(rt, selection_location::Realised{texts.front()},
                   selection_location::Realised{texts.back()});
  }
  trace_select_all(rt, rt.elements[*target].key_path);
  return true;
}

}  // namespace zarn
