#pragma once
// The rectangles of every record of a table without anchored elements, in one pass that runs
// the caller's step on each text record as it reaches it. The step is a template argument, so
// that a long table's texts are not each called through a function object.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn-base/src/id_index.h"
#include "zarn-base/src/log.h"
#include "zarn-layout/src/store.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

// A record's node's result, or an empty box for a record without a node.
inline NodeBox anchor_node_box(const ElementRecord& r, const layout::LayoutStore& store, size_t node_count) {
  if (r.layout_node == kNoLayoutNode) return {};
  if (r.layout_node >= node_count) fatal_index_out_of_bounds(node_count, r.layout_node);
  const layout::LayoutResult& res = store.nodes[r.layout_node].result;
  return {res.x, res.y, res.width, res.height, res.inset_left, res.inset_top, res.inset_right, res.inset_bottom};
}

// Parents come before their children; a parent link that does not is a violated invariant.
inline ParentPlacement anchor_parent_placement(std::span<const ElementRecord> records, size_t i) {
  const ElementRecord& r = records[i];
  if (!r.parent) return {};
  if (*r.parent >= i) fatal_index_out_of_bounds(i, *r.parent);
  const ElementRecord& p = records[*r.parent];
  return {true, p.rect[2], p.abs_rect[0], p.abs_rect[1], p.rtl != 0};
}

inline void anchor_write_rects(ElementRecord& r, const RecordRects& rr) {
  r.rect[0] = rr.x;
  r.rect[1] = rr.y;
  r.rect[2] = rr.width;
  r.rect[3] = rr.height;
  r.abs_rect[0] = rr.left;
  r.abs_rect[1] = rr.top;
  r.abs_rect[2] = rr.right;
  r.abs_rect[3] = rr.bottom;
  r.set_insets(rr.inset_left, rr.inset_top, rr.inset_right, rr.inset_bottom);
}

// One record's rectangles from its node's result and its parent's rectangles, as record_rects
// makes them, written straight into the record: the passes that place nothing beside an anchor
// assign every record so.
inline void anchor_assign_record(std::span<ElementRecord> records, size_t i, const layout::LayoutStore& store,
                                 size_t node_count) {
  static constexpr layout::LayoutResult kNoNode{};
  ElementRecord& r = records[i];
  const layout::LayoutResult* n = &kNoNode;
  // kNoLayoutNode lies past every node: one test passes a record with a node.
  if (const uint32_t node = r.layout_node; node < node_count) [[likely]] {
    n = &store.nodes[node].result;
  } else if (node != kNoLayoutNode) {
    fatal_index_out_of_bounds(node_count, node);
  }
  float x = n->x;
  float left_of = 0.0f, top_of = 0.0f;
  if (r.parent) {
    if (*r.parent >= i) fatal_index_out_of_bounds(i, *r.parent);
    const ElementRecord& p = records[*r.parent];
    if (p.rtl != 0 && r.keep_own_placement == 0) x = anchor_mirror_x(p.rect[2], x, n->width);
    left_of = p.abs_rect[0];
    top_of = p.abs_rect[1];
  }
  const float left = x + left_of;
  const float top = n->y + top_of;
  r.rect[0] = x;
  r.rect[1] = n->y;
  r.rect[2] = n->width;
  r.rect[3] = n->height;
  r.abs_rect[0] = left;
  r.abs_rect[1] = top;
  r.abs_rect[2] = left + n->width;
  r.abs_rect[3] = top + n->height;
  // The result holds the insets in the record's order; a right-to-left record swaps left and right.
  if (r.rtl == 0) [[likely]] {
    r.set_insets(n->inset_left, n->inset_top, n->inset_right, n->inset_bottom);
  } else {
    r.set_insets(n->inset_right, n->inset_top, n->inset_left, n->inset_bottom);
  }
}

// Asks for what a text's layout at its width reads of a text record beside its rectangles:
// its layout line and its content.
[[gnu::always_inline]] inline void anchor_fetch_text_lines(const ElementRecord& r, const TextContent& t) {
  __builtin_prefetch(&r.text_layout);
  __builtin_prefetch(&t.cached_key);
  __builtin_prefetch(&t.extras);
  __builtin_prefetch(&t.secure);
}

// Asks for what the pass reads of the records a few on: the record at `i + 2 * ahead` and the
// layout result of the one at `i + ahead`, whose node is known by then; with `texts`, also
// what a text's layout at its width reads of the one at `i + ahead`, its record's layout line
// and its content. Always in line: GCC takes a function of loads and prefetches for a pure one
// and drops its calls. The record at `i + 2 * ahead` must be in the table.
[[gnu::always_inline]] inline void anchor_fetch_ahead_within(std::span<const ElementRecord> records,
                                                             const layout::LayoutStore& store, size_t node_count,
                                                             size_t i, bool texts) {
  const ElementRecord& a = records[i + 2 * kRecordFetchAhead];
  __builtin_prefetch(&a, 1);
  // The node, the flags and the rare parts' handle (read for whether it holds insets) share the
  // first line; the window rectangle lies on the second.
  static_assert(offsetof(ElementRecord, layout_node) / 64 == 0 && offsetof(ElementRecord, rare) / 64 == 0);
  __builtin_prefetch(&a.abs_rect, 1);
  const ElementRecord& near = records[i + kRecordFetchAhead];
  const uint32_t ahead = near.layout_node;
  if (ahead < node_count) __builtin_prefetch(&store.nodes[ahead].result);
  // Only a text's record has its layout line read: it is asked for once the record's text is known.
  if (const TextContent* t = near.text.get(); texts && t) anchor_fetch_text_lines(near, *t);
}

// The same for any record: near the table's end it asks for nothing.
[[gnu::always_inline]] inline void anchor_fetch_ahead(std::span<const ElementRecord> records,
                                                      const layout::LayoutStore& store, size_t node_count,
                                                      size_t i, bool texts) {
  if (i + 2 * kRecordFetchAhead < records.size()) anchor_fetch_ahead_within(records, store, node_count, i, texts);
}

// Writes `by_id` again: each record's id to its index.
void anchor_map_ids(IdIndex& by_id, std::span<const ElementRecord> records);

// Gives every record its id (`by_id` already maps each record's id to its index, but for ids
// taken now) and its rectangles, and calls `each_text(record)` on every record with a text once
// its rectangles are final. A long table calls `fetch_text(record)` on the text record a few on,
// for what `each_text` will read of it beyond the record.
template <class EachText, class FetchText>
void anchor_assign_every(StableIds& ids, IdIndex& by_id, const layout::LayoutStore& store,
                         std::span<ElementRecord> records, EachText&& each_text, FetchText&& fetch_text) {
  bool mapped = by_id.size() == records.size();
  const size_t node_count = store.nodes.size();
  // A long table reads ahead but for its last records, which have none ahead.
  static_assert(kLongTableRecords > 2 * kRecordFetchAhead);
  const auto assign = [&](size_t i) {
    ElementRecord& r = records[i];
    if (r.node_id == 0) [[unlikely]] {
      r.node_id = stable_id_for(ids, r.key_path);
      mapped = false;
    }
    anchor_assign_record(records, i, store, node_count);
    if (r.text.has()) each_text(r);
  };
  size_t i = 0;
  if (records.size() >= kLongTableRecords) {
    for (const size_t fetch_end = records.size() - 2 * kRecordFetchAhead; i < fetch_end; ++i) {
      anchor_fetch_ahead_within(records, store, node_count, i, false);
      if (const ElementRecord& near = records[i + kRecordFetchAhead]; const TextContent* t = near.text.get()) {
        anchor_fetch_text_lines(near, *t);
        fetch_text(near);
      }
      assign(i);
    }
  }
  for (; i < records.size(); ++i) assign(i);
  if (!mapped) anchor_map_ids(by_id, records);
}

}  // namespace zarn
