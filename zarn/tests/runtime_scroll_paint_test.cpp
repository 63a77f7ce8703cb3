// Scrolled viewports as the application's window paints them: content drawn at the scroll offset
// and clipped to the viewport, presses reaching what is drawn, a list that sticks to its end
// following it as it grows, and the painted offset's grid and edge fades.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "runtime_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/instance/half.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/runtime/scroll/viewport_paint.h"
#include "zarn/tests/element_index.h"

namespace zarn::test::runtime_scroll_paint_test {
namespace {

// View functions build element trees from small state structs, and an AppWindow turns them into
// laid-out, painted frames. A test presses a button placed at the right of the window; its handler
// changes the state or queues a scroll request, and the following frames take that up. Results are
// then read from three places: the scroll state under the viewport's node id, the painted bounds
// under the element's index, and the box records in the paint stream. Order matters, since
// settle() shows the resting state while loops over turn() see the motion in between. The last
// group of checks needs no window and calls the geometry and fade functions directly.
struct ListState {
  int pressed = -1;
  int below = 0;
  int rows = 40;
  // Read by the jump handler at the moment of the press, so a test can change it between presses
  // without building the view again. A value past the end is allowed: the scroll then stops at the
  // maximum offset.
  float jump_to = 200;
};

// The path names the content inside the viewport, not the viewport itself. Views that use this
// request must keep the keys "root", "scroll" and "content" nested in that order, or the request
// finds no target.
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
    // The row number is captured by value because the handler runs long after the loop has ended.
    // The state is reached through cx for the same reason, not through the reference the view was
    // given.
    rows.push_back(on(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), &ElHandlers::on_press,
                      [i](Cx& cx, const Interaction&) { cx_state<ListState>(cx).pressed = i; }));
  }
  El below = on(fill(at(keyed(sized(300, 60), "below"), 0, 200)), &ElHandlers::on_press,
                [](Cx& cx, const Interaction&) { ++cx_state<ListState>(cx).below; });
  // Covers x 340..380 and y 240..280, so a click at (360, 260) hits its middle. The strip is 300
  // px wide and ends short of it, and rows are cut at y 200, so neither can take this press.
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 240)), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    cx.effects.scroll_to_requests.push_back(scroll_to(cx_state<ListState>(cx).jump_to));
  });
  // The viewport must stay the second child: faded_list_view picks it out as children[1].
  return keyed(column({std::move(below), viewport("scroll", 200, keyed(column(std::move(rows)), "content")),
                       std::move(jump)}),
               "root");
}

// The box records the paint stream holds at an element's painted place (x, y, width; device px).
std::vector<Instance> boxes_at(const Runtime& rt, const Vec4& bounds) {
  std::vector<Instance> found;
  // Height is left out of the comparison, so two boxes that share a corner and a width are both
  // returned, and callers that can meet this must tell them apart themselves. The 0.01 px slack
  // absorbs float rounding between the bounds and the stream.
  for (const Instance& i : rt.painting.paint->stream.instances)
    if (instance_kind(i) == InstanceKind::Box && std::fabs(i.rect.x - bounds.x) < 0.01f &&
        std::fabs(i.rect.y - bounds.y) < 0.01f && std::fabs(i.rect.z - bounds.z) < 0.01f)
      found.push_back(i);
  return found;
}

TEST(ScrollPaint, AScrolledListIsDrawnAtItsOffsetAndClippedToItsViewport) {
  AppWindow<ListState> w(list_view, 400, 300);
  // This reference is taken once and read again after later frames, which relies on the runtime
  // updating one paint state in place. The row's index below may be reused too, because scrolling
  // adds and removes no elements.
  const PaintBuildState& p = *w.rt().painting.paint;
  const uint32_t r7 = index_of(w.rt(), "r7");
  EXPECT_FLOAT_EQ(p.bounds[r7].y, 210.0f) << "unscrolled, the row lies where it was laid out";

  w.click(360, 260);
  w.settle();
  // Forty rows of 30 px make 1200 px, so the 200 px viewport can scroll by up to 1000 and the
  // requested 200 is reached without being limited.
  const ScrollState& s = w.rt().build.scroll.states.at(w.find_key("scroll")->node_id);
  ASSERT_EQ(s.offset, 200.0);
  EXPECT_FLOAT_EQ(p.bounds[r7].y, 10.0f) << "drawn 200 px higher";
  const std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[r7]);
  ASSERT_EQ(drawn.size(), 1u) << "the stream draws the row where its bounds say";
  // In a clip, y and w are read as the top and bottom edges, whereas in a rect w is the height.
  EXPECT_LE(drawn[0].clip.w, 200.0f) << "clipped at the viewport's bottom";
  EXPECT_GE(drawn[0].clip.y, 0.0f);
  // Row 0 would lie at -200..-170 and row 20 at 400..430, both wholly outside the viewport's
  // 0..200.
  EXPECT_EQ(p.visible[index_of(w.rt(), "r0")], 0) << "a row scrolled out above is not drawn";
  EXPECT_EQ(p.visible[index_of(w.rt(), "r20")], 0) << "nor one far below";
}

TEST(ScrollPaint, APressOnAVisibleRowOfAScrolledListReachesThatRow) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.click(360, 260);
  w.settle();
  // Window y plus the offset gives the content y: 15 + 200 = 215 falls in row 7 (210..240), and
  // 195 + 200 = 395 in row 13 (390..420).
  w.click(50, 15);
  EXPECT_EQ(w.state().pressed, 7) << "210..240 drawn at 10..40";
  w.click(50, 195);
  EXPECT_EQ(w.state().pressed, 13);
  // Cleared so that a press wrongly reaching a row would show. At y 225 the content continues with
  // row 14, which only the viewport's clip keeps from taking the press.
  w.state().pressed = -1;
  w.click(50, 225);
  EXPECT_EQ(w.state().pressed, -1) << "a row past the viewport's end is cut off";
  EXPECT_EQ(w.state().below, 1) << "what lies there takes the press";
}

// A list that sticks to its end, one row longer every frame.
struct GrowState {
  // Two rows are 60 px, less than the 100 px viewport, so the list starts with nothing to scroll
  // and passes the point where it overflows while the test runs.
  int rows = 2;
};

El grow_view(GrowState& s) {
  std::vector<El> rows;
  for (int i = 0; i < s.rows; ++i) rows.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El v = sized(-1, 100);
  v.key = "feed";
  // The scrolling box is assembled by hand here instead of with viewport(), because el_scroll gets
  // the arguments that make it follow its end. The direction must therefore be set explicitly for
  // the content to stack downwards.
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
    // The first read below comes before any turn(), so the click itself must already leave the new
    // row painted.
    w.click(360, 220);
    // Read every frame of the growth from the paint stream.
    for (int k = 0; k < 30; ++k) {
      const PaintBuildState& p = *w.rt().painting.paint;
      const int last = w.state().rows - 1;
      // Looked up afresh on each step, since a press adds an element and makes another row the
      // last one.
      const uint32_t e = index_of(w.rt(), "r" + std::to_string(last));
      const std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[e]);
      ASSERT_EQ(drawn.size(), 1u) << "frame " << frame << "." << k;
      const float bottom = drawn[0].rect.y + drawn[0].rect.w;
      // Three rows take 90 px and still fit, so the last one ends above the viewport's bottom.
      // From the fourth, 120 px, the end must be held. The 0.02 px tolerance leaves room for the
      // painted offset's 1/64 px grid.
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

// A feed that sticks to its end with its rows as its direct children, inside a viewport of its
// own; every press commits another row count.
struct NestedFeedState {
  // Indexes kFeedCounts directly, so it must stay below the table's length; the test stops
  // pressing at the last entry.
  int step = 0;
};
// The counts grow, shrink below the viewport's height, empty the feed, refill it and repeat a
// value. At 30 px a row in 100 px, the maximum offsets are 50, 170, 0, 260, 0, 110, 110 and 20.
constexpr int kFeedCounts[] = {5, 9, 2, 12, 0, 7, 7, 4};

El nested_feed_view(NestedFeedState& s) {
  std::vector<El> rows;
  for (int i = 0; i < kFeedCounts[s.step]; ++i) rows.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El feed = sized(-1, 100);
  feed.key = "feed";
  feed.style.set_flex_direction(layout::FlexDirection::kColumn);
  feed = el_children(el_scroll(std::move(feed), 1, 0, 2, 3), std::move(rows));
  // The feed's height is fixed at 100, so the page is 50 + 100 + 120 = 270 px whatever the row
  // count. That is why the outer viewport can scroll by 70 at each step.
  El page = keyed(column({fill(keyed(sized(-1, 50), "header")), std::move(feed), fill(keyed(sized(-1, 120), "footer"))}),
                  "page");
  El next = on(fill(at(keyed(sized(40, 40), "next"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { ++cx_state<NestedFeedState>(cx).step; });
  return keyed(column({viewport("outer", 200, std::move(page)), std::move(next)}), "root");
}

TEST(ScrollPaint, ANestedFeedFollowsItsEndAsItsRowCountChangesBetweenCommits) {
  AppWindow<NestedFeedState> w(nested_feed_view, 400, 300);
  // The loop has no condition of its own: it checks the current count first and leaves from the
  // middle, so the initial view is checked too and no press follows the last count.
  for (int step = 0;; ++step) {
    const int n = kFeedCounts[step];
    const ScrollState& feed = w.rt().build.scroll.states.at(w.find_key("feed")->node_id);
    const ScrollState& outer = w.rt().build.scroll.states.at(w.find_key("outer")->node_id);
    EXPECT_EQ(feed.max_offset, std::max(30.0 * n - 100.0, 0.0)) << n << " rows";
    EXPECT_EQ(feed.offset, feed.max_offset) << n << " rows";
    EXPECT_TRUE(feed.painted_at_bottom) << n << " rows";
    EXPECT_EQ(outer.max_offset, 70.0) << n << " rows";
    // With fewer than four rows the content is shorter than the feed and its last row ends higher
    // up; with none there is no last row to look up. Otherwise the bottom is 150, because the feed
    // lies at 50..150 in an outer viewport that is not scrolled.
    if (n * 30 >= 100) {
      const PaintBuildState& p = *w.rt().painting.paint;
      const Vec4& last = p.bounds[index_of(w.rt(), "r" + std::to_string(n - 1))];
      EXPECT_NEAR(last.y + last.w, 150.0f, 0.02f) << n << " rows: the last row ends at the feed's bottom";
    }
    if (step + 1 == int(std::size(kFeedCounts))) break;
    w.click(360, 260);
    w.settle();
  }
}

// The fade widths (device px) a record carries: left, top, right, bottom.
std::array<float, 4> fades_of(const Instance& i) {
  // Each 32-bit word holds two half floats, the low 16 bits first: left and top in x, right and
  // bottom in y. Both 0 and 12 are exact in this format, so the tests may compare them without a
  // tolerance.
  return {f16_to_f32(uint16_t(i.fade.x & 0xffff)), f16_to_f32(uint16_t(i.fade.x >> 16)),
          f16_to_f32(uint16_t(i.fade.y & 0xffff)), f16_to_f32(uint16_t(i.fade.y >> 16))};
}

ScrollFadeSetting fade_of(float width, bool sticky_header = false) {
  ScrollFadeSetting f;
  // Only the start width is set, yet the tests expect it at the bottom edge as well: one width
  // serves both ends unless more is given.
  f.start.width = width;
  f.sticky_header = sticky_header;
  return f;
}

// The list above with soft edges of 12 px on its viewport.
El faded_list_view(ListState& s) {
  El v = list_view(s);
  El& scroller = v.children[1];
  scroller = el_scroll_fade(std::move(scroller), fade_of(12));
  return v;
}

TEST(ScrollPaint, AViewportFadesTheEdgesItsContentLiesBeyond) {
  AppWindow<ListState> w(faded_list_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  // Reads the bounds anew on each call, so it can be used again after a scroll. It must return a
  // value, which rules out ASSERT inside it; a missing record is reported and then answered with
  // zeros instead of indexing an empty vector.
  auto row_fades = [&](const std::string& key) {
    const std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[index_of(w.rt(), key)]);
    EXPECT_EQ(drawn.size(), 1u) << key;
    return drawn.empty() ? std::array<float, 4>{} : fades_of(drawn[0]);
  };
  // This row lies at 60..90, well away from both edges. Its record still carries the viewport's
  // fade widths, so any drawn row will do for reading them.
  std::array<float, 4> f = row_fades("r2");
  EXPECT_EQ(f[1], 0.0f) << "at the top nothing lies above: no top fade";
  EXPECT_EQ(f[3], 12.0f) << "the rest of the list lies below";
  EXPECT_EQ(f[0], 0.0f) << "a vertical viewport never fades its sides";
  EXPECT_EQ(f[2], 0.0f);

  w.click(360, 260);  // scrolls to 200
  w.settle();
  f = row_fades("r10");
  EXPECT_EQ(f[1], 12.0f) << "scrolled 200 px: content lies above";
  EXPECT_EQ(f[3], 12.0f);

  // Far past the maximum of 1000, so the scroll ends exactly at the end of the list, with the last
  // row at 170..200.
  w.state().jump_to = 1e6f;
  w.click(360, 260);
  w.settle();
  const ScrollState& s = w.rt().build.scroll.states.at(w.find_key("scroll")->node_id);
  ASSERT_EQ(s.offset, s.max_offset);
  const int last = w.state().rows - 1;
  f = row_fades("r" + std::to_string(last));
  EXPECT_EQ(f[3], 0.0f) << "at the end nothing lies below";
  EXPECT_EQ(f[1], 12.0f);
}

// A list under a header that sticks to the top of the viewport, which fades what passes under it.
El header_view(ListState& s) {
  std::vector<El> kids;
  StickySetting top;
  top.edge = kStickyTop;
  kids.push_back(el_sticky(fill(keyed(sized(-1, 20), "header")), top));
  // The header takes 20 px in the flow, so row i starts at 20 + 30 * i.
  for (int i = 0; i < s.rows; ++i) kids.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx.effects.scroll_to_requests.push_back(scroll_to(200)); });
  El list = el_scroll_fade(viewport("scroll", 200, keyed(column(std::move(kids)), "content")), fade_of(10, true));
  return keyed(column({std::move(list), std::move(jump)}), "root");
}

TEST(ScrollPaint, RowsPassingUnderAStuckHeaderAreCutAndFadedAtItsBottom) {
  AppWindow<ListState> w(header_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  const uint32_t header = index_of(w.rt(), "header");
  std::vector<Instance> drawn = boxes_at(w.rt(), p.bounds[index_of(w.rt(), "r1")]);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LE(drawn[0].clip.y, 0.0f) << "resting in its place, the header cuts nothing";

  w.click(360, 260);
  w.settle();
  EXPECT_FLOAT_EQ(p.bounds[header].y, 0.0f) << "the header stays at the viewport's top";
  // Row 6 lies at 20 + 180 - 200 = 0..30, under the header: both start at the top.
  std::vector<Instance> head, row;
  // The header and row 6 share their corner and width, so boxes_at returns both. Their heights, 20
  // and 30, are what separates them.
  for (const Instance& i : boxes_at(w.rt(), p.bounds[header])) (i.rect.w == 20.0f ? head : row).push_back(i);
  ASSERT_EQ(head.size(), 1u);
  EXPECT_LE(head[0].clip.y, 0.0f) << "the header itself is not cut by its own edge";
  EXPECT_EQ(fades_of(head[0])[1], 0.0f) << "nor faded by the viewport's top edge it sticks to";
  ASSERT_EQ(row.size(), 1u);
  drawn = row;
  EXPECT_FLOAT_EQ(drawn[0].clip.y, 20.0f) << "cut at the header's bottom edge";
  EXPECT_GT(fades_of(drawn[0])[1], 0.0f) << "and faded there";
}

// A form with a password shown in plain, scrolled; a press masks the password.
struct SecretState {
  bool shown = true;
};

El secret_view(SecretState& s) {
  std::vector<El> kids;
  // The rows put 600 px above the password, so a scroll to 300 is within range and moves the view
  // clearly away from the top.
  for (int i = 0; i < 20; ++i) kids.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El field = keyed(text_from_str("correct horse"), "pw");
  EditState e;
  e.secure = 1;
  // Follows the state, so the press on "mask" turns a revealed field into a hidden one in the next
  // view while its text stays the same.
  e.reveal = s.shown ? 1 : 0;
  e.text = "correct horse";
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  kids.push_back(std::move(field));
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx.effects.scroll_to_requests.push_back(scroll_to(300)); });
  El mask = on(fill(at(keyed(sized(40, 40), "mask"), 340, 200)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx_state<SecretState>(cx).shown = false; });
  return keyed(column({viewport("scroll", 200, keyed(column(std::move(kids)), "content")), std::move(jump),
                       std::move(mask)}),
               "root");
}

TEST(ScrollPaint, MaskingAShownPasswordScrollsItsViewportBackToTheTop) {
  AppWindow<SecretState> w(secret_view, 400, 300);
  w.click(360, 260);
  w.settle();
  const uint64_t v = w.find_key("scroll")->node_id;
  ASSERT_EQ(w.rt().build.scroll.states.at(v).offset, 300.0);
  // The handler of this press queues no scroll request, so the return to 0 can only come from the
  // runtime noticing that the field is no longer revealed.
  w.click(360, 220);
  w.settle();
  ASSERT_FALSE(w.state().shown);
  EXPECT_EQ(w.rt().build.scroll.states.at(v).offset, 0.0) << "what was scrolled to in plain is not left in view";
  EXPECT_FLOAT_EQ(w.rt().painting.paint->bounds[index_of(w.rt(), "r0")].y, 0.0f) << "and the top is drawn";
}

// A feed whose rows animate their heights: a press puts a new row at its top, another swaps its
// two oldest rows.
struct FeedState {
  int added = 0;
  bool swapped = false;
};

El feed_row(const std::string& key, float h) {
  El r = fill(keyed(sized(-1, h), key));
  r.props.mut().growth = Box<GrowthSpec>(GrowthSpec{0, 0, 0.3f, 0});
  return r;
}

El feed_view(FeedState& s) {
  std::vector<El> rows;
  // Counting down puts the newest row first while the older ones keep their keys, so the runtime
  // can recognise them in their new places. With added = 2 the order is n2, n1, a, b.
  for (int i = s.added; i > 0; --i) rows.push_back(feed_row("n" + std::to_string(i), 30));
  El a = feed_row("a", 20), b = feed_row("b", 40);
  // Only the order changes. Each row keeps its key and height, which lets the runtime work out how
  // far it has to slide.
  if (s.swapped) std::swap(a, b);
  rows.push_back(std::move(a));
  rows.push_back(std::move(b));
  El stack = keyed(column(std::move(rows)), "stack");
  stack.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  El v = sized(-1, 200);
  v.key = "feed";
  v.style.set_flex_direction(layout::FlexDirection::kColumn);
  v = el_child(el_scroll(std::move(v), 1, 0, 2, 3), std::move(stack));
  El add = on(fill(at(keyed(sized(40, 40), "add"), 340, 240)), &ElHandlers::on_press,
              [](Cx& cx, const Interaction&) { ++cx_state<FeedState>(cx).added; });
  El swap = on(fill(at(keyed(sized(40, 40), "swap"), 340, 200)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx_state<FeedState>(cx).swapped = true; });
  return keyed(column({std::move(v), std::move(add), std::move(swap)}), "root");
}

TEST(ScrollPaint, ANewRowGrowsInAndTheRowsBelowSlideAsOne) {
  AppWindow<FeedState> w(feed_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "a")].y, 0.0f);
  w.click(360, 260);
  std::vector<float> a_tops, b_tops;
  // Each pass samples before it turns, so the first entry is the frame the click painted. The
  // limit of 200 keeps the test finite should the growth not end. The rows total 90 px in a 200 px
  // viewport, so scrolling has no part in these positions.
  for (int k = 0; k < 200; ++k) {
    a_tops.push_back(p.bounds[index_of(w.rt(), "a")].y);
    b_tops.push_back(p.bounds[index_of(w.rt(), "b")].y);
    if (!w.turn()) break;
  }
  ASSERT_GT(a_tops.size(), 3u) << "the growth takes frames";
  EXPECT_LT(a_tops.front(), 15.0f) << "the new row starts from nothing";
  EXPECT_FLOAT_EQ(a_tops.back(), 30.0f) << "and ends at its height";
  for (size_t k = 0; k < a_tops.size(); ++k) {
    if (k > 0) {
      EXPECT_GE(a_tops[k] + 1e-3f, a_tops[k - 1]) << "frame " << k << ": no step back";
    }
    // Row a is 20 px high, so b must stay exactly that far below it, however far the new row has
    // grown.
    EXPECT_NEAR(b_tops[k] - a_tops[k], 20.0f, 1e-3f) << "frame " << k << ": the rows below move together";
  }
}

TEST(ScrollPaint, SwappedRowsSlideFromWhereTheyWere) {
  AppWindow<FeedState> w(feed_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  w.click(360, 220);
  const float b_first = p.bounds[index_of(w.rt(), "b")].y;
  const float a_first = p.bounds[index_of(w.rt(), "a")].y;
  EXPECT_GT(b_first, 1.0f) << "b, now first, is drawn near its old place below a";
  EXPECT_LT(a_first, 39.0f) << "a, now second, starts near the top";
  // An offset is the old place minus the new one. Row a goes from 0 to 40 and gets 0 - 40 = -40;
  // row b goes from 20 to 0 and gets 20 - 0 = 20. Added to the new place, it draws the row where
  // it was.
  const RowReorderRecord& r = w.rt().commit.reorder.at(w.find_key("stack")->node_id);
  ASSERT_EQ(r.offsets.size(), 2u);
  EXPECT_FLOAT_EQ(r.offsets.at(w.find_key("a")->node_id), -40.0f) << "old place 0, new place 40";
  EXPECT_FLOAT_EQ(r.offsets.at(w.find_key("b")->node_id), 20.0f);
  w.settle();
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "b")].y, 0.0f);
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "a")].y, 40.0f);
}

// A feed whose first row lays four 120 px boxes out in lines: three a line at 400 px, one a line
// at 200 px, so the window's width sets its height.
El wrapping_feed(FeedState&) {
  std::vector<El> boxes;
  for (int i = 0; i < 4; ++i) boxes.push_back(fill(sized(120, 30)));
  El wrap = el_children(keyed(sized(-1, -1), "wrap"), std::move(boxes));
  wrap.style.set_flex_wrap(layout::FlexWrap::kWrap);
  wrap.props.mut().growth = Box<GrowthSpec>(GrowthSpec{0, 0, 0.3f, 0});
  El stack = keyed(column({std::move(wrap), feed_row("next", 30)}), "stack");
  stack.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  El v = sized(-1, 200);
  v.key = "feed";
  v.style.set_flex_direction(layout::FlexDirection::kColumn);
  return keyed(column({el_child(el_scroll(std::move(v), 1, 0, 2, 3), std::move(stack))}), "root");
}

TEST(ScrollPaint, RowsTakeTheHeightsOfANewWindowSizeAtOnce) {
  AppWindow<FeedState> w(wrapping_feed, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  // At 400 px, three boxes fill the first line and the fourth wraps, so two lines of 30 px put the
  // next row at 60.
  ASSERT_FLOAT_EQ(p.bounds[index_of(w.rt(), "next")].y, 60.0f);
  w.route(Resized{200, 300});
  // One turn and no settle(): the row has a growth setting, and an animated change would show here
  // as a height between 60 and the new 120, which is four lines of 30 px.
  w.turn();
  EXPECT_FLOAT_EQ(w.find_key("wrap")->abs_rect[3] - w.find_key("wrap")->abs_rect[1], 120.0f);
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "next")].y, 120.0f) << "the first frame at the new size shows it";
}

// The feed of ten rows in a viewport that does not follow its end; "add" puts a row at its top.
El free_feed(FeedState& s) {
  std::vector<El> rows;
  for (int i = s.added; i > 0; --i) rows.push_back(feed_row("n" + std::to_string(i), 30));
  // Ten rows of 40 px give 400 px of content and a maximum offset of 200. A new row of 30 px
  // raises the maximum by as much, so the view can be held even from the very end.
  for (int i = 0; i < 10; ++i) rows.push_back(feed_row("r" + std::to_string(i), 40));
  El stack = keyed(column(std::move(rows)), "stack");
  stack.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  El add = on(fill(at(keyed(sized(40, 40), "add"), 340, 240)), &ElHandlers::on_press,
              [](Cx& cx, const Interaction&) { ++cx_state<FeedState>(cx).added; });
  return keyed(column({viewport("feed", 200, std::move(stack)), std::move(add)}), "root");
}

TEST(ScrollPaint, ARowAddedAboveAScrolledStackKeepsTheRowInViewStill) {
  AppWindow<FeedState> w(free_feed, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  w.wheel(50, 100, -3);
  w.settle();
  const float before = p.bounds[index_of(w.rt(), "r4")].y;
  // Unscrolled, r4 would lie at 160, so a top above 100 would mean the wheel had moved the list by
  // less than 60 px.
  ASSERT_LT(before, 100.0f) << "scrolled";
  const uint64_t v = w.find_key("feed")->node_id;
  const double from = w.rt().build.scroll.states.at(v).offset;
  w.click(360, 260);
  bool grew_in = false;
  for (int i = 0; i < 240 && w.turn(); ++i) {
    ASSERT_NEAR(p.bounds[index_of(w.rt(), "r4")].y, before, 1.0f) << "frame " << i;
    const double at = w.rt().build.scroll.states.at(v).offset;
    // Without an offset strictly between the two ends, a jump of 30 px in one frame would also
    // satisfy the final checks. This records that at least one frame showed the new row partly
    // grown.
    grew_in = grew_in || (at > from + 1 && at < from + 29);
  }
  EXPECT_TRUE(grew_in) << "the new row grows in while the view is held";
  EXPECT_NEAR(p.bounds[index_of(w.rt(), "r4")].y, before, 0.1f);
  EXPECT_NEAR(w.rt().build.scroll.states.at(v).offset, from + 30, 0.5);
}

TEST(ScrollPaint, EdgeFadesAndThePaintedOffsetGrid) {
  const EdgeFadeSpec smooth{};
  EXPECT_EQ(edge_fade(smooth, 12, 0, 0).width, 0.0f) << "nothing scrolled past the edge: no fade";
  // 7.5 is half of the 15 px ramp: the offset is then 0.5 and the width twice the set 12. From 15
  // px on, the offset is 0 and the width is the set one.
  const EdgeFade half = edge_fade(smooth, 12, 7.5, 0);
  EXPECT_NEAR(half.offset, 0.5f, 1e-6f) << "a ramp of 0 counts 15 px";
  EXPECT_NEAR(half.width, 24.0f, 1e-4f);
  EXPECT_EQ(edge_fade(smooth, 12, 15, 0).width, 12.0f);
  EXPECT_EQ(edge_fade(smooth, 12, 40, 0).offset, 0.0f);
  EXPECT_LT(edge_fade(EdgeFadeSpec{0, false, true}, 12, 40, 0).width, 0.0f) << "a linear ramp carries its sign";
  EXPECT_EQ(edge_fade(EdgeFadeSpec{0, true, false}, 12, 3, 2).width, 6.0f) << "a fixed fade grows with the distance";

  ScrollPaintMemo memo;
  // The result lies on a grid of 1/64: 10.3 * 64 = 659.2 goes to 659, and 659 / 64 = 10.296875.
  EXPECT_EQ(painted_scroll_offset(memo, 10.3f, 10.3, false, 2), 10.296875f);
  // Following the end, a reversal smaller than 1/64 device px is not shown.
  memo = {};
  // The memo carries the last painted offset from call to call, so these calls depend on their
  // order. The step from 20 back to 19.99 is 0.01, under 1/64 (about 0.0156), and 20 is kept; 20.5
  // moves onward and is painted.
  EXPECT_EQ(painted_scroll_offset(memo, 20.0f, 30.0, true, 1), 20.0f);
  EXPECT_EQ(painted_scroll_offset(memo, 19.99f, 30.0, true, 1), 20.0f);
  EXPECT_EQ(memo.tag, 2);
  EXPECT_EQ(painted_scroll_offset(memo, 20.5f, 30.0, true, 1), 20.5f) << "the next change onward is painted";
}

// A viewport 100 px tall with a reveal margin of 16 and a 40 px row at 500 in its content; a
// press anywhere else rebuilds the view, so the frame is painted again.
struct RevealState {
  int presses = 0;
};

El reveal_view(RevealState&) {
  // The content is 500 + 40 + 400 = 940 px, so offsets up to 840 are possible and none of the
  // expected ones is limited by the end.
  El v = viewport("list", 100, keyed(column({sized(-1, 500), keyed(sized(-1, 40), "target"), sized(-1, 400)}),
                                     "content"));
  v.props.mut().reveal_margin = 16;
  El redraw = on(fill(at(keyed(sized(40, 40), "redraw"), 340, 240)), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { ++cx_state<RevealState>(cx).presses; });
  return keyed(column({std::move(v), std::move(redraw)}), "root");
}

TEST(ScrollPaint, ARevealHoldBringsItsTargetIntoViewAsPainted) {
  // The target spans 500..540 in a 100 px viewport. Showing it with its margin needs 540 + 16 -
  // 100 = 456, and centring it needs 520 - 50 = 470. Starting from 470 it lies at 30..70, which
  // already leaves 16 px on both sides, so nothing moves.
  struct Case {
    const char* what;
    bool center;
    double offset;
    std::optional<double> animating_to;
    double after;
  } cases[] = {
      {"shown with its margin below the viewport's end", false, 0, std::nullopt, 456},
      {"centred", true, 0, std::nullopt, 470},
      {"already shown with its margin: left alone", false, 470, std::nullopt, 470},
      {"a programmatic scroll under way is left to it", false, 0, 300, 300},
  };
  for (const Case& c : cases) {
    AppWindow<RevealState> w(reveal_view, 400, 300);
    const uint64_t v = w.find_key("list")->node_id;
    ScrollState& s = w.rt().build.scroll.states.at(v);
    // Offset, mode and hold are written straight into the runtime with no frame in between, so the
    // frame caused by the press below is the one that takes them up together.
    s.offset = c.offset;
    if (c.animating_to) s.mode.kind = scroll_mode::Animating{kAnimateToTarget, *c.animating_to, 0};
    const std::string list_path = w.find_key("list")->key_path;
    w.rt().build.scroll.holds.reveals.push_back(RevealHold{w.find_key("target")->key_path, list_path,
                                                           std::nullopt, c.center, false});
    w.click(360, 260);
    ASSERT_EQ(w.state().presses, 1) << c.what;
    const ScrollState& after = w.rt().build.scroll.states.at(v);
    // A scroll under way has not arrived yet, so its target is checked and not its offset: the
    // hold must leave that target at 300.
    if (c.animating_to) {
      const auto* a = std::get_if<scroll_mode::Animating>(&after.mode.kind);
      ASSERT_TRUE(a) << c.what;
      EXPECT_EQ(a->anim_target, c.after) << c.what;
    } else {
      EXPECT_NEAR(after.offset, c.after, 1e-4) << c.what;
      // What is drawn is where the hold wanted it.
      const float top = w.rt().painting.paint->bounds[index_of(w.rt(), "target")].y;
      EXPECT_NEAR(top, float(500 - c.after), 0.02f) << c.what;
    }
  }
}

// Viewports and the sticky elements in them, added by hand.
struct Scrolled : RuntimeFixture {
  ScrollStates states;
  // Adds an element together with its scroll state, which is stored under the element's node id.
  // Axis 1 puts the offset on x, any other value on y. The key is made from the element count, so
  // viewports added to one fixture get different keys.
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
    // 400 - 100 - 30 = 270.
    EXPECT_EQ(f.seen(row).top, 270.0f) << "nested offsets of 100 and 30 add up";
    EXPECT_EQ(f.seen(inner).top, -50.0f) << "a viewport moves with its own viewport, not its own offset";
    EXPECT_EQ(f.seen(outer).top, 0.0f) << "a root is never scrolled";
  }
  {
    Scrolled f;
    const uint32_t v = f.viewport(std::nullopt, {0, 0, 300, 100}, 40, 1);
    f.states[f.el(v).node_id].x_reversed = true;
    // The cell starts at 100 and the offset is 40: reversed, it moves to 100 + 40 = 140 instead of
    // 60.
    const uint32_t cell = f.add(v, "cell", {100, 0, 140, 100});
    EXPECT_EQ(f.seen(cell).left, 140.0f) << "a reversed axis moves its content the other way";
  }
  // A top-sticky header stays at the viewport's top, never past the end of its section.
  Scrolled f;
  const uint32_t v = f.viewport(std::nullopt, {0, 0, 200, 100}, 150);
  const uint32_t section = f.add(v, "section", {0, 100, 200, 300});
  const uint32_t header = f.add(section, "header", {0, 100, 200, 120});
  f.props(header).sticky = StickySetting{0, kStickyTop, false};
  // Its place is 100 - 150 = -50, above the viewport, and sticking lifts it back to 0.
  EXPECT_EQ(f.seen(header).top, 0.0f) << "scrolled 50 past its place, pushed back to the top";
  f.states[f.el(v).node_id].offset = 290;
  // The section ends at 300 - 290 = 10. A header 20 px high must end there too, which puts its top
  // at -10.
  EXPECT_EQ(f.seen(header).top, -10.0f) << "its section's end takes it along";
  f.states[f.el(v).node_id].offset = 50;
  EXPECT_EQ(f.seen(header).top, 50.0f) << "resting in its place it is not moved";
  // Deep trees are walked without recursion.
  uint32_t deep = f.add(v, "deep", {0, 0, 10, 10});
  // None of these nested elements is a viewport, so the one offset, 50 since the check above,
  // counts once however deep the element lies. The depth of 5000 puts the walk up through the
  // parents to the test.
  for (int i = 0; i < 5000; ++i) deep = f.add(deep, std::nullopt, {0, 0, 10, 10});
  EXPECT_EQ(f.seen(deep).top, -50.0f);
}

}  // namespace
}  // namespace zarn::test::runtime_scroll_paint_test
