// Rows out of sight that the short way wrote last frame are passed over while nothing they read
// has changed since. Whatever changes between two frames, the frame must come out as when every
// element is walked the full way: the same picture and the same entries for every element, those
// of the rows out of sight included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/tests/paint_state_expect.h"

namespace zarn::test::paint_quiet_runs_test {
namespace {

constexpr int kRows = 60;

struct ListState {
  int generation = 0;  // every row's fill follows it, as a commit that recolours the list
  int taller = -1;
  int shadowed = -1;
  int faded = -1;
  int clipped = -1;  // rounds and clips what it holds
  int removed = -1;
  int inserted = -1;  // a new row goes before this one
};

El row(const std::string& key, const ListState& s, int i) {
  El r = keyed(sized(-1, i == s.taller ? 55 : 30), key);
  r = el_fill(std::move(r), Color{0.2f, 0.2f, s.generation % 2 ? 0.4f : 0.3f, 1});
  if (i == s.shadowed) r = el_shadow(std::move(r), Color{0, 0, 0, 0.3f}, 2, 6);
  if (i == s.faded) r.visual.opacity = 0.5f;
  if (i == s.clipped) r = el_clip_radius(std::move(r), 8);
  return el_child(std::move(r), keyed(fill(sized(10, 10)), "m"));
}

// Rows of 30 px in a viewport 200 px tall: most lie below it.
El list_view(ListState& s) {
  std::vector<El> rows;
  for (int i = 0; i < kRows; ++i) {
    if (i == s.inserted) rows.push_back(row("new", s, -1));
    if (i != s.removed) rows.push_back(row("r" + std::to_string(i), s, i));
  }
  return keyed(column({viewport("scroll", 200, keyed(column(std::move(rows)), "content"))}), "root");
}

struct Step {
  const char* name;
  std::function<void(AppWindow<ListState>&)> apply;
};

void recommit(AppWindow<ListState>& w, const std::function<void(ListState&)>& change) {
  change(w.state());
  w.rt().rebuild_needed = true;
  w.settle();
}

TEST(PaintQuietRuns, RowsPassedOverComeOutAsWhenEveryElementIsWalked) {
  auto commit = [](std::function<void(ListState&)> change) {
    return [change](AppWindow<ListState>& w) { recommit(w, change); };
  };
  const std::vector<Step> steps = {
      {"a row out of sight grows taller", commit([](ListState& s) { s.taller = 40; })},
      {"a row out of sight gains a shadow", commit([](ListState& s) { s.shadowed = 41; })},
      {"a row out of sight fades", commit([](ListState& s) { s.faded = 42; })},
      {"a row out of sight clips what it holds", commit([](ListState& s) { s.clipped = 44; })},
      {"a row out of sight is removed", commit([](ListState& s) { s.removed = 43; })},
      {"a row comes in above the rows out of sight", commit([](ListState& s) { s.inserted = 2; })},
      {"focus lands on a row out of sight",
       [](AppWindow<ListState>& w) {
         w.d.focus("root/scroll/content/r50");
         w.settle();
       }},
      {"the rows out of sight scroll into view",
       [](AppWindow<ListState>& w) {
         w.wheel(50, 100, -12);
         w.settle();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    AppWindow<ListState> quick(list_view);
    AppWindow<ListState> full(list_view);
    full.rt().painting.full_paint_walk = true;
    // Two recolouring commits: the second frame passes over what the first one wrote.
    for (int k = 0; k < 2; ++k) {
      recommit(quick, [](ListState& s) { ++s.generation; });
      recommit(full, [](ListState& s) { ++s.generation; });
    }
    ASSERT_FALSE(quick.rt().painting.paint->quiet_runs.empty()) << "rows out of sight noted as runs";
    expect_same_paint(quick.rt(), full.rt());
    step.apply(quick);
    step.apply(full);
    {
      SCOPED_TRACE("the frame after the change");
      expect_same_paint(quick.rt(), full.rt());
    }
    recommit(quick, [](ListState& s) { ++s.generation; });
    recommit(full, [](ListState& s) { ++s.generation; });
    SCOPED_TRACE("a recolouring commit after it");
    expect_same_paint(quick.rt(), full.rt());
  }
}

}  // namespace
}  // namespace zarn::test::paint_quiet_runs_test
