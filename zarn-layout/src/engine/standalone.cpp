#include "zarn-layout/src/engine/standalone.h"

#include <algorithm>

namespace zarn::layout {

namespace {

bool same_opt(OptF a, OptF b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

bool same_input(const LayoutInput& a, const LayoutInput& b) {
  return a.run_mode == b.run_mode && a.sizing_mode == b.sizing_mode && a.axis == b.axis &&
         same_opt(a.known_dimensions.width, b.known_dimensions.width) &&
         same_opt(a.known_dimensions.height, b.known_dimensions.height) &&
         same_opt(a.parent_size.width, b.parent_size.width) &&
         same_opt(a.parent_size.height, b.parent_size.height) &&
         a.available_space == b.available_space;
}

StandaloneTree& tree_of(void* ctx) { return *static_cast<StandaloneTree*>(ctx); }

}  // namespace

uint32_t standalone_add(StandaloneTree& t, FullStyle style, uint32_t parent) {
  uint32_t id = uint32_t(t.nodes.size());
  t.nodes.push_back({});
  t.nodes.back().style = std::move(style);
  t.nodes.back().parent = parent;
  if (parent != 0xFFFFFFFFu) t.nodes[parent].children.push_back(id);
  return id;
}

void standalone_mark_dirty(StandaloneTree& t, uint32_t node) {
  while (node != 0xFFFFFFFFu) {
    t.nodes[node].cache.clear();
    node = t.nodes[node].parent;
  }
}

Size<float> words_measure(const std::vector<Size<float>>& words, Size<OptF> known,
                          Size<AvailableSpace> available) {
  float limit;
  if (known.width) limit = *known.width;
  else if (available.width.is_definite()) limit = available.width.value;
  else if (available.width.kind == AvailableKind::kMinContent) limit = 0.0f;
  else limit = INFINITY;
  float widest = 0.0f, height = 0.0f, line_w = 0.0f, line_h = 0.0f;
  bool empty_line = true;
  for (const Size<float>& w : words) {
    if (!empty_line && line_w + w.width > limit) {
      widest = std::max(widest, line_w);
      height += line_h;
      line_w = 0.0f;
      line_h = 0.0f;
      empty_line = true;
    }
    line_w += w.width;
    line_h = std::max(line_h, w.height);
    empty_line = false;
  }
  if (!empty_line) {
    widest = std::max(widest, line_w);
    height += line_h;
  }
  return {known.width ? *known.width : widest, known.height ? *known.height : height};
}

LayoutTree standalone_layout_tree(StandaloneTree& t) {
  LayoutTree lt;
  lt.ctx = &t;
  lt.child_count = [](void* c, uint32_t n) { return uint32_t(tree_of(c).nodes[n].children.size()); };
  lt.child = [](void* c, uint32_t n, uint32_t i) { return tree_of(c).nodes[n].children[i]; };
  lt.style = [](void* c, uint32_t n) -> const FullStyle& { return tree_of(c).nodes[n].style; };
  lt.is_measured = [](void* c, uint32_t n) { return tree_of(c).nodes[n].measured; };
  lt.measure = [](void* c, uint32_t n, Size<OptF> known, Size<AvailableSpace> avail) {
    StandaloneTree& t = tree_of(c);
    ++t.measure_calls;
    return words_measure(t.nodes[n].words, known, avail);
  };
  lt.cache_get = [](void* c, uint32_t n, const LayoutInput& in, LayoutOutput* out) {
    for (const StandaloneNode::Entry& e : tree_of(c).nodes[n].cache) {
      if (same_input(e.in, in)) {
        *out = e.out;
        return true;
      }
    }
    return false;
  };
  lt.cache_put = [](void* c, uint32_t n, const LayoutInput& in, const LayoutOutput& out) {
    if (in.run_mode == RunMode::kHiddenLayout) return;
    std::vector<StandaloneNode::Entry>& cache = tree_of(c).nodes[n].cache;
    for (StandaloneNode::Entry& e : cache) {
      if (same_input(e.in, in)) {
        e.out = out;
        return;
      }
    }
    if (cache.size() >= 9) cache.erase(cache.begin());
    cache.push_back({in, out});
  };
  lt.set_layout = [](void* c, uint32_t n, const NodeLayout& l) { tree_of(c).nodes[n].layout = l; };
  return lt;
}

}  // namespace zarn::layout
