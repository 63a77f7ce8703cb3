#include "zarn-layout/src/store_tree.h"

#include "zarn-layout/src/style/convert.h"

namespace zarn::layout {

namespace {

LayoutStoreEngine& eng(void* ctx) { return *static_cast<LayoutStoreEngine*>(ctx); }

}  // namespace

LayoutTree layout_store_tree(LayoutStoreEngine& e) {
  e.expanded.assign(e.store->nodes.size(), FullStyle{});
  e.expanded_ready.assign(e.store->nodes.size(), 0);
  LayoutTree t;
  t.ctx = &e;
  t.child_count = [](void* ctx, uint32_t node) {
    return static_cast<uint32_t>(layout_node_children(*eng(ctx).store, node).size());
  };
  t.child = [](void* ctx, uint32_t node, uint32_t i) { return layout_node_children(*eng(ctx).store, node)[i]; };
  t.style = [](void* ctx, uint32_t node) -> const FullStyle& {
    LayoutStoreEngine& e = eng(ctx);
    const LayoutNode& n = layout_store_node(*e.store, node);
    if (n.style.full) return *n.style.full;
    if (!e.expanded_ready[node]) {
      e.expanded[node] = expand_layout_style(n.style);
      e.expanded_ready[node] = 1;
    }
    return e.expanded[node];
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
  t.set_layout = [](void* ctx, uint32_t node, const NodeLayout& l) {
    LayoutNode& n = layout_store_node(*eng(ctx).store, node);
    n.result = {l.insets.left, l.insets.top, l.insets.right, l.insets.bottom,
                l.location.x, l.location.y, l.size.width, l.size.height};
  };
  return t;
}

}  // namespace zarn::layout
