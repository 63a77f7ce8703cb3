// The paint takes what decides its passes (cached layers, children's tracked opacity, sticky
// settings) from the commit's summary while the summary stands for the table, and looks at the
// table once a frame has dropped the leaving records the summary still counted. Frame after
// frame, the passes must run exactly when some element of the table asks for them, and
// scrolling must step the table's viewports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/el/surface_builders.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn::test::paint_committed_flags_test {
namespace {

struct PanelState {
  bool cached = true;   // a panel painted through a cached layer
  bool tracked = true;  // a panel tracking its children's opacity
};

El panel_view(PanelState& s) {
  std::vector<El> kids;
  if (s.cached) kids.push_back(el_cache_layer(keyed(sized(120, 40), "cached"), true));
  if (s.tracked) {
    El t = keyed(sized(120, 40), "tracked");
    t.tail_flags |= kTailTrackChildOpacity;
    kids.push_back(el_child(std::move(t), keyed(sized(60, 20), "inner")));
  }
  kids.push_back(keyed(sized(120, 40), "plain"));
  return keyed(column(std::move(kids)), "root");
}

bool table_has(const Runtime& rt, uint8_t flag) {
  for (const ElementRecord& r : rt.build.elements)
    if (r.tail_flags & flag) return true;
  return false;
}

void expect_passes_follow_the_table(Runtime& rt, const std::string& step) {
  SCOPED_TRACE(step);
  const PaintBuildState& p = *rt.painting.paint;
  EXPECT_EQ(!p.cache_inside.empty(), table_has(rt, kTailCacheLayer));
  EXPECT_EQ(!p.opacity_mask.empty(), table_has(rt, kTailTrackChildOpacity));
}

// Each step changes the state, then frames run until the exits end and their records are
// dropped, `check` looking at the runtime after every frame.
template <class State, class Check>
void run_steps(AppWindow<State>& w, const std::vector<std::pair<const char*, void (*)(State&)>>& steps,
               Check check) {
  for (const auto& [name, act] : steps) {
    act(w.state());
    w.rt().rebuild_needed = true;
    for (int frame = 0; frame < 240; ++frame) {
      const bool more = w.turn();
      check(w.rt(), std::string(name) + ", frame " + std::to_string(frame));
      if (!more) break;
    }
    ASSERT_FALSE(::testing::Test::HasFailure()) << name;
  }
}

TEST(PaintCommittedFlags, PassesRunWhileTheTableAsksForThemThroughExitsAndDrops) {
  AppWindow<PanelState> w(panel_view, 400, 300);
  run_steps<PanelState>(w,
                        {
                            {"the first frame", [](PanelState&) {}},
                            {"the cached panel removed", [](PanelState& s) { s.cached = false; }},
                            {"the tracking panel removed", [](PanelState& s) { s.tracked = false; }},
                            {"both back", [](PanelState& s) { s.cached = s.tracked = true; }},
                            {"both removed at once", [](PanelState& s) { s.cached = s.tracked = false; }},
                        },
                        expect_passes_follow_the_table);
  EXPECT_FALSE(table_has(w.rt(), kTailCacheLayer)) << "the leaving records were dropped";
}

struct PaneState {
  bool first = true;   // a scroll viewport with rows
  bool second = true;  // another one after it
};

El pane(const char* key) {
  std::vector<El> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(keyed(sized(120, 40), std::string(key) + std::to_string(i)));
  return keyed(el_scroll(column(std::move(rows)), 0, 0, 2, 3), key);
}

El panes_view(PaneState& s) {
  std::vector<El> kids;
  if (s.first) kids.push_back(pane("first"));
  kids.push_back(keyed(sized(120, 40), "between"));
  if (s.second) kids.push_back(pane("second"));
  return keyed(column(std::move(kids)), "root");
}

// Scrolling takes the viewports the commit listed while the list stands for the table: frame
// after frame they must be the table's, through exits and drops.
TEST(PaintCommittedFlags, ScrolledViewportsFollowTheTableThroughExitsAndDrops) {
  AppWindow<PaneState> w(panes_view, 400, 600);
  run_steps<PaneState>(w,
                       {
                           {"the first frame", [](PaneState&) {}},
                           {"the first viewport removed", [](PaneState& s) { s.first = false; }},
                           {"it back", [](PaneState& s) { s.first = true; }},
                           {"both removed at once", [](PaneState& s) { s.first = s.second = false; }},
                           {"the second back", [](PaneState& s) { s.second = true; }},
                       },
                       [](const Runtime& rt, const std::string& step) {
                         SCOPED_TRACE(step);
                         const std::vector<ElementRecord>& el = rt.build.elements;
                         std::vector<uint32_t> viewports;
                         for (uint32_t i = 0; i < el.size(); ++i)
                           if (is_scroll_viewport(el[i])) viewports.push_back(i);
                         const ViewportEnds& ends = rt.build.scroll.viewport_ends;
                         EXPECT_EQ(ends.stamp, rt.commit.stamp);
                         EXPECT_EQ(ends.viewports, viewports);
                       });
}

}  // namespace
}  // namespace zarn::test::paint_committed_flags_test
