// The frame that paints a long list after its commit, on a window set up as the application sets
// one up: rows with a rounded, shadowed fill and a label each, 1,000 and 10,000 of them, most
// below the fold. Once as a plain column that runs past the window, once inside a scroll
// viewport. Only what can be seen is drawn, so the frame should stay flat in the row count.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/list_view.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tooling/app_setup.h"

namespace {

using namespace zarn;

constexpr double kStep = 1.0 / 120.0;

struct ListState {
  int generation = 0;
  int rows = 1000;
  bool scrolled = false;
};

El row(int i, int generation) {
  El r;
  r.key = "row-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  layout::style_set_height(r.style, layout::Dimension::length(28));
  r = el_fill(std::move(r), Color{0.1f, 0.1f, generation % 2 ? 0.3f : 0.2f, 1});
  r = el_corner_radius(std::move(r), 6);
  r = el_shadow(std::move(r), Color{0, 0, 0, 0.25f}, 2, 6);
  return el_child(std::move(r), text_from_string("Row " + std::to_string(i) + " of the list"));
}

struct Window {
  std::unique_ptr<TextState> text;
  Runtime rt;
  ListState state;

  Window(int rows, bool scrolled) {
    state.rows = rows;
    state.scrolled = scrolled;
    RuntimeSetup setup;
    setup.width = 800;
    setup.height = 600;
    text = app_text_context(setup);
    app_runtime_setup(rt, *text, setup);
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [](void* s, ViewCx&) {
      const ListState& st = *static_cast<ListState*>(s);
      std::vector<El> rows;
      rows.reserve(size_t(st.rows));
      for (int i = 0; i < st.rows; ++i) rows.push_back(row(i, st.generation));
      return bench::list_view(std::move(rows), st.scrolled);
    };
    rt.state = HandlerState::of(state);
    commit();
    frame_update(rt, false, kStep);
  }
  void commit() {
    TurnEffects none;
    ++state.generation;
    rt.rebuild_needed = true;
    commit_drive(rt, none);
  }
};

// The measured frame on its own, so an instruction profile can collect just it.
[[gnu::noinline]] bool frame_after_commit(Runtime& rt) { return frame_update(rt, false, kStep); }

void paint_after_commit(benchmark::State& s, bool scrolled) {
  Window w(int(s.range(0)), scrolled);
  for (auto _ : s) {
    s.PauseTiming();
    w.commit();
    s.ResumeTiming();
    benchmark::DoNotOptimize(frame_after_commit(w.rt));
  }
  s.counters["elements"] = double(w.rt.build.elements.size());
  s.counters["instances"] = double(w.rt.painting.paint->stream.instances.size());
}

void BM_PaintAfterCommitPlainColumn(benchmark::State& s) { paint_after_commit(s, false); }
BENCHMARK(BM_PaintAfterCommitPlainColumn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PaintAfterCommitScrollViewport(benchmark::State& s) { paint_after_commit(s, true); }
BENCHMARK(BM_PaintAfterCommitScrollViewport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
