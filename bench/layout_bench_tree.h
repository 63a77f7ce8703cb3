#pragma once
// The 10,021-node tree of the layout benchmarks: a column of 20 rows, each of 20 columns of 24
// leaves. `add(style, parent)` makes a node and answers its id (parent kNoParent for the root);
// the leaf the benchmarks change is answered.
#include <cstdint>

#include "zarn-layout/src/engine/style.h"

namespace bench_tree {

inline constexpr uint32_t kNoParent = 0xFFFFFFFFu;

template <class Add>
uint32_t build_layout_bench_tree(Add&& add) {
  using namespace zarn::layout;
  uint32_t changed_leaf = 0;
  FullStyle root;
  root.flex_direction = FlexDirection::kColumn;
  root.size = {Dimension::length(1920.0f), Dimension::length(1080.0f)};
  root.padding = {LengthPercentage::length(4.0f), LengthPercentage::length(4.0f), LengthPercentage::length(4.0f),
                  LengthPercentage::length(4.0f)};
  uint32_t r = add(root, kNoParent);
  for (int i = 0; i < 20; ++i) {
    FullStyle row;
    row.flex_grow = 1.0f;
    row.gap = {LengthPercentage::length(2.0f), LengthPercentage::length(2.0f)};
    uint32_t rw = add(row, r);
    for (int j = 0; j < 20; ++j) {
      FullStyle col;
      col.flex_direction = FlexDirection::kColumn;
      col.flex_grow = 1.0f;
      col.flex_basis = Dimension::length(0.0f);
      col.padding.top = LengthPercentage::length(1.0f);
      uint32_t c = add(col, rw);
      for (int k = 0; k < 24; ++k) {
        FullStyle leaf;
        if (k % 3 == 0) {
          leaf.flex_grow = 1.0f;
        } else {
          leaf.size.height = Dimension::length(1.0f + float(k % 5));
          leaf.size.width = Dimension::percent(0.5f + 0.02f * float(k % 7));
        }
        leaf.margin.left = LengthPercentageAuto::length(float(k % 2));
        uint32_t l = add(leaf, c);
        if (i == 10 && j == 10 && k == 10) changed_leaf = l;
      }
    }
  }
  return changed_leaf;
}

// A new value for each iteration: exact steps of 1/4096 px from `base`, a million before one
// repeats, so that no cached answer of an earlier iteration stands in for the work.
inline float fresh_length(float base, uint32_t& step) { return base + float(++step % (1u << 20)) / 4096.0f; }

}  // namespace bench_tree
