#include "zarn/src/runtime/anchor/assign_rects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/anchor/anchor_key_index.h"
#include "zarn/src/runtime/anchor/assign_every.h"

namespace zarn {

namespace {

// The partial assignment without anchored elements, visiting only the records it assigns: the
// records of moved nodes, found through the store's owners, and what follows each in pre-order
// while it is below it; then the records without nodes at the end (the leaving ones), whose
// parents may be anywhere. False, having assigned nothing, when a moved node's owner is not
// the record that names the node.
bool assign_below_moved(const layout::LayoutStore& store, std::span<ElementRecord> records,
                        std::span<const uint8_t> moved) {
  const size_t node_count = store.nodes.size();
  if (moved.size() < node_count || store.owners.size() < node_count) return false;
  std::vector<uint32_t> seeds;
  // Few nodes move: the marks are read eight at a time.
  const uint8_t* marks = moved.data();
  for (size_t at = 0; at < node_count; at += 8) {
    const size_t end = std::min(at + 8, node_count);
    if (end - at == 8) {
      uint64_t word;
      std::memcpy(&word, marks + at, 8);
      if (word == 0) continue;
    }
    for (size_t n = at; n < end; ++n) {
      if (!marks[n]) continue;
      const uint32_t e = store.owners[n];
      if (e >= records.size() || records[e].layout_node != n) return false;
      seeds.push_back(e);
    }
  }
  std::sort(seeds.begin(), seeds.end());
  size_t tail = records.size();
  while (tail > 0 && records[tail - 1].layout_node == kNoLayoutNode) --tail;
  // The subtrees assigned, as record ranges in order.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (uint32_t e : seeds) {
    if (e >= tail || (!ranges.empty() && e < ranges.back().second)) continue;
    anchor_assign_record(records, e, store, node_count);
    size_t j = e + 1;
    for (; j < tail && records[j].parent && *records[j].parent >= e; ++j)
      anchor_assign_record(records, j, store, node_count);
    ranges.emplace_back(e, uint32_t(j));
  }
  if (tail == records.size()) return true;
  std::vector<uint8_t> tail_again(records.size() - tail, 0);
  for (size_t t = tail; t < records.size(); ++t) {
    const std::optional<uint64_t>& p = records[t].parent;
    if (!p) continue;
    if (*p >= t) fatal_index_out_of_bounds(t, *p);
    bool again;
    if (*p >= tail) {
      again = tail_again[*p - tail] != 0;
    } else {
      auto it = std::upper_bound(ranges.begin(), ranges.end(), *p,
                                 [](uint64_t v, const std::pair<uint32_t, uint32_t>& r) { return v < r.first; });
      again = it != ranges.begin() && *p < std::prev(it)->second;
    }
    if (!again) continue;
    tail_again[t - tail] = 1;
    anchor_assign_record(records, t, store, node_count);
  }
  return true;
}

}  // namespace

void anchor_map_ids(IdIndex& by_id, std::span<const ElementRecord> records) {
  by_id.clear();
  by_id.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) by_id[records[i].node_id] = uint32_t(i);
}

void anchor_assign_rects(StableIds& ids, IdIndex& by_id,
                         const layout::LayoutStore& store, std::span<ElementRecord> records) {
  anchor_assign_rects(ids, by_id, store, records, AnchorInputs{});
}

std::optional<uint32_t> anchor_element_of(std::span<const ElementRecord> records, uint32_t e,
                                          const AnchorSpec& spec) {
  if (!spec.anchor_key) return std::nullopt;
  for (uint32_t i = 0; i < e && i < records.size(); ++i)
    if (records[i].key() && *records[i].key() == *spec.anchor_key) return i;
  return std::nullopt;
}

void anchor_assign_rects(StableIds& ids, IdIndex& by_id,
                         const layout::LayoutStore& store, std::span<ElementRecord> records,
                         const AnchorInputs& anchors) {
  // The map of the last turn stands while every id still maps to its index. Ids, the check and
  // the rectangles share one pass over the records: the rectangles do not read the map. A map
  // written for these records needs no check, unless a record only now gets its id.
  bool mapped = by_id.size() == records.size();
  const bool check = !anchors.index_exact;
  // Records that keep their ids and a map written for them: only what is assigned is visited.
  if (!check && !anchors.moved.empty() && anchors.specs.empty() &&
      assign_below_moved(store, records, anchors.moved)) {
    // Every text is laid out at its width, as the full pass does, moved or not.
    if (anchors.each_text_final)
      for (ElementRecord& r : records)
        if (r.text.has()) anchors.each_text_final(r);
    if (!mapped) anchor_map_ids(by_id, records);
    return;
  }
  AnchorKeyIndex keys;  // made at the first anchored element
  const size_t node_count = store.nodes.size();
  // Records assigned again: a rectangle follows its node's result and its parent's rectangles.
  const bool partial = !anchors.moved.empty();
  std::vector<uint8_t> again;
  if (partial) again.assign(records.size(), 0);
  // A partial assignment passes most records over: it reads ahead of none.
  const bool fetch = !partial && records.size() >= kLongTableRecords;
  const bool texts = bool(anchors.each_text_final);
  for (size_t i = 0; i < records.size(); ++i) {
    // The layout results are read in record order: the record's later lines are asked for
    // first, so that its node is known when its result is asked for.
    if (fetch) anchor_fetch_ahead(records, store, node_count, i, texts);
    ElementRecord& r = records[i];
    if (r.node_id == 0) {
      r.node_id = stable_id_for(ids, r.key_path);
      if (!check) mapped = false;
    }
    if (mapped && check) {
      auto it = by_id.find(r.node_id);
      mapped = it != by_id.end() && it->second == i;
    }
    if (partial) {
      const bool anchored = r.parent && i < anchors.specs.size() && anchors.specs[i];
      const bool node_moved = r.layout_node != kNoLayoutNode &&
                              (r.layout_node >= anchors.moved.size() || anchors.moved[r.layout_node] != 0);
      if (r.parent && *r.parent >= i) fatal_index_out_of_bounds(i, *r.parent);
      if (!anchored && !node_moved && !(r.parent && again[*r.parent])) {
        if (texts && r.text.has()) anchors.each_text_final(r);
        continue;
      }
      again[i] = 1;
    }
    const NodeBox n = anchor_node_box(r, store, node_count);
    const ParentPlacement parent = anchor_parent_placement(records, i);
    RecordRects rr = record_rects(n, parent, r.keep_own_placement != 0, r.rtl != 0);
    if (r.parent && i < anchors.specs.size() && anchors.specs[i] && anchors.scrolled_rect_of) {
      const AnchorSpec& spec = *anchors.specs[i];
      std::optional<uint32_t> a;
      if (spec.anchor_key) a = anchor_key_first(keys, records, *spec.anchor_key, i);
      if (a) {
        AnchorRect ar = anchors.scrolled_rect_of(records, *a);
        PlacedPoint p = anchored_place(spec, ar, n.width, n.height, anchors.viewport_w,
                                       anchors.viewport_h);
        record_rects_place(rr, parent, p.x, p.y);
      }
    }
    anchor_write_rects(r, rr);
    if (texts && r.text.has()) anchors.each_text_final(r);
  }
  if (!mapped) anchor_map_ids(by_id, records);
}

}  // namespace zarn
