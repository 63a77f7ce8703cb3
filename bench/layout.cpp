// Layout of a 10,021-node tree: a column of 20 rows, each of 20 columns of 24 leaves, laid out
// from scratch and again after one leaf changed, each time to a value it never had before so
// that no cached answer of an earlier iteration can stand in for the work. A new height moves
// every row (the rows share the column's free space); a new width stays inside its column.
#include <benchmark/benchmark.h>

#include "zarn-layout/src/engine/standalone.h"

using namespace zarn::layout;

namespace {

StandaloneTree make_tree(uint32_t* changed_leaf) {
  StandaloneTree t;
  FullStyle root;
  root.flex_direction = FlexDirection::kColumn;
  root.size = {Dimension::length(1920.0f), Dimension::length(1080.0f)};
  root.padding = {LengthPercentage::length(4.0f), LengthPercentage::length(4.0f),
                  LengthPercentage::length(4.0f), LengthPercentage::length(4.0f)};
  uint32_t r = standalone_add(t, root);
  for (int i = 0; i < 20; ++i) {
    FullStyle row;
    row.flex_grow = 1.0f;
    row.gap = {LengthPercentage::length(2.0f), LengthPercentage::length(2.0f)};
    uint32_t rw = standalone_add(t, row, r);
    for (int j = 0; j < 20; ++j) {
      FullStyle col;
      col.flex_direction = FlexDirection::kColumn;
      col.flex_grow = 1.0f;
      col.flex_basis = Dimension::length(0.0f);
      col.padding.top = LengthPercentage::length(1.0f);
      uint32_t c = standalone_add(t, col, rw);
      for (int k = 0; k < 24; ++k) {
        FullStyle leaf;
        if (k % 3 == 0) {
          leaf.flex_grow = 1.0f;
        } else {
          leaf.size.height = Dimension::length(1.0f + float(k % 5));
          leaf.size.width = Dimension::percent(0.5f + 0.02f * float(k % 7));
        }
        leaf.margin.left = LengthPercentageAuto::length(float(k % 2));
        uint32_t l = standalone_add(t, leaf, c);
        if (i == 10 && j == 10 && k == 10) *changed_leaf = l;
      }
    }
  }
  return t;
}

const Size<AvailableSpace> kViewport{AvailableSpace::definite(1920.0f),
                                     AvailableSpace::definite(1080.0f)};

void BM_LayoutFromScratch(benchmark::State& state) {
  uint32_t leaf = 0;
  StandaloneTree t = make_tree(&leaf);
  LayoutTree lt = standalone_layout_tree(t);
  for (auto _ : state) {
    for (StandaloneNode& n : t.nodes) n.clear_cache();
    compute_root_layout(lt, 0, kViewport);
    benchmark::DoNotOptimize(t.nodes.back().layout.size.width);
  }
  state.counters["nodes"] = double(t.nodes.size());
  state.counters["ms_per_1000_nodes"] = benchmark::Counter(
      double(state.iterations()) * double(t.nodes.size()) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_LayoutFromScratch)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterLeafChange(benchmark::State& state) {
  uint32_t leaf = 0;
  StandaloneTree t = make_tree(&leaf);
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, 0, kViewport);
  uint32_t step = 0;
  for (auto _ : state) {
    // Exact steps of 1/4096 px: a million distinct heights before one repeats.
    const float h = 3.0f + float(++step % (1u << 20)) / 4096.0f;
    t.nodes[leaf].style.size.height = Dimension::length(h);
    standalone_mark_dirty(t, leaf);
    compute_root_layout(lt, 0, kViewport);
    benchmark::DoNotOptimize(t.nodes[leaf].layout.size.height);
  }
  state.counters["nodes"] = double(t.nodes.size());
}
BENCHMARK(BM_LayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);

// A change that stays local: a new width of a leaf in a stretched column moves nothing else, so
// everything outside its ancestors is answered from the caches.
void BM_LayoutAfterLeafWidthChange(benchmark::State& state) {
  uint32_t leaf = 0;
  StandaloneTree t = make_tree(&leaf);
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, 0, kViewport);
  uint32_t step = 0;
  for (auto _ : state) {
    const float w = 10.0f + float(++step % (1u << 20)) / 4096.0f;
    t.nodes[leaf].style.size.width = Dimension::length(w);
    standalone_mark_dirty(t, leaf);
    compute_root_layout(lt, 0, kViewport);
    benchmark::DoNotOptimize(t.nodes[leaf].layout.size.width);
  }
  state.counters["nodes"] = double(t.nodes.size());
}
BENCHMARK(BM_LayoutAfterLeafWidthChange)->Unit(benchmark::kMicrosecond);

}  // namespace
