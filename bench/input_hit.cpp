// The queries every pointer event and every queued interaction make: the key lookup, the hit
// test from the top of the paint order, and a pointer move's walk over all hit regions.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/pointer.h"

namespace {

using namespace zarn;

// A list of rows, each a panel with a label and a button: 3 elements and 3 hit regions a row.
struct Page {
  std::vector<ElementRecord> elements;
  motion::MotionScene scene;
  HitRegions hits;
  InputState input;
  Rc<HandlerFn> press = Rc<HandlerFn>::make([](Cx&, const Interaction&) {});

  explicit Page(int rows) {
    add(std::nullopt, "list", {0, 0, 800, float(rows) * 40});
    for (int r = 0; r < rows; ++r) {
      const float y = float(r) * 40;
      const uint32_t row = add(0, "row-" + std::to_string(r), {0, y, 800, y + 40});
      add(row, "label", {10, y + 5, 600, y + 35});
      const uint32_t button = add(row, "open", {700, y + 5, 790, y + 35});
      elements[button].handlers.mut().on_press = press;
    }
  }

  uint32_t add(std::optional<uint32_t> parent, std::string key, HitRect rect) {
    const uint32_t i = uint32_t(elements.size());
    ElementRecord e;
    e.parent = parent;
    e.key_path = join_key_path(parent ? std::string_view(elements[*parent].key_path) : "", key, 0);
    e.set_key(std::move(key));
    e.node_id = i + 1;
    e.abs_rect[0] = rect.x0, e.abs_rect[1] = rect.y0, e.abs_rect[2] = rect.x1, e.abs_rect[3] = rect.y1;
    e.rect[2] = rect.x1 - rect.x0, e.rect[3] = rect.y1 - rect.y0;
    elements.push_back(std::move(e));
    std::optional<uint32_t> parent_node;
    if (parent) parent_node = motion::scene_node_index(scene, motion::NodeId(*parent + 1));
    motion::scene_insert_node(scene, motion::NodeId(i + 1), parent_node, motion::SceneNode{});
    hits.regions.push_back({i + 1, rect});
    hits.element_of_node[i + 1] = i;
    return i;
  }

  InputTables tables() {
    InputTables t;
    t.elements = elements;
    t.scene = &scene;
    t.hits = &hits;
    t.window_width = 800;
    t.window_height = 600;
    t.focus = &input.focus;
    t.modal = &input.modal;
    return t;
  }
};

void BM_ElementIndexForKey(benchmark::State& state) {
  Page page(int(state.range(0)));
  const InputTables t = page.tables();
  const std::string last = page.elements.back().key_path;
  for (auto _ : state) benchmark::DoNotOptimize(element_index_for_key(t, last));
}
BENCHMARK(BM_ElementIndexForKey)->Arg(100)->Arg(1000);

// The button of the first row: the walk from the top passes every later row's regions.
void BM_HitTestBottomRow(benchmark::State& state) {
  Page page(int(state.range(0)));
  const InputTables t = page.tables();
  for (auto _ : state) benchmark::DoNotOptimize(hit_test_point(t, {750, 20}));
}
BENCHMARK(BM_HitTestBottomRow)->Arg(100)->Arg(1000);

void BM_PointerMove(benchmark::State& state) {
  Page page(int(state.range(0)));
  const InputTables t = page.tables();
  float x = 0;
  for (auto _ : state) {
    pointer_move(page.input, t, {x, 20}, true);
    x = x < 790 ? x + 1 : 0;
    page.input.interactions.clear();
  }
}
BENCHMARK(BM_PointerMove)->Arg(100)->Arg(1000);

// A click: press and release on a button near the top of a long list.
void BM_Click(benchmark::State& state) {
  Page page(int(state.range(0)));
  InputTables t = page.tables();
  double now = 0;
  for (auto _ : state) {
    t.now = now;
    now += 1;
    pointer_press(page.input, t, {750, 20});
    pointer_release(page.input, t, {750, 20});
    page.input.interactions.clear();
  }
}
BENCHMARK(BM_Click)->Arg(100)->Arg(1000);

}  // namespace
