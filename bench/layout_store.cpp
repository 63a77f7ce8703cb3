// The tree of layout_bench_tree.h laid out through the layout node store, as the runtime lays
// out: every pass syncs the whole tree, then one engine run. From scratch (a new store each
// time) and after one leaf changed, to a value it never had before (a new height moves every
// row, a new width stays inside its column).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/layout_bench_tree.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"

using namespace zarn::layout;

namespace {

struct Desc {
  LayoutStyle style;
  std::vector<uint32_t> children;
};

std::vector<Desc> make_tree(uint32_t* changed_leaf) {
  std::vector<Desc> t;
  *changed_leaf = bench_tree::build_layout_bench_tree([&](const FullStyle& s, uint32_t parent) {
    t.push_back({pack_layout_style(s), {}});
    const uint32_t id = uint32_t(t.size() - 1);
    if (parent != bench_tree::kNoParent) t[parent].children.push_back(id);
    return id;
  });
  return t;
}

uint32_t sync(LayoutStore& s, const std::vector<Desc>& t, uint32_t i) {
  const size_t start = s.child_stack.size();
  for (uint32_t c : t[i].children) s.child_stack.push_back(sync(s, t, c));
  return layout_store_sync_node(s, i + 1, i, t[i].style, false, 0, false, start, false).node;
}

uint32_t build_pass(LayoutStore& s, const std::vector<Desc>& t) {
  layout_store_begin_pass(s);
  const uint32_t root = sync(s, t, 0);
  layout_store_end_pass(s);
  return root;
}

const Size<AvailableSpace> kViewport{AvailableSpace::definite(1920.0f),
                                     AvailableSpace::definite(1080.0f)};

void BM_StoreLayoutFromScratch(benchmark::State& state) {
  uint32_t leaf = 0;
  const std::vector<Desc> t = make_tree(&leaf);
  for (auto _ : state) {
    LayoutStore s = layout_store_with_capacity(t.size());
    const uint32_t root = build_pass(s, t);
    layout_store_compute(s, root, kViewport, {});
    benchmark::DoNotOptimize(s.nodes[root].result.height);
  }
  state.counters["nodes"] = double(t.size());
}
BENCHMARK(BM_StoreLayoutFromScratch)->Unit(benchmark::kMillisecond);

// One leaf's height (or width) changes each iteration; with `whole_turn` the build pass that
// syncs the change is timed too, else only the engine run.
void leaf_change(benchmark::State& state, bool height, bool whole_turn) {
  uint32_t leaf = 0;
  std::vector<Desc> t = make_tree(&leaf);
  LayoutStore s = layout_store_with_capacity(t.size());
  uint32_t root = build_pass(s, t);
  layout_store_compute(s, root, kViewport, {});
  uint32_t step = 0;
  for (auto _ : state) {
    const auto turn = std::chrono::steady_clock::now();
    const Dimension d = Dimension::length(bench_tree::fresh_length(height ? 3.0f : 10.0f, step));
    if (height) style_set_height(t[leaf].style, d);
    else style_set_width(t[leaf].style, d);
    root = build_pass(s, t);
    const auto engine = std::chrono::steady_clock::now();
    layout_store_compute(s, root, kViewport, {});
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - (whole_turn ? turn : engine)).count());
    benchmark::DoNotOptimize(s.nodes[root].result.height);
  }
  state.counters["nodes"] = double(t.size());
}

void BM_StoreLayoutAfterLeafChange(benchmark::State& state) { leaf_change(state, true, false); }
BENCHMARK(BM_StoreLayoutAfterLeafChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StoreLayoutAfterLeafWidthChange(benchmark::State& state) { leaf_change(state, false, false); }
BENCHMARK(BM_StoreLayoutAfterLeafWidthChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StoreSyncAndLayoutAfterLeafChange(benchmark::State& state) { leaf_change(state, true, true); }
BENCHMARK(BM_StoreSyncAndLayoutAfterLeafChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
