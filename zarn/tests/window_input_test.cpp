/*
 * Sends window events through window_event_route into a runtime with three stacked elements and
 * checks what gets queued, applied at once or sent to the clipboard. The fixture ties together a
 * turn driver, the host's input state and a clipboard port that records its messages. Routing can
 * change pointer, modifier and focus state right away, but the elements' handlers run in the next
 * turn, so a test routes first, calls turn and then reads the state. Tests that look at the queue
 * do so before a turn. Some call the focus, input method or clipboard functions directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/window/events.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/window/key_input.h"
#include "zarn/tests/interaction_names.h"

namespace zarn::test::window_input_test {
namespace {

using namespace window_event;

struct Seen {
  int clicks = 0;
  std::vector<std::string> keys;
  std::vector<float> wheel;  // dx, dy, x, y per wheel
  std::vector<bool> window_focus;
};

// A button at the top left, a field below it and a wheel area below that, 100 × 30 points each.
El input_view(Seen&) {
  El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press,
             [](Cx& cx, const Interaction&) { ++cx_state<Seen>(cx).clicks; });
  El field = on(el_focusable(keyed(sized(100, 30), "field"), true), &ElHandlers::on_key,
                [](Cx& cx, const Interaction& i) {
                  // Stays "?" for an interaction without a key, such as a modifier change, so that
                  // one reaching the field shows up in the list instead of being passed over.
                  std::string line = "?";
                  if (const auto* k = i.get_if<interaction::KeyboardInput>(); k && k->event)
                    line = key_debug_text(k->event->event.key);
                  else if (const auto* s = i.get_if<interaction::KeyStroke>())
                    line = key_debug_text(s->event.key);
                  cx_state<Seen>(cx).keys.push_back(line);
                });
  El area = on(keyed(sized(100, 30), "area"), &ElHandlers::on_wheel, [](Cx& cx, const Interaction& i) {
    const auto& w = *i.get_if<interaction::Wheel>();
    auto& v = cx_state<Seen>(cx).wheel;
    v.insert(v.end(), {w.dx, w.dy, w.x, w.y});
  });
  El root = on(keyed(column({std::move(ok), std::move(field), std::move(area)}), "root"), &ElHandlers::on_window_focus,
               [](Cx& cx, const Interaction& i) {
                 cx_state<Seen>(cx).window_focus.push_back(i.get_if<interaction::WindowFocus>()->focused);
               });
  return root;
}

struct Window {
  TurnDriver<Seen> d{input_view};
  WindowInputHost host;
  std::vector<ClipboardMessage> sent;
  ClipboardPort port;

  Window() {
    host.scale = 2;
    host.shown = true;
    port.running = [] { return true; };
    // The callback captures this, so a Window has to stay where it was made: in a copy the port
    // would still write to the first one's sent.
    port.send = [this](ClipboardMessage m) {
      sent.push_back(std::move(m));
      return true;
    };
    // The same scale as host.scale: layout and incoming physical positions must agree on it. The
    // turn that follows builds the elements, so a new Window can take events.
    viewport_from_user_resize(d.rt, 400, 300, 2);
    turn();
  }
  // The paint's hit regions: every element's rectangle, later ones on top.
  void turn() {
    d.turn();
    HitRegions& hits = d.rt.frame.hits;
    // Regions hold node ids and element indices of one build, so those of the turn before are
    // thrown away; kept, they could lead clicks to old rectangles.
    hits = HitRegions{};
    for (uint32_t i = 0; i < d.rt.build.elements.size(); ++i) {
      const ElementRecord& r = d.rt.build.elements[i];
      hits.regions.push_back({r.node_id, HitRect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]}});
      hits.element_of_node[r.node_id] = i;
    }
  }
  RouteOutcome route(WindowEvent e) { return window_event_route(d.rt, host, e, port); }
  // Names of the waiting interactions in queue order. The queue is read, not drained, so a later
  // turn still handles them.
  std::vector<std::string> queued() {
    std::vector<std::string> out;
    for (const InteractionEntry& e : d.rt.input.interactions) out.emplace_back(interaction_name(e.interaction.index()));
    return out;
  }
};

TEST(WindowInput, PointerPositionsArriveInPointsAtTheWindowsScale) {
  Window w;
  EXPECT_EQ(w.d.rt.request.scale, 2);
  // (150, 40) physical is (75, 20) points: on the button.
  EXPECT_TRUE(w.route(CursorMoved{150, 40}).redraw);
  ASSERT_TRUE(w.d.rt.input.pointer.pointer_position);
  EXPECT_EQ(w.d.rt.input.pointer.pointer_position->x, 75);
  EXPECT_EQ(w.d.rt.input.pointer.pointer_position->y, 20);
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  EXPECT_EQ(w.d.state.clicks, 1);

  // (150, 130) physical is 65 points down: the field, which takes no press.
  w.route(CursorMoved{150, 130});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  EXPECT_EQ(w.d.state.clicks, 1);

  // A middle release does not end a primary press.
  w.route(CursorMoved{150, 40});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Middle, 0, false});
  EXPECT_NE(pressing(w.d.rt.input.pointer), nullptr);
}

TEST(WindowInput, ButtonsWithoutAPointerPositionDoNothing) {
  Window w;
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  EXPECT_TRUE(w.d.rt.input.interactions.empty());
}

TEST(WindowInput, WheelDeltasInPointsWithShiftTurningThemSideways) {
  struct Case {
    const char* what;
    MouseWheel wheel;
    uint32_t modifiers;
    std::vector<float> expected;  // dx, dy, x, y
  };
  // The cursor at (100, 150) physical is (50, 75) in points, inside the wheel area at 60 to 90.
  // Pixel deltas divide by the scale, 6 / 2 = 3, while lines don't. Shift moves dy into dx when dx
  // is 0; in the last case dx is already 40, so both stay.
  const std::vector<Case> cases = {
      {"one line is 40 points", {0, 1, false, TouchPhase::Moved}, 0, {0, 40, 50, 75}},
      {"pixels divide by the scale", {6, -10, true, TouchPhase::Moved}, 0, {3, -5, 50, 75}},
      {"Shift turns a vertical wheel sideways", {0, 1, false, TouchPhase::Moved}, kModShift, {40, 0, 50, 75}},
      {"Shift keeps a wheel that already moves sideways", {1, 1, false, TouchPhase::Moved}, kModShift, {40, 40, 50, 75}},
  };
  for (const Case& c : cases) {
    Window w;
    w.host.modifiers = c.modifiers;
    w.route(CursorMoved{100, 150});
    w.route(c.wheel);
    w.turn();
    EXPECT_EQ(w.d.state.wheel, c.expected) << c.what;
  }
  Window w;
  w.route(MouseWheel{0, 1, false, TouchPhase::Moved});
  EXPECT_TRUE(w.d.rt.input.interactions.empty()) << "no wheel without a pointer position";
}

TEST(WindowInput, KeysReachTheFocusedElementAndAnIdleReleaseIsDropped) {
  Window w;
  w.d.focus("root/field");
  KeyboardInput k;
  // The character is Cyrillic in both fields, yet the field has to hear Command('a'): with Control
  // held the shortcut is read from the physical code, so shortcuts work on a layout without Latin
  // letters.
  k.physical = 19;
  k.logical = logical_key::Character{WipingString("ф")};
  k.base_character = U'ф';
  k.pressed = true;
  w.route(ModifiersChanged{kModControl});
  EXPECT_TRUE(w.d.rt.input.interactions.empty()) << "an idle modifier change applies at once";
  EXPECT_TRUE(w.d.rt.input.pointer.current_modifiers.control);
  EXPECT_TRUE(w.route(k).redraw);
  w.turn();
  EXPECT_EQ(w.d.state.keys, (std::vector<std::string>{"Command('a')"}));

  k.pressed = false;
  // Physical code 255 is treated as unidentified. With no press waiting for it the release is
  // dropped, without a redraw.
  EXPECT_FALSE(w.route(KeyboardInput{255, logical_key::Character{WipingString("a")}, U'a', false}).redraw)
      << "an unidentified release nobody waits for";
  EXPECT_TRUE(w.d.rt.input.interactions.empty());
  w.route(k);
  EXPECT_TRUE(w.d.rt.input.interactions.empty()) << "an identified idle release is applied at once";

  // With a key already queued, a release and a modifier change wait their turn.
  k.pressed = true;
  // The queued press makes the later events queue as well. Applied at once, the release and the
  // modifier change would overtake a press that still needs Control.
  w.route(k);
  k.pressed = false;
  w.route(k);
  w.route(ModifiersChanged{0});
  EXPECT_EQ(w.queued(), (std::vector<std::string>{"KeyboardInput", "KeyboardInput", "KeyboardInput"}));
  const auto& last = std::get<interaction::KeyboardInput>(w.d.rt.input.interactions[2].interaction.value);
  EXPECT_TRUE(std::holds_alternative<key_input::ModifiersChanged>(last.input));
  EXPECT_FALSE(last.event);
}

TEST(WindowInput, ControlVAsksTheClipboardAtThePressOnlyForAnUnidentifiedKey) {
  struct Fields {
    int unused = 0;
  };
  Window w;
  // The field edits text.
  for (ElementRecord& r : w.d.rt.build.elements)
    if (r.key_path == "root/field") r.set_edit_state(Box<EditState>(EditState{}));
  w.d.focus("root/field");
  w.host.modifiers = kModControl;
  // An unidentified Control+V asks the clipboard during routing and queues nothing; with code 40
  // below, the same press goes into the queue and leaves the paste to key handling.
  KeyboardInput v{255, logical_key::Character{WipingString("v")}, U'v', true};
  EXPECT_TRUE(w.route(v).redraw);
  ASSERT_EQ(w.sent.size(), 1u);
  const auto& req = std::get<clipboard_message::Request>(w.sent[0]);
  // The target is a key path rather than an element index, which can change its meaning when a
  // turn rebuilds the elements.
  EXPECT_EQ(req.read.target_key, std::optional<std::string>("root/field"));
  EXPECT_EQ(req.read.paste_kind, kPasteField);
  EXPECT_TRUE(w.d.rt.input.interactions.empty());

  v.physical = 40;
  w.route(v);
  EXPECT_EQ(w.sent.size(), 1u) << "an identified key goes to key handling";
  EXPECT_EQ(w.queued(), (std::vector<std::string>{"KeyboardInput"}));
}

TEST(WindowInput, EscapeEndsAPointerDragWithoutReachingKeys) {
  Window w;
  // The view's button has no drag handler, so one is put into the built record. No turn may come
  // between this and the events, as it would build the records anew.
  for (ElementRecord& r : w.d.rt.build.elements)
    if (r.key_path == "root/ok") r.handlers.mut().on_drag = Handler::make([](Cx&, const Interaction&) {});
  w.route(CursorMoved{20, 20});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.d.rt.input.interactions.clear();
  KeyboardInput esc{key_code::kEscape, logical_key::Named{NamedKey::Escape, 0}, std::nullopt, true};
  EXPECT_TRUE(w.route(esc).redraw);
  EXPECT_EQ(w.queued(), (std::vector<std::string>{"Drag"}));
  EXPECT_EQ(pressing(w.d.rt.input.pointer), nullptr);
}

TEST(WindowInput, FocusLossQueuesItsInteractionsOnceAndEndsPresses) {
  Window w;
  w.route(CursorMoved{20, 20});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(ModifiersChanged{kModShift});
  w.d.rt.input.interactions.clear();
  ASSERT_NE(pressing(w.d.rt.input.pointer), nullptr);
  const uint32_t wheel_before = w.d.rt.input.pointer.wheel_counter;

  w.route(window_event::Focused{false});
  EXPECT_EQ(w.queued(), (std::vector<std::string>{"WindowFocus", "KeyEditCommit", "KeyboardInput"}));
  EXPECT_EQ(pressing(w.d.rt.input.pointer), nullptr) << "the held press ended";
  // Read before a turn: the loss clears the modifiers at once, since a Shift released in another
  // window may never be reported here.
  EXPECT_FALSE(w.d.rt.input.pointer.current_modifiers.shift);
  EXPECT_GT(w.d.rt.input.pointer.wheel_counter, wheel_before) << "a new wheel gesture";
  EXPECT_TRUE(w.d.rt.input.window.blurred);

  // This also removes the loss's WindowFocus before a turn could deliver it, which is why the
  // handler's list below holds the gain alone.
  w.d.rt.input.interactions.clear();
  w.route(window_event::Focused{false});
  EXPECT_TRUE(w.d.rt.input.interactions.empty()) << "a second loss does nothing";
  w.turn();
  w.route(window_event::Focused{true});
  w.turn();
  EXPECT_EQ(w.d.state.window_focus, (std::vector<bool>{true})) << "a window-focus handler hears each change";
}

TEST(WindowInput, FocusGainedWithAnEditingFieldWantsATurn) {
  for (bool field : {false, true}) {
    Window w;
    window_focus_changed(w.d.rt, false);
    w.turn();
    if (field) {
      for (ElementRecord& r : w.d.rt.build.elements)
        if (r.key_path == "root/field") r.set_edit_state(Box<EditState>(EditState{}));
      w.d.focus("root/field");
    }
    // Cleared last, so that the gain alone can set it: with an editing field focused a turn is
    // wanted, without one the flag has to stay false.
    w.d.rt.rebuild_needed = false;
    window_focus_changed(w.d.rt, true);
    EXPECT_EQ(w.d.rt.rebuild_needed, field);
  }
}

TEST(WindowInput, TheWindowFocusCallbackRunsWithAContextAndAsksForATurn) {
  Window w;
  std::vector<bool> heard;
  WindowFocusHandler handler = [&](bool focused, Cx& cx) {
    heard.push_back(focused);
    cx.effects.minimize_request = true;
  };
  w.d.rt.rebuild_needed = false;
  window_focus_changed(w.d.rt, true, &handler);
  // The same focus again is no change and doesn't reach the handler, so heard keeps one entry.
  window_focus_changed(w.d.rt, true, &handler);
  EXPECT_EQ(heard, (std::vector<bool>{true}));
  EXPECT_TRUE(w.d.rt.rebuild_needed);
  EXPECT_TRUE(w.d.rt.effects.minimize_request);
}

TEST(WindowInput, ResizesSetTheViewportInPointsAndAZeroSizeLeavesIt) {
  Window w;
  EXPECT_TRUE(w.route(Resized{1000, 800}).redraw);
  EXPECT_EQ(w.d.rt.request.viewport_w, 500);
  EXPECT_EQ(w.d.rt.request.viewport_h, 400);
  w.host.secure_text_focused = true;
  // A size of 0 × 0 keeps the last viewport of 500 × 400 and asks for no frame, but the event
  // still resets secure_text_focused.
  EXPECT_FALSE(w.route(Resized{0, 0}).redraw);
  EXPECT_EQ(w.d.rt.request.viewport_w, 500);
  EXPECT_FALSE(w.host.secure_text_focused);
  w.d.rt.zoom = 2;
  w.route(Resized{1000, 800});
  // Zoom 2 multiplies into the scale, 2 × 2 = 4, and 1000 / 4 = 250. Dividing by the zoom once
  // more would give 125.
  EXPECT_EQ(w.d.rt.request.viewport_w, 250) << "the zoom divides once";
  EXPECT_EQ(w.d.rt.request.scale, 4);
}

// Focus that moves into a secure field within the focused window switches the input method off,
// and back on when it leaves; an unfocused window has it off.
TEST(WindowInput, TheInputMethodIsOffWhileASecureFieldHasTheFocus) {
  Window w;
  w.d.turn();
  size_t field = 0;
  for (size_t i = 0; i < w.d.rt.build.elements.size(); ++i)
    if (w.d.rt.build.elements[i].key_path == "root/field") field = i;
  ASSERT_NE(field, 0u);
  w.d.rt.build.elements[field].set_edit_state(Box<EditState>(EditState{}));
  w.d.rt.build.elements[field].edit_state()->secure = 1;
  // The answer is a change to make, not a state: a value says switch the input method on or off,
  // nullopt says leave it as it is.
  EXPECT_EQ(window_input_sync(w.d.rt, w.host, true), std::optional<bool>(true)) << "nothing focused: on";
  EXPECT_EQ(window_input_sync(w.d.rt, w.host, true), std::nullopt) << "no change, no switch";
  w.d.rt.input.focus.current = zarn::Focused{"root/field"};
  EXPECT_EQ(window_input_sync(w.d.rt, w.host, true), std::optional<bool>(false));
  EXPECT_TRUE(w.host.secure_text_focused);
  w.d.rt.build.elements[field].edit_state()->secure = 0;
  EXPECT_EQ(window_input_sync(w.d.rt, w.host, true), std::optional<bool>(true));
  EXPECT_FALSE(w.host.secure_text_focused);
  // The field is no longer secure and still the answer is off: the window's focus, the last
  // argument, is enough by itself.
  EXPECT_EQ(window_input_sync(w.d.rt, w.host, false), std::optional<bool>(false)) << "the window lost the keyboard";
}

TEST(WindowInput, AMinimizedWindowSpendsNoFramesAndARestoredOneDrawsAgain) {
  struct Step {
    WindowEvent event;
    bool visible;  // the runtime's live latch listens
    std::optional<bool> redraw;  // absent: as the runtime's work says
  };
  // Minimized and covered are two separate reasons not to draw, and frames come back when both are
  // gone. Minimized, Occluded{true}, Restored leaves the window covered, so the latch stays off
  // until Occluded{false}. The steps share one window and build on each other, so their order
  // matters.
  const std::vector<Step> steps = {
      {Minimized{}, false, false},
      {Resized{800, 600}, false, true},  // a minimized window resized stays without frames
      {Restored{}, true, true},
      {Minimized{}, false, false},
      {Occluded{true}, false, false},
      {Restored{}, false, true},  // restored while covered: still nothing to draw into
      {Occluded{false}, true, std::nullopt},
  };
  Window w;
  runtime_set_visible(w.d.rt, true);
  for (size_t i = 0; i < steps.size(); ++i) {
    const RouteOutcome out = w.route(steps[i].event);
    EXPECT_EQ(w.d.rt.live_latch.mode != 0, steps[i].visible) << "step " << i;
    if (steps[i].redraw) {
      EXPECT_EQ(out.redraw, *steps[i].redraw) << "step " << i;
    }
  }
}

TEST(WindowInput, TextFromTheInputMethodIsQueuedForTheFocusedField) {
  Window w;
  w.route(ImePreedit{WipingString("ni"), std::array<uint64_t, 2>{2, 2}});
  w.route(ImeCommit{WipingString("你")});
  EXPECT_EQ(w.queued(), (std::vector<std::string>{"KeyEdit", "KeyEdit"}));
  const auto& c = std::get<interaction::KeyEdit>(w.d.rt.input.interactions[1].interaction.value);
  EXPECT_EQ(std::get<ime::Commit>(c.input).text, "你");
}

TEST(WindowInput, ClipboardWorkLeavesInItsOrderAndOnlyOnce) {
  Window w;
  std::vector<std::string> order;
  auto name = [](const ClipboardMessage& m) {
    return std::holds_alternative<clipboard_message::Clear>(m)   ? std::string("clear")
           : std::holds_alternative<clipboard_message::Write>(m) ? "write " + std::get<clipboard_message::Write>(m).write.content.text
                                                                 : std::string("read");
  };
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  EXPECT_TRUE(w.sent.empty()) << "nothing pending sends nothing";

  // One of everything at once: the flush sends the clear first, then the write, then three reads,
  // one for the paste request and one for each of the two clipboard_reads. The null entries still
  // count as reads.
  TurnEffects e;
  e.clipboard_clear = true;
  e.clipboard_write = ClipboardWrite{ClipboardContent{"copied", {}, {}, {}, {}, 0}, std::nullopt, nullptr};
  e.paste_request = true;
  e.clipboard_reads = {nullptr, nullptr};
  clipboard_effects_take(w.d.rt.clipboard, e);
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  for (const auto& m : w.sent) order.push_back(name(m));
  EXPECT_EQ(order, (std::vector<std::string>{"clear", "write copied", "read", "read", "read"}));
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  EXPECT_EQ(w.sent.size(), 5u) << "the flush left nothing pending";

  // A clear goes only to a worker that runs; a write starts it.
  bool running = false;
  int starts = 0;
  w.port.running = [&] { return running; };
  w.port.start = [&] { ++starts; };
  w.sent.clear();
  // Without a running worker a lone clear isn't sent, and it isn't kept either: after the write
  // the count is 1, the write alone.
  w.d.rt.clipboard.clear = true;
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  EXPECT_TRUE(w.sent.empty());
  // running still answers false after the start, and the write is sent all the same.
  w.d.rt.clipboard.write = ClipboardWrite{};
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(w.sent.size(), 1u);

  // A runtime with its own clipboard takes everything itself.
  std::vector<std::string> own;
  // Set on the runtime, this clipboard receives the clear and the read itself; the port's count
  // stays at the 1 from before.
  w.d.rt.clipboard.own = std::make_shared<OwnClipboard>(OwnClipboard{[&](ClipboardMessage m) { own.push_back(name(m)); }});
  w.d.rt.clipboard.clear = true;
  w.d.rt.clipboard.read = ClipboardReadRequest{};
  clipboard_requests_flush(runtime_interaction_view(w.d.rt), w.port);
  EXPECT_EQ(own, (std::vector<std::string>{"clear", "read"}));
  EXPECT_EQ(w.sent.size(), 1u);
}

TEST(WindowInput, AHostCallbackThatChangesNothingAsksForNoFrame) {
  Window w;
  w.d.rt.rebuild_needed = false;
  EXPECT_FALSE(host_invoke_boxed_handler(runtime_interaction_view(w.d.rt), [](Cx&, double) { return false; }));
  EXPECT_FALSE(w.d.rt.rebuild_needed);
  EXPECT_TRUE(turn_effects_empty(w.d.rt.effects));
  // One sign of change is enough: this handler returns false but writes an effect, the next one
  // writes nothing and returns true. With neither, no frame is asked for.
  EXPECT_TRUE(host_invoke_boxed_handler(runtime_interaction_view(w.d.rt), [](Cx& cx, double) {
    cx.effects.minimize_request = true;
    return false;
  }));
  EXPECT_TRUE(host_invoke_boxed_handler(runtime_interaction_view(w.d.rt), [](Cx&, double) { return true; }));
  EXPECT_TRUE(w.d.rt.rebuild_needed);
}

}  // namespace
}  // namespace zarn::test::window_input_test
