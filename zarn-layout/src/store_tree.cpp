/*
 * Presents the store to the layout engine as a table of callbacks. Each callback turns the opaque
 * context back into the engine record and reaches the store through it. A layout run first empties
 * caches along the marked paths, then computes from the root through the table, and clears the
 * marks last.
 */
#include "zarn-layout/src/store_tree.h"

#include <cstring>

#include "zarn-layout/src/engine/compute.h"

namespace zarn::layout {

namespace {

LayoutStoreEngine& eng(void* ctx) { return *static_cast<LayoutStoreEngine*>(ctx); }

}  // namespace

LayoutTree layout_store_tree(LayoutStoreEngine& e) {
  LayoutTree t;
  // The tree keeps a bare pointer, so the record must outlive every use of the tree.
  t.ctx = &e;
  t.child_count = [](void* ctx, uint32_t node) {
    return static_cast<uint32_t>(layout_node_children(*eng(ctx).store, node).size());
  };
  // The span's index is unchecked: i must be below the node's child count.
  t.child = [](void* ctx, uint32_t node, uint32_t i) { return layout_node_children(*eng(ctx).store, node)[i]; };
  t.style = [](void* ctx, uint32_t node) -> const FullStyle& {
    return layout_store_full_style(*eng(ctx).store, node);
  };
  t.is_measured = [](void* ctx, uint32_t node) { return layout_store_node(*eng(ctx).store, node).measured(); };
  t.measure = [](void* ctx, uint32_t node, Size<OptF> known, Size<AvailableSpace> avail) {
    LayoutStoreEngine& e = eng(ctx);
    if (!e.measure) return Size<float>{};
    return e.measure(node, layout_store_node(*e.store, node).measure_key, known, avail);
  };
  t.cache_get = [](void* ctx, uint32_t node, const LayoutInput& in, LayoutOutput* out) {
    LayoutNode& n = layout_store_node(*eng(ctx).store, node);
    return layout_cache_lookup(n.cache, n.extra, in, out);
  };
  t.cache_put = [](void* ctx, uint32_t node, const LayoutInput& in, const LayoutOutput& out) {
    LayoutNode& n = layout_store_node(*eng(ctx).store, node);
    layout_cache_store(n.cache, n.extra, in, out);
  };
  t.cache_clear = [](void* ctx, uint32_t node) {
    LayoutNode& n = layout_store_node(*eng(ctx).store, node);
    layout_cache_clear(n.cache, n.extra.get());
  };
  t.set_layout = [](void* ctx, uint32_t node, const NodeLayout& l) {
    LayoutStoreEngine& e = eng(ctx);
    LayoutNode& n = layout_store_node(*e.store, node);
    const LayoutResult r{l.insets.left, l.insets.top, l.insets.right, l.insets.bottom,
                         l.location.x, l.location.y, l.size.width, l.size.height};
    // Bytes are compared, not values: 0.0 against -0.0 counts as moved, a NaN with the same bits
    // does not. Entries are only ever set here, so those from earlier runs stay.
    if (e.moved && std::memcmp(&r, &n.result, sizeof r) != 0) (*e.moved)[node] = 1;
    n.result = r;
  };
  t.item_cache = [](void* ctx, uint32_t node) {
    LayoutNode& n = layout_store_node(*eng(ctx).store, node);
    return &layout_cache_extra_get_or_create(n.extra).items;
  };
  return t;
}

void layout_store_compute(LayoutStore& store, uint32_t root, Size<AvailableSpace> available,
                          const StoreMeasureFn& measure, std::vector<uint8_t>* moved) {
  // Reads the mark list, so it must come before the marks are cleared; without it a cached result
  // could hide a change below.
  layout_store_invalidate_marked_paths(store);
  // The layout callback writes its entry unchecked, so each node needs one. Growth adds zeros and
  // keeps old entries.
  if (moved && moved->size() < store.nodes.size()) moved->resize(store.nodes.size(), 0);
  LayoutStoreEngine engine{&store, measure, moved};
  compute_root_layout(layout_store_tree(engine), root, available);
  layout_store_clear_marks(store);
}

}  // namespace zarn::layout
