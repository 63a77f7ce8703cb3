// The CPU side of a frame's preparation on a 20,000-record stream: comparing it with the last
// frame's copy when nothing changed, when one record moved and when every record did, and
// planning its draw batches (glyphs on two pages between images of three layers), and scanning
// the layer scopes of a stream with 200 of them, every second one nested in the one before.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn/src/render/batches.h"
#include "zarn/src/render/instance_diff.h"
#include "zarn/src/render/layers.h"

namespace {

using namespace zarn;

constexpr uint32_t kRecords = 20000;

std::vector<Instance> stream() {
  std::vector<Instance> s(kRecords);
  for (uint32_t i = 0; i < kRecords; ++i) {
    Instance& r = s[i];
    r.rect = {float(i % 200) * 4, float(i / 200) * 12, 4, 12};
    r.fill = {0.1f, 0.2f, 0.3f, 1};
    r.clip = kUnboundedClip;
    if (i % 50 == 0) {
      r.params = {float(i / 50 % 3), 7, 0, 1};
    } else {
      r.params = {0, 2, float(i / 1000 % 2), 1};
    }
  }
  return s;
}

void diff(benchmark::State& state, uint32_t changed) {
  const std::vector<Instance> base = stream();
  std::vector<Instance> next = base;
  for (uint32_t i = 0; i < changed; ++i) next[(i * 7919) % kRecords].rect.x += 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Instance> shadow = base;
    state.ResumeTiming();
    render::InstanceDiff d = render::diff_instances(shadow, next);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_DiffIdenticalFrame(benchmark::State& state) { diff(state, 0); }
void BM_DiffOneChangedRecord(benchmark::State& state) { diff(state, 1); }
void BM_DiffEveryRecordChanged(benchmark::State& state) { diff(state, kRecords); }

void BM_PlanDrawBatches(benchmark::State& state) {
  const std::vector<Instance> s = stream();
  for (auto _ : state) {
    render::BatchPlan p = render::plan_draw_batches(s);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ScanLayerScopes(benchmark::State& state) {
  std::vector<Instance> s;
  const std::vector<Instance> records = stream();
  Instance begin;
  begin.params = {0, 8, 0, 0};
  begin.fill = {0, 0, 0, 0.5f};
  begin.clip = kUnboundedClip;
  Instance end;
  end.params.y = 9;
  for (uint32_t i = 0; i < kRecords; ++i) {
    if (i % 200 == 0) s.push_back(begin);
    if (i % 200 == 100) s.push_back(begin);
    s.push_back(records[i]);
    if (i % 200 == 199) {
      s.push_back(end);
      s.push_back(end);
    }
  }
  for (auto _ : state) {
    std::vector<render::LayerScope> scopes = render::scan_layer_scopes(s, 800, 600);
    benchmark::DoNotOptimize(scopes);
  }
  state.SetItemsProcessed(state.iterations() * s.size());
}

BENCHMARK(BM_DiffIdenticalFrame);
BENCHMARK(BM_DiffOneChangedRecord);
BENCHMARK(BM_DiffEveryRecordChanged);
BENCHMARK(BM_PlanDrawBatches);
BENCHMARK(BM_ScanLayerScopes);

}  // namespace
