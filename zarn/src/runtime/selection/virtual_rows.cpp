/*
 * Ties the two ends of a selection to rows of virtual lists, and gathers the selected text when
 * some of those rows are not realised. selection_rows_refresh stores the ends' row paths through
 * location_row_path, then tells the lists' caches which rows' records to keep. selection_collect
 * reads those records before it builds further rows from the row builder. Document positions are
 * the common measure: realised elements, cached records and rows built on the fly are filtered and
 * sorted by them.
 */
#include "zarn/src/runtime/selection/virtual_rows.h"

#include <algorithm>
#include <vector>

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/listen_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/row_cache.h"
#include "zarn/src/runtime/selection/selectable.h"

namespace zarn {

// Answers the list, row key, path inside the row and row index of a location, or none when it lies
// in no list. A cached record carries these itself; for an element they come from climbing its
// parents.
std::optional<SelectionRowPath> location_row_path(const SelectionView& rt, const SelectionLocation& l,
                                                  uint64_t offset) {
  if (const auto* c = std::get_if<selection_location::Cached>(&l)) {
    const std::string* key = nullptr;
    const VirtualListState* s = list_at_ordinal(rt, c->list, &key);
    const DetachedTextItem* item = cached_record_at(rt, c->list, c->record);
    if (!s || !item) return std::nullopt;
    // The index stored in the record can be older than the list's present order, so the index by
    // key goes first.
    auto r = s->row_index.find(item->row_key);
    const uint64_t row = r != s->row_index.end() ? r->second.index : item->row_index;
    return SelectionRowPath{item->list_key, item->row_key, item->row_path, row, offset};
  }
  const std::optional<uint32_t> e = location_element(l);
  if (!e || rt.lists.empty()) return std::nullopt;
  const std::vector<ElementRecord>& el = rt.elements;
  uint32_t row_el = *e;
  // `row_el` trails `p` by one step, so when `p` is a list, `row_el` is its direct child, the row.
  // The innermost list decides: a failure there does not try an outer one.
  for (std::optional<uint64_t> p = el[*e].parent; p; row_el = uint32_t(*p), p = el[*p].parent) {
    auto it = rt.lists.find(el[*p].key_path);
    if (it == rt.lists.end()) continue;
    const std::optional<std::string_view> own = el[row_el].key();
    if (!own) return std::nullopt;
    auto r = it->second.row_index.find(std::string(*own));
    if (r == it->second.row_index.end()) return std::nullopt;
    std::string inner;
    if (row_el != *e) {
      const std::string& row_path = el[row_el].key_path;
      const std::string& path = el[*e].key_path;
      // The slash check keeps row "l/r1" from matching "l/r10/x". For row "l/r1" and element
      // "l/r1/a/b" the inner path is "a/b"; it stays empty when the element is the row itself.
      if (path.size() <= row_path.size() + 1 || path.compare(0, row_path.size(), row_path) != 0 ||
          path[row_path.size()] != '/')
        return std::nullopt;
      inner = path.substr(row_path.size() + 1);
    }
    return SelectionRowPath{el[*p].key_path, std::string(*own), std::move(inner), r->second.index, offset};
  }
  return std::nullopt;
}

void selection_rows_refresh(const SelectionView& rt) {
  SelectionFields* f = selection_fields(rt.selection);
  if (f) {
    const SelectionLocation a = selection_anchor_location(rt);
    if (!location_nowhere(a)) {
      // Located from the stored key and row before either end's row path is overwritten below.
      const SelectionLocation fl = f->focus
                                       ? selection_anchor_locate(rt, f->focus->key, f->focus->row)
                                       : SelectionLocation{};
      f->anchor.row = location_row_path(rt, a, f->anchor_offset);
      // A focus whose row is still to be built for the selection keeps the path it was given.
      if (f->focus && !location_nowhere(fl))
        f->focus->row = location_row_path(rt, fl, f->focus_offset);
    }
  }
  // A row holding an end is built for the selection while it is outside the window; the
  // records of other rows go.
  if (!f) rt.selection_listen.row_signatures.clear();
  for (auto& [key, list] : rt.lists) {
    if (!f) {
      selection_row_cache_apply(list.index_built_part, row_cache_change::Clear{});
      continue;
    }
    row_cache_change::Retain keep;
    if (f->anchor.row && f->anchor.row->list_key == key) keep.first = f->anchor.row->row_key;
    if (f->focus && f->focus->row && f->focus->row->list_key == key)
      keep.second = f->focus->row->row_key;
    // A list that has a cache but holds no end still gets the empty Retain, which lets go of rows
    // kept for an earlier selection.
    if (!list.index_built_part && !keep.first && !keep.second) continue;
    selection_row_cache_apply(list.index_built_part, std::move(keep));
  }
}

bool selection_spans_unrealised_rows(const SelectionView& rt) {
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (location_nowhere(a) || location_nowhere(fl)) return false;
  // An end that resolves but has no element is a cached record, so its row is outside the window.
  if (!location_element(a) || !location_element(fl)) return true;
  if (*location_element(a) == *location_element(fl)) return false;
  DocPosition lo = location_doc_position(rt, a), hi = location_doc_position(rt, fl);
  if (hi < lo) std::swap(lo, hi);
  auto within = [&](uint64_t major, uint64_t row) {
    const std::pair<uint64_t, uint64_t> p{major, row};
    return std::pair{lo.major, lo.row} <= p && p <= std::pair{hi.major, hi.row};
  };
  for (const auto& [key, list] : rt.lists) {
    if (list.row_count() == 0) continue;
    const std::optional<uint32_t> l = live_element_for_key(rt, key);
    if (!l) continue;
    const uint64_t major = 2 * uint64_t(*l) + 1;
    // One row stands for each side of the window. With 100 rows and a window of 20 to 40, rows 0
    // and 99 are tested: a selection from row 25 to below the list misses row 0 but takes in row
    // 99.
    if (list.window_start > 0 && within(major, 0)) return true;
    if (list.window_end < list.row_count() && within(major, list.row_count() - 1)) return true;
  }
  return false;
}

namespace {

// One selectable text in document order: a realised element or a row's record.
struct CollectItem {
  DocPosition position;
  // Borrowed, like the keys, from the element table, a list's records or `built`; none of them may
  // change while items are in use.
  const TextContent* text = nullptr;
  std::optional<uint32_t> element;
  const std::string* key_path = nullptr;
  std::optional<std::string_view> own_key;
  // Nowhere for a text built on the fly, so it never equals an end and is taken whole.
  SelectionLocation location;
  bool row_first = false;  // the first text of a row that is not realised
  bool inline_piece = false;
};

}  // namespace

std::optional<SelectionContent> selection_collect(const SelectionView& rt,
                                                 std::optional<uint32_t> root) {
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  if (!f || location_nowhere(a) || location_nowhere(fl)) return std::nullopt;
  const std::optional<std::string> scope_key = location_scope_key(rt, a);
  const std::optional<uint32_t> scope =
      scope_key ? live_element_for_key(rt, *scope_key) : std::nullopt;
  if (!scope) return std::nullopt;
  const bool forward = !(location_doc_position(rt, fl) < location_doc_position(rt, a));
  // With the anchor in row 9 and the focus in row 4, `first` is the focus: row 4 is cut at the
  // focus offset and row 9 at the anchor offset.
  const SelectionLocation& first = forward ? a : fl;
  const SelectionLocation& last = forward ? fl : a;
  const uint64_t first_off = forward ? f->anchor_offset : f->focus_offset;
  const uint64_t last_off = forward ? f->focus_offset : f->anchor_offset;
  const DocPosition lo = location_doc_position(rt, first), hi = location_doc_position(rt, last);

  std::vector<CollectItem> items;
  for (uint32_t e : selectable_elements_in_scope(rt, *scope)) {
    const SelectionLocation l = selection_location::Realised{e};
    const DocPosition p = location_doc_position(rt, l);
    if (p < lo || hi < p) continue;
    const ElementRecord& r = rt.elements[e];
    items.push_back({p, r.text.get(), e, &r.key_path, r.key(), l, false, false});
  }
  // Rows outside the windows: their records, or texts built from the row builder on the fly.
  std::vector<DetachedTextItem> built;
  built.reserve(64);
  std::vector<DetachedAction> actions;
  uint64_t built_rows = 0;
  bool budget_hit = false;
  std::optional<DocPosition> cut;  // where the budget ended the walk: nothing from here on
  struct Pending {
    // An index rather than a pointer, because `built` may reallocate while later rows are added.
    size_t index;
    DocPosition position;
  };
  std::vector<Pending> pending;
  uint32_t ordinal = 0;
  for (const auto& [key, list] : rt.lists) {
    // Counted before any list is skipped, since a Cached location names its list by this number.
    const uint32_t o = ordinal++;
    const std::optional<uint32_t> l = live_element_for_key(rt, key);
    // The list may be the scope itself.
    if (!l || (*l != *scope && !element_is_descendant(rt, *l, *scope)) || list.row_count() == 0) continue;
    const uint64_t major = 2 * uint64_t(*l) + 1;
    if (major < lo.major || major > hi.major) continue;
    // If the selection starts in row 12 of a 50-row list and ends below the list, rows 12 to 49
    // are walked.
    const uint64_t r0 = lo.major == major ? lo.row : 0;
    const uint64_t r1 =
        hi.major == major ? std::min(hi.row, list.row_count() - 1) : list.row_count() - 1;
    const std::vector<DetachedTextItem>* recs =
        list.index_built_part ? &list.index_built_part->registration_records : nullptr;
    const VirtualRows* builder =
        list.index_built_part ? list.index_built_part->row_builder.get() : nullptr;
    for (uint64_t r = r0; r <= r1 && !budget_hit; ++r) {
      if (r >= list.window_start && r < list.window_end) continue;  // realised: walked above
      const std::string& row_key = list.row_keys[r];
      bool from_cache = false;
      if (recs)
        for (uint32_t i = 0; i < recs->size(); ++i) {
          if ((*recs)[i].row_key != row_key) continue;
          // Set before the position and scope filters: a row whose records are all filtered out
          // must not be built again.
          from_cache = true;
          const DocPosition p{major, r, (*recs)[i].ordinal};
          if (p < lo || hi < p || (*recs)[i].selection_scope != scope_key) continue;
          items.push_back({p, &(*recs)[i].text, std::nullopt, &(*recs)[i].key_path,
                           (*recs)[i].key, selection_location::Cached{o, i},
                           (*recs)[i].ordinal == 0, (*recs)[i].separator == 1});
        }
      if (from_cache || !builder || !builder->build) continue;
      // The count runs across all lists. Rows with records cost nothing, and exactly
      // kCopyRowBudget rows are built before the next one becomes the cut.
      if (built_rows == kCopyRowBudget) {
        budget_hit = true;
        cut = DocPosition{major, r, 0};
        break;
      }
      ++built_rows;
      const size_t before = built.size();
      realize_row_for_selection(rt, key, r, built, actions);
      for (size_t i = before; i < built.size(); ++i)
        pending.push_back({i, DocPosition{major, r, built[i].ordinal}});
    }
  }
  // The built texts stay where `built` keeps them now that it no longer grows.
  for (const Pending& p : pending) {
    const DetachedTextItem& item = built[p.index];
    if (p.position < lo || hi < p.position || item.selection_scope != scope_key) continue;
    items.push_back({p.position, &item.text, std::nullopt, &item.key_path, item.key,
                     selection_location::Nowhere{}, item.ordinal == 0, item.separator == 1});
  }
  // The sources were gathered one after another. The cut and the join below both depend on
  // document order.
  std::stable_sort(items.begin(), items.end(), [](const CollectItem& x, const CollectItem& y) {
    return x.position < y.position;
  });

  const std::string* root_key = root ? &rt.elements.at(*root).key_path : nullptr;
  CopyJoin join;
  SelectionContent out;
  out.truncated = budget_hit;
  out.backward = selection_is_backward(rt);
  int64_t previous = -1;  // the realised element appended last
  for (const CollectItem& it : items) {
    // Realised texts beyond the cut were already gathered; stopping here keeps them from being
    // joined on after the gap.
    if (cut && !(it.position < *cut)) break;
    if (!it.text) continue;
    const uint64_t len = it.text->text.size();
    // Offsets are clamped to the text. For length 10, a first offset of 4 gives 4 to 10 and a last
    // offset of 3 gives 0 to 3; texts between the ends are whole.
    const uint64_t s = it.location == first ? std::min(len, first_off) : 0;
    const uint64_t e = it.location == last ? std::min(len, last_off) : len;
    // An empty piece leaves no block and no separator, and `previous` stays as it was.
    if (s >= e) continue;
    SelectedBlock block = selected_block_of(*it.text, *it.key_path, it.own_key, s, e, root_key);
    // Copied out before the block is moved away.
    const std::string piece = block.copy_text.value_or(std::string());
    out.blocks.push_back(std::move(block));
    bool in_row = false;
    if (it.element) {
      in_row = previous >= 0 && blocks_inline(rt, uint32_t(previous), *it.element);
      previous = *it.element;
    } else {
      // Texts of one row that is not realised: a tab where the row lays them side by side.
      in_row = !it.row_first && it.inline_piece;
      // The next realised text then cannot count as inline with an element from before this row.
      previous = -1;
    }
    // The block is already in `out.blocks` when the limit stops the join, so the last block may
    // hold more than the joined text.
    if (copy_join(join, *it.text, s, e, piece, in_row, kCopyTextLimit)) {
      out.truncated = true;
      break;
    }
  }
  out.text = copy_join_finish(join);
  if (out.blocks.empty()) return std::nullopt;
  return out;
}

}  // namespace zarn
