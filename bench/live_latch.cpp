// The live latch over a window of 1,000 elements each bound to a live value: a run in which no
// value changed (what an active latch costs every frame), and a run in which every value moved.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"
#include "zarn/src/runtime/runtime.h"

namespace {

using namespace zarn;

// Times live_latch_apply alone, over a scene made once. The window's constructor gives each box in
// a column its own live value, runs one frame turn, then sets the latch active by hand and applies
// it. Both benchmarks repeat that apply with no further turn, so the view is not part of what they
// measure.
constexpr int kElements = 1000;

struct Window {
  Runtime rt;
  int state = 0;
  std::vector<std::shared_ptr<LiveValue>> values;

  Window() {
    for (int i = 0; i < kElements; ++i) {
      values.push_back(std::make_shared<LiveValue>());
      live_set(*values.back(), {float(i % 7), 0, 0, 0});
    }
    rt.request.viewport_w = 800;
    rt.request.viewport_h = 600;
    rt.request.caption.caption_mode = 2;
    // The view reads the values through the captured this and ignores its state argument, so a
    // Window must stay at the address where it was built.
    rt.request.root_view = [this](void*, ViewCx&) {
      std::vector<El> kids;
      kids.reserve(values.size());
      for (size_t i = 0; i < values.size(); ++i) {
        El e;
        e.key = "dot-" + std::to_string(i);
        layout::style_set_height(e.style, layout::Dimension::length(4));
        LiveBinding b;
        // The binding shares the value held in the window, so a later live_animate through values
        // reaches the bound one.
        b.live = values[i];
        b.target = i % 2 ? LiveTarget::Offset : LiveTarget::Opacity;
        b.animate = true;
        kids.push_back(el_live(std::move(e), std::move(b)));
      }
      El list;
      list.key = "list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      return el_children(std::move(list), std::move(kids));
    };
    rt.state = HandlerState::of(state);
    frame_turn(rt, 0, 1.0 / 60.0);
    rt.live_latch.mode = latch_state::kActive;
    // One apply outside the timed loops, after the turn and the mode it depends on.
    live_latch_apply(rt.live_latch, rt.commit.scene, rt.build.elements, rt.now, true);
  }
};

void BM_LatchRunWithNothingChanged(benchmark::State& st) {
  Window w;
  for (auto _ : st) benchmark::DoNotOptimize(live_latch_apply(w.rt.live_latch, w.rt.commit.scene, w.rt.build.elements, w.rt.now, true));
  st.counters["bindings"] = kElements;
}
BENCHMARK(BM_LatchRunWithNothingChanged);

void BM_LatchRunWithEveryValueMoved(benchmark::State& st) {
  Window w;
  float v = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // Flips between two values, 0 to 0.75, then 0.25, then 0.75, so no run repeats the last; the
    // starting values are whole numbers, so the first run moves all of them too.
    v = v > 0.5f ? 0.25f : 0.75f;
    for (const auto& live : w.values) live_animate(*live, {v, v, 0, 0});
    st.ResumeTiming();
    benchmark::DoNotOptimize(live_latch_apply(w.rt.live_latch, w.rt.commit.scene, w.rt.build.elements, w.rt.now, true));
  }
  st.counters["bindings"] = kElements;
}
BENCHMARK(BM_LatchRunWithEveryValueMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
