// Scrolling's per-frame work: the offsets pass over many flinging viewports, the virtual stack
// motion of many animating rows, and the key lookup that names an element at the end of a long
// table.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/scroll/key_lookup.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"
#include "zarn/tests/runtime_fixture.h"

namespace {

using namespace zarn;

// The windows are the tests' runtime fixture, without hit regions.
using Window = test::RuntimeFixture;

HitRect band(float y0, float y1) { return {0, y0, 800, y1}; }

// `viewports` side-by-side lists of 20 rows of 200 px in 600 px viewports, all flinging.
void BM_ScrollOffsetsPass(benchmark::State& state) {
  Window w;
  const uint32_t root = w.add(std::nullopt, "root", band(0, 600), false);
  std::vector<uint64_t> lists;
  for (int v = 0; v < state.range(0); ++v) {
    const uint32_t list = w.viewport(w.add(root, "list-" + std::to_string(v), band(0, 600), false));
    for (int r = 0; r < 20; ++r)
      w.add(list, "row-" + std::to_string(r), band(200.0f * r, 200.0f * (r + 1)), false);
    w.scroll_state(list);
    lists.push_back(w.elements[list].node_id);
  }
  const ScrollTables t = w.scroll_tables();
  for (auto _ : state) {
    for (uint64_t id : lists) {
      ScrollState& s = w.scroll.states[id];
      s.offset = 1000;
      scroll_set_fling(s, 2000);
    }
    benchmark::DoNotOptimize(scroll_offsets_update(w.scroll, t, nullptr, 1.0f / 60));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrollOffsetsPass)->Arg(10)->Arg(200);

// One stack of `rows` rows whose heights all ease to new targets every frame.
void BM_VirtualStackMotion(benchmark::State& state) {
  Window w;
  const uint32_t root = w.add(std::nullopt, "root", band(0, 600), false);
  const uint32_t list = w.viewport(w.add(root, "list", band(0, 600), false));
  const uint32_t stack = w.add(list, "stack", band(0, 0), false);
  VirtualStackState& e = w.stack(stack);
  for (int r = 0; r < state.range(0); ++r)
    w.row(stack, w.add(stack, "row-" + std::to_string(r), band(0, 40), false));
  w.scroll_state(list);
  const ScrollTables t = w.scroll_tables();
  float target = 40;
  for (auto _ : state) {
    target = target == 40 ? 80 : 40;
    for (uint64_t id : e.children) scroll_animator_retarget(w.scroll.row_heights[id], target);
    benchmark::DoNotOptimize(virtual_stack_motion_step(w.scroll, t, 1.0f / 60));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VirtualStackMotion)->Arg(100)->Arg(1000);

// The last of `count` keyed rows named by a key with a list level skipped.
void BM_KeyNamesElement(benchmark::State& state) {
  Window w;
  const uint32_t root = w.add(std::nullopt, "root", band(0, 600), false);
  const uint32_t list = w.add(root, "list", band(0, 600), false);
  for (int r = 0; r < state.range(0); ++r)
    w.add(list, "row-" + std::to_string(r), band(0, 40), false);
  const ScrollTables t = w.scroll_tables();
  const std::string key = "list/row-" + std::to_string(state.range(0) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(element_named_by_key(t, key));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyNamesElement)->Arg(5000);

}  // namespace
