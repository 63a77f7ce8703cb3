/*
 * Works out the order in which elements are painted: siblings are sorted by stacking order, then
 * bucket, then table index, and the tree is walked parent before children. Lifted subtrees are
 * left out of the main walk and appended afterwards, so they paint above the rest. An empty result
 * means table order.
 */
#include "zarn/src/runtime/frame_end/frame_index_tree.h"

#include <algorithm>
#include <tuple>

#include "zarn/src/el/flags.h"

namespace zarn {

int16_t element_z_order(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d ? int16_t(d->motion.stacking_order) : int16_t(0);
}

namespace {

// 0 ordinary, 1 sticky, 2 anchored: later buckets paint above earlier ones of the same order.
uint32_t bucket_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  if (!p) return 0;
  if (p->anchor && p->anchor->anchor_key) return 2;
  if (p->sticky && p->sticky->edge != kStickyNone) return 1;
  return 0;
}

}  // namespace

void frame_index_tree(const PaintOrderInputs& in, std::vector<uint32_t>& order) {
  order.clear();
  const uint32_t n = uint32_t(in.elements.size());
  if (n == 0) return;
  // Slot 0 lists the roots and slot i + 1 the children of element i; the value n marks the end of
  // a list.
  std::vector<uint32_t> first_child(size_t(n) + 1, n);
  std::vector<uint32_t> next_sibling(n, n);
  auto slot_of = [&](uint32_t i) -> uint32_t {
    const auto& p = in.elements[i].parent;
    return p ? uint32_t(*p) + 1 : 0;
  };
  auto push_front = [&](uint32_t i) {
    const uint32_t s = slot_of(i);
    next_sibling[i] = first_child[s];
    first_child[s] = i;
  };
  if (in.has_sticky || in.has_z_order) {
    struct Key {
      int16_t z;
      uint32_t bucket;
      uint32_t index;
    };
    std::vector<Key> keys(n);
    for (uint32_t i = 0; i < n; ++i)
      keys[i] = {element_z_order(in.elements[i]), in.has_sticky ? bucket_of(in.elements[i]) : 0u, i};
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return std::tie(a.z, a.bucket, a.index) < std::tie(b.z, b.bucket, b.index);
    });
    // Pushing to the front in reverse leaves each child list in sorted order. Element 0 with
    // children 1 and 2, where 1 has the higher stacking order, paints as 0, 2, 1.
    for (size_t k = n; k-- > 0;) push_front(keys[k].index);
  } else {
    for (uint32_t i = n; i-- > 0;) push_front(i);
  }

  std::vector<uint32_t> lifted;
  for (uint32_t i : in.lifted)
    if (i < n) lifted.push_back(i);
  if (in.has_top_layer)
    for (uint32_t i = 0; i < n; ++i)
      if (in.elements[i].tail_flags & kTailTopLayer) lifted.push_back(i);
  std::sort(lifted.begin(), lifted.end());
  lifted.erase(std::unique(lifted.begin(), lifted.end()), lifted.end());
  auto is_lifted = [&](uint32_t i) { return std::binary_search(lifted.begin(), lifted.end(), i); };

  order.reserve(n);
  // Pre-order over the child lists without recursion: climb the parent links back up.
  auto walk = [&](uint32_t start, std::optional<uint32_t> root) {
    uint32_t i = start;
    while (i != n) {
      // A lifted element met on the way is passed over with its subtree, except where it is the
      // root of its own walk; one nested in another lifted subtree is therefore still painted
      // once.
      const bool skip = is_lifted(i) && (!root || i != *root);
      if (!skip) order.push_back(i);
      uint32_t next = skip ? n : first_child[size_t(i) + 1];
      uint32_t at = i;
      while (next == n) {
        // The climb stops at the root of a lifted walk, before its siblings, which belong to
        // another walk.
        if (root && at == *root) return;
        next = next_sibling[at];
        if (next != n) break;
        const auto& p = in.elements[at].parent;
        if (!p) return;
        at = uint32_t(*p);
        if (root && at == *root) return;
      }
      i = next;
    }
  };
  walk(first_child[0], std::nullopt);
  for (uint32_t l : lifted) walk(l, l);

  bool identity = order.size() == n;
  for (uint32_t j = 0; identity && j < n; ++j) identity = order[j] == j;
  if (identity) order.clear();
}

}  // namespace zarn
