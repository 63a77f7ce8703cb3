#include "zarn/src/runtime/commit/resolve_layout.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn-base/src/log.h"
#include "zarn/src/runtime/anchor/ancestor_scale.h"
#include "zarn/src/runtime/anchor/anchor_key_index.h"
#include "zarn/src/runtime/anchor/assign_every.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/relayout.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

layout::LayoutNode& node_at(layout::LayoutStore& store, uint32_t node) {
  if (node >= store.nodes.size()) fatal_index_out_of_bounds(store.nodes.size(), node);
  return store.nodes[node];
}

void mark_dirty(layout::LayoutStore& store, uint32_t node) {
  layout::LayoutNode& n = node_at(store, node);
  if (!n.dirty()) {
    n.children_word |= layout::kNodeDirty;
    store.dirty_list.push_back(node);
  }
}

void compute(layout::LayoutStore& store, uint32_t root, const LayoutTurnInputs& in,
             const layout::StoreMeasureFn& measure, LayoutTurnReport& report, std::vector<uint8_t>* moved) {
  layout::Size<layout::AvailableSpace> available{
      layout::AvailableSpace::definite(in.viewport_w),
      in.auto_height ? layout::AvailableSpace::max_content()
                     : layout::AvailableSpace::definite(in.viewport_h)};
  layout::layout_store_compute(store, root, available, measure, moved);
  ++report.engine_runs;
}

// A text laid out again at its final content width: its node's width less the left and right
// insets, at least 0. In line: the rectangles pass calls it on every text of a long list.
[[gnu::always_inline]] inline void refresh_text(RuntimeBuildState& rt, layout::LayoutStore& store, ElementRecord& r, float scale) {
  if (!r.text.has() || r.layout_node == kNoLayoutNode) return;
  const float w = node_at(store, r.layout_node).result.width - r.insets()[0] - r.insets()[2];
  text_layout_refresh(rt, r, std::max(w, 0.0f), scale);
}

// The same for a record the plain pass has just assigned: its width is its node's, copied.
[[gnu::always_inline]] inline void refresh_assigned_text(RuntimeBuildState& rt, ElementRecord& r, float scale) {
  if (r.layout_node == kNoLayoutNode) return;
  const float w = r.rect[2] - r.insets()[0] - r.insets()[2];
  text_layout_refresh(rt, r, std::max(w, 0.0f), scale);
}

// Asks for the cache entries a text's refresh finds its layout through, where its hint names.
[[gnu::always_inline]] inline void fetch_text(const RuntimeBuildState& rt, const ElementRecord& r) {
  if (!rt.text) return;
  const TextState& text = *rt.text;
  if (r.text_cache.layout < text.layout_cache.size())
    __builtin_prefetch(&*(text.layout_cache.begin() + r.text_cache.layout));
  if (r.text_cache.content < text.content_index.size())
    __builtin_prefetch(&*(text.content_index.begin() + r.text_cache.content));
}

AnchorInputs anchors_of(const RuntimeBuildState& rt, const LayoutTurnInputs& in) {
  AnchorInputs a;
  a.specs = in.anchor_specs;
  const ScrollStates* scroll = &rt.scroll.states;
  const float vw = in.viewport_w, vh = in.viewport_h;
  a.scrolled_rect_of = [scroll, vw, vh](std::span<const ElementRecord> recs, uint32_t i) {
    return scrolled_rect_of(recs, *scroll, i, vw, vh);
  };
  a.ancestor_scale = [](std::span<const ElementRecord> recs, uint32_t i) { return anchor_ancestor_scale(recs, i); };
  a.ancestor_transform = in.ancestor_transform;
  a.viewport_w = in.viewport_w;
  a.viewport_h = in.viewport_h;
  a.index_exact = in.index_exact;
  return a;
}

}  // namespace

void layout_root_style(layout::LayoutStore& store, uint32_t root, const layout::LayoutStyle& style,
                       float viewport_w, float viewport_h, bool auto_height) {
  layout::LayoutStyle s = layout::clone_layout_style(style);
  layout::style_set_width(s, layout::Dimension::length(viewport_w));
  layout::style_set_height(s, auto_height ? layout::Dimension::automatic()
                                          : layout::Dimension::length(viewport_h));
  layout::LayoutNode& n = node_at(store, root);
  // The build sizes the root's element the same way, so this is mostly the style the node
  // already has: then its cache still answers and a whole-window layout is not redone.
  const bool same = n.style.full || s.full ? layout::layout_style_eq(n.style, s) : layout::compact_fields_equal(n.style, s);
  if (same) return;
  n.style = std::move(s);
  mark_dirty(store, root);
}

void layout_invalidate_up(layout::LayoutStore& store, std::span<const ElementRecord> records,
                          uint32_t record) {
  if (record >= records.size()) fatal_index_out_of_bounds(records.size(), record);
  const ElementRecord& r = records[record];
  if (r.layout_node != kNoLayoutNode) {
    layout::LayoutNode& n = node_at(store, r.layout_node);
    layout::layout_cache_clear(n.cache, n.extra.get());
  }
  for (std::optional<uint64_t> p = r.parent; p; p = records[*p].parent) {
    if (*p >= records.size()) fatal_index_out_of_bounds(records.size(), *p);
    uint32_t node = records[*p].layout_node;
    if (node == kNoLayoutNode) continue;
    layout::LayoutNode& n = node_at(store, node);
    // An empty cache means the path above was cleared already.
    if ((n.cache.word & layout::kCacheAnyValid) == 0) break;
    layout::layout_cache_clear(n.cache, n.extra.get());
  }
}

LayoutTurnReport resolve_layout(RuntimeBuildState& rt, layout::LayoutStore& store,
                                IdIndex& by_id,
                                std::span<ElementRecord> records, const LayoutTurnInputs& in) {
  LayoutTurnReport report;
  if (records.empty()) return report;
  const uint32_t root = records[0].layout_node;
  node_at(store, root);
  StableIds& ids = rt.ids;
  const layout::StoreMeasureFn measure = leaf_measure_fn(rt, store, records, in.scale_factor);

  // The nodes whose result changed, when the records' rectangles are those of the last layout.
  std::vector<uint8_t> moved_nodes;
  std::vector<uint8_t>* moved = in.rects_current ? &moved_nodes : nullptr;
  auto started = std::chrono::steady_clock::now();
  compute(store, root, in, measure, report, moved);

  for (uint32_t i = 0; i < records.size() && i < in.aspect_fit.size(); ++i) {
    const std::optional<AspectFitBlock>& block = in.aspect_fit[i];
    if (!block || records[i].layout_node == kNoLayoutNode) continue;
    uint32_t node = records[i].layout_node;
    const layout::LayoutResult& res = node_at(store, node).result;
    layout::LayoutStyle fitted = aspect_fit_style(block->style, block->ratio, res.width, res.height);
    mark_dirty(store, node);
    store.nodes[node].style = std::move(fitted);
    layout_invalidate_up(store, records, i);
    ++report.aspect_fitted;
  }
  if (report.aspect_fitted > 0) compute(store, root, in, measure, report, moved);

  if (in.layout_ms) {
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    *in.layout_ms += took.count();
  }

  AnchorInputs anchors = anchors_of(rt, in);
  anchors.moved = moved_nodes;
  // Without size-constrained anchored elements the rectangles assigned now are final, and each
  // text is laid out at its width as its record is assigned rather than in a walk of its own.
  const bool constrains =
      std::any_of(anchors.specs.begin(), anchors.specs.end(),
                  [](const std::optional<AnchorSpec>& s) { return s && s->constrain == 1; });
  const auto each_text = [&](ElementRecord& r) { refresh_text(rt, store, r, in.scale_factor); };
  // A whole table without anchored elements, its index written for it: the plain pass.
  if (anchors.specs.empty() && anchors.moved.empty() && in.index_exact) {
    anchor_assign_every(ids, by_id, store, records,
                        [&](ElementRecord& r) { refresh_assigned_text(rt, r, in.scale_factor); },
                        [&](const ElementRecord& r) { fetch_text(rt, r); });
    return report;
  }
  if (!constrains) anchors.each_text_final = each_text;
  anchor_assign_rects(ids, by_id, store, records, anchors);
  if (!constrains) return report;
  anchors.each_text_final = nullptr;

  // Anchored elements asking for it are limited to the room beside their anchor.
  AnchorKeyIndex keys;
  for (uint32_t i = 1; i < records.size() && i < anchors.specs.size(); ++i) {
    const std::optional<AnchorSpec>& spec = anchors.specs[i];
    if (!spec || spec->constrain != 1) continue;
    if (records[i].layout_node == kNoLayoutNode) continue;
    std::optional<uint32_t> a;
    if (spec->anchor_key) a = anchor_key_first(keys, records, *spec->anchor_key, i);
    if (!a) continue;
    AnchorRect ar = anchors.scrolled_rect_of(records, *a);
    bool vertical = spec->side == AnchorSide::kAbove || spec->side == AnchorSide::kBelow;
    uint32_t node = records[i].layout_node;
    const layout::LayoutResult& res = node_at(store, node).result;
    const float scale = std::max(anchors.ancestor_scale(records, i), 0.001f);
    if (scale != 1.0f && anchors.ancestor_transform) {
      ar = anchors.ancestor_transform(records, i, ar);
    }
    std::optional<float> limit = anchor_constrain_limit(
        *spec, ar, vertical ? res.height : res.width, scale, in.viewport_w, in.viewport_h);
    if (!limit) continue;
    layout::LayoutStyle& style = store.nodes[node].style;
    if (vertical) {
      layout::style_set_max_height(style, layout::Dimension::length(*limit));
    } else {
      layout::style_set_max_width(style, layout::Dimension::length(*limit));
    }
    mark_dirty(store, node);
    layout_invalidate_up(store, records, i);
    ++report.constrained;
  }
  if (report.constrained > 0) {
    compute(store, root, in, measure, report, moved);
    anchors.moved = moved_nodes;
    anchor_assign_rects(ids, by_id, store, records, anchors);
  }

  for (ElementRecord& r : records) refresh_text(rt, store, r, in.scale_factor);
  return report;
}

}  // namespace zarn
