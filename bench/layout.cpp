// Layout of the 10,021-node tree of layout_bench_tree.h through the standalone tree, from
// scratch and again after one leaf changed, each time to a value it never had before. A new
// height moves every row (the rows share the column's free space); a new width stays inside
// its column.
#include <benchmark/benchmark.h>

#include "bench/layout_bench_tree.h"
#include "zarn-layout/src/engine/standalone.h"

using namespace zarn::layout;

namespace {

StandaloneTree make_tree(uint32_t* changed_leaf) {
  StandaloneTree t;
  *changed_leaf = bench_tree::build_layout_bench_tree(
      [&](const FullStyle& s, uint32_t parent) { return standalone_add(t, s, parent); });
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

// `height`: the leaf's height changes, else its width.
void leaf_change(benchmark::State& state, bool height) {
  uint32_t leaf = 0;
  StandaloneTree t = make_tree(&leaf);
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, 0, kViewport);
  uint32_t step = 0;
  for (auto _ : state) {
    Dimension& d = height ? t.nodes[leaf].style.size.height : t.nodes[leaf].style.size.width;
    d = Dimension::length(bench_tree::fresh_length(height ? 3.0f : 10.0f, step));
    standalone_mark_dirty(t, leaf);
    compute_root_layout(lt, 0, kViewport);
    benchmark::DoNotOptimize(t.nodes[leaf].layout.size.height);
  }
  state.counters["nodes"] = double(t.nodes.size());
}

void BM_LayoutAfterLeafChange(benchmark::State& state) { leaf_change(state, true); }
BENCHMARK(BM_LayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);

void BM_LayoutAfterLeafWidthChange(benchmark::State& state) { leaf_change(state, false); }
BENCHMARK(BM_LayoutAfterLeafWidthChange)->Unit(benchmark::kMicrosecond);

}  // namespace
