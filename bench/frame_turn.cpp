// The frame turn on a 1,000-item window (about 4,000 elements) under the virtual clock: a turn
// with nothing to do, a turn whose click changes the state (one commit), a one-hour step while
// a deadline is always due (the catch-up turns are bounded), and naming an element among 1,000
// candidates when only the slug rule answers.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/key_index/key_names.h"
#include "zarn/src/runtime/runtime.h"

namespace {

using namespace zarn;

constexpr double kStep = 1.0 / 120.0;

struct Counter {
  int clicks = 0;
};

El box(float h) {
  El e;
  layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

El item(int i) {
  El r;
  r.key = "item-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  r.handlers.mut().on_press = Handler::make([](Cx& cx, const Interaction&) { ++cx_state<Counter>(cx).clicks; });
  return el_children(std::move(r), {box(16), box(12), box(10)});
}

struct Window {
  Runtime rt;
  Counter state;

  Window() {
    rt.request.viewport_w = 800;
    rt.request.viewport_h = 600;
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [](void*, ViewCx&) {
      std::vector<El> kids;
      kids.reserve(1000);
      for (int i = 0; i < 1000; ++i) kids.push_back(item(i));
      El list;
      list.key = "list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      return el_children(std::move(list), std::move(kids));
    };
    rt.state = HandlerState::of(state);
    frame_turn(rt, 0, kStep);  // the first build
  }
};

void BM_TurnWithNothingToDo(benchmark::State& st) {
  Window w;
  for (auto _ : st) benchmark::DoNotOptimize(frame_turn(w.rt, 0, kStep));
  st.counters["commits"] = double(w.rt.commit_count());
}
BENCHMARK(BM_TurnWithNothingToDo);

// Out of line so that callgrind can count one turn without the window's first build.
[[gnu::noinline]] bool measured_click_turn(Window& w) {
  push_interaction(w.rt.input.interactions, interaction::Press{"list/item-500", 0, 0});
  return frame_turn(w.rt, 0, kStep);
}

void BM_TurnWithAClickAndItsCommit(benchmark::State& st) {
  Window w;
  for (auto _ : st) benchmark::DoNotOptimize(measured_click_turn(w));
  st.counters["clicks"] = double(w.state.clicks);
}
BENCHMARK(BM_TurnWithAClickAndItsCommit)->Unit(benchmark::kMillisecond);

// A controller that asks for a wake-up at once in every turn keeps a deadline due in every
// catch-up round.
void BM_OneHourStepWithADeadlineAlwaysDue(benchmark::State& st) {
  Window w;
  uint64_t turns = 0;
  w.rt.controller = [&turns](Cx& cx, double) {
    ++turns;
    cx.effects.wakeups.push_back(Nanos(0));
    return false;
  };
  for (auto _ : st) benchmark::DoNotOptimize(frame_turn(w.rt, 0, 3600.0));
  st.counters["turns_per_call"] = double(turns) / double(st.iterations());
}
BENCHMARK(BM_OneHourStepWithADeadlineAlwaysDue)->Unit(benchmark::kMillisecond);

void BM_KeyNameBySlugAmongAThousand(benchmark::State& st) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) paths.push_back("Sessions/Row " + std::to_string(i) + "/Title");
  std::vector<std::string_view> views(paths.begin(), paths.end());
  for (auto _ : st) benchmark::DoNotOptimize(key_name_matches("sessions-row-999-title", views));
}
BENCHMARK(BM_KeyNameBySlugAmongAThousand);

}  // namespace
