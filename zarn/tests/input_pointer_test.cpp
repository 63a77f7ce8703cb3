/*
 * Drives pointer and key input through a `RuntimeFixture` and checks the interactions that end up
 * in its queue. `take` returns the queued entries as text and empties the queue, so a check sees
 * what happened since the last one; `take_services` does the same for calls to neighbouring parts.
 * A press makes a record, moves may turn it into a drag or spoil its click, and the release
 * resolves it. Lines are compared in order of delivery, and the clock is the fixture's `now`,
 * which tests set by hand. Two tests at the end check the press timer and press counter alone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/input/gesture.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/modal_scope.h"
#include "zarn/src/runtime/input/pointer.h"

namespace zarn::input_pointer_test {
namespace {

using test::RuntimeFixture;
using Lines = std::vector<std::string>;

// A window with one button (0..100 x 0..40) on a plain page.
struct ButtonPage {
  RuntimeFixture f;
  uint32_t root, page, button;
  ButtonPage() {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    // Covers the window without a handler, so a press beside the button finds nothing to click.
    page = f.add(root, "page", {0, 0, 800, 600});
    button = f.on_press(f.role(f.add(page, "ok", {0, 0, 100, 40}), "button"));
  }
};

TEST(PointerClick, PressAndReleaseOverTheButton) {
  ButtonPage p;
  p.f.press(10, 10);
  EXPECT_EQ(p.f.take(), Lines{}) << "clicks are delivered on release";
  p.f.release(12, 10);
  EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
  // With no double-press handler the click is not remembered and the state falls back to `Idle` at
  // once; the double-press tests find a `LastPress` here instead.
  EXPECT_TRUE(std::holds_alternative<press_state::Idle>(p.f.input.pointer.press_state));
}

TEST(PointerClick, MovingOffBeforeTheReleaseCancelsTheClick) {
  ButtonPage p;
  p.f.press(10, 10);
  // 150 is past the button's right edge at 100. Leaving only suspends the click: the press record
  // stays and the place of the release decides, which is why the return to (90, 30) in the second
  // half delivers it.
  p.f.move(150, 10);
  p.f.release(150, 10);
  EXPECT_EQ(p.f.take(), Lines{});
  // Back over the button before the release: a click after all.
  p.f.press(10, 10);
  p.f.move(150, 10);
  p.f.move(90, 30);
  p.f.release(90, 30);
  EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
}

TEST(PointerClick, MovingInsideKeepsTheClickButNotTheDoublePress) {
  ButtonPage p;
  p.f.on_double_press(p.button);
  p.f.press(10, 10);
  // Ten pixels to the right is still on the button, so the single click stands, but the press
  // counts as moved and cannot be the first half of a double press.
  p.f.move(20, 10);
  p.f.release(20, 10);
  EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
  EXPECT_TRUE(std::holds_alternative<press_state::Idle>(p.f.input.pointer.press_state))
      << "a moved press is no half of a double press";
  EXPECT_EQ(p.f.input.pointer.press_counter.key, std::nullopt) << "the click counter restarts";
}

TEST(PointerClick, DoublePressNeedsTheIntervalAndTheDistance) {
  struct Case {
    double gap;
    float dx;
    bool is_double;
  };
  // Interval 0.5 s and 4.0 px on each axis, both inclusive.
  for (Case c : {Case{0.2, 3, true}, Case{0.6, 3, false}, Case{0.2, 5, false}, Case{0.5, 4, true}}) {
    // Each case gets a fresh page, since a click remembered from one case could pair with the
    // first click of the next.
    ButtonPage p;
    p.f.on_double_press(p.button);
    p.f.click(10, 10);
    EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
    ASSERT_TRUE(std::holds_alternative<LastPress>(p.f.input.pointer.press_state));
    // The first click happens at time 0, so the gap is simply the new clock value. 0.5 s with 4 px
    // passes on both limits at once; 0.6 s or 5 px fails one of them.
    p.f.now = c.gap;
    p.f.click(10 + c.dx, 10);
    // A double press comes after the second click's own Press and does not replace it.
    const Lines want = c.is_double ? Lines{"Press root/page/ok", "DoublePress root/page/ok"}
                                   : Lines{"Press root/page/ok"};
    EXPECT_EQ(p.f.take(), want) << c.gap << " s, " << c.dx << " px";
    if (c.is_double) {
      // The pair is complete: a third quick click starts a new one.
      EXPECT_TRUE(std::holds_alternative<press_state::Idle>(p.f.input.pointer.press_state));
      // This click is 0.1 s and at most 4 px from the one before, within both limits, so the
      // single Press can only mean that the pair was used up.
      p.f.now += 0.1;
      p.f.click(10, 10);
      EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
    }
  }
}

TEST(PointerClick, CancelAllKeepsTheLastClick) {
  ButtonPage p;
  p.f.on_double_press(p.button);
  p.f.click(10, 10);
  p.f.take();
  InputTables t = p.f.tables();
  // The cancel clears presses in progress, but the remembered click is not one of them: 0.2 s
  // after the first click the next one still completes the pair.
  pointer_cancel_all(p.f.input, t);
  p.f.now = 0.2;
  p.f.click(10, 10);
  EXPECT_EQ(p.f.take(), (Lines{"Press root/page/ok", "DoublePress root/page/ok"}));
}

TEST(PointerClick, TheCommitResetForgetsTheLastClick) {
  ButtonPage p;
  p.f.on_double_press(p.button);
  p.f.record_services();
  p.f.click(10, 10);
  p.f.take();
  p.f.take_services();
  InputTables t = p.f.tables();
  // Goes further than `pointer_cancel_all`: the remembered click is dropped too, so the same two
  // clicks at the same times give no DoublePress. A selection drag is ended and the title-bar
  // tracker reset, in that order.
  pointer_state_reset(p.f.input, t);
  EXPECT_EQ(p.f.take_services(), (Lines{"selection end-drag", "titlebar reset"}));
  p.f.now = 0.2;
  p.f.click(10, 10);
  EXPECT_EQ(p.f.take(), Lines{"Press root/page/ok"});
}

TEST(PointerDrag, ADragHandlerHearsThePressAtOnce) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t slider = f.on_drag(f.add(root, "slider", {0, 0, 200, 20}));
  // Start is queued by the press itself, with no distance to cover first.
  f.press(10, 10);
  EXPECT_EQ(f.take(), Lines{"Drag root/slider start"});
  f.move(30, 10);
  f.move(300, 10);  // off the element: the drag goes on
  f.release(300, 10);
  // Three positions after the press give two moves, because the release repeats the last one. No
  // Press line follows, as the slider has no press handler.
  EXPECT_EQ(f.take(), (Lines{"Drag root/slider move", "Drag root/slider move", "Drag root/slider end"}));
  (void)slider;
}

TEST(PointerDrag, TheDragEventCarriesThePressGeometry) {
  RuntimeFixture f;
  f.scale = 2;
  f.text_input_offset = std::array<int32_t, 2>{100, -5};
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  f.on_drag(f.add(root, "slider", {50, 60, 250, 80}));
  f.press(60, 70);
  // `local` takes off the element's origin (50, 60) and `delta` the press point (60, 70). The
  // text-input position is physical plus the offset: 80.25 * 2 = 160.5 rounds to 161, plus 100 is
  // 261, and 71 * 2 - 5 = 137.
  f.move(80.25f, 71);
  // Entry 0 is the Start from the press, entry 1 the Move. The queue is read in place and not
  // drained, because `e` refers into it.
  ASSERT_EQ(f.input.interactions.size(), 2u);
  const DragEvent& e = f.input.interactions[1].interaction.get_if<interaction::Drag>()->event;
  EXPECT_EQ(e.phase, DragPhase::Move);
  EXPECT_EQ(e.local, (Point{30.25f, 11}));
  EXPECT_EQ(e.press_local, (Point{10, 10}));
  EXPECT_EQ(e.element_size, (Point{200, 20}));
  EXPECT_EQ(e.delta, (Point{20.25f, 1}));
  EXPECT_EQ(e.window, (Point{80.25f, 71}));
  EXPECT_EQ(e.click_count, 1u);
  ASSERT_TRUE(e.text_input_position);
  EXPECT_EQ(*e.text_input_position, (std::array<int32_t, 2>{261, 137})) << "160.5 rounds away from zero";
}

TEST(PointerDrag, TextInputPositionsSaturateAtBothEnds) {
  RuntimeFixture f;
  f.scale = 2;
  f.text_input_offset = std::array<int32_t, 2>{10, -10};
  const InputTables t = f.tables();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // 3e9 * 2 lies beyond the 32-bit range and is clamped. Adding the offset 10 must then stop at
  // the maximum as well, since signed overflow is undefined; the negative end mirrors this with
  // -10.
  EXPECT_EQ(*text_input_position(t, {3e9f, -3e9f}), (std::array<int32_t, 2>{kMax, kMin}));
  // NaN turns into 0 before the offset, which gives 10. -1.25 * 2 = -2.5 goes to -3, and -3 - 10 =
  // -13; rounding to even would give -12.
  EXPECT_EQ(*text_input_position(t, {std::numeric_limits<float>::quiet_NaN(), -1.25f}),
            (std::array<int32_t, 2>{10, -13})) << "NaN gives 0; -2.5 rounds away from zero";
  f.text_input_offset.reset();
  EXPECT_FALSE(text_input_position(f.tables(), {1, 1})) << "only while the window has a text-input area";
}

TEST(PointerDrag, ReleaseReplayingAnUnchangedPositionQueuesNoMove) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  f.on_drag(f.add(root, "slider", {0, 0, 200, 20}));
  f.press(10, 10);
  f.move(30, 10);
  f.take();
  // The release replays its position as a move first. Since the pointer is already at (30, 10), a
  // second Move would be a duplicate, and End alone is expected.
  f.release(30, 10);
  EXPECT_EQ(f.take(), Lines{"Drag root/slider end"});
}

struct DragOutPage {
  RuntimeFixture f;
  // Counts the runs of the source callback, which shares this integer. The default initialiser
  // runs before the constructor body, so the pointer is set when the card receives it.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  uint32_t root, card;
  DragOutPage() {
    f.drag_out_enabled = true;
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    card = f.drag_out_source(f.on_press(f.add(root, "card", {100, 100, 300, 200})), calls);
  }
};

TEST(PointerDragOut, StartsOnlyPastTheThreshold) {
  DragOutPage d;
  d.f.input.trace.tracing = true;
  d.f.press(150, 150);
  EXPECT_EQ(d.f.take(), Lines{}) << "a drag-out source hears nothing on press";
  // The threshold is exclusive: 158 - 150 is exactly 8 and does nothing, 158.01 starts the
  // drag-out. The source callback does not run before that, so an ordinary click builds no drag
  // data.
  d.f.move(158, 150);  // exactly 8.0: not yet
  EXPECT_EQ(d.f.take(), Lines{});
  EXPECT_EQ(*d.calls, 0);
  d.f.move(158.01f, 150);
  EXPECT_EQ(d.f.take(), Lines{"DragStart root/card"});
  EXPECT_EQ(*d.calls, 1);
  // `drag_out` now holds the data and the point of the press, and the press record is cleared
  // along with it. If the record stayed, the release over the card would count as a click.
  ASSERT_TRUE(d.f.input.pointer.drag_out);
  EXPECT_EQ(d.f.input.pointer.drag_out->data.items, std::vector<std::string>{"item"});
  EXPECT_EQ(d.f.input.pointer.drag_out->press_point, (Point{150, 150}));
  EXPECT_EQ(d.f.input.trace.log, Lines{"drag-out root/card"});
  EXPECT_TRUE(std::holds_alternative<press_state::Idle>(d.f.input.pointer.press_state));
  d.f.release(158.01f, 150);
  EXPECT_EQ(d.f.take(), Lines{}) << "the press record is gone: no click";
  // The next press ends the drag out.
  d.f.press(150, 150);
  EXPECT_EQ(d.f.take(), Lines{"DragEnd root/card"});
}

TEST(PointerDragOut, AThresholdOfItsOwnAndEmptyData) {
  DragOutPage d;
  d.f.handlers(d.card).drag_threshold = 2.0f;
  d.f.press(150, 150);
  // 2.5 px is too little for the threshold of 8 seen above, but passes the card's own 2.
  d.f.move(152.5f, 150);
  EXPECT_EQ(d.f.take(), Lines{"DragStart root/card"});

  DragOutPage empty;
  empty.f.handlers(empty.card).drag_out_source =
      Rc<DragOutSourceFn>::make([](Cx&) -> std::optional<DragData> { return DragData{}; });
  empty.f.press(150, 150);
  // 20 px is past the threshold, yet the callback returns data with no items. That prevents the
  // drag-out but leaves the press record in place, so the release back at (150, 150) is a normal
  // click.
  empty.f.move(170, 150);
  empty.f.move(150, 150);
  empty.f.release(150, 150);
  EXPECT_EQ(empty.f.take(), Lines{"Press root/card"}) << "empty data leaves an ordinary press that moved";
  EXPECT_FALSE(empty.f.input.pointer.drag_out);
}

TEST(PointerDragOut, DisabledMeansAnOrdinaryPress) {
  DragOutPage d;
  d.f.drag_out_enabled = false;
  d.f.press(150, 150);
  // The same 20 px would start a drag-out if it were enabled. With it off the source is not even
  // asked, as the zero call count shows.
  d.f.move(170, 150);
  d.f.move(151, 150);
  d.f.release(151, 150);
  EXPECT_EQ(d.f.take(), Lines{"Press root/card"});
  EXPECT_EQ(*d.calls, 0);
}

TEST(PointerEscape, EndsARunningDragAndIsUsedUp) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  f.on_drag(f.add(root, "slider", {0, 0, 200, 20}));
  f.press(10, 10);
  f.move(40, 10);
  f.take();
  InputTables t = f.tables();
  // The drag consumes this Escape: the queue gets a cancelled End and no KeyStroke. The second one
  // finds no drag and goes on to the key handlers.
  key_event_route(f.input, t, KeyEvent{key::Escape{}, {}}, false);
  EXPECT_EQ(f.take(), Lines{"Drag root/slider end cancelled"});
  const auto* cancelled = std::get_if<press_state::Idle>(&f.input.pointer.press_state);
  EXPECT_TRUE(cancelled);
  key_event_route(f.input, t, KeyEvent{key::Escape{}, {}}, false);
  EXPECT_EQ(f.take(), Lines{"KeyStroke"}) << "without a drag Escape reaches the key handlers";
  // The pointer button is still down after the cancel, so its release arrives later and must add
  // neither a second End nor a click.
  f.release(40, 10);
  EXPECT_EQ(f.take(), Lines{}) << "the release after a cancel finds nothing pressed";
}

TEST(PointerEscape, ThePhysicalEscapeKeyCancelsToo) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  f.on_drag(f.add(root, "slider", {0, 0, 200, 20}));
  f.press(10, 10);
  f.take();
  InputTables t = f.tables();
  // Raw key events take another way in than `key_event_route`, so the cancel has to work here too.
  // The event that cancels is not passed on as KeyboardInput; the next one is, since no drag
  // remains.
  pointer_modifiers_set(f.input, t, key_input::Key{{}, true, false, key_code::kEscape});
  EXPECT_EQ(f.take(), Lines{"Drag root/slider end cancelled"});
  pointer_modifiers_set(f.input, t, key_input::Key{{}, false, false, key_code::kEscape});
  EXPECT_EQ(f.take(), Lines{"KeyboardInput"});
}

TEST(PointerEscape, LeavesFieldDragsAndDragsOutAlone) {
  RuntimeFixture f;
  f.drag_out_enabled = true;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t field = f.field(f.add(root, "name", {0, 0, 200, 30}));
  const uint32_t card = f.drag_out_source(f.on_drag(f.add(root, "card", {0, 100, 200, 200})));
  f.press(10, 10);
  InputTables t = f.tables();
  // False says that nothing was cancelled. The press in the field does hold a selection drag, but
  // not of the kind that Escape ends.
  EXPECT_FALSE(pointer_drag_cancel(f.input, t, std::nullopt)) << "a text-field selection drag";
  f.release(10, 10);
  // The card has both a drag handler and a drag-out source. While drag-out is enabled, the source
  // decides how the press is treated, and there is no running drag to cancel.
  f.press(10, 150);
  t = f.tables();
  EXPECT_FALSE(pointer_drag_cancel(f.input, t, std::nullopt)) << "a drag-out source while dragging out is on";
  (void)field;
  (void)card;
}

TEST(PointerOtherButtons, AMiddleDragOnTheElementThatAcceptsIt) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t canvas = f.on_press(f.on_drag(f.add(root, "canvas", {0, 0, 400, 400})));
  // The mask says which buttons an element accepts. The child button keeps the default and takes
  // the primary one, so a middle press at (20, 20) passes over it and climbs to canvas.
  f.handlers(canvas).button_mask = kButtonMiddle;
  const uint32_t button = f.on_press(f.add(canvas, "button", {10, 10, 60, 40}));  // primary only
  InputTables t = f.tables();
  pointer_button_press(f.input, t, PointerButton::Middle, 0, {20, 20});
  Lines started = f.take();
  ASSERT_EQ(started, Lines{"Drag root/canvas start"}) << "the press goes up to the ancestor that accepts it";
  EXPECT_EQ(pressing(f.input.pointer)->button, uint16_t(PointerButton::Middle));

  // One press is tracked at a time and the first button owns it. Back is ignored outright; the
  // primary press at (30, 30) starts nothing either, but its position is stored.
  pointer_button_press(f.input, t, PointerButton::Back, 0, {20, 20});
  EXPECT_EQ(f.take(), Lines{}) << "another button while one is pressed";
  f.press(30, 30);
  EXPECT_EQ(f.take(), Lines{}) << "a primary press only moves the pointer";
  EXPECT_EQ(f.input.pointer.pointer_position, (Point{30, 30}));

  f.move(60, 60);
  // canvas has a drag and a press handler, and the pointer is still on it, so the press ends as a
  // drag and then as a click. The click names its button, which lets a handler tell it from a
  // primary one.
  f.release(60, 60);
  EXPECT_EQ(f.take(), (Lines{"Drag root/canvas move", "Drag root/canvas end", "Press root/canvas button 2"}));
  (void)button;
}

TEST(PointerOtherButtons, NothingAcceptsTheButton) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t button = f.on_press(f.add(root, "button", {10, 10, 60, 40}));
  InputTables t = f.tables();
  // No element here accepts the middle button, so not even a press record is made. With one, other
  // buttons would be ignored until the release.
  pointer_button_press(f.input, t, PointerButton::Middle, 0, {20, 20});
  EXPECT_EQ(f.take(), Lines{});
  EXPECT_FALSE(pressing(f.input.pointer));

  // Pressed without `on_drag`: pending, but no drag.
  f.handlers(button).button_mask = kButtonOther;
  t = f.tables();
  // The 9 travels with the press as `extra_button`, because `Other` alone does not say which
  // button it was. Without a drag handler the record exists but nothing is queued yet.
  pointer_button_press(f.input, t, PointerButton::Other, 9, {20, 20});
  EXPECT_EQ(f.take(), Lines{});
  ASSERT_TRUE(pressing(f.input.pointer));
  EXPECT_EQ(pressing(f.input.pointer)->extra_button, 9);
}

TEST(PointerWindow, LeavingDuringAPressKeepsIt) {
  ButtonPage p;
  p.f.record_services();
  p.f.press(10, 10);
  InputTables t = p.f.tables();
  // With a button held, the leave is noted in the press record and otherwise put off, so a drag
  // can go on outside the window with a known position.
  pointer_left_window(p.f.input, t);
  ASSERT_TRUE(pressing(p.f.input.pointer));
  EXPECT_TRUE(pressing(p.f.input.pointer)->left_window);
  EXPECT_TRUE(p.f.input.pointer.pointer_position) << "the press keeps the pointer";
  p.f.take_services();
  // The release does what the leave postponed and clears the position. A plain click asks for one
  // hover refresh, so the second comes with the late leave.
  p.f.release(900, 10);
  EXPECT_EQ(p.f.take(), Lines{});
  EXPECT_FALSE(p.f.input.pointer.pointer_position) << "the release treats the pointer as gone";
  const Lines services = p.f.take_services();
  EXPECT_EQ(std::count(services.begin(), services.end(), "hover refresh"), 2);
}

TEST(PointerWindow, ANewWheelSequenceWhenThePointerLeaves) {
  RuntimeFixture f;
  // Set up as if list had claimed a running wheel gesture, with one wheel entry still waiting in
  // the queue.
  f.input.pointer.wheel_latch = WheelLatch{WheelLatch::Kind::Claimed, "list"};
  f.input.pointer.wheel_phase = 2;
  push_interaction(f.input.interactions, interaction::Wheel{});
  InputTables t = f.tables();
  pointer_left_window(f.input, t);
  // The input sequence moves on with the leave, while the handled sequence and the latch wait as
  // long as a wheel entry is queued, since that entry belongs to the old gesture. Once `take` has
  // emptied the queue, the second leave brings the handled sequence from 0 straight to 2 and drops
  // the latch.
  EXPECT_EQ(f.input.pointer.wheel_input_sequence, 1u);
  EXPECT_EQ(f.input.pointer.wheel_phase, 0);
  EXPECT_EQ(f.input.pointer.wheel_sequence, 0u) << "a queued wheel entry keeps the handled sequence";
  EXPECT_EQ(f.input.pointer.wheel_latch.kind, WheelLatch::Kind::Claimed);
  f.take();
  pointer_left_window(f.input, t);
  EXPECT_EQ(f.input.pointer.wheel_sequence, 2u);
  EXPECT_EQ(f.input.pointer.wheel_latch.kind, WheelLatch::Kind::NoLatch);
}

TEST(PointerModal, APressOutsideDismissesOnlyWhenTheRootAsks) {
  for (bool on_outside_press : {true, false}) {
    RuntimeFixture f;
    const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    const uint32_t behind = f.on_press(f.add(root, "behind", {0, 0, 800, 600}));
    const uint32_t menu = f.dismiss(f.add(root, "menu", {100, 100, 200, 200}), on_outside_press);
    f.on_press(f.add(menu, "item", {100, 100, 200, 120}));
    f.focus_on(behind);
    // Must follow the last `add`, because the press uses these flags to tell inside from outside.
    // behind covers (10, 10) and has both focus and a handler, so anything that got through to it
    // would show up in the queue.
    modal_scope_flags_update(f.input.modal, f.tables());
    f.press(10, 10);
    f.release(10, 10);
    EXPECT_EQ(f.take(), on_outside_press ? Lines{"Dismiss root/menu"} : Lines{})
        << "and nothing else: no focus change, no click behind";
    // The menu is still there in both runs: Dismiss was queued, not carried out. The item is
    // inside the scope but cannot take focus, hence ClearFocus before its Press.
    f.click(150, 110);
    EXPECT_EQ(f.take(), (Lines{"ClearFocus", "Press root/menu/item"}));
  }
}

TEST(PointerTitleBar, BarePressesFeedTheTracker) {
  RuntimeFixture f;
  f.record_services();
  f.titlebar_height = 30;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t bar = f.add(root, "bar", {0, 0, 800, 30});
  // Three cases are told apart: an element marked as title bar, a point within `titlebar_height`
  // 30 without such an element, and a point below it. Clearing the mark turns the same (10, 10)
  // from the first into the second; (10, 100) is the third.
  f.props(bar).title_bar = 1;
  const uint32_t close = f.on_press(f.add(bar, "close", {770, 0, 800, 30}));
  f.press(10, 10);
  EXPECT_EQ(f.take_services(), (Lines{"tooltip press", "selection clear", "titlebar element"}));
  EXPECT_FALSE(pressing(f.input.pointer)) << "a bare title-bar press makes no press record";
  f.props(bar).title_bar = 0;
  f.release(10, 10);
  f.take_services();
  f.press(10, 10);
  EXPECT_EQ(f.take_services(), (Lines{"tooltip press", "selection clear", "titlebar area on-bar"}));
  f.release(10, 10);
  f.take_services();
  f.press(10, 100);
  EXPECT_EQ(f.take_services(), (Lines{"tooltip press", "selection clear", "titlebar area"}));
  f.release(10, 100);
  // (780, 10) lies in the title-bar height too, but the press handler of close comes first, so a
  // click is delivered.
  f.click(780, 10);
  EXPECT_EQ(f.take(), Lines{"Press root/bar/close"}) << "a button in the bar is an ordinary press";
  (void)close;
}

TEST(PointerFocus, WhereAPressPutsFocus) {
  RuntimeFixture f;
  // The buttons here have a role and a handler but no focusable flag, so without this setting the
  // first click could not focus one.
  f.full_keyboard_access = true;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t panel = f.on_press(f.add(root, "panel", {0, 0, 400, 400}));
  const uint32_t button = f.on_press(f.role(f.add(panel, "button", {10, 10, 100, 40}), "button"));
  const uint32_t toolbar = f.add(root, "toolbar", {400, 0, 800, 100});
  f.focus(toolbar).keeps_focus = 1;
  const uint32_t bold = f.on_press(f.role(f.add(toolbar, "bold", {410, 10, 450, 40}), "button"));
  const uint32_t list = f.add(root, "list", {0, 400, 400, 600});
  f.focus(list).focus_group = 1;
  f.focus(list).focusable = 1;
  const uint32_t row = f.text(f.on_press(f.add(list, "row", {0, 400, 400, 420})), "Row", false);

  const uint32_t other = f.focusable(f.add(root, "other", {700, 500, 800, 600}));
  // Each press queues its focus request without applying it. That is why `current` is still
  // `Focused` after ClearFocus below and its start point can be read, and why focus stays on other
  // unless the test moves it.
  f.focus_on(other);
  f.click(20, 20);
  EXPECT_EQ(f.take(), (Lines{"FocusElement root/panel/button", "Press root/panel/button"}));
  f.focus_on(other);
  f.click(200, 200);
  EXPECT_EQ(f.take(), (Lines{"ClearFocus", "Press root/panel"})) << "an unfocusable panel clears focus";
  EXPECT_EQ(std::get<Focused>(f.input.focus.current).start_point, "root/panel")
      << "with full keyboard access Tab resumes where the pointer pressed";
  f.focus_on(other);
  // bold qualifies by role, handler and setting just like the first button. The flag on its
  // toolbar ancestor is what stops the focus change, and the Press still arrives.
  f.click(420, 20);
  EXPECT_EQ(f.take(), Lines{"Press root/toolbar/bold"}) << "inside a keeps-focus container focus stays";
  // The row cannot take focus, so the choice goes up to its focus group, which can. The panel had
  // no such group, and there focus was cleared.
  f.click(20, 410);
  EXPECT_EQ(f.take(), (Lines{"FocusElement root/list", "Press root/list/row"})) << "the row's focus group";
  (void)button;
  (void)bold;
  (void)row;
}

TEST(PointerFocus, PreservesSelectionKeepsSelectionAndFocus) {
  RuntimeFixture f;
  f.record_services();
  f.full_keyboard_access = true;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t plain = f.on_press(f.role(f.add(root, "copy", {0, 0, 100, 40}), "button"));
  const uint32_t tool = f.on_press(f.role(f.add(root, "bold", {200, 0, 300, 40}), "button"));
  // This flag is what sets bold apart from copy. It removes both the focus request and the
  // selection clear, so a command on the button finds the field's focus and selection as they
  // were.
  f.focus(tool).preserves_selection = 1;
  const uint32_t field = f.focusable(f.field(f.add(root, "text", {0, 100, 400, 200})));
  f.focus_on(field);
  f.click(10, 10);
  EXPECT_EQ(f.take(), (Lines{"FocusElement root/copy", "Press root/copy"}));
  // The tooltip and the clear belong to the press, the other two calls to the release. The list
  // for bold must be the same without the clear.
  EXPECT_EQ(f.take_services(), (Lines{"tooltip press", "selection clear", "selection end-drag", "hover refresh"}));
  f.focus_on(field);
  f.click(210, 10);
  EXPECT_EQ(f.take(), Lines{"Press root/bold"}) << "focus stays on the field";
  EXPECT_EQ(f.take_services(), (Lines{"tooltip press", "selection end-drag", "hover refresh"}))
      << "no selection clear";
  (void)plain;
}

TEST(PointerFocus, AnOverlayThatLetsFocusThrough) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t input = f.focusable(f.add(root, "input", {0, 0, 200, 40}));
  const uint32_t overlay = f.on_press(f.add(root, "overlay", {0, 0, 800, 600}));
  // The overlay still takes the press, but what lies beneath it decides about focus: at (10, 10)
  // that is input.
  f.focus(overlay).focus_passes_through = 1;
  const uint32_t badge = f.focusable(f.add(overlay, "badge", {300, 300, 400, 400}));
  f.paint(overlay, {0, 0, 800, 600});  // the overlay's glass lies over its own badge
  // Pressing without a release shows that focus is requested on the way down. The release then
  // queues the overlay's own click, which the bare `take` discards.
  f.press(10, 10);
  EXPECT_EQ(f.take(), Lines{"FocusElement root/input"});
  f.release(10, 10);
  f.take();
  f.focus_on(input);
  f.press(500, 500);
  EXPECT_EQ(f.take(), Lines{"ClearFocus"}) << "over empty space";
  f.release(500, 500);
  f.take();
  // The badge is focusable and lies at this point, but it belongs to the overlay's subtree.
  // Looking beneath the overlay means looking past that whole subtree, so nothing is found and
  // focus is cleared.
  f.press(350, 350);
  EXPECT_EQ(f.take(), Lines{"ClearFocus"}) << "the overlay's own badge is never chosen";
  (void)badge;
}

TEST(PointerField, QuickPressesCountToThreeAndShiftRestarts) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t field = f.field(f.add(root, "name", {0, 0, 200, 30}));
  // The insets move the content origin: 4 from the left and 2 from the top turn the press at (10,
  // 10) into the local point (6, 8) checked below.
  f.el(field).set_insets(4, 2, 0, 0);
  std::vector<int> counts;
  // Clicks at 0, 0.1, 0.2 and 0.3 s follow each other within the interval of 0.5 s. The count
  // stops at 3 instead of going on to 4 or starting over.
  for (int i = 0; i < 4; ++i) {
    f.now = 0.1 * i;
    f.click(10, 10);
    counts.push_back(f.input.pointer.held.field_presses.back().click_count);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 3}));
  const Lines lines = f.take();
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "FieldPointer root/name") << "no Press: the field handles its own presses";

  // 0.2 s after the fourth click a plain press would still have counted as 3. With Shift held it
  // gets a kind of its own and count 1, so it is not mistaken for a triple press.
  f.input.pointer.current_modifiers.shift = true;
  f.now = 0.5;
  f.press(10, 10);
  EXPECT_EQ(f.input.pointer.held.field_presses.back().kind, FieldPressKind::ShiftPress);
  EXPECT_EQ(f.input.pointer.held.field_presses.back().click_count, 1);
  ASSERT_EQ(f.input.interactions.size(), 1u);
  EXPECT_EQ(f.input.interactions[0].interaction.get_if<interaction::FieldPointer>()->local, (Point{6, 8}))
      << "in the field's content coordinates";
  // The newest held record is now a Drag, and one more FieldPointer entry is queued. The release
  // adds none and returns the field target to `Idle`.
  f.move(50, 12);
  EXPECT_EQ(f.input.pointer.held.field_presses.back().kind, FieldPressKind::Drag);
  EXPECT_EQ(f.take().back(), "FieldPointer root/name");
  f.release(50, 12);
  EXPECT_EQ(f.take(), Lines{});
  EXPECT_TRUE(std::holds_alternative<field_target::Idle>(f.input.pointer.held.field_target));
}

TEST(PointerField, AFieldThatVanishesDuringADragIsLost) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t field = f.field(f.add(root, "name", {0, 0, 200, 30}));
  f.press(10, 10);
  f.move(30, 10);
  // The field begins to leave between two moves. The next move finds it unusable, marks the target
  // as `Lost` and records a CancelledDrag in place of a queue entry. Of the press and three moves,
  // two entries are therefore queued.
  f.leaving(field);
  f.move(60, 10);
  EXPECT_TRUE(std::holds_alternative<field_target::Lost>(f.input.pointer.held.field_target));
  EXPECT_EQ(f.input.pointer.held.field_presses.back().kind, FieldPressKind::CancelledDrag);
  f.move(70, 10);
  EXPECT_EQ(f.take(), (Lines{"FieldPointer root/name", "FieldPointer root/name"})) << "no more after it is lost";
}

TEST(PointerMotion, EveryStackedElementHearsRawMotionBottomFirst) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t below = f.add(root, "below", {0, 0, 400, 400});
  const uint32_t above = f.add(root, "above", {100, 100, 300, 300});
  f.handlers(below).on_pointer_move_local = RuntimeFixture::noop();
  f.handlers(above).on_pointer_move_local = RuntimeFixture::noop();
  // (150, 160) now meets below twice, once under and once over above. Each element must still be
  // told once and below first, so a second region changes neither the number of entries nor their
  // order.
  f.paint(below, {0, 0, 400, 400});  // a second region of the same element
  f.move(150, 160);
  EXPECT_EQ(f.take(), (Lines{"PointerMoveLocal root/below", "PointerMoveLocal root/above"}));
  // This point is outside above, whose bounds start at (100, 100), so one entry remains. below
  // begins at (0, 0), which makes the local point equal to the window point.
  f.move(50, 60);
  ASSERT_EQ(f.input.interactions.size(), 1u);
  EXPECT_EQ(f.input.interactions[0].interaction.get_if<interaction::PointerMoveLocal>()->local, (Point{50, 60}));
}

TEST(PointerLinks, ALinkNeedsPressAndReleaseOnIt) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t text = f.text(f.add(root, "text", {0, 0, 400, 20}), "one two");
  f.neighbours.link_at_point = [&](uint32_t e, Point p) -> std::optional<uint64_t> {
    if (e != text) return std::nullopt;
    if (p.x < 100) return 0;
    if (p.x < 200) return 1;
    return std::nullopt;
  };
  f.click(10, 10);
  EXPECT_EQ(f.take(), Lines{"Link root/text"});
  // The press remembers link 0. The release at x = 150 is over link 1 of the same text element, so
  // comparing elements alone would open a link the user did not press.
  f.press(10, 10);
  f.move(13, 10);
  f.move(150, 10);
  f.release(150, 10);
  EXPECT_EQ(f.take(), Lines{}) << "released on another link";
}

TEST(PointerRelease, APressCancelledByScrollingDeliversNoClick) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t button = f.on_double_press(f.on_press(f.add(root, "button", {0, 0, 100, 40})));
  const uint32_t slider = f.on_drag(f.add(root, "slider", {0, 100, 100, 140}));
  f.press(10, 10);
  // Puts on the press the mark that cancels its click. The next move is still over the button and
  // must not bring the click back, unlike a press that merely went off the button and returned.
  pressing(f.input.pointer)->outside = PressOutside::NotTracked;
  f.move(11, 10);
  f.release(11, 10);
  EXPECT_EQ(f.take(), Lines{});
  // A cancelled press is not remembered as half of a double press either, though the button has a
  // handler for one.
  EXPECT_TRUE(std::holds_alternative<press_state::Idle>(f.input.pointer.press_state));
  f.press(10, 110);
  // The mark cancels clicks, not drags: the slider has been told of the Start and must get the
  // matching End.
  pressing(f.input.pointer)->outside = PressOutside::NotTracked;
  f.release(10, 110);
  EXPECT_EQ(f.take(), (Lines{"Drag root/slider start", "Drag root/slider end"}));
  (void)button;
  (void)slider;
}

TEST(PointerRelease, ASelectionDragAcrossAButtonIsNoClick) {
  ButtonPage p;
  // Captured by reference, so the selection drag can begin after the press is recorded. Both
  // points are on the button, and it is the active, non-empty selection that keeps the release
  // from being a click.
  bool dragging = false;
  p.f.neighbours.selection_drag_active = [&] { return dragging; };
  p.f.neighbours.selection_resolves = [] { return true; };
  p.f.neighbours.selection_not_empty = [] { return true; };
  p.f.press(10, 10);
  dragging = true;
  p.f.move(40, 10);
  p.f.release(40, 10);
  EXPECT_EQ(p.f.take(), Lines{});
}

TEST(PointerSelection, DraggingPastTheLinesSelectsToTheEnds) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  // a and b overlap vertically, 100 to 120 and 102 to 118, and form one row; c at 140 is the next.
  // The cases aim at the gap of 10 between a and b, the gap of 20 between the rows, and the space
  // beyond the text.
  const uint32_t a = f.text(f.add(root, "a", {0, 100, 200, 120}), "first line");
  const uint32_t b = f.text(f.add(root, "b", {210, 102, 400, 118}), "same row");
  const uint32_t c = f.text(f.add(root, "c", {0, 140, 200, 160}), "second row");
  std::vector<selection_command::DragTo> ends;
  f.neighbours.selection_drag_active = [] { return true; };
  f.neighbours.selection_resolves = [] { return true; };
  f.neighbours.selection_anchor_element = [&] { return std::optional<uint32_t>(a); };
  // Gives one character per 10 px of x, cut off, so 208 gives 20. Expected offsets that are not x
  // / 10 are text lengths: 8 for "same row" and 10 for "second row".
  f.neighbours.selectable_offset_at = [](uint32_t, Point p) { return std::optional<uint64_t>(uint64_t(p.x / 10)); };
  f.neighbours.selection_command = [&](const SelectionCommand& cmd) {
    if (const auto* d = std::get_if<selection_command::DragTo>(&cmd)) ends.push_back(*d);
  };
  struct Case {
    Point p;
    uint32_t element;
    uint64_t offset;
  };
  const std::vector<Case> cases = {
      {{300, 110}, b, 30},  // inside the first row: the item under the pointer
      {{205, 110}, a, 20},  // in the gap between a and b, 5 from each: the first wins
      {{208, 110}, b, 20},  // nearer to b
      {{50, 130}, b, 8},    // between the rows, dragging forward: the end of the row above's last item
      {{50, 500}, c, 10},   // below the last line: the end of the last item
      {{500, 150}, c, 50},  // past the right edge of the row's only item
  };
  for (const Case& cs : cases) {
    ends.clear();
    f.move(cs.p.x, cs.p.y);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].element, cs.element) << cs.p.x << ", " << cs.p.y;
    EXPECT_EQ(ends[0].offset, cs.offset) << cs.p.x << ", " << cs.p.y;
  }
  // With the anchor on the last item the drag runs backward, and leaving the text then means its
  // start. (50, 50) lies above the first row, so a at offset 0 is expected, not 50 / 10 = 5.
  f.neighbours.selection_anchor_element = [&] { return std::optional<uint32_t>(c); };
  ends.clear();
  f.move(50, 50);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].element, a) << "above the first line, dragging backward: the start of the first item";
  EXPECT_EQ(ends[0].offset, 0u);
}

TEST(PressTimer, OnlyTheCurrentArmFires) {
  PressTimer timer;
  auto s = press_timer_update(timer, press_timer_command::Arm{1.0, "k"});
  EXPECT_EQ(std::get<press_timer_result::Scheduled>(s).deadline, 1.0);
  // Arming again replaces the first arm and raises the generation from 1 to 2. Fire carries a
  // generation and the current time, so the event of the first arm is ignored although 5.0 is past
  // both deadlines.
  press_timer_update(timer, press_timer_command::Arm{2.0, "k"});
  EXPECT_TRUE(std::holds_alternative<press_timer_result::Nothing>(
      press_timer_update(timer, press_timer_command::Fire{1, 5.0})))
      << "an older generation";
  EXPECT_TRUE(std::holds_alternative<press_timer_result::Nothing>(
      press_timer_update(timer, press_timer_command::Fire{2, 1.9})))
      << "not yet due";
  // Half a microsecond early still fires. Without that tolerance a timer event that comes a
  // rounding error before its deadline would be dropped.
  auto fired = press_timer_update(timer, press_timer_command::Fire{2, 2.0 - 0.0000005});
  EXPECT_EQ(std::get<press_timer_result::Fired>(fired).key, "k");
  // Firing uses up the arm, so a repeated event with the right generation and a later time does
  // nothing.
  EXPECT_TRUE(std::holds_alternative<press_timer_result::Nothing>(
      press_timer_update(timer, press_timer_command::Fire{2, 3.0})))
      << "fires once";
}

TEST(PressCounter, SameKeyWithinTheIntervalAndDistance) {
  PressCounter c;
  EXPECT_EQ(press_count_update(c, 0.0, {0, 0}, 0.5, "k"), 1u);
  // The distance is taken per axis: (4, -4) is 4.0 on each and counts, although the straight line
  // is about 5.7 long.
  EXPECT_EQ(press_count_update(c, 0.5, {4, -4}, 0.5, "k"), 2u) << "exactly the interval and 4.0 still count";
  EXPECT_EQ(press_count_update(c, 0.6, {4, -4}, 0.5, "other"), 1u);
  // Same key and 0.1 s apart, but x moves 8.1 - 4 = 4.1 px, just over the limit. The last call
  // stays in place and comes 1.3 - 0.7 = 0.6 s later, so there the interval fails instead.
  EXPECT_EQ(press_count_update(c, 0.7, {8.1f, -4}, 0.5, "other"), 1u);
  EXPECT_EQ(press_count_update(c, 1.3, {8.1f, -4}, 0.5, "other"), 1u);
}

}  // namespace
}  // namespace zarn::input_pointer_test
