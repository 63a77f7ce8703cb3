// The mouse wheel and the page keys as the application's window takes them: wheel events routed
// in as the window host routes them, turned into scrolling of the viewport under the pointer
// unless a handler takes them, grouped into sequences that keep their axis; and Page Up, Page
// Down, Home and End scrolling the viewport around focus or under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/runtime/input/wheel.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/tests/element_index.h"

namespace zarn::test::runtime_wheel_test {
namespace {

struct ListState {
  int pressed = -1;
  int wheels = 0;
  bool take_wheels = false;
};

// A strip of 40 rows of 30 px in a viewport 200 px tall at the top of the window; a horizontal
// carousel of ten 100 px tiles, 300 px wide, below it.
El list_view(ListState& s) {
  std::vector<El> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(on(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), &ElHandlers::on_press,
                      [i](Cx& cx, const Interaction&) { cx_state<ListState>(cx).pressed = i; }));
  El list = viewport("scroll", 200, keyed(column(std::move(rows)), "content"));
  if (s.take_wheels)
    list = on(std::move(list), &ElHandlers::on_wheel, [](Cx& cx, const Interaction&) { ++cx_state<ListState>(cx).wheels; });
  std::vector<El> tiles;
  for (int i = 0; i < 10; ++i) tiles.push_back(fill(keyed(sized(100, 60), "t" + std::to_string(i))));
  El strip = keyed(el_children(sized(1000, 60), std::move(tiles)), "strip");
  El carousel = sized(300, 60);
  carousel.key = "carousel";
  carousel = el_child(el_scroll(std::move(carousel), 0, 1, 3, 2), std::move(strip));
  return keyed(column({std::move(list), std::move(carousel)}), "root");
}

const ScrollState& state_of(AppWindow<ListState>& w, const std::string& key) {
  return w.rt().build.scroll.states.at(w.find_key(key)->node_id);
}

template <class S>
const ScrollState& state_of_key(AppWindow<S>& w, const std::string& key) {
  return w.rt().build.scroll.states.at(w.find_key(key)->node_id);
}

TEST(Wheel, ATurnOverAListScrollsItAndItsRowsAreDrawnAndPressedWhereTheyMoved) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.wheel(50, 100, -3);  // three clicks toward the end, 40 px each
  w.settle();
  EXPECT_EQ(state_of(w, "scroll").offset, 120.0);
  const PaintBuildState& p = *w.rt().painting.paint;
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "r7")].y, 90.0f) << "laid out at 210, drawn 120 px higher";
  w.click(50, 95);
  EXPECT_EQ(w.state().pressed, 7);

  struct Case {
    float lines;
    double offset;
  };
  // Clamped at both ends: 40 rows of 30 in 200 px leave 1000 px to scroll.
  for (const Case& c : {Case{10, 0}, Case{10, 0}, Case{-100, 1000}, Case{2, 920}}) {
    w.d.turn(0, 0.2);  // each turn of the wheel its own sequence
    w.wheel(50, 100, c.lines);
    w.settle();
    EXPECT_EQ(state_of(w, "scroll").offset, c.offset) << c.lines;
  }
  EXPECT_EQ(state_of(w, "carousel").x_offset, 0.0) << "the carousel was not under the pointer";
}

TEST(Wheel, ASequenceKeepsTheAxisItStartedWithAndANewOneDecidesAgain) {
  AppWindow<ListState> w(list_view, 400, 300);
  // Mostly sideways over the carousel: it scrolls, and the page does not.
  w.wheel(150, 230, -0.5f, -2);
  w.turn();
  EXPECT_EQ(state_of(w, "carousel").x_offset, 80.0);
  // 0.05 s later, now mostly down: still the same swipe, still sideways.
  w.d.turn(0, 0.05);
  w.wheel(150, 230, -3, -1);
  w.turn();
  EXPECT_EQ(state_of(w, "carousel").x_offset, 120.0);
  // 0.15 s later a new sequence: the vertical scroll goes to the viewport under the pointer, and
  // the carousel sits in none, so nothing moves vertically; sideways stays where it was.
  w.d.turn(0, 0.15);
  w.wheel(150, 230, -3, -1);
  w.turn();
  EXPECT_EQ(state_of(w, "carousel").x_offset, 120.0) << "a mostly vertical turn does not scroll sideways";
  EXPECT_EQ(state_of(w, "scroll").offset, 0.0);
  // Shift turns a plain wheel sideways.
  w.d.turn(0, 0.2);
  w.host.modifiers = kModShift;
  w.wheel(150, 230, -1);
  w.turn();
  w.host.modifiers = 0;
  EXPECT_EQ(state_of(w, "carousel").x_offset, 160.0);
}

TEST(Wheel, AHandlerThatTakesTheWheelKeepsItsSequenceAndNothingScrolls) {
  AppWindow<ListState> w(
      [](ListState& s) {
        s.take_wheels = true;
        return list_view(s);
      },
      400, 300);
  w.wheel(50, 100, -3);
  w.turn();
  w.wheel(50, 100, -3);
  w.turn();
  EXPECT_EQ(w.state().wheels, 2);
  EXPECT_EQ(state_of(w, "scroll").offset, 0.0);
}

// A row whose wheel handler takes as many events as it is told and declines the rest, inside
// the list, which may take wheels too.
struct DeclineState {
  int row_takes = 0;  // events the row still takes
  int row_heard = 0;
  int list_heard = 0;
};

El declining_view(bool list_takes) {
  std::vector<El> rows;
  // Pressable rows, as list rows are: what the pointer is over is found among what takes presses.
  for (int i = 0; i < 40; ++i)
    rows.push_back(on(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), &ElHandlers::on_press, [](Cx&, const Interaction&) {}));
  rows[3] = on(std::move(rows[3]), &ElHandlers::on_wheel, [](Cx& cx, const Interaction&) {
    DeclineState& d = cx_state<DeclineState>(cx);
    ++d.row_heard;
    if (d.row_takes == 0) return kDeclined;
    --d.row_takes;
    return kTaken;
  });
  El list = viewport("scroll", 200, keyed(column(std::move(rows)), "content"));
  if (list_takes)
    list = on(std::move(list), &ElHandlers::on_wheel, [](Cx& cx, const Interaction&) {
      ++cx_state<DeclineState>(cx).list_heard;
      return kTaken;
    });
  return keyed(column({std::move(list)}), "root");
}

TEST(Wheel, AHandlerThatDeclinesPassesTheWheelOnToTheNextCandidateAndThenToScrolling) {
  struct Case {
    const char* what;
    int row_takes;
    bool list_takes;
    int events;  // of one sequence, over the row
    int row_heard, list_heard;
    double offset;
  };
  const std::vector<Case> cases = {
      {"a declining row leaves the wheel to the list's scrolling", 0, false, 1, 1, 0, 40},
      {"a declining row passes it to the list's own handler", 0, true, 1, 1, 1, 0},
      {"the list that took the first event keeps the sequence", 0, true, 3, 1, 3, 0},
      {"a row that took the first event hears the rest while it takes them", 2, false, 2, 2, 0, 0},
      {"its decline gives the rest of the sequence back to scrolling", 1, false, 3, 2, 0, 80},
  };
  for (const Case& c : cases) {
    AppWindow<DeclineState> w([&c](DeclineState&) { return declining_view(c.list_takes); }, 400, 300);
    w.state().row_takes = c.row_takes;
    for (int k = 0; k < c.events; ++k) {
      w.d.turn(0, 0.02);  // one sequence: 0.1 s between clicks at most
      w.wheel(50, 100, -1);
      w.turn();
    }
    w.settle();
    EXPECT_EQ(w.state().row_heard, c.row_heard) << c.what;
    EXPECT_EQ(w.state().list_heard, c.list_heard) << c.what;
    EXPECT_EQ(state_of_key(w, "scroll").offset, c.offset) << c.what;
  }
}

TEST(Wheel, ScrollingWhileARowIsPressedCancelsItsPress) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.route(CursorMoved{50, 45});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  w.route(MouseWheel{0, -1, false, TouchPhase::Moved});
  w.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.settle();
  EXPECT_EQ(state_of(w, "scroll").offset, 40.0);
  EXPECT_EQ(w.state().pressed, -1) << "a scroll is not a click";
  // Without scrolling, the same press is a click.
  w.click(50, 45);
  EXPECT_EQ(w.state().pressed, 2) << "45 + 40 lies in the third row";
}

TEST(Wheel, AFlingCarriesTheListOnAndComesToRest) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.route(CursorMoved{50, 100});
  fling_start(runtime_input_view(w.rt()), Point{50, 100}, 0, -1500);
  w.settle();
  const double rest = state_of(w, "scroll").offset;
  EXPECT_GT(rest, 100.0) << "a fling of 1500 px/s toward the end travels on";
  EXPECT_LE(rest, 1000.0);
  EXPECT_FALSE(scroll_fling_active(state_of(w, "scroll")));
}

// A list 400 px tall over 1400 px of rows, with a focusable row.
struct PageState {};

El page_view(PageState&) {
  std::vector<El> rows;
  for (int i = 0; i < 35; ++i) {
    El r = fill(keyed(sized(-1, 40), "r" + std::to_string(i)));
    if (i == 3) r = el_focusable(std::move(r), true);
    rows.push_back(std::move(r));
  }
  return keyed(column({viewport("scroll", 400, keyed(column(std::move(rows)), "content"))}), "root");
}

TEST(PageKeys, PageKeysScrollByNineTenthsOfTheViewportAndHomeAndEndGoToItsEnds) {
  AppWindow<PageState> w(page_view, 400, 500);
  w.route(CursorMoved{50, 50});
  auto offset = [&] { return w.rt().build.scroll.states.at(w.find_key("scroll")->node_id).offset; };
  struct Case {
    NamedKey key;
    double offset;
  };
  for (const Case& c : {Case{NamedKey::PageDown, 360}, Case{NamedKey::PageDown, 720}, Case{NamedKey::PageUp, 360},
                        Case{NamedKey::End, 1000}, Case{NamedKey::PageDown, 1000}, Case{NamedKey::Home, 0},
                        Case{NamedKey::PageUp, 0}}) {
    w.key(c.key);
    w.settle();
    EXPECT_EQ(offset(), c.offset) << int(c.key);
  }
  // Control+Page Down is no page key.
  KeyboardInput in;
  in.logical = logical_key::Named{NamedKey::PageDown, 0};
  in.pressed = true;
  w.host.modifiers = kModControl;
  w.route(in);
  w.settle();
  w.host.modifiers = 0;
  EXPECT_EQ(offset(), 0.0);
}

}  // namespace
}  // namespace zarn::test::runtime_wheel_test
