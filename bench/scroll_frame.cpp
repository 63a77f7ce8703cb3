// Scrolling's per-frame work: the offsets pass over many flinging viewports, the virtual stack
// motion of many animating rows, and the key lookup that names an element at the end of a long
// table.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/scroll/key_lookup.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"

namespace {

using namespace zarn;

struct Window {
  std::vector<ElementRecord> elements;
  motion::MotionScene scene;
  ScrollRuntime scroll;

  uint32_t add(std::optional<uint32_t> parent, std::string key, float y0, float y1) {
    const uint32_t i = uint32_t(elements.size());
    ElementRecord e;
    e.parent = parent;
    e.key_path = join_key_path(parent ? std::string_view(elements[*parent].key_path) : "", key, 0);
    e.key = std::move(key);
    e.node_id = i + 1;
    e.abs_rect[1] = y0;
    e.abs_rect[2] = 800;
    e.abs_rect[3] = y1;
    elements.push_back(std::move(e));
    std::optional<uint32_t> parent_node;
    if (parent) parent_node = motion::scene_node_index(scene, motion::NodeId(*parent + 1));
    motion::scene_insert_node(scene, motion::NodeId(i + 1), parent_node, motion::SceneNode{});
    return i;
  }
  ScrollTables tables() {
    ScrollTables t;
    t.elements = elements;
    t.scene = &scene;
    return t;
  }
};

// `viewports` side-by-side lists of 20 rows of 200 px in 600 px viewports, all flinging.
void BM_ScrollOffsetsPass(benchmark::State& state) {
  Window w;
  const uint32_t root = w.add(std::nullopt, "root", 0, 600);
  std::vector<uint64_t> lists;
  for (int v = 0; v < state.range(0); ++v) {
    const uint32_t list = w.add(root, "list-" + std::to_string(v), 0, 600);
    w.elements[list].semantics.mut().scroll_mode = 0;
    for (int r = 0; r < 20; ++r) w.add(list, "row-" + std::to_string(r), 200.0f * r, 200.0f * (r + 1));
    lists.push_back(w.elements[list].node_id);
    w.scroll.states[lists.back()] = scroll_state_new(0, false, 800, 600);
  }
  const ScrollTables t = w.tables();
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
  const uint32_t root = w.add(std::nullopt, "root", 0, 600);
  const uint32_t list = w.add(root, "list", 0, 600);
  w.elements[list].semantics.mut().scroll_mode = 0;
  const uint32_t stack = w.add(list, "stack", 0, 0);
  w.elements[stack].semantics.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  VirtualStackState& e = w.scroll.stacks[w.elements[stack].node_id];
  for (int r = 0; r < state.range(0); ++r) {
    const uint32_t row = w.add(stack, "row-" + std::to_string(r), 0, 40);
    e.children.push_back(w.elements[row].node_id);
    MotionAxis& a = w.scroll.row_heights[w.elements[row].node_id];
    a.position = a.target = 40;
  }
  w.scroll.states[w.elements[list].node_id] = scroll_state_new(0, false, 800, 600);
  const ScrollTables t = w.tables();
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
  const uint32_t root = w.add(std::nullopt, "root", 0, 600);
  const uint32_t list = w.add(root, "list", 0, 600);
  for (int r = 0; r < state.range(0); ++r) w.add(list, "row-" + std::to_string(r), 0, 40);
  const ScrollTables t = w.tables();
  const std::string key = "list/row-" + std::to_string(state.range(0) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(element_named_by_key(t, key));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyNamesElement)->Arg(5000);

}  // namespace
