#include "zarn/src/runtime/selection/ranges.h"

#include <algorithm>

#include "zarn/src/runtime/input/trace_log.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/service.h"

namespace zarn {

std::vector<SelectedRange> selection_element_ranges(const Runtime& rt) {
  std::vector<SelectedRange> out;
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (!f || location_nowhere(a) || location_nowhere(fl)) return out;
  const std::optional<uint32_t> ae = location_element(a), fe = location_element(fl);
  if (a == fl) {
    const uint64_t lo = std::min(f->anchor_offset, f->focus_offset),
                   hi = std::max(f->anchor_offset, f->focus_offset);
    if (ae && lo < hi && hi <= element_text_len(rt, *ae)) out.push_back({*ae, lo, hi});
    return out;
  }
  const bool forward = location_doc_position(rt, a) < location_doc_position(rt, fl);
  const SelectionLocation& first = forward ? a : fl;
  const SelectionLocation& last = forward ? fl : a;
  const uint64_t first_off = forward ? f->anchor_offset : f->focus_offset;
  const uint64_t last_off = forward ? f->focus_offset : f->anchor_offset;
  const std::optional<std::string> scope_key = location_scope_key(rt, a);
  const std::optional<uint32_t> scope =
      scope_key ? live_element_for_key(rt, *scope_key) : std::nullopt;
  if (!scope) return out;
  auto emit = [&](uint32_t i) {
    const SelectionLocation l = selection_location::Realised{i};
    const uint64_t len = element_text_len(rt, i);
    const uint64_t s = l == first ? std::min(len, first_off) : 0;
    const uint64_t e = l == last ? std::min(len, last_off) : len;
    if (s < e) out.push_back({i, s, e});
  };
  if (ae && fe) {
    for (uint32_t i = std::min(*ae, *fe); i <= std::max(*ae, *fe); ++i)
      if (selectable_in_scope(rt, i, *scope)) emit(i);
    return out;
  }
  // An end in a row outside the window: the realised texts between the ends by position.
  const DocPosition lo = location_doc_position(rt, first), hi = location_doc_position(rt, last);
  for (uint32_t i : selectable_elements_in_scope(rt, *scope)) {
    const DocPosition p = location_doc_position(rt, selection_location::Realised{i});
    if (!(p < lo) && !(hi < p)) emit(i);
  }
  return out;
}

void select_between(Runtime& rt, const SelectionLocation& first, const SelectionLocation& last) {
  SelectionFields f;
  f.anchor =
      SelectionAnchor{location_key(rt, first), std::string(location_text(rt, first)), std::nullopt};
  if (first == last) {
    f.focus_offset = f.anchor.text.size();
    f.origin_end = f.anchor.text.size();
  } else {
    f.focus =
        SelectionAnchor{location_key(rt, last), std::string(location_text(rt, last)), std::nullopt};
    f.focus_offset = f.focus->text.size();
  }
  selection_send(rt, selection_event::Set{std::move(f)});
}

namespace {

// The scope an element's selection would run in: its scope, or the text itself without one.
uint32_t target_of(const Runtime& rt, uint32_t e) { return element_scope(rt, e).value_or(e); }

std::optional<uint32_t> window_target(const Runtime& rt) {
  std::optional<uint32_t> target;
  for (uint32_t i = 0; i < rt.build.elements.size(); ++i) {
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

std::optional<uint32_t> choose_target(const Runtime& rt) {
  const SelectionLocation a = selection_anchor_location(rt);
  if (const std::optional<uint32_t> e = location_element(a)) return target_of(rt, *e);
  if (const std::string* f = focused_key(rt.input.focus)) {
    if (const std::optional<uint32_t> e = live_element_for_key(rt, *f)) {
      const ElementRecord& r = rt.build.elements[*e];
      if (!r.selection_scope && element_is_selectable_text(rt, *e)) return *e;
      if (r.selection_scope && !selectable_elements_in_scope(rt, *e).empty()) return *e;
    }
  }
  return window_target(rt);
}

}  // namespace

namespace {

// An end of Select All: a realised text, or a text of a row outside its list's window, built
// from the row builder and held by its row path until the row is built for the selection.
struct AllEnd {
  std::string key;
  std::string text;
  std::optional<SelectionRowPath> row;
  DocPosition position;
};

std::optional<AllEnd> realised_end(const Runtime& rt, uint32_t e) {
  const SelectionLocation l = selection_location::Realised{e};
  return AllEnd{location_key(rt, l), std::string(location_text(rt, l)), std::nullopt,
                location_doc_position(rt, l)};
}

// The first (or last) text of row `r` of a list that lies in the scope `scope_key`.
std::optional<AllEnd> row_end(const Runtime& rt, const std::string& list_key,
                              const VirtualListState& s, uint64_t major, uint64_t r,
                              const std::string& scope_key, bool last) {
  const VirtualRows* rows = s.index_built_part ? s.index_built_part->row_builder.get() : nullptr;
  if (!rows || !rows->build || r >= s.row_count()) return std::nullopt;
  void* state = rt.request.state ? rt.request.state : rt.state.object;
  El row = rows->build(RowContext{state, r}, r);
  row.key = s.row_keys[r];
  std::vector<DetachedTextItem> items;
  std::vector<DetachedAction> actions;
  subtree_text_collect_at(row, list_key, s.row_keys[r], r, s.rows_selection_path,
                          s.rows_hidden != 0, items, actions);
  const DetachedTextItem* pick = nullptr;
  for (const DetachedTextItem& i : items)
    if (i.selection_scope == scope_key && (!pick || last)) pick = &i;
  if (!pick) return std::nullopt;
  return AllEnd{pick->key_path, pick->text.text,
                SelectionRowPath{list_key, pick->row_key, pick->row_path, r, 0},
                DocPosition{major, r, pick->ordinal}};
}

}  // namespace

bool select_all(Runtime& rt) {
  const std::optional<uint32_t> target = choose_target(rt);
  if (!target) return false;
  if (!rt.build.elements[*target].selection_scope) {
    select_between(rt, selection_location::Realised{*target},
                   selection_location::Realised{*target});
  } else {
    const std::vector<uint32_t> texts = selectable_elements_in_scope(rt, *target);
    std::optional<AllEnd> first = texts.empty() ? std::nullopt : realised_end(rt, texts.front());
    std::optional<AllEnd> last = texts.empty() ? std::nullopt : realised_end(rt, texts.back());
    // Rows of a virtual list in the scope that are not realised hold its first or last texts.
    const std::string& scope_key = rt.build.elements[*target].key_path;
    for (const auto& [key, list] : rt.build.lists) {
      const std::optional<uint32_t> l = live_element_for_key(rt, key);
      if (!l || !element_is_descendant(rt, *l, *target) || list.row_count() == 0) continue;
      const uint64_t major = 2 * uint64_t(*l) + 1;
      if (list.window_start > 0 && (!first || DocPosition{major, 0, 0} < first->position))
        if (std::optional<AllEnd> e = row_end(rt, key, list, major, 0, scope_key, false))
          first = std::move(e);
      const uint64_t end_row = list.row_count() - 1;
      if (list.window_end < list.row_count() &&
          (!last || last->position < DocPosition{major, end_row, 0}))
        if (std::optional<AllEnd> e = row_end(rt, key, list, major, end_row, scope_key, true))
          last = std::move(e);
    }
    if (!first || !last) return false;
    SelectionFields f;
    f.anchor = SelectionAnchor{first->key, first->text, first->row};
    if (first->key == last->key) {
      f.focus_offset = f.origin_end = f.anchor.text.size();
    } else {
      f.focus = SelectionAnchor{last->key, last->text, last->row};
      if (f.focus->row) f.focus->row->offset = last->text.size();
      f.focus_offset = last->text.size();
    }
    // A row that is not realised is built for the selection by the next commit.
    if (first->row || last->row) rt.rebuild_needed = true;
    selection_send(rt, selection_event::Set{std::move(f)});
  }
  const std::string& key = rt.build.elements[*target].key_path;
  if (rt.input.trace.active()) trace_log_push(rt.input.trace.log, "select all " + key);
  return true;
}

}  // namespace zarn
