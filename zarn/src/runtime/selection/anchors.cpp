/*
 * Finds where the two ends of a text selection are now, after elements were rebuilt or list rows
 * scrolled out. selection_anchor_locate turns a stored key into a live element, a cached record of
 * a list row, or nowhere. selection_anchor_location and selection_focus_location add the check
 * that the text the selection relies on is unchanged, and the focus is resolved from an anchor
 * already found. The other functions read order, text, key and scope from such a location.
 */
#include "zarn/src/runtime/selection/anchors.h"

#include <algorithm>

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/selectable.h"

namespace zarn {

std::optional<uint32_t> location_element(const SelectionLocation& l) {
  if (const auto* r = std::get_if<selection_location::Realised>(&l)) return r->element;
  return std::nullopt;
}

// The ordinal is the list's place in the iteration of rt.lists, so it holds just until a list is
// added or removed. `key` is left untouched when there is no such list.
const VirtualListState* list_at_ordinal(const SelectionView& rt, uint32_t ordinal,
                                        const std::string** key) {
  uint32_t n = 0;
  for (const auto& [k, list] : rt.lists) {
    if (n++ != ordinal) continue;
    if (key) *key = &k;
    return &list;
  }
  return nullptr;
}

const DetachedTextItem* cached_record_at(const SelectionView& rt, uint32_t list, uint32_t record) {
  const VirtualListState* s = list_at_ordinal(rt, list, nullptr);
  if (!s || !s->index_built_part || record >= s->index_built_part->registration_records.size())
    return nullptr;
  return &s->index_built_part->registration_records[record];
}

namespace {

// A row the index does not know is not counted as outside.
bool outside_window(const VirtualListState& s, const std::string& row_key) {
  auto r = s.row_index.find(row_key);
  return r != s.row_index.end() &&
         (r->second.index < s.window_start || r->second.index >= s.window_end);
}

const std::vector<DetachedTextItem>* records_of(const VirtualListState& s) {
  return s.index_built_part ? &s.index_built_part->registration_records : nullptr;
}

}  // namespace

// Tries the row path first, then the plain key among live elements, then the plain key among
// cached records. The breaks in the row search lead on to the later tries rather than to Nowhere.
SelectionLocation selection_anchor_locate(const SelectionView& rt, std::string_view key,
                                          const std::optional<SelectionRowPath>& row) {
  if (row) {
    uint32_t ordinal = 0;
    for (const auto& [list_key, list] : rt.lists) {
      // Counted before lists are skipped, so that it matches the count in list_at_ordinal.
      const uint32_t o = ordinal++;
      if (list_key != row->list_key || !live_element_for_key(rt, list_key)) continue;
      auto r = list.row_index.find(row->row_key);
      if (r == list.row_index.end()) break;
      if (r->second.index >= list.window_start && r->second.index < list.window_end) {
        // A row that scrolled back in is found under its list and row key.
        std::string k = row->list_key + "/" + row->row_key;
        if (!row->inner_path.empty()) k += "/" + row->inner_path;
        if (std::optional<uint32_t> e = live_element_for_key(rt, k);
            e && element_is_selectable_text(rt, *e))
          return selection_location::Realised{*e};
        break;
      }
      // Outside the window the row lives on as the records built for the selection.
      if (const std::vector<DetachedTextItem>* recs = records_of(list))
        for (uint32_t i = 0; i < recs->size(); ++i)
          if ((*recs)[i].row_key == row->row_key && (*recs)[i].row_path == row->inner_path)
            return selection_location::Cached{o, i};
    }
  }
  if (std::optional<uint32_t> e = live_element_for_key(rt, key);
      e && element_is_selectable_text(rt, *e))
    return selection_location::Realised{*e};
  uint32_t ordinal = 0;
  for (const auto& [list_key, list] : rt.lists) {
    const uint32_t o = ordinal++;
    const std::vector<DetachedTextItem>* recs = records_of(list);
    if (!recs || !live_element_for_key(rt, list_key)) continue;
    for (uint32_t i = 0; i < recs->size(); ++i)
      if ((*recs)[i].key_path == key && outside_window(list, (*recs)[i].row_key))
        return selection_location::Cached{o, i};
  }
  return selection_location::Nowhere{};
}

// Positions compare by list or element, then row, then place in the row. An element outside lists
// gets 2 * index, and content of a list gets 2 * index + 1: with the list at element 5, its row 3
// is {11, 3, ...}, between element 5 at 10 and element 6 at 12. Nowhere gives {1, 0, 0}, which is
// no real place, so callers here check for it first.
DocPosition location_doc_position(const SelectionView& rt, const SelectionLocation& l) {
  if (const auto* c = std::get_if<selection_location::Cached>(&l)) {
    const std::string* key = nullptr;
    const VirtualListState* s = list_at_ordinal(rt, c->list, &key);
    const DetachedTextItem* item = cached_record_at(rt, c->list, c->record);
    if (!s || !item) return {1, 0, 0};
    const std::optional<uint32_t> list = live_element_for_key(rt, *key);
    auto r = s->row_index.find(item->row_key);
    // The row's current index wins, since rows may have moved after the record was built; the
    // recorded index serves when the key is gone.
    const uint64_t row = r != s->row_index.end() ? r->second.index : item->row_index;
    return {list ? 2 * uint64_t(*list) + 1 : 1, row, item->ordinal};
  }
  const std::optional<uint32_t> e = location_element(l);
  if (!e) return {1, 0, 0};
  const std::vector<ElementRecord>& el = rt.elements;
  if (!rt.lists.empty()) {
    uint32_t child = *e;
    // Climbs to the nearest ancestor that is a list. `child` trails one step behind, so it ends as
    // the list's direct child, whose own key names the row. A missing or unknown key counts as row
    // 0.
    for (std::optional<uint64_t> p = el[*e].parent; p; child = uint32_t(*p), p = el[*p].parent) {
      auto it = rt.lists.find(el[*p].key_path);
      if (it == rt.lists.end()) continue;
      uint64_t row = 0;
      if (const std::optional<std::string_view> own = el[child].key()) {
        auto r = it->second.row_index.find(std::string(*own));
        if (r != it->second.row_index.end()) row = r->second.index;
      }
      return {2 * *p + 1, row, *e};
    }
  }
  return {2 * uint64_t(*e), 0, 0};
}

// The view points into the record or element text, so it must not outlive either.
std::string_view location_text(const SelectionView& rt, const SelectionLocation& l) {
  if (const auto* c = std::get_if<selection_location::Cached>(&l)) {
    const DetachedTextItem* item = cached_record_at(rt, c->list, c->record);
    return item ? std::string_view(item->text.text) : std::string_view();
  }
  const std::optional<uint32_t> e = location_element(l);
  return e ? element_text(rt, *e) : std::string_view();
}

std::string location_key(const SelectionView& rt, const SelectionLocation& l) {
  if (const auto* c = std::get_if<selection_location::Cached>(&l)) {
    const DetachedTextItem* item = cached_record_at(rt, c->list, c->record);
    return item ? item->key_path : std::string();
  }
  const std::optional<uint32_t> e = location_element(l);
  return e ? rt.elements[*e].key_path : std::string();
}

std::optional<std::string> location_scope_key(const SelectionView& rt, const SelectionLocation& l) {
  if (const auto* c = std::get_if<selection_location::Cached>(&l)) {
    const DetachedTextItem* item = cached_record_at(rt, c->list, c->record);
    return item ? item->selection_scope : std::nullopt;
  }
  const std::optional<uint32_t> e = location_element(l);
  if (!e) return std::nullopt;
  const std::optional<uint32_t> s = element_scope(rt, *e);
  if (!s) return std::nullopt;
  return rt.elements[*s].key_path;
}

// Tells whether the first `p` bytes are unchanged. With the snapshot "hello" and the text now
// "help", p = 3 holds and p = 4 does not. For p = 0 the whole snapshot must still begin the text,
// which an empty snapshot does for any text. A `p` that splits a character in either text fails.
bool snapshot_holds(std::string_view now, std::string_view snapshot, uint64_t p) {
  if (p == 0) return now.substr(0, snapshot.size()) == snapshot;
  if (!is_char_boundary(now, p) || !is_char_boundary(snapshot, p)) return false;
  return now.substr(0, p) == snapshot.substr(0, p);
}

namespace {

SelectionLocation focus_raw(const SelectionView& rt, const SelectionFields& f) {
  return f.focus ? selection_anchor_locate(rt, f.focus->key, f.focus->row) : SelectionLocation{};
}

}  // namespace

SelectionLocation selection_anchor_location(const SelectionView& rt) {
  const SelectionFields* f = selection_fields(rt.selection);
  if (!f) return selection_location::Nowhere{};
  const SelectionLocation a = selection_anchor_locate(rt, f->anchor.key, f->anchor.row);
  if (location_nowhere(a)) return a;
  // How much of the anchor's text the selection relies on. Inside one element that is the furthest
  // of the offsets: anchor 3, origin end 5 and focus 9 give 9. With the focus in a later element
  // the selection runs to the end of the anchor's text, so the whole snapshot must hold. Changes
  // behind the covered part leave the selection in place.
  uint64_t covered = std::max(f->anchor_offset, f->origin_end);
  if (!f->focus) {
    covered = std::max(covered, f->focus_offset);
  } else if (const SelectionLocation fl = focus_raw(rt, *f);
             !location_nowhere(fl) &&
             location_doc_position(rt, a) < location_doc_position(rt, fl)) {
    covered = f->anchor.text.size();
  }
  if (!snapshot_holds(location_text(rt, a), f->anchor.text, covered))
    return selection_location::Nowhere{};
  return a;
}

// `a` is the result of selection_anchor_location; without a separate focus both ends share it. The
// covered part mirrors the anchor's: up to the focus offset when the focus comes later, the whole
// snapshot when it comes first, as the selection then runs from the offset to the end of that
// text.
SelectionLocation selection_focus_location(const SelectionView& rt, const SelectionLocation& a) {
  const SelectionFields* f = selection_fields(rt.selection);
  if (!f || location_nowhere(a)) return selection_location::Nowhere{};
  if (!f->focus) return a;
  const SelectionLocation fl = focus_raw(rt, *f);
  if (location_nowhere(fl)) return fl;
  const uint64_t covered = location_doc_position(rt, a) < location_doc_position(rt, fl)
                               ? f->focus_offset
                               : f->focus->text.size();
  // Ends in different elements exist only inside one selection scope.
  const std::optional<std::string> fs = location_scope_key(rt, fl);
  const std::optional<std::string> as = location_scope_key(rt, a);
  // A missing scope on either side fails too, even when both are missing.
  if (!fs || !as || *fs != *as) return selection_location::Nowhere{};
  if (!snapshot_holds(location_text(rt, fl), f->focus->text, covered))
    return selection_location::Nowhere{};
  return fl;
}

// Inside one element the offsets decide, and equal offsets are not backward. Across elements the
// document positions do.
bool selection_is_backward(const SelectionView& rt) {
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (!f || location_nowhere(a) || location_nowhere(fl)) return false;
  if (a == fl) return f->focus_offset < f->anchor_offset;
  return location_doc_position(rt, fl) < location_doc_position(rt, a);
}

// Ends in different elements count as content without looking at the text between them. Inside one
// element the range must be non-empty and still end within the current text.
bool selection_has_content(const SelectionView& rt) {
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (!f || location_nowhere(a) || location_nowhere(fl)) return false;
  if (!(a == fl)) return true;
  const uint64_t lo = std::min(f->anchor_offset, f->focus_offset),
                 hi = std::max(f->anchor_offset, f->focus_offset);
  return lo < hi && hi <= location_text(rt, a).size();
}

// Returns one match per call. `next` is moved past the element returned, so calling again with the
// same variable goes on to the next match, and none means the range is used up.
std::optional<uint32_t> anchor_candidate_next(const SelectionView& rt, uint32_t& next, uint32_t end,
                                              std::string_view key, std::string_view snapshot,
                                              uint64_t covered) {
  // The caller's end may exceed the present element count.
  end = std::min<uint32_t>(end, uint32_t(rt.elements.size()));
  while (next < end) {
    const uint32_t i = next++;
    if (!element_is_selectable_text(rt, i) || !element_live(rt, i)) continue;
    if (!keys_equivalent(rt.elements[i].key_path, key)) continue;
    if (snapshot_holds(element_text(rt, i), snapshot, covered)) return i;
  }
  return std::nullopt;
}

}  // namespace zarn
