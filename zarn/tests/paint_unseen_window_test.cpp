// The paint walk takes a short way through elements off the window and leaves its per-element
// tables to the visits instead of refilling them each frame. Over a window's life (commits that
// change every row, scrolling, hovering, rows coming and going, rows moving to new heights, a
// resized window and another device scale) every table the frame leaves must match, field by
// field, what a window whose walk takes every step for every element leaves: hover, hit tests,
// text flights, exits and the next commit read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/tests/paint_state_expect.h"

namespace zarn::test::paint_unseen_window_test {
namespace {

struct ListState {
  int generation = 0;
  int rows = 120;
  float height = 28;  // of each row
};

// A plain column of rows running far past the window, each with a label and a hover fill; a
// scroll viewport of the same rows beside it.
El row(int i, int generation, float height, const std::string& prefix) {
  El r = keyed(sized(-1, height), prefix + std::to_string(i));
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  r = el_fill(std::move(r), Color{0.1f, 0.1f, generation % 2 ? 0.3f : 0.2f, 1});
  if (i % 3 == 0) r = el_hover_fill(std::move(r), Color{0.4f, 0.2f, 0.2f, 1});
  r = el_corner_radius(std::move(r), 6);
  return el_child(std::move(r), text_from_string("Row " + std::to_string(i) + " of " + std::to_string(generation)));
}

El list_view(ListState& s) {
  std::vector<El> plain, scrolled;
  for (int i = 0; i < s.rows; ++i) {
    plain.push_back(row(i, s.generation, s.height, "p"));
    scrolled.push_back(row(i, s.generation, s.height, "s"));
  }
  El left = keyed(column(std::move(plain)), "plain");
  layout::style_set_width(left.style, layout::Dimension::length(180));
  El right = viewport("scroll", 280, keyed(column(std::move(scrolled)), "content"));
  layout::style_set_width(right.style, layout::Dimension::length(180));
  El root = keyed(el_children(El{}, {}), "root");
  root.style.set_flex_direction(layout::FlexDirection::kRow);
  return el_children(std::move(root), [&] {
    std::vector<El> kids;
    kids.push_back(std::move(left));
    kids.push_back(std::move(right));
    return kids;
  }());
}

void expect_same_frame(Runtime& quick_rt, Runtime& full_rt, const std::string& step) {
  SCOPED_TRACE(step);
  const PaintBuildState& q = *quick_rt.painting.paint;
  const PaintBuildState& f = *full_rt.painting.paint;
  expect_same_stream_and_tables(q, f);
  EXPECT_EQ(q.hit_regions.size(), f.hit_regions.size());
  EXPECT_EQ(q.sticky, f.sticky);
  EXPECT_EQ(q.painted_nodes, f.painted_nodes);
  EXPECT_EQ(quick_rt.painting.painted_opacity, full_rt.painting.painted_opacity);
  EXPECT_EQ(quick_rt.painting.painted_rects, full_rt.painting.painted_rects);
  ASSERT_EQ(quick_rt.frame.boxes.size(), full_rt.frame.boxes.size());
  for (size_t i = 0; i < quick_rt.frame.boxes.size(); ++i) {
    const std::optional<ElementBox>& a = quick_rt.frame.boxes[i];
    const std::optional<ElementBox>& b = full_rt.frame.boxes[i];
    ASSERT_EQ(a.has_value(), b.has_value()) << "box of element " << i;
    if (a) EXPECT_EQ(0, std::memcmp(&*a, &*b, sizeof(ElementBox))) << "box of element " << i;
  }
  ASSERT_EQ(q.states.size(), f.states.size());
  for (size_t i = 0; i < q.states.size(); ++i) {
    expect_state_eq(f.states[i], q.states[i], "state of element " + std::to_string(i));
  }
}

TEST(PaintUnseenWindow, TablesMatchTheFullWalkThroughCommitsScrollsAndHovers) {
  AppWindow<ListState> quick(list_view, 400, 300);
  AppWindow<ListState> full(list_view, 400, 300);
  full.rt().painting.full_paint_walk = true;
  ASSERT_GT(quick.rt().build.elements.size(), 400u);

  // Each step is done to both windows alike, then both settle.
  struct Step {
    const char* name;
    std::function<void(AppWindow<ListState>&)> act;
  };
  auto commit = [](AppWindow<ListState>& w) {
    ++w.state().generation;
    w.rt().rebuild_needed = true;
  };
  const std::vector<Step> steps = {
      {"the first frame", [](AppWindow<ListState>&) {}},
      {"a commit changing every row", commit},
      {"the pointer over a plain row with a hover fill", [](AppWindow<ListState>& w) { w.route(CursorMoved{40, 14}); }},
      {"the pointer over a row without one", [](AppWindow<ListState>& w) { w.route(CursorMoved{40, 42}); }},
      {"a commit under the pointer", commit},
      {"the viewport scrolled", [](AppWindow<ListState>& w) { w.wheel(260, 100, -5); }},
      {"the pointer over a scrolled row", [](AppWindow<ListState>& w) { w.route(CursorMoved{260, 14}); }},
      {"a commit after the scroll", commit},
      {"fewer rows",
       [](AppWindow<ListState>& w) {
         w.state().rows = 40;
         w.rt().rebuild_needed = true;
       }},
      {"more rows again",
       [](AppWindow<ListState>& w) {
         w.state().rows = 150;
         w.rt().rebuild_needed = true;
       }},
      {"scrolled back", [](AppWindow<ListState>& w) { w.wheel(260, 100, 3); }},
      {"taller rows, moving into place",
       [](AppWindow<ListState>& w) {
         w.state().height = 34;
         w.rt().rebuild_needed = true;
       }},
      {"the window resized",
       [](AppWindow<ListState>& w) { runtime_set_viewport(w.rt(), 460, 340, w.rt().request.scale); }},
      {"another device scale",
       [](AppWindow<ListState>& w) { runtime_set_viewport(w.rt(), 460, 340, w.rt().request.scale * 1.5f); }},
      {"the pointer gone", [](AppWindow<ListState>& w) { w.route(CursorLeft{}); }},
  };
  for (const Step& s : steps) {
    s.act(quick);
    s.act(full);
    quick.turn();
    full.turn();
    expect_same_frame(quick.rt(), full.rt(), std::string(s.name) + ", its first frame");
    quick.settle();
    full.settle();
    expect_same_frame(quick.rt(), full.rt(), std::string(s.name) + ", settled");
    ASSERT_FALSE(HasFailure()) << s.name;
  }
}

}  // namespace
}  // namespace zarn::test::paint_unseen_window_test
