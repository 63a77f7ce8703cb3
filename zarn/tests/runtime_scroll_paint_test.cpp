// Scrolled viewports as the application's window paints them: content drawn at the scroll offset
// and clipped to the viewport, presses reaching what is drawn, a list that sticks to its end
// following it as it grows, and the painted offset's grid and edge fades.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "runtime_fixture.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/runtime/scroll/viewport_paint.h"

namespace zarn::test {
namespace {

struct ListState {
  int pressed = -1;
  int below = 0;
  int rows = 40;
};

ScrollToRequest scroll_to(float y) {
  ScrollToRequest r;
  r.key_path = "root/scroll/content";
  r.y = y;
  return r;
}

// Rows of 30 px in a viewport 200 px tall; a strip under the viewport comes first in the table,
// so rows drawn past the viewport's end would lie over it.
El list_view(ListState& s) {
  std::vector<El> rows;
  for (int i = 0; i < s.rows; ++i) {
    rows.push_back(on(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), &ElHandlers::on_press,
                      [i](Cx& cx, const Interaction&) { cx_state<ListState>(cx).pressed = i; }));
  }
  El below = on(fill(at(keyed(sized(300, 60), "below"), 0, 200)), &ElHandlers::on_press,
                [](Cx& cx, const Interaction&) { ++cx_state<ListState>(cx).below; });
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx.effects.scroll_to_requests.push_back(scroll_to(200)); });
  return keyed(column({std::move(below), viewport("scroll", 200, keyed(column(std::move(rows)), "content")),
                       std::move(jump)}),
               "root");
}

uint32_t index_of(const Runtime& rt, const std::string& key) {
  for (uint32_t i = 0; i < rt.build.elements.size(); ++i)
    if (rt.build.elements[i].key && *rt.build.elements[i].key == key) return i;
  ADD_FAILURE() << "no element " << key;
  return 0;
}

// The box records the paint stream holds at an element's painted place (x, y, width; device px).
std::vector<Instance> boxes_at(const Runtime& rt, const Vec4& bounds) {
  std::vector<Instance> found;
  for (const Instance& i : rt.painting.paint->stream.instances)
    if (instance_kind(i) == InstanceKind::Box && std::fabs(i.rect.x - bounds.x) < 0.01f &&
        std::fabs(i.rect.y - bounds.y) < 0.01f && std::fabs(i.rect.z - bounds.z) < 0.01f)
      found.push_back(i);
  return found;
}

TEST(ScrollPaint, AScrolledListIsDrawnAtItsOffsetAndClippedToItsViewport) {
  AppWindow<ListState> w(list_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  const uint32_t r7 = index_of(w.rt(), "r7");
  EXPECT_FLOAT_EQ(p.bounds[r7].y, 210.0f) << "unscrolled, the row lies where it was laid out";

  w.click(360, 260);
  w.settle();
  const ScrollState& s = w.rt().build.scroll.states.at(w.find_key("scroll")->node_id);
  ASSERT_EQ(s.offset, 200.0);
  EXPECT_FLOAT_EQ(p.bounds[r7].y, 10.0f) << "drawn 200 px higher";
  const std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[r7]);
  ASSERT_EQ(drawn.size(), 1u) << "the stream draws the row where its bounds say";
  EXPECT_LE(drawn[0].clip.w, 200.0f) << "clipped at the viewport's bottom";
  EXPECT_GE(drawn[0].clip.y, 0.0f);
  EXPECT_EQ(p.visible[index_of(w.rt(), "r0")], 0) << "a row scrolled out above is not drawn";
  EXPECT_EQ(p.visible[index_of(w.rt(), "r20")], 0) << "nor one far below";
}

TEST(ScrollPaint, APressOnAVisibleRowOfAScrolledListReachesThatRow) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.click(360, 260);
  w.settle();
  w.click(50, 15);
  EXPECT_EQ(w.state().pressed, 7) << "210..240 drawn at 10..40";
  w.click(50, 195);
  EXPECT_EQ(w.state().pressed, 13);
  w.state().pressed = -1;
  w.click(50, 225);
  EXPECT_EQ(w.state().pressed, -1) << "a row past the viewport's end is cut off";
  EXPECT_EQ(w.state().below, 1) << "what lies there takes the press";
}

// A list that sticks to its end, one row longer every frame.
struct GrowState {
  int rows = 2;
};

El grow_view(GrowState& s) {
  std::vector<El> rows;
  for (int i = 0; i < s.rows; ++i) rows.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El v = sized(-1, 100);
  v.key = "feed";
  v.style.set_flex_direction(layout::FlexDirection::kColumn);
  v = el_scroll(std::move(v), 1, 0, 2, 3);
  v = el_child(std::move(v), keyed(column(std::move(rows)), "content"));
  El grow = on(fill(at(keyed(sized(40, 40), "grow"), 340, 200)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { ++cx_state<GrowState>(cx).rows; });
  return keyed(column({std::move(v), std::move(grow)}), "root");
}

TEST(ScrollPaint, AListThatSticksToItsEndFollowsItFrameByFrameWithoutAJump) {
  AppWindow<GrowState> w(grow_view, 400, 300);
  for (int frame = 0; frame < 8; ++frame) {
    w.click(360, 220);
    // Read every frame of the growth from the paint stream.
    for (int k = 0; k < 30; ++k) {
      const PaintBuildState& p = *w.rt().painting.paint;
      const int last = w.state().rows - 1;
      const uint32_t e = index_of(w.rt(), "r" + std::to_string(last));
      const std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[e]);
      ASSERT_EQ(drawn.size(), 1u) << "frame " << frame << "." << k;
      const float bottom = drawn[0].rect.y + drawn[0].rect.w;
      if (w.state().rows * 30 >= 100) {
        EXPECT_NEAR(bottom, 100.0f, 0.02f) << "rows " << w.state().rows << " step " << k << ": the end stays at the bottom";
      }
      if (!w.turn()) break;
    }
  }
  const ScrollState& s = w.rt().build.scroll.states.at(w.find_key("feed")->node_id);
  EXPECT_TRUE(scroll_pinned(s));
  EXPECT_TRUE(s.painted_at_bottom);
}

TEST(ScrollPaint, EdgeFadesAndThePaintedOffsetGrid) {
  const EdgeFadeSpec smooth{};
  EXPECT_EQ(edge_fade(smooth, 12, 0, 0).width, 0.0f) << "nothing scrolled past the edge: no fade";
  const EdgeFade half = edge_fade(smooth, 12, 7.5, 0);
  EXPECT_NEAR(half.offset, 0.5f, 1e-6f) << "a ramp of 0 counts 15 px";
  EXPECT_NEAR(half.width, 24.0f, 1e-4f);
  EXPECT_EQ(edge_fade(smooth, 12, 15, 0).width, 12.0f);
  EXPECT_EQ(edge_fade(smooth, 12, 40, 0).offset, 0.0f);
  EXPECT_LT(edge_fade(EdgeFadeSpec{0, false, true}, 12, 40, 0).width, 0.0f) << "a linear ramp carries its sign";
  EXPECT_EQ(edge_fade(EdgeFadeSpec{0, true, false}, 12, 3, 2).width, 6.0f) << "a fixed fade grows with the distance";

  ScrollPaintMemo memo;
  EXPECT_EQ(painted_scroll_offset(memo, 10.3f, 10.3, false, 2), 10.296875f);
  // Following the end, a reversal smaller than 1/64 device px is not shown.
  memo = {};
  EXPECT_EQ(painted_scroll_offset(memo, 20.0f, 30.0, true, 1), 20.0f);
  EXPECT_EQ(painted_scroll_offset(memo, 19.99f, 30.0, true, 1), 20.0f);
  EXPECT_EQ(memo.tag, 2);
  EXPECT_EQ(painted_scroll_offset(memo, 20.5f, 30.0, true, 1), 20.5f) << "the next change onward is painted";
}

// Viewports and the sticky elements in them, added by hand.
struct Scrolled : RuntimeFixture {
  ScrollStates states;
  uint32_t viewport(std::optional<uint32_t> parent, HitRect r, double offset, uint8_t axis = 0) {
    const uint32_t v = add(parent, "v" + std::to_string(elements.size()), r);
    props(v).scroll_mode = 0;
    props(v).scroll_axis = axis;
    ScrollState& s = states[elements[v].node_id];
    (axis == 1 ? s.x_offset : s.offset) = offset;
    return v;
  }
  AnchorRect seen(uint32_t i) const { return scrolled_rect_of(elements, states, i, width, height); }
};

TEST(ScrollPaint, ScrolledRectangles) {
  {
    Scrolled f;
    const uint32_t outer = f.viewport(std::nullopt, {0, 0, 200, 300}, 100);
    const uint32_t inner = f.viewport(outer, {0, 50, 200, 250}, 30);
    const uint32_t row = f.add(inner, "row", {0, 400, 200, 440});
    EXPECT_EQ(f.seen(row).top, 270.0f) << "nested offsets of 100 and 30 add up";
    EXPECT_EQ(f.seen(inner).top, -50.0f) << "a viewport moves with its own viewport, not its own offset";
    EXPECT_EQ(f.seen(outer).top, 0.0f) << "a root is never scrolled";
  }
  {
    Scrolled f;
    const uint32_t v = f.viewport(std::nullopt, {0, 0, 300, 100}, 40, 1);
    f.states[f.el(v).node_id].x_reversed = true;
    const uint32_t cell = f.add(v, "cell", {100, 0, 140, 100});
    EXPECT_EQ(f.seen(cell).left, 140.0f) << "a reversed axis moves its content the other way";
  }
  // A top-sticky header stays at the viewport's top, never past the end of its section.
  Scrolled f;
  const uint32_t v = f.viewport(std::nullopt, {0, 0, 200, 100}, 150);
  const uint32_t section = f.add(v, "section", {0, 100, 200, 300});
  const uint32_t header = f.add(section, "header", {0, 100, 200, 120});
  f.props(header).sticky = StickySetting{0, kStickyTop, false};
  EXPECT_EQ(f.seen(header).top, 0.0f) << "scrolled 50 past its place, pushed back to the top";
  f.states[f.el(v).node_id].offset = 290;
  EXPECT_EQ(f.seen(header).top, -10.0f) << "its section's end takes it along";
  f.states[f.el(v).node_id].offset = 50;
  EXPECT_EQ(f.seen(header).top, 50.0f) << "resting in its place it is not moved";
  // Deep trees are walked without recursion.
  uint32_t deep = f.add(v, "deep", {0, 0, 10, 10});
  for (int i = 0; i < 5000; ++i) deep = f.add(deep, std::nullopt, {0, 0, 10, 10});
  EXPECT_EQ(f.seen(deep).top, -50.0f);
}

}  // namespace
}  // namespace zarn::test
