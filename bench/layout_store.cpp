// The 10,021-node tree of bench/layout.cpp laid out through the layout node store, as the
// runtime lays out: every pass syncs the whole tree, then one engine run. From scratch (a new
// store each time) and after one leaf changed, to a value it never had before (see
// bench/layout.cpp: a new height moves every row, a new width stays inside its column).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"

using namespace zarn::layout;

namespace {

struct Desc {
  LayoutStyle style;
  std::vector<uint32_t> children;
};

uint32_t add(std::vector<Desc>& t, const FullStyle& s, uint32_t parent) {
  t.push_back({pack_layout_style(s), {}});
  const uint32_t id = uint32_t(t.size() - 1);
  if (parent != UINT32_MAX) t[parent].children.push_back(id);
  return id;
}

std::vector<Desc> make_tree(uint32_t* changed_leaf) {
  std::vector<Desc> t;
  FullStyle root;
  root.flex_direction = FlexDirection::kColumn;
  root.size = {Dimension::length(1920.0f), Dimension::length(1080.0f)};
  root.padding = {LengthPercentage::length(4.0f), LengthPercentage::length(4.0f),
                  LengthPercentage::length(4.0f), LengthPercentage::length(4.0f)};
  uint32_t r = add(t, root, UINT32_MAX);
  for (int i = 0; i < 20; ++i) {
    FullStyle row;
    row.flex_grow = 1.0f;
    row.gap = {LengthPercentage::length(2.0f), LengthPercentage::length(2.0f)};
    uint32_t rw = add(t, row, r);
    for (int j = 0; j < 20; ++j) {
      FullStyle col;
      col.flex_direction = FlexDirection::kColumn;
      col.flex_grow = 1.0f;
      col.flex_basis = Dimension::length(0.0f);
      col.padding.top = LengthPercentage::length(1.0f);
      uint32_t c = add(t, col, rw);
      for (int k = 0; k < 24; ++k) {
        FullStyle leaf;
        if (k % 3 == 0) {
          leaf.flex_grow = 1.0f;
        } else {
          leaf.size.height = Dimension::length(1.0f + float(k % 5));
          leaf.size.width = Dimension::percent(0.5f + 0.02f * float(k % 7));
        }
        leaf.margin.left = LengthPercentageAuto::length(float(k % 2));
        uint32_t l = add(t, leaf, c);
        if (i == 10 && j == 10 && k == 10) *changed_leaf = l;
      }
    }
  }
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

// The engine run alone after one leaf changed: the pass that synced the change is not timed.
void BM_StoreLayoutAfterLeafChange(benchmark::State& state) {
  uint32_t leaf = 0;
  std::vector<Desc> t = make_tree(&leaf);
  LayoutStore s = layout_store_with_capacity(t.size());
  uint32_t root = build_pass(s, t);
  layout_store_compute(s, root, kViewport, {});
  uint32_t step = 0;
  for (auto _ : state) {
    // Exact steps of 1/4096 px: a million distinct heights before one repeats.
    style_set_height(t[leaf].style, Dimension::length(3.0f + float(++step % (1u << 20)) / 4096.0f));
    root = build_pass(s, t);
    const auto started = std::chrono::steady_clock::now();
    layout_store_compute(s, root, kViewport, {});
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    benchmark::DoNotOptimize(s.nodes[root].result.height);
  }
  state.counters["nodes"] = double(t.size());
}
BENCHMARK(BM_StoreLayoutAfterLeafChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A new width of the same leaf stays inside its column: the rest answers from the caches.
void BM_StoreLayoutAfterLeafWidthChange(benchmark::State& state) {
  uint32_t leaf = 0;
  std::vector<Desc> t = make_tree(&leaf);
  LayoutStore s = layout_store_with_capacity(t.size());
  uint32_t root = build_pass(s, t);
  layout_store_compute(s, root, kViewport, {});
  uint32_t step = 0;
  for (auto _ : state) {
    style_set_width(t[leaf].style, Dimension::length(10.0f + float(++step % (1u << 20)) / 4096.0f));
    root = build_pass(s, t);
    const auto started = std::chrono::steady_clock::now();
    layout_store_compute(s, root, kViewport, {});
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    benchmark::DoNotOptimize(s.nodes[root].result.height);
  }
  state.counters["nodes"] = double(t.size());
}
BENCHMARK(BM_StoreLayoutAfterLeafWidthChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A whole turn after one leaf changed: the build pass's syncs and the engine run.
void BM_StoreSyncAndLayoutAfterLeafChange(benchmark::State& state) {
  uint32_t leaf = 0;
  std::vector<Desc> t = make_tree(&leaf);
  LayoutStore s = layout_store_with_capacity(t.size());
  uint32_t root = build_pass(s, t);
  layout_store_compute(s, root, kViewport, {});
  uint32_t step = 0;
  for (auto _ : state) {
    style_set_height(t[leaf].style, Dimension::length(3.0f + float(++step % (1u << 20)) / 4096.0f));
    root = build_pass(s, t);
    layout_store_compute(s, root, kViewport, {});
    benchmark::DoNotOptimize(s.nodes[root].result.height);
  }
  state.counters["nodes"] = double(t.size());
}
BENCHMARK(BM_StoreSyncAndLayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);

}  // namespace
