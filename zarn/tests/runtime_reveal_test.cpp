// Revealing as the application's window does it: focus moved by Tab brings the focused row into
// its viewport by the least move, with the viewport's margin; a handler's reveal of a row of a
// virtual list that is not realised scrolls to the row and realises it.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app_window_fixture.h"

namespace zarn::test::runtime_reveal_test {
namespace {

struct RowsState {
  int margin = 0;
  std::string reveal;
};

// Twenty focusable rows of 30 px in a viewport 200 px tall, and a button that asks for a reveal.
El rows_view(RowsState& s) {
  std::vector<El> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(el_focusable(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), true));
  El list = viewport("scroll", 200, keyed(column(std::move(rows)), "content"));
  list.props.mut().reveal_margin = s.margin;
  El button = on(fill(keyed(sized(80, 30), "go")), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    RevealRequest r;
    r.key_path = cx_state<RowsState>(cx).reveal;
    cx.effects.reveals.push_back(std::move(r));
  });
  return keyed(column({std::move(list), std::move(button)}), "root");
}

double offset_of(AppWindow<RowsState>& w, const std::string& key) {
  return w.rt().build.scroll.states.at(w.find_key(key)->node_id).offset;
}

TEST(Reveal, FocusMovedByTabBringsTheRowIntoViewByTheLeastMoveWithTheMargin) {
  struct Case {
    int margin;
    int tabs;
    double offset;  // rows of 30 in 200 px: row n ends at 30 n + 30
  };
  for (const Case& c : {Case{0, 7, 10}, Case{0, 10, 100}, Case{8, 10, 108}, Case{8, 20, 400}}) {
    AppWindow<RowsState> w(rows_view, 400, 300);
    w.state().margin = c.margin;
    w.rt().rebuild_needed = true;
    w.settle();
    for (int i = 0; i < c.tabs; ++i) {
      w.key(NamedKey::Tab);
      w.settle();
    }
    EXPECT_NEAR(offset_of(w, "scroll"), c.offset, 0.01) << c.margin << " " << c.tabs;
  }
}

TEST(Reveal, ShiftTabBackUpRevealsTheRowAboveTheViewportAtItsTop) {
  AppWindow<RowsState> w(rows_view, 400, 300);
  for (int i = 0; i < 20; ++i) w.key(NamedKey::Tab);
  w.settle();
  ASSERT_NEAR(offset_of(w, "scroll"), 400, 0.01);
  w.host.modifiers = kModShift;
  for (int i = 0; i < 10; ++i) w.key(NamedKey::Tab);
  w.host.modifiers = 0;
  w.settle();
  EXPECT_NEAR(offset_of(w, "scroll"), 270, 0.01) << "row 9 at the viewport's top";
}

// A handler's later request for the same viewport wins over the reveal it asked first: the
// reveal's hold lets go, so neither this frame nor the next turns pull the viewport back.
TEST(Reveal, ALaterRequestForTheSameViewportOutlivesTheRevealBeforeIt) {
  struct Case {
    const char* name;
    RevealRequest later;
    double offset;
  };
  RevealRequest to_top;
  to_top.key_path = "scroll";
  to_top.y = 0;
  to_top.animate = false;
  RevealRequest row_two;
  row_two.key_path = "r2";
  row_two.kind = 1;
  row_two.animate = false;
  for (const Case& c : {Case{"offsets", to_top, 0}, Case{"element", row_two, 60}}) {
    AppWindow<RowsState> w(rows_view, 400, 300);
    w.settle();
    RevealRequest first;
    first.key_path = "r15";
    first.animate = false;
    w.rt().effects.reveals.push_back(first);
    w.rt().effects.reveals.push_back(c.later);
    w.turn();
    EXPECT_NEAR(offset_of(w, "scroll"), c.offset, 0.01) << c.name << ": in the turn that served both";
    w.settle();
    EXPECT_NEAR(offset_of(w, "scroll"), c.offset, 0.01) << c.name << ": in the turns after";
    EXPECT_TRUE(w.rt().build.scroll.holds.reveals.empty()) << c.name;
  }
}

struct ListState {
  std::string reveal;
};

// A virtual list of 300 rows of 30 px in a viewport 200 px tall.
El list_view(ListState&) {
  El list = virtual_stack("list", 300, 30, [](uint64_t i) { return fill(keyed(sized(-1, 30), "r" + std::to_string(i))); });
  El button = on(fill(keyed(sized(80, 30), "go")), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    RevealRequest r;
    r.key_path = cx_state<ListState>(cx).reveal;
    cx.effects.reveals.push_back(std::move(r));
  });
  return keyed(column({viewport("scroll", 200, std::move(list)), std::move(button)}), "root");
}

TEST(Reveal, ARowOfAVirtualListThatIsNotRealisedIsScrolledToAndRealised) {
  AppWindow<ListState> w(list_view, 400, 300);
  ASSERT_EQ(w.find_key("r150"), nullptr);
  w.state().reveal = "list/r150";
  w.click(40, 215);
  w.settle();
  EXPECT_NEAR(w.rt().build.scroll.states.at(w.find_key("scroll")->node_id).offset, 150 * 30 + 30 - 200, 0.5);
  const ElementRecord* row = w.find_key("r150");
  ASSERT_NE(row, nullptr) << "the revealed row was realised";
}

struct StripState {};

// Ten focusable tiles of 100 px in a carousel 300 px wide.
El strip_view(StripState&) {
  std::vector<El> tiles;
  for (int i = 0; i < 10; ++i) tiles.push_back(el_focusable(fill(keyed(sized(100, 60), "t" + std::to_string(i))), true));
  El strip = keyed(el_children(sized(1000, 60), std::move(tiles)), "strip");
  El carousel = sized(300, 60);
  carousel.key = "carousel";
  carousel = el_child(el_scroll(std::move(carousel), 0, 1, 3, 2), std::move(strip));
  return keyed(column({std::move(carousel)}), "root");
}

TEST(Reveal, FocusInACarouselScrollsItSideways) {
  AppWindow<StripState> w(strip_view, 400, 300);
  auto x_offset = [&] { return w.rt().build.scroll.states.at(w.find_key("carousel")->node_id).x_offset; };
  for (int i = 0; i < 5; ++i) w.key(NamedKey::Tab);
  w.settle();
  EXPECT_EQ(x_offset(), 200.0) << "t4 ends at 500";
  w.host.modifiers = kModShift;
  for (int i = 0; i < 3; ++i) w.key(NamedKey::Tab);
  w.host.modifiers = 0;
  w.settle();
  EXPECT_EQ(x_offset(), 100.0) << "t1 starts at 100";
}

TEST(Reveal, ARequestedSpringThatIsNoDurationJumpsAndOneTooLongIsCutShort) {
  AppWindow<RowsState> w(rows_view, 400, 300);
  Runtime& rt = w.rt();
  auto ask = [&](float duration) {
    RevealRequest r;
    r.key_path = "r15";
    r.kind = 1;
    r.spring = SpringPair{duration, 0};
    rt.effects.reveals.push_back(r);
    w.turn();
  };
  ScrollState& s = rt.build.scroll.states.at(w.find_key("scroll")->node_id);
  for (float duration : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
    s.offset = 0;
    ask(duration);
    EXPECT_EQ(s.offset, 400.0) << duration << ": r15 at the top, clamped to the end";
  }
  s.offset = 0;
  w.settle();
  ask(1e9f);
  ASSERT_TRUE(scroll_animating(s));
  ASSERT_TRUE(s.custom_spring);
  EXPECT_LT(s.custom_spring->duration, 10000.0f);
}

}  // namespace
}  // namespace zarn::test::runtime_reveal_test
