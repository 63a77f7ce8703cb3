// The gallery's long list as it scrolls: groups of 100 rows, each under a header stuck to the
// viewport's top, in a virtual stack of 1,000 to 100,000 rows. Each iteration is one frame of
// a fling: the offset moves 24 points, the commit realises the rows near the new window and
// the frame paints it. Only the rows near the viewport are built, so a frame should cost the
// same at any size, well within a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/scroll_props.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"

namespace {

using namespace zarn;

constexpr uint32_t kGroupRows = 100;
constexpr float kRowHeight = 28;
constexpr float kHeaderHeight = 32;
constexpr double kFlingStep = 24;  // points a frame of a brisk fling moves

TextState& text_context() {
  static TextState t = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
  return t;
}

El sized_row(std::string key, float h) {
  El r;
  r.key = std::move(key);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  layout::style_set_height(r.style, layout::Dimension::length(h));
  return r;
}

El group(uint64_t g) {
  El header = el_child(sized_row("header-" + std::to_string(g), kHeaderHeight),
                       text_from_string("Group " + std::to_string(g + 1)));
  header.visual.background = {0.1f, 0.1f, 0.12f, 1};
  header = el_sticky(std::move(header), StickySetting{0, kStickyTop, false, true, 0, 24});
  El out;
  out.key = "group-" + std::to_string(g);
  out.style.set_flex_direction(layout::FlexDirection::kColumn);
  out = el_child(std::move(out), std::move(header));
  for (uint32_t i = 0; i < kGroupRows; ++i) {
    const uint64_t n = g * kGroupRows + i;
    out = el_child(std::move(out), el_child(sized_row("row-" + std::to_string(n), kRowHeight),
                                            text_from_string("Row " + std::to_string(n))));
  }
  return out;
}

struct LongListWindow {
  Runtime rt;
  uint64_t groups = 0;
  uint64_t viewport = 0;

  explicit LongListWindow(uint64_t rows) : groups(rows / kGroupRows) {
    rt.build.text = &text_context();
    rt.request.viewport_w = 800;
    rt.request.viewport_h = 600;
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [](void* s, ViewCx&) {
      const uint64_t n = *static_cast<uint64_t*>(s);
      El list;
      list.key = "long-list";
      list.style.set_flex_direction(layout::FlexDirection::kColumn);
      list = el_virtualize(std::move(list), kHeaderHeight + kGroupRows * kRowHeight, GrowthSpec{0, 0, 0.35f, 0});
      list = el_virtual_stack(std::move(list));
      list = el_virtual_rows(
          std::move(list), n, [](uint64_t g) { return "group-" + std::to_string(g); }, group);
      list = el_rows_version(std::move(list), 1);
      El scroll;
      layout::style_set_height(scroll.style, layout::Dimension::length(600));
      scroll = el_scroll(std::move(scroll), 0, 0, 2, 3);
      scroll.key = "long-list-viewport";
      return el_child(std::move(scroll), std::move(list));
    };
    rt.state = HandlerState::of(groups);
    commit();
    viewport = rt.build.ids.by_path.at("long-list-viewport");
    // Halfway down, where every row above has its estimated height.
    scroll_to(double(groups) * (kHeaderHeight + kGroupRows * kRowHeight) / 2);
    frame_update(rt, false, 1.0 / 60);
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

[[gnu::noinline]] void measured_frame(LongListWindow& w, double offset) {
  w.scroll_to(offset);
  frame_update(w.rt, false, 1.0 / 60);
}

void BM_LongListScrollFrame(benchmark::State& s) {
  LongListWindow w(uint64_t(s.range(0)));
  const double start = w.rt.build.scroll.states[w.viewport].offset;
  // Down through two groups and back, a frame at a time.
  const int frames = int(2 * (kHeaderHeight + kGroupRows * kRowHeight) / kFlingStep);
  int at = 0, step = 1;
  for (auto _ : s) {
    measured_frame(w, start + kFlingStep * at);
    if (at + step > frames || at + step < 0) step = -step;
    at += step;
  }
  s.counters["elements"] = double(w.rt.build.elements.size());
}
BENCHMARK(BM_LongListScrollFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
