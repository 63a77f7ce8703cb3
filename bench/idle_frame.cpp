// An idle frame: a turn in which nothing moved, on a window set up as the application sets one
// up (its text context, viewport and scale), whose content is a scrolling column of rows with
// a label and a pressable button each, most of them below the fold. The cost should not grow
// with the number of elements: 400 and 40,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/runtime.h"

namespace {

using namespace zarn;

constexpr double kStep = 1.0 / 120.0;

struct Counter {
  int clicks = 0;
};

El sized(float w, float h) {
  El e;
  if (w > 0) layout::style_set_width(e.style, layout::Dimension::length(w));
  layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

// Four elements: the row, its label, its button and the button's mark.
El row(int i) {
  El r;
  r.key = "row-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  El button = sized(40, 20);
  button.key = "button";
  button.handlers.mut().on_press = Handler::make([](Cx& cx, const Interaction&) { ++cx_state<Counter>(cx).clicks; });
  button = el_fill(std::move(button), Color{0.2f, 0.2f, 0.2f, 1});
  return el_children(std::move(r), {el_fill(sized(120, 20), Color{0.1f, 0.1f, 0.1f, 1}), std::move(button),
                                    sized(8, 8)});
}

struct Window {
  std::unique_ptr<TextState> text;
  Runtime rt;
  Counter state;
  int rows = 0;

  explicit Window(int elements) : rows(elements / 4) {
    RuntimeSetup setup;
    setup.width = 800;
    setup.height = 600;
    text = app_text_context(setup);
    app_runtime_setup(rt, *text, setup);
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [this](void*, ViewCx&) {
      std::vector<El> kids;
      kids.reserve(size_t(rows));
      for (int i = 0; i < rows; ++i) kids.push_back(row(i));
      El list;
      list.key = "list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      El scroll = el_scroll(sized(-1, 600), 0, 0, 2, 3);
      scroll.key = "scroll";
      return el_child(std::move(scroll), el_children(std::move(list), std::move(kids)));
    };
    rt.state = HandlerState::of(state);
    // The first build, then frames until everything has come to rest.
    for (int i = 0; i < 600 && frame_turn(rt, 0, kStep); ++i) {
    }
    frame_turn(rt, 0, kStep);
  }
};

void BM_IdleFrame(benchmark::State& st) {
  Window w(int(st.range(0)));
  const uint64_t commits = w.rt.commit_count();
  for (auto _ : st) benchmark::DoNotOptimize(frame_turn(w.rt, 0, kStep));
  st.counters["elements"] = double(w.rt.build.elements.size());
  st.counters["commits"] = double(w.rt.commit_count() - commits);
}
BENCHMARK(BM_IdleFrame)->Arg(400)->Arg(40000)->Unit(benchmark::kMicrosecond);

}  // namespace
