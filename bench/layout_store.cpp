// The tree of layout_bench_tree.h laid out through the layout node store, as the runtime lays
// out: every pass syncs the whole tree, then one engine run. From scratch (a new store each
// time, and beside an existing store laying the tree out again with every cache emptied) and
// after one leaf changed, to a value it never had before (a new height moves every row, a new
// width stays inside its column), through the store alone and through resolve_layout as a
// frame turn lays out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/layout_bench_tree.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/resolve_layout.h"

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

// `nodes`, when given, gets each description's node.
uint32_t sync(LayoutStore& s, const std::vector<Desc>& t, uint32_t i, std::vector<uint32_t>* nodes) {
  const size_t start = s.child_stack.size();
  for (uint32_t c : t[i].children) s.child_stack.push_back(sync(s, t, c, nodes));
  const uint32_t node = layout_store_sync_node(s, i + 1, i, t[i].style, false, 0, false, start, false).node;
  if (nodes) (*nodes)[i] = node;
  return node;
}

uint32_t build_pass(LayoutStore& s, const std::vector<Desc>& t, std::vector<uint32_t>* nodes = nullptr) {
  layout_store_begin_pass(s);
  const uint32_t root = sync(s, t, 0, nodes);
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

// On a loaded machine separate runs drift apart: a fresh store's first layout and an existing
// store's layout of the same tree with every cache emptied take turns; the fastest of each is
// kept.
void BM_FreshStoreBesideExisting(benchmark::State& state) {
  uint32_t leaf = 0;
  const std::vector<Desc> t = make_tree(&leaf);
  LayoutStore existing = layout_store_with_capacity(t.size());
  layout_store_compute(existing, build_pass(existing, t), kViewport, {});
  std::vector<uint32_t> all(existing.nodes.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  double fresh_ms = 1e9, existing_ms = 1e9;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = clock::now();
    {
      LayoutStore s = layout_store_with_capacity(t.size());
      const uint32_t root = build_pass(s, t);
      layout_store_compute(s, root, kViewport, {});
      benchmark::DoNotOptimize(s.nodes[root].result.height);
    }
    const auto t1 = clock::now();
    layout_store_invalidate_nodes(existing, all);
    const uint32_t root = build_pass(existing, t);
    layout_store_compute(existing, root, kViewport, {});
    benchmark::DoNotOptimize(existing.nodes[root].result.height);
    const auto t2 = clock::now();
    fresh_ms = std::min(fresh_ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
    existing_ms = std::min(existing_ms, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["fresh_ms"] = fresh_ms;
  state.counters["existing_ms"] = existing_ms;
  state.counters["ratio"] = fresh_ms / existing_ms;
}
BENCHMARK(BM_FreshStoreBesideExisting)->Unit(benchmark::kMillisecond)->Iterations(30);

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

// The leaf's height (or width) change through resolve_layout, as a frame turn lays out after its
// build pass: the engine run, then the ids and the rectangles of the records the change moved
// (the texts: none here). With `assign_all`, every record's rectangles are assigned again, as
// when the records are new.
void resolve_leaf_change(benchmark::State& state, bool height, bool assign_all) {
  uint32_t leaf = 0;
  std::vector<Desc> t = make_tree(&leaf);
  zarn::RuntimeBuildState rt;
  LayoutStore s = layout_store_with_capacity(t.size());
  std::vector<uint32_t> nodes(t.size());
  std::vector<zarn::ElementRecord> records(t.size());
  for (uint32_t i = 0; i < t.size(); ++i) {
    records[i].key_path = "e" + std::to_string(i);
    for (uint32_t c : t[i].children) records[c].parent = i;
  }
  zarn::IdIndex by_id;
  zarn::LayoutTurnInputs in;
  in.viewport_w = 1920.0f;
  in.viewport_h = 1080.0f;
  auto turn = [&] {
    const uint32_t root = build_pass(s, t, &nodes);
    for (uint32_t i = 0; i < t.size(); ++i) records[i].layout_node = nodes[i];
    zarn::layout_root_style(s, root, t[0].style, in.viewport_w, in.viewport_h, false);
    const auto start = std::chrono::steady_clock::now();
    zarn::resolve_layout(rt, s, by_id, records, in);
    return std::chrono::steady_clock::now() - start;
  };
  turn();
  // The same records again: their ids map to their indices and their rectangles are the last
  // layout's, as a relayout's are.
  in.index_exact = true;
  in.rects_current = !assign_all;
  uint32_t step = 0;
  for (auto _ : state) {
    const Dimension d = Dimension::length(bench_tree::fresh_length(height ? 3.0f : 10.0f, step));
    if (height) style_set_height(t[leaf].style, d);
    else style_set_width(t[leaf].style, d);
    state.SetIterationTime(std::chrono::duration<double>(turn()).count());
    benchmark::DoNotOptimize(records.back().rect[1]);
  }
  state.counters["nodes"] = double(t.size());
}

void BM_ResolveLayoutAfterLeafChange(benchmark::State& state) { resolve_leaf_change(state, true, false); }
BENCHMARK(BM_ResolveLayoutAfterLeafChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ResolveLayoutAfterLeafWidthChange(benchmark::State& state) { resolve_leaf_change(state, false, false); }
BENCHMARK(BM_ResolveLayoutAfterLeafWidthChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ResolveLayoutAfterLeafWidthChangeAssigningAll(benchmark::State& state) {
  resolve_leaf_change(state, false, true);
}
BENCHMARK(BM_ResolveLayoutAfterLeafWidthChangeAssigningAll)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
