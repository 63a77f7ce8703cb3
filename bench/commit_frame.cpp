// One window of a 1,000-row (or 10,000-row) list with a label in every row: a full commit (build, apply,
// layout) after the state changed, the frame update that paints the committed tree, and an idle
// frame update with nothing changed, which keeps the last stream and should cost next to nothing.
// The full commit also runs with the caches emptied first, and the same rows as a virtual stack
// (up to 100,000) commit after a scroll of one page. The frame after a commit runs at both
// sizes, as a plain list and inside a scroll viewport: it should cost the same at either size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/list_view.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"

namespace {

using namespace zarn;

struct ListState {
  int generation = 0;
  int rows = 1000;
  bool scrolled = false;
};

El row(int i, int generation) {
  El r;
  r.key = "row-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  layout::style_set_height(r.style, layout::Dimension::length(24));
  r.visual.background = {0.1f, 0.1f, generation % 2 ? 0.3f : 0.2f, 1};
  return el_child(std::move(r), text_from_string("Row " + std::to_string(i) + " of the list"));
}

TextState& text_context() {
  static TextState t = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
  return t;
}

struct Window {
  Runtime rt;
  ListState state;

  explicit Window(int rows = 1000, bool scrolled = false) {
    state.rows = rows;
    state.scrolled = scrolled;
    rt.build.text = &text_context();
    rt.request.viewport_w = 800;
    rt.request.viewport_h = 600;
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
    frame_update(rt, false, 1.0 / 120);
  }
  void commit() {
    TurnEffects none;
    ++state.generation;
    rt.rebuild_needed = true;
    commit_drive(rt, none);
  }
};

// Out of line so that callgrind can count one commit without the window's first build.
[[gnu::noinline]] void measured_commit(Window& w) { w.commit(); }

// Time per row of a commit of s.range(0) rows.
void count_per_row(benchmark::State& s) {
  s.counters["us_per_row"] = benchmark::Counter(double(s.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_FullCommit(benchmark::State& s) {
  Window w(int(s.range(0)));
  for (auto _ : s) measured_commit(w);
  s.counters["elements"] = double(w.rt.build.elements.size());
  count_per_row(s);
}

// The same commit with the caches emptied before each one, as after an idle spell in the window:
// a list too large for the cache pays this back to back, so here both sizes start alike.
void BM_FullCommitCold(benchmark::State& s) {
  Window w(int(s.range(0)));
  std::vector<uint8_t> sweep(size_t{96} << 20);
  uint8_t n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    std::memset(sweep.data(), ++n, sweep.size());
    benchmark::DoNotOptimize(sweep.data());
    s.ResumeTiming();
    measured_commit(w);
  }
  count_per_row(s);
}

void BM_FrameUpdateAfterCommit(benchmark::State& s) {
  Window w;
  for (auto _ : s) {
    s.PauseTiming();
    w.commit();
    s.ResumeTiming();
    benchmark::DoNotOptimize(frame_update(w.rt, false, 1.0 / 120));
  }
  s.counters["paints"] = double(w.rt.painting.paints);
}

// Out of line so that callgrind can count the frame without the commit before it.
[[gnu::noinline]] bool measured_frame(Window& w) { return frame_update(w.rt, false, 1.0 / 120); }

// Rows, and whether the list lies in a scroll viewport.
void BM_FrameAfterCommitAtSize(benchmark::State& s) {
  Window w(int(s.range(0)), s.range(1) != 0);
  for (auto _ : s) {
    s.PauseTiming();
    w.commit();
    s.ResumeTiming();
    benchmark::DoNotOptimize(measured_frame(w));
  }
  s.counters["paints"] = double(w.rt.painting.paints);
}

void BM_IdleFrameUpdate(benchmark::State& s) {
  Window w;
  frame_update(w.rt, false, 1.0 / 120);
  const uint64_t paints = w.rt.painting.paints;
  for (auto _ : s) benchmark::DoNotOptimize(frame_update(w.rt, false, 1.0 / 120));
  s.counters["repaints"] = double(w.rt.painting.paints - paints);
}

// The same rows as a virtual stack in a 600-point scroll viewport, as the gallery's long list
// holds them: the commit after the viewport scrolled one page (down and back up in turn), which
// realises only the rows near the viewport and should cost the same at any row count.
struct VirtualListWindow {
  Runtime rt;
  ListState state;
  uint64_t viewport = 0;

  explicit VirtualListWindow(int rows) {
    state.rows = rows;
    rt.build.text = &text_context();
    rt.request.viewport_w = 800;
    rt.request.viewport_h = 600;
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [](void* s, ViewCx&) {
      const ListState& st = *static_cast<ListState*>(s);
      El list;
      list.key = "list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      list = el_virtualize(std::move(list), 24, GrowthSpec{0, 0, 0.35f, 0});
      list = el_virtual_stack(std::move(list));
      const int generation = st.generation;
      list = el_virtual_rows(
          std::move(list), uint64_t(st.rows), [](uint64_t i) { return "row-" + std::to_string(i); },
          [generation](uint64_t i) { return row(int(i), generation); });
      list = el_rows_version(std::move(list), 1);
      El scroll;
      layout::style_set_height(scroll.style, layout::Dimension::length(600));
      scroll = el_scroll(std::move(scroll), 0, 0, 2, 3);
      scroll.key = "scroll";
      return el_child(std::move(scroll), std::move(list));
    };
    rt.state = HandlerState::of(state);
    commit();
    viewport = rt.build.ids.by_path.at("scroll");
    scroll_to(24.0 * rows / 2);
    frame_update(rt, false, 1.0 / 120);
  }
  void scroll_to(double offset) {
    rt.build.scroll.states[viewport].offset = offset;
    commit();
  }
  void commit() {
    TurnEffects none;
    rt.rebuild_needed = true;
    commit_drive(rt, none);
  }
};

[[gnu::noinline]] void measured_scroll(VirtualListWindow& w, double offset) { w.scroll_to(offset); }

void BM_VirtualListScrollOnePage(benchmark::State& s) {
  VirtualListWindow w(int(s.range(0)));
  const double middle = 24.0 * double(s.range(0)) / 2;
  bool down = true;
  for (auto _ : s) {
    measured_scroll(w, middle + (down ? 600 : 0));
    down = !down;
  }
  s.counters["elements"] = double(w.rt.build.elements.size());
}

// Steady-state commits hand the element table and its spare back and forth and keep the
// scratch lists' capacity: after the first commits no new buffer is allocated for them.
void BM_SteadyCommitBuffers(benchmark::State& s) {
  Window w(int(s.range(0)));
  for (int i = 0; i < 3; ++i) w.commit();
  RuntimeBuildState& b = w.rt.build;
  const std::vector<const void*> tables = {b.elements.data(), b.spare.data()};
  const size_t runs = b.memo.runs.capacity(), pairs = b.memo.key_path_pairs.capacity();
  uint64_t fresh = 0;
  for (auto _ : s) {
    measured_commit(w);
    if (std::find(tables.begin(), tables.end(), b.elements.data()) == tables.end() ||
        std::find(tables.begin(), tables.end(), b.spare.data()) == tables.end())
      ++fresh;
    if (b.memo.runs.capacity() != runs || b.memo.key_path_pairs.capacity() != pairs) ++fresh;
  }
  // Commits that allocated a new element or scratch buffer: 0 in the steady state.
  s.counters["new_buffers"] = double(fresh);
}

BENCHMARK(BM_FullCommit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualListScrollOnePage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadyCommitBuffers)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCommitCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUpdateAfterCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAfterCommitAtSize)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"rows", "scrolled"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
