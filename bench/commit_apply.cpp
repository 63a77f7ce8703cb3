// Commit apply over a 5,000-element tree (1,000 items of five elements): a rebuild that changes
// nothing, the same with memoised items (their elements pass the unchanged test or are moved
// records), and a rebuild that changes every item's fill (1,000 colour animations start).
// Only the apply is timed; the build before it is not.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/apply.h"

namespace {

using namespace zarn;

El box(float h) {
  El e;
  layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

El item(int i, float shade) {
  El r;
  r.key = "item-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  r.visual.background = {shade, 0.2f, 0.4f, 1};
  El lines;
  lines.style.set_flex_direction(layout::FlexDirection::kColumn);
  lines = el_children(std::move(lines), {box(12), box(10)});
  return el_children(std::move(r), {box(16), std::move(lines), box(8)});
}

struct Window {
  RuntimeBuildState rt;
  CommitState cs;
  BuildRequest req;
  CommitInputs in;
  float shade = 0;
  bool memo = false;

  explicit Window(bool memoised) : memo(memoised) {
    req.viewport_w = 800;
    req.viewport_h = 600;
    req.caption.caption_mode = 2;
    req.root_view = [this](void*, ViewCx&) {
      std::vector<El> kids;
      for (int i = 0; i < 1000; ++i) {
        const float s = shade;
        kids.push_back(memo ? memo_view(uint64_t(i), 0, [i, s] { return item(i, s); }) : item(i, shade));
      }
      El list;
      list.key = "list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      return el_children(std::move(list), std::move(kids));
    };
    in.viewport_w = 800;
    in.viewport_h = 600;
  }
  void commit() { commit_apply(rt, cs, commit_build_and_layout(rt, req), in); }
};

void apply(benchmark::State& state, bool memo, bool change) {
  Window w(memo);
  w.commit();
  w.commit();
  for (auto _ : state) {
    state.PauseTiming();
    if (change) w.shade = w.shade == 0 ? 1 : 0;
    BuildOutput out = commit_build_and_layout(w.rt, w.req);
    state.ResumeTiming();
    commit_apply(w.rt, w.cs, std::move(out), w.in);
  }
  state.counters["elements"] = double(w.rt.elements.size());
  state.SetItemsProcessed(state.iterations() * int64_t(w.rt.elements.size()));
}

void BM_CommitApplyUnchanged(benchmark::State& state) { apply(state, false, false); }
BENCHMARK(BM_CommitApplyUnchanged)->Unit(benchmark::kMicrosecond);

void BM_CommitApplyUnchangedMemo(benchmark::State& state) { apply(state, true, false); }
BENCHMARK(BM_CommitApplyUnchangedMemo)->Unit(benchmark::kMicrosecond);

void BM_CommitApplyEveryFill(benchmark::State& state) { apply(state, false, true); }
BENCHMARK(BM_CommitApplyEveryFill)->Unit(benchmark::kMicrosecond);

}  // namespace
