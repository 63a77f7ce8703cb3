// Touch scrolling: the capture machine's event table, the drag's rubber band, the release
// velocity cap, flings that cross an end and spring back, and the press a scrolling touch cancels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/scroll/touch.h"

namespace zarn::scroll_touch_test {
namespace {

using namespace touch_event;

// %g keeps six significant digits, so the float 0.016f prints as "0.016" and 800.0 as "800". The
// expected strings below depend on that.
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Turns each action into a short string, so that a table row can state it and a failure can be
// read. A DragTo on viewport 9 by 40 from base 300 becomes "drag 9 v 40 @300". The names are
// indexed by ScrollActionKind and must follow its order.
std::vector<std::string> lines(const ScrollActionList& l) {
  static const char* names[] = {"stop-v", "stop-h", "fling", "drag", "hold", "step"};
  std::vector<std::string> out;
  for (size_t i = 0; i < l.size(); ++i) {
    const ScrollAction& a = l[i];
    std::string s = std::string(names[uint8_t(a.kind)]) + " " + std::to_string(a.viewport);
    // These comparisons rely on the enum order too: the two stops come first and print no axis,
    // and the kinds from DragTo on carry a value. For a drag that value is the base offset, for a
    // hold or a step the maximum. A hold's amount and a fling's value are not printed, so the
    // table does not check them.
    if (a.kind >= ScrollActionKind::FlingStart) s += (a.axis == kAxisHorizontal ? " h" : " v");
    if (a.kind == ScrollActionKind::FlingStart || a.kind == ScrollActionKind::DragTo ||
        a.kind == ScrollActionKind::FlingStep) {
      s += " " + fmt(a.amount);
    }
    if (a.kind >= ScrollActionKind::DragTo) s += " @" + fmt(a.value);
    out.push_back(s);
  }
  return out;
}

const char* mode_name(CaptureMode m) {
  switch (m) {
    case CaptureMode::None:
      return "none";
    case CaptureMode::Pressed:
      return "pressed";
    case CaptureMode::Dragging:
      return "dragging";
    case CaptureMode::Released:
      return "released";
  }
  return "?";
}

TEST(ScrollTouch, CaptureMachine) {
  // Each candidate is a viewport id and its offset at that moment, which can become the base of a
  // drag: h is horizontal, v and v2 are vertical.
  const TouchCandidate h{7, 20}, v{9, 300}, v2{11, 50};
  struct Step {
    TouchScrollEvent event;
    std::vector<std::string> actions;
    const char* mode;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // A press stops the motion of both candidates, but the capture follows one viewport and axis;
  // moves and ticks for another give no action. A tick gives a hold while pressed or dragging and
  // a step once released. TouchRelease always leaves a drag as released, even if its velocity
  // names another viewport and starts no fling. After that, FlingResult{true} keeps the steps
  // coming and FlingResult{false} ends the capture.
  const std::vector<Case> cases = {
      {"a vertical drag that flings",
       {{TouchDown{h, v}, {"stop-h 7", "stop-v 9"}, "pressed"},
        {FrameTick{9, 800, 0.016f, kAxisVertical}, {"hold 9 v @800"}, "pressed"},
        {DragDecide{false, h, v}, {}, "dragging"},
        {DragMove{9, 40}, {"drag 9 v 40 @300"}, "dragging"},
        {DragMove{7, 40}, {}, "dragging"},  // another viewport
        {FrameTick{9, 800, 0.016f, kAxisHorizontal}, {}, "dragging"},
        {TouchRelease{9, 1200.0f}, {"fling 9 v 1200"}, "released"},
        {FrameTick{9, 800, 0.016f, kAxisVertical}, {"step 9 v 0.016 @800"}, "released"},
        {FlingResult{true}, {}, "released"},
        {FlingResult{false}, {}, "none"},
        {FrameTick{9, 800, 0.016f, kAxisVertical}, {}, "none"}}},
      {"a horizontal drag captured at once",
       {{DragDecide{true, h, v}, {}, "dragging"},
        {DragMove{7, -30}, {"drag 7 h -30 @20"}, "dragging"},
        {TouchRelease{9, 500.0f}, {}, "released"},  // the velocity is for another viewport
        {FrameTick{7, -5, 0.016f, kAxisHorizontal}, {"step 7 h 0.016 @-5"}, "released"}}},
      {"a touch without a vertical candidate keeps the capture",
       {{TouchDown{h, v}, {"stop-h 7", "stop-v 9"}, "pressed"},
        {TouchDown{h, std::nullopt}, {"stop-h 7"}, "pressed"},
        {TouchDown{std::nullopt, std::nullopt}, {}, "pressed"}}},
      {"a horizontal capture pressed again on its own viewport",
       {{DragDecide{true, h, v}, {}, "dragging"},
        {TouchRelease{7, std::nullopt}, {}, "released"},
        {TouchDown{TouchCandidate{7, 64}, v}, {"stop-h 7", "stop-v 9"}, "pressed"},
        {FrameTick{7, 100, 0.016f, kAxisHorizontal}, {"hold 7 h @100"}, "pressed"},
        // No vertical candidate: a horizontal capture is released.
        {DragDecide{false, h, std::nullopt}, {}, "released"}}},
      {"the base stays while the vertical axis is held, and is new otherwise",
       {{TouchDown{std::nullopt, v}, {"stop-v 9"}, "pressed"},
        {DragDecide{false, std::nullopt, v2}, {}, "dragging"},
        {DragMove{11, 10}, {"drag 11 v 10 @300"}, "dragging"},
        {TouchRelease{11, std::nullopt}, {}, "released"},
        {DragDecide{false, std::nullopt, v2}, {}, "dragging"},
        {DragMove{11, 10}, {"drag 11 v 10 @50"}, "dragging"}}},
      {"nothing to capture",
       {{DragDecide{false, std::nullopt, v}, {}, "none"},
        {TouchRelease{9, 100.0f}, {}, "none"},
        {DragMove{9, 4}, {}, "none"}}},
  };
  for (const Case& c : cases) {
    // One capture lives through all steps of a case, so each step starts from what the previous
    // ones left and their order matters. A new case starts from an empty capture.
    TouchScrollCapture cap;
    int n = 0;
    for (const Step& s : c.steps) {
      EXPECT_EQ(lines(touch_scroll_capture_step(cap, s.event)), s.actions)
          << c.what << " step " << n;
      EXPECT_STREQ(mode_name(cap.mode), s.mode) << c.what << " step " << n;
      ++n;
    }
  }
}

TEST(ScrollTouch, ActionListSpillsPastTwo) {
  ScrollActionList l;
  // The table above needs two actions at most, from a TouchDown. Five pushes go beyond that, and
  // the ids 1 to 5 show that earlier entries survive and keep their order.
  for (uint64_t i = 1; i <= 5; ++i)
    scroll_action_push(l, {ScrollActionKind::StopVertical, 0, 0, i, 0});
  ASSERT_EQ(l.size(), 5u);
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(l[i].viewport, i + 1);
}

// root > list (vertical, 600 px of 2000 px content) > row; root > strip (horizontal).
struct Touch {
  test::RuntimeFixture f;
  uint32_t root, list, row, strip;
  Touch() {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}));
    row = f.on_press(f.add(list, "row", {0, 0, 800, 2000}));
    strip = f.viewport(f.add(root, "strip", {0, 0, 800, 100}), 0, 1);
    // The maxima are set by hand because scroll_offsets_update does not run here: 2000 px of
    // content less the 600 px viewport gives 1400. The strip has no content, so its 500 is simply
    // chosen.
    f.scroll_state(list).max_offset = 1400;
    f.scroll_state(strip).x_max_offset = 500;
  }
  uint64_t id(uint32_t i) const { return f.elements[i].node_id; }
  ScrollState& state(uint32_t i) { return f.scroll_state(i); }
  // Runs the actions without the capture machine, so a test can pick any action and starting
  // state. The pointer is null except where a press is being tested.
  uint8_t apply(std::vector<ScrollAction> actions, PointerState* pointer = nullptr) {
    ScrollActionList l;
    for (const ScrollAction& a : actions) l.push(a);
    return scroll_action_apply(f.scroll, f.scroll_tables(), pointer, l);
  }
  // The distance d counts from the base, not from the previous drag, so each call sets the offset
  // anew: base 100 and d -250 give 350, whatever the offset was before.
  void drag(uint32_t i, uint8_t axis, float d, double base) {
    apply({{ScrollActionKind::DragTo, axis, d, id(i), base}});
  }
};

TEST(ScrollTouch, RubberBand) {
  Touch t;
  // 100 px down from the top: 55 / (55 / 300 + 1) above the top.
  t.drag(t.list, kAxisVertical, 100, 0);
  EXPECT_NEAR(t.state(t.list).offset, -55.0 / (55.0 / 300 + 1), 1e-9);
  EXPECT_NEAR(t.state(t.list).offset, -46.48, 0.01);
  EXPECT_TRUE(t.state(t.list).mode.core.input_moved);
  // Inside the range the content follows exactly; past the end it stretches, never 300 px.
  t.drag(t.list, kAxisVertical, -250, 100);
  EXPECT_EQ(t.state(t.list).offset, 350);
  // 0 + 1500 is 100 px past the end at 1400. The same curve as at the top turns these 100 px into
  // 46.48, so the offset is 1446.48.
  t.drag(t.list, kAxisVertical, -1500, 0);
  EXPECT_NEAR(t.state(t.list).offset, 1400 + 0.55 * 100 / (0.55 * 100 / 300 + 1), 1e-9);
  // 100000 px past the end still stretches only about 298.4 px: the curve nears 300 without
  // reaching it.
  t.drag(t.list, kAxisVertical, -100000, 1400);
  EXPECT_GT(t.state(t.list).offset, 1400 + 290);
  EXPECT_LT(t.state(t.list).offset, 1400 + 300);
  // A drag frees a pinned or flinging viewport.
  scroll_set_fling(t.state(t.list), 900);
  t.drag(t.list, kAxisVertical, 10, 500);
  EXPECT_TRUE(std::holds_alternative<scroll_mode::Free>(t.state(t.list).mode.kind));

  // Horizontal: right to left, dragging right raises the offset.
  t.drag(t.strip, kAxisHorizontal, 30, 100);
  EXPECT_EQ(t.state(t.strip).x_offset, 70);
  // x_reversed flips the sign: 100 + 30 = 130, where the plain strip gave 100 - 30 = 70.
  t.state(t.strip).x_reversed = true;
  t.drag(t.strip, kAxisHorizontal, 30, 100);
  EXPECT_EQ(t.state(t.strip).x_offset, 130);
}

TEST(ScrollTouch, ReleaseVelocityCap) {
  struct Case {
    float release;
    bool horizontal, reversed;
    float want;
  };
  // The release speed is the finger's and the offset runs against it, so the sign flips, except on
  // a reversed strip. The size is capped at 8000: 12000 gives -8000. A speed that is not a number
  // becomes 0 instead of spreading into the offset.
  const Case cases[] = {
      {12000, false, false, -8000}, {-12000, false, false, 8000}, {600, false, false, -600},
      {12000, true, false, -8000},  {3000, true, true, 3000},     {std::nanf(""), false, false, 0},
  };
  for (const Case& c : cases) {
    Touch t;
    t.state(t.strip).x_reversed = c.reversed;
    const uint32_t v = c.horizontal ? t.strip : t.list;
    t.apply({{ScrollActionKind::FlingStart, c.horizontal ? kAxisHorizontal : kAxisVertical,
              c.release, t.id(v), 0}});
    // A horizontal fling is a plain velocity field, a vertical one is a mode. The vertical mode is
    // entered even at speed 0, and the ASSERT keeps std::get from throwing if it is not.
    if (c.horizontal) {
      EXPECT_EQ(t.state(v).x_fling_velocity, c.want) << c.release;
    } else {
      ASSERT_TRUE(std::holds_alternative<scroll_mode::Fling>(t.state(v).mode.kind));
      EXPECT_EQ(std::get<scroll_mode::Fling>(t.state(v).mode.kind).fling_velocity, c.want)
          << c.release;
    }
  }
}

// The capture released over the list, as after a lifted touch.
void released(Touch& t) {
  // Written directly instead of being reached through a press and a drag. The tests below can then
  // watch scroll_action_apply itself move the capture to None once a step has nothing left to do.
  t.f.scroll.touch = {CaptureMode::Released, kAxisVertical, t.id(t.list), 0};
}

// One frame of 1/60 s. The result is 1 while the viewport still moves and 0 when the step finds it
// at rest.
uint8_t step(Touch& t, double max_offset = 1400) {
  return t.apply(
      {{ScrollActionKind::FlingStep, kAxisVertical, 1.0f / 60, t.id(t.list), max_offset}});
}

TEST(ScrollTouch, ReleaseAtRestEndsTheCapture) {
  Touch t;
  released(t);
  t.state(t.list).offset = 500;
  // With no fling and an offset inside the range there is nothing to animate, so the first step
  // already closes the capture and leaves the offset alone.
  EXPECT_EQ(step(t), 0);
  EXPECT_EQ(t.state(t.list).offset, 500);
  EXPECT_TRUE(std::holds_alternative<scroll_mode::Free>(t.state(t.list).mode.kind));
  EXPECT_EQ(t.f.scroll.touch.mode, CaptureMode::None);
}

TEST(ScrollTouch, StretchSpringsBack) {
  Touch t;
  released(t);
  t.state(t.list).offset = -40;
  // The critically damped return toward the bound, rate 14 per second.
  const double dt = 1.0 / 60;
  // Critical damping from rest: (x0 + 14 x0 t) e^(-14 t). With x0 = -40 and t = 1/60 that is
  // -49.33 * 0.7919, about -39.07, so the first frame moves less than 1 px.
  double want = (-40 + (14 * -40) * dt) * std::exp(-14 * dt);
  EXPECT_EQ(step(t), 1);
  EXPECT_NEAR(t.state(t.list).offset, want, 1e-4);
  double prev = t.state(t.list).offset;
  int frames = 1;
  // The frame limit keeps the test from hanging if the spring never settles.
  while (t.f.scroll.touch.mode != CaptureMode::None && frames < 600) {
    const uint8_t r = step(t);
    ++frames;
    const double p = t.state(t.list).offset;
    // The return may neither turn back nor swing past the bound at 0.
    EXPECT_GE(p, prev);
    EXPECT_LE(p, 0);
    // Until the bound is reached, each step must report movement and keep the capture, or the
    // steps would stop with the content still stretched.
    if (p != 0) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(t.f.scroll.touch.mode, CaptureMode::Released);
    }
    prev = p;
  }
  // The formula only approaches 0, so an exact 0 means that the step lands on the bound once it is
  // close enough. The limit of 120 frames is two seconds.
  EXPECT_EQ(t.state(t.list).offset, 0);
  EXPECT_EQ(t.f.scroll.touch.mode, CaptureMode::None);
  EXPECT_LT(frames, 120);
}

TEST(ScrollTouch, FlingCrossesTheEndAndReturns) {
  Touch t;
  released(t);
  t.state(t.list).offset = 1390;
  scroll_set_fling(t.state(t.list), 3000);
  // Within one step the fling passes the end; the step does not clamp it.
  EXPECT_EQ(step(t), 1);
  const double first = t.state(t.list).offset;
  EXPECT_GT(first, 1400);
  // The decay integrated over one frame: 0.0328 * 3000 / 2.002 is about 49.2 px, which gives
  // 1439.2. scroll_offsets_update would stop a fling at 1400 instead.
  EXPECT_NEAR(first, 1390 + (1 - std::exp(-2.002 / 60)) * 3000 / 2.002, 1e-3);
  double peak = first;
  int frames = 0;
  while (t.f.scroll.touch.mode != CaptureMode::None && frames < 600) {
    step(t);
    peak = std::max(peak, t.state(t.list).offset);
    ++frames;
  }
  // The peak lies beyond the first step because the spring takes over the fling's remaining speed;
  // starting from rest it would turn back at once.
  EXPECT_GT(peak, first);  // it carries on out a little
  EXPECT_LT(peak, 1400 + 150);
  EXPECT_EQ(t.state(t.list).offset, 1400);
  EXPECT_TRUE(std::holds_alternative<scroll_mode::Free>(t.state(t.list).mode.kind));
}

TEST(ScrollTouch, HoldAndForeignTicks) {
  Touch t;
  t.f.scroll.touch = {CaptureMode::Dragging, kAxisVertical, t.id(t.list), 0};
  t.state(t.list).offset = 1450;  // stretched past the end
  // The content shrank: the hold refreshes the maximum and leaves the stretch to the release.
  EXPECT_EQ(t.apply({{ScrollActionKind::HoldTick, kAxisVertical, 0, t.id(t.list), 900}}), 0);
  EXPECT_EQ(t.state(t.list).max_offset, 900);
  EXPECT_EQ(t.state(t.list).offset, 1450);
  EXPECT_TRUE(t.state(t.list).mode.core.moving);
  // Actions for a viewport without a state are passed over.
  EXPECT_EQ(t.apply({{ScrollActionKind::FlingStep, kAxisVertical, 0.016f, 4242, 10}}),
            kNoTickAction);
}

TEST(ScrollTouch, ScrollingTouchCancelsThePress) {
  struct Case {
    const char* what;
    bool own_drag;
    bool in_list;
    bool cancelled;
  };
  // The press is cancelled only if the pressed element lies inside the dragged list and has no
  // drag of its own. The strip stands beside the list under the root, so its press is left alone.
  const Case cases[] = {
      {"a row of the dragged list", false, true, true},
      {"a row that drags itself", true, true, false},
      {"an element outside the list", false, false, false},
  };
  for (const Case& c : cases) {
    Touch t;
    if (c.own_drag) t.f.on_drag(t.row);
    PointerState pointer;
    PointerPress press;
    press.key = c.in_list ? t.f.key(t.row) : t.f.key(t.strip);
    // Set beforehand so that the cancelling can be seen to clear it; the untouched cases must keep
    // it.
    press.is_double = true;
    pointer.press_state = press_state::Pressing{press};
    t.apply({{ScrollActionKind::DragTo, kAxisVertical, 20, t.id(t.list), 100}}, &pointer);
    const PointerPress* p = pressing(pointer);
    // A cancelled press stays in the pointer state: it is marked NotTracked and loses its double
    // flag, but is not removed.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->outside == PressOutside::NotTracked, c.cancelled) << c.what;
    EXPECT_EQ(p->is_double, !c.cancelled) << c.what;
  }
}

}  // namespace
}  // namespace zarn::scroll_touch_test
