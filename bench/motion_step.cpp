// One frame's step over 10,000 live tracks.
#include <benchmark/benchmark.h>

#include <array>

#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/step.h"
#include "zarn-motion/src/store/tracks.h"

namespace {

using namespace zarn::motion;

// Tracks that stay in motion for the whole run: long springs, sampled back and forth within
// their first second so that none settles.
void build(MotionStore& s, uint32_t count, uint32_t lanes) {
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(100.0f, 0.2f));
  std::array<float, 4> init{}, target = {100, 200, 300, 400};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t t = store_ensure_track(s, NodeId{1 + i}, lanes == 1 ? PropId::Opacity : PropId::Frame,
                                          ValueKind::Position, std::span<const float>(init.data(), lanes));
    store_animate_lanes(s, t, std::span<const float>(target.data(), lanes), r);
  }
}

void step_frames(benchmark::State& state, uint32_t lanes) {
  MotionStore s;
  build(s, 10000, lanes);
  uint64_t frame = 0;
  for (auto _ : state) {
    s.now = 0.1 + double(frame++ % 32) / 60.0;
    store_step(s);
    benchmark::DoNotOptimize(s.values.data());
  }
  state.counters["tracks"] = double(s.active.size());
}

void BM_StepOneLane(benchmark::State& state) { step_frames(state, 1); }
void BM_StepFourLanes(benchmark::State& state) { step_frames(state, 4); }

}  // namespace

BENCHMARK(BM_StepOneLane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepFourLanes)->Unit(benchmark::kMicrosecond);
