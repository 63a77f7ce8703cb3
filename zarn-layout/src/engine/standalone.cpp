/*
 * Backs the engine's function table with a plain vector of nodes addressed by index. Each engine
 * call arrives with the tree as its opaque context, and results are cached per node under a key
 * packed from the whole request. Sizing results share a small ring of entries, while a final
 * layout has a slot of its own. After a node changes, its caches and those of its ancestors must
 * be cleared before the next layout, or old results are served.
 */
#include "zarn-layout/src/engine/standalone.h"

#include <algorithm>
#include <cstring>

namespace zarn::layout {

namespace {

// Keys compare the exact bit pattern, so 0.0 and -0.0 count as different requests.
uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Packs a request into three words: known or available space per axis, the parent size, modes.
StandaloneNode::Key key_of(const LayoutInput& in) {
  // Per axis: the known size, or the available space, as 32 value bits and a 2-bit tag.
  auto axis = [](OptF known, AvailableSpace a, uint32_t* tag) -> uint32_t {
    // A known size hides the available space, so requests that differ only in the space on that
    // axis share one entry.
    if (known) return *tag = 0, bits(*known);
    if (a.kind == AvailableKind::kDefinite) return *tag = 1, bits(a.value);
    *tag = a.kind == AvailableKind::kMinContent ? 2 : 3;
    return 0;
  };
  auto opt = [](OptF v, uint32_t* tag) -> uint32_t {
    *tag = v ? 0 : 1;
    // The tag separates an unset side from a real 0.0, whose bits are zero too.
    return v ? bits(*v) : 0;
  };
  uint32_t tw, th, pw, ph;
  StandaloneNode::Key k;
  k.space = uint64_t(axis(in.known_dimensions.width, in.available_space.width, &tw)) << 32 |
            axis(in.known_dimensions.height, in.available_space.height, &th);
  k.parent = uint64_t(opt(in.parent_size.width, &pw)) << 32 | opt(in.parent_size.height, &ph);
  // Two bits for each axis, then one for each parent side: known width, max-content height and
  // only the parent width set give 0 + 12 + 0 + 32 = 44.
  k.tags = tw | th << 2 | pw << 4 | ph << 5;
  // The run mode must fit in two bits and the sizing mode in one, or the fields would overlap.
  k.modes = uint8_t(uint8_t(in.run_mode) | uint8_t(in.sizing_mode) << 2 | uint8_t(in.axis) << 3);
  return k;
}

StandaloneTree& tree_of(void* ctx) { return *static_cast<StandaloneTree*>(ctx); }

}  // namespace

uint32_t standalone_add(StandaloneTree& t, FullStyle style, uint32_t parent) {
  // The id is the node's index, so a parent has to be added before its children.
  uint32_t id = uint32_t(t.nodes.size());
  t.nodes.push_back({});
  t.nodes.back().style = std::move(style);
  t.nodes.back().parent = parent;
  if (parent != 0xFFFFFFFFu) t.nodes[parent].children.push_back(id);
  return id;
}

void standalone_mark_dirty(StandaloneTree& t, uint32_t node) {
  while (node != 0xFFFFFFFFu) {
    t.nodes[node].clear_cache();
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
    // The first box of a line is placed even when it exceeds the limit, so no empty line is
    // produced.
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
  // Known sides replace the measured ones, though a known width has already decided the wrapping.
  return {known.width ? *known.width : widest, known.height ? *known.height : height};
}

LayoutTree standalone_layout_tree(StandaloneTree& t) {
  LayoutTree lt;
  // The table only borrows the tree, which must outlive it and stay at the same address.
  lt.ctx = &t;
  lt.child_count = [](void* c, uint32_t n) { return uint32_t(tree_of(c).nodes[n].children.size()); };
  lt.child = [](void* c, uint32_t n, uint32_t i) { return tree_of(c).nodes[n].children[i]; };
  // Returns a reference into the node vector, so no nodes may be added while the engine holds it.
  lt.style = [](void* c, uint32_t n) -> const FullStyle& { return tree_of(c).nodes[n].style; };
  lt.is_measured = [](void* c, uint32_t n) { return tree_of(c).nodes[n].measured; };
  lt.measure = [](void* c, uint32_t n, Size<OptF> known, Size<AvailableSpace> avail) {
    StandaloneTree& t = tree_of(c);
    ++t.measure_calls;
    return words_measure(t.nodes[n].words, known, avail);
  };
  lt.cache_get = [](void* c, uint32_t n, const LayoutInput& in, LayoutOutput* out) {
    StandaloneNode& node = tree_of(c).nodes[n];
    StandaloneNode::Key k = key_of(in);
    if (in.run_mode == RunMode::kPerformLayout) {
      if (!node.final_layout || !(node.final_layout->key == k)) return false;
      *out = node.final_layout->out;
      return true;
    }
    for (const StandaloneNode::Entry& e : node.cache) {
      if (e.key == k) {
        *out = e.out;
        return true;
      }
    }
    return false;
  };
  lt.cache_put = [](void* c, uint32_t n, const LayoutInput& in, const LayoutOutput& out) {
    // Hidden runs are not stored, so a lookup for one misses.
    if (in.run_mode == RunMode::kHiddenLayout) return;
    StandaloneNode& node = tree_of(c).nodes[n];
    StandaloneNode::Key k = key_of(in);
    if (in.run_mode == RunMode::kPerformLayout) {
      node.final_layout = StandaloneNode::Entry{k, out};
      return;
    }
    for (StandaloneNode::Entry& e : node.cache) {
      if (e.key == k) {
        e.out = out;
        return;
      }
    }
    if (node.cache.size() >= 9) {
      // Once nine entries exist, the oldest slot in turn is overwritten: the tenth key after a
      // fresh start replaces slot 0, the eleventh slot 1. Clearing the cache keeps next_victim,
      // which stays below 9 and is used only when the cache is full.
      node.cache[node.next_victim] = {k, out};
      node.next_victim = uint8_t((node.next_victim + 1) % 9);
      return;
    }
    node.cache.push_back({k, out});
  };
  lt.cache_clear = [](void* c, uint32_t n) { tree_of(c).nodes[n].clear_cache(); };
  lt.set_layout = [](void* c, uint32_t n, const NodeLayout& l) { tree_of(c).nodes[n].layout = l; };
  lt.item_cache = [](void* c, uint32_t n) { return &tree_of(c).nodes[n].items; };
  return lt;
}

}  // namespace zarn::layout
