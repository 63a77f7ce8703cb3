// Building element trees, the sibling key check and syncing the layout node store: the parts of
// every full build that run before the engine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarn-layout/src/store.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/key_check.h"

namespace {

using namespace zarn;

// Builds a list of keyed rows with two text elements each, and times three steps over it:
// constructing the tree, checking it for duplicate keys, and running it through one pass of the
// layout store. The tree is built inside the timed loop only for the first; the other two build it
// once and reuse it.
El row(int i) {
  El r;
  r.key = "row-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  r = el_corner_radius(std::move(r), 6);
  return el_children(std::move(r), {text_from_str("Session name"), text_from_str("running")});
}

El tree(int rows) {
  std::vector<El> kids;
  kids.reserve(rows);
  for (int i = 0; i < rows; ++i) kids.push_back(row(i));
  El list;
  list.key = "list";
  return el_children(std::move(list), std::move(kids));
}

void BM_BuildTree(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tree(int(state.range(0))));
  // A row and its two texts count as three, so 300 rows give 900 items an iteration; the list root
  // is left out.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_BuildTree)->Arg(300);

void BM_KeyCheckClean(benchmark::State& state) {
  El root = tree(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(dup_key_check(root));
}
BENCHMARK(BM_KeyCheckClean)->Arg(300);

// Ids and indices are handed out parent first, but a node is synced after its children, whose
// returned nodes wait on child_stack. The stack height on entry is passed as `start` to mark where
// this node's own children begin.
uint32_t sync_tree(layout::LayoutStore& s, const El& e, uint64_t& id, uint32_t& index) {
  const size_t start = s.child_stack.size();
  const uint64_t my_id = id++;
  const uint32_t my_index = index++;
  for (const El& c : e.children) s.child_stack.push_back(sync_tree(s, c, id, index));
  return layout::layout_store_sync_node(s, my_id, my_index, e.style, e.text.has(), 1, false, start, false).node;
}

void BM_StoreSyncSteady(benchmark::State& state) {
  El root = tree(int(state.range(0)));
  // The store outlives the iterations while the counters restart at 1 and 0, so later passes
  // present the same ids again.
  layout::LayoutStore s = layout::layout_store_with_capacity(0);
  for (auto _ : state) {
    layout::layout_store_begin_pass(s);
    uint64_t id = 1;
    uint32_t index = 0;
    sync_tree(s, root, id, index);
    layout::layout_store_end_pass(s);
    layout::layout_store_clear_marks(s);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(s.ids.size()));
}
BENCHMARK(BM_StoreSyncSteady)->Arg(300);

}  // namespace
