// The paint build over a 1,000-row list view: a window, a clipped list and rows with a rounded,
// bordered box and two children each; most rows lie outside the window. Once with nothing
// changed between frames, once with one row's fill changed before every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace {

using namespace zarn;

// Builds a list view by hand, with no view or layout run, and times paint_build over it. Each box
// is entered twice, as an element record and as a node of the motion scene, and the two must agree
// on identity, parent and rectangle. The scene is ticked once before painting starts, and each
// benchmark keeps one PaintBuildState across its iterations.
struct ListView {
  std::vector<ElementRecord> elements;
  motion::MotionScene scene;
  std::vector<uint32_t> rows;  // element index of each row
};

// The parent must have been added already, since its key path and node id are read here. Node ids
// are the index plus one, so the root at index 0 is node 1. The rectangle is relative to the
// parent.
uint32_t add(ListView& v, std::optional<uint32_t> parent, std::array<float, 4> rect) {
  const uint32_t i = static_cast<uint32_t>(v.elements.size());
  v.elements.emplace_back();
  ElementRecord& r = v.elements.back();
  r.parent = parent;
  r.node_id = i + 1;
  // Paths grow by element index: the first row is "root/1/2" and its icon "root/1/2/3".
  r.key_path = parent ? v.elements[*parent].key_path + "/" + std::to_string(i) : "root";
  for (int k = 0; k < 4; ++k) r.rect[k] = rect[k];
  motion::PresenceMount m;
  if (parent) m.parent = motion::NodeId{v.elements[*parent].node_id};
  m.frame = rect;
  motion::presence_enter(v.scene, motion::NodeId{r.node_id}, m, false, 0);
  return i;
}

void build(ListView& v, uint32_t rows) {
  v.scene.store.scale = 1.0f;
  const uint32_t root = add(v, std::nullopt, {0, 0, 760, 520});
  v.elements[root].visual.background = {0.96f, 0.96f, 0.97f, 1};
  const uint32_t list = add(v, root, {20, 20, 720, 480});
  v.elements[list].visual.decoration.mut().clip_content = 1;
  v.elements[list].visual.corner_radius = 12;
  for (uint32_t k = 0; k < rows; ++k) {
    // Rows are 36 apart and the list is 480 high, so row 13, at 468, is the last to start inside
    // the clip and row 14, at 504, lies outside it.
    const uint32_t row = add(v, list, {0, float(k) * 36, 720, 32});
    // This reference holds only until the next add, which may move the records as the vector
    // grows; the icon is therefore reached by index.
    ElementRecord& r = v.elements[row];
    r.visual.background = {1, 1, 1, 1};
    r.visual.corner_radius = 6;
    r.visual.border.mut().width = 1;
    r.visual.border.mut().color = {0.85f, 0.86f, 0.9f, 1};
    r.visual.border.mut().hover_color = {0.2f, 0.4f, 1, 0.08f};
    v.rows.push_back(row);
    const uint32_t icon = add(v, row, {8, 6, 20, 20});
    v.elements[icon].visual.background = {0.2f, 0.5f, 0.9f, 1};
    v.elements[icon].visual.corner_radius = 10;
    add(v, row, {36, 8, 300, 16});
  }
  motion::store_set_time(v.scene.store, 0);
  motion::scene_tick(v.scene);
}

PaintInputs inputs(const ListView& v) {
  PaintInputs in;
  in.elements = v.elements;
  in.scene = &v.scene;
  in.viewport_w = 760;
  in.viewport_h = 520;
  // Worked out here, ahead of the timed loop, from the finished tree. The scene is held by
  // pointer, so the view must outlive these inputs.
  in.tree = paint_tree_flags(v.elements);
  return in;
}

void BM_PaintListFull(benchmark::State& state) {
  ListView v;
  build(v, 1000);
  PaintBuildState out;
  const PaintInputs in = inputs(v);
  for (auto _ : state) {
    paint_build(in, out);
    benchmark::DoNotOptimize(out.stream.instances.data());
  }
  // The root, the list and three elements a row: 2 + 3 × 1000 = 3002.
  state.counters["elements"] = double(v.elements.size());
  state.counters["records"] = double(out.stream.instances.size());
}

void BM_PaintListOneRowChanged(benchmark::State& state) {
  ListView v;
  build(v, 1000);
  PaintBuildState out;
  const PaintInputs in = inputs(v);
  uint32_t frame = 0;
  for (auto _ : state) {
    // One visible row changes its fill between frames.
    ElementRecord& row = v.elements[v.rows[frame % 12]];
    row.visual.background = (frame++ & 1) ? Color{1, 1, 1, 1} : Color{0.9f, 0.95f, 1, 1};
    paint_build(in, out);
    benchmark::DoNotOptimize(out.stream.instances.data());
  }
  state.counters["records"] = double(out.stream.instances.size());
}

BENCHMARK(BM_PaintListFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintListOneRowChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
