// Touch and trackpad gestures as the application's window takes them: a tap is a click, a swipe
// scrolls the list under the finger without clicking the row it began on, a flick flings on; a
// pinch, a turn, a double tap and a Control+wheel reach the handlers under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"

namespace zarn::test::runtime_touch_test {
namespace {

struct ListState {
  int pressed = -1;
  std::vector<std::string> gestures;
};

// Forty rows of 30 px in a viewport 200 px tall; the viewport magnifies, turns and double-taps.
El list_view(ListState&) {
  std::vector<El> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(on(fill(keyed(sized(-1, 30), "r" + std::to_string(i))), &ElHandlers::on_press,
                      [i](Cx& cx, const Interaction&) { cx_state<ListState>(cx).pressed = i; }));
  El list = viewport("scroll", 200, keyed(column(std::move(rows)), "content"));
  auto note = [](const char* name) {
    return [name](Cx& cx, const Interaction& i) {
      const auto* g = i.get_if<zarn::interaction::Gesture>();
      std::string line = name;
      if (g) line += " " + std::to_string(g->value);
      cx_state<ListState>(cx).gestures.push_back(line);
    };
  };
  list = on(std::move(list), &ElHandlers::on_magnify, note("magnify"));
  list = on(std::move(list), &ElHandlers::on_rotate, note("rotate"));
  list = on(std::move(list), &ElHandlers::on_smart_magnify, note("double tap"));
  return keyed(column({std::move(list)}), "root");
}

double offset(AppWindow<ListState>& w) { return w.rt().build.scroll.states.at(w.find_key("scroll")->node_id).offset; }

void finger(AppWindow<ListState>& w, TouchPhase phase, float x, float y) {
  w.route(Touch{7, phase, x, y});
  w.turn();
}

TEST(Touch, ATapIsAClick) {
  AppWindow<ListState> w(list_view, 400, 300);
  finger(w, TouchPhase::Started, 50, 95);
  finger(w, TouchPhase::Moved, 53, 97);  // within the slop
  finger(w, TouchPhase::Ended, 53, 97);
  w.settle();
  EXPECT_EQ(w.state().pressed, 3);
  EXPECT_EQ(offset(w), 0.0);
}

TEST(Touch, ASwipeScrollsWithoutClickingTheRowItBeganOnAndALiftAfterRestDoesNotFling) {
  AppWindow<ListState> w(list_view, 400, 300);
  finger(w, TouchPhase::Started, 50, 150);
  for (float y = 140; y >= 50; y -= 10) finger(w, TouchPhase::Moved, 50, y);
  EXPECT_NEAR(offset(w), 100.0, 0.01) << "the content follows the finger";
  w.d.turn(0, 0.2);  // the finger rests
  finger(w, TouchPhase::Ended, 50, 50);
  w.settle();
  EXPECT_NEAR(offset(w), 100.0, 0.01);
  EXPECT_EQ(w.state().pressed, -1) << "a swipe is not a click";
}

TEST(Touch, AFlickLiftedWhileMovingFlingsOn) {
  AppWindow<ListState> w(list_view, 400, 300);
  finger(w, TouchPhase::Started, 50, 150);
  for (float y = 130; y >= 70; y -= 20) finger(w, TouchPhase::Moved, 50, y);
  const double lifted = offset(w);
  finger(w, TouchPhase::Ended, 50, 70);
  w.settle();
  EXPECT_GT(offset(w), lifted + 20) << "the content flung on past where the finger let go";
  EXPECT_EQ(w.state().pressed, -1);
}

TEST(Touch, ASecondFingerIsIgnoredWhileTheFirstIsDown) {
  AppWindow<ListState> w(list_view, 400, 300);
  finger(w, TouchPhase::Started, 50, 95);
  w.route(Touch{8, TouchPhase::Started, 50, 160});
  w.route(Touch{8, TouchPhase::Moved, 50, 60});
  w.route(Touch{8, TouchPhase::Ended, 50, 60});
  finger(w, TouchPhase::Ended, 50, 95);
  w.settle();
  EXPECT_EQ(offset(w), 0.0);
  EXPECT_EQ(w.state().pressed, 3);
}

TEST(Gestures, PinchTurnDoubleTapAndControlWheelReachTheHandlersUnderThePointer) {
  AppWindow<ListState> w(list_view, 400, 300);
  w.route(CursorMoved{50, 100});
  w.route(PinchGesture{0.25f, TouchPhase::Moved});
  w.route(RotationGesture{15, TouchPhase::Moved});
  w.route(DoubleTapGesture{});
  w.host.modifiers = kModControl;
  w.route(MouseWheel{0, -3, false, TouchPhase::Moved});  // 120 px toward the end: a pinch of 0.6
  w.host.modifiers = 0;
  w.settle();
  EXPECT_EQ(w.state().gestures,
            (std::vector<std::string>{"magnify 0.250000", "rotate 15.000000", "double tap 0.000000", "magnify 0.600000"}));
  EXPECT_EQ(offset(w), 0.0) << "the Control+wheel did not scroll";
  // Over nothing that magnifies, Control+wheel scrolls as a wheel does.
  w.route(CursorMoved{50, 250});
  w.host.modifiers = kModControl;
  w.route(MouseWheel{0, -1, false, TouchPhase::Moved});
  w.host.modifiers = 0;
  w.settle();
  EXPECT_EQ(w.state().gestures.size(), 4u);
}

}  // namespace
}  // namespace zarn::test::runtime_touch_test
