// Focus and delivery through the frame turn: keys and presses queued as the window queues them,
// dispatched by the turn, and what focus, handlers, the trace log, paint and the window's
// requests show afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/dispatch/dispatch.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/focus_paint.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/input/tab_order.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/window/events.h"

namespace zarn::test::dispatch_focus_test {
namespace {

using namespace window_event;

// Builds a 60 by 20 focusable box. A column stacks these boxes, so y 10 hits the first and y 30
// the second, which the click tests rely on. The signed index is stored through a cast to
// uint32_t, so -1 arrives as the largest unsigned value and its reader has to take it back as a
// negative one.
El button(std::string key, int32_t tab_index = 0) {
  El e = el_focusable(keyed(sized(60, 20), std::move(key)), true);
  e.props.mut().focus.mut().focus_order = uint32_t(tab_index);
  return e;
}

// The state the views and handlers share. Several views also use presses as a switch for what they
// build, so a handler that raises it, or a test that sets it, changes the tree at the next build.
struct Counts {
  int presses = 0;
  int links = 0;
  std::string url;
  std::vector<std::string> rows = {"a", "b", "c", "d"};
  bool fields = true;
  std::vector<std::string> drags;  // phase and carried value each drag step saw
};

// Puts a turn driver together with the window side of input. Tests can push interactions straight
// into the queue with d.queue, or send raw window events through route, which also covers hit
// testing and the press and repeat bookkeeping.
template <class View>
struct Window {
  TurnDriver<Counts> d;
  WindowInputHost host;
  ClipboardPort port;
  explicit Window(View v) : d(std::move(v)) {
    // With a scale of 1 the cursor positions in the tests are the same numbers as the element
    // sizes.
    host.scale = 1;
    host.shown = true;
    // Runs turns until one reports nothing more to do, with 60 as the limit so that a view that
    // never settles can't hang the test. The turn after the loop runs in either case.
    for (int i = 0; i < 60 && d.turn(); ++i) {
    }
    d.turn();
  }
  // Routes the event at once but runs no turn, so a test can place several events in one turn or
  // look at the runtime between an event and its turn.
  void route(WindowEvent e) { (void)window_event_route(d.rt, host, e, port); }
  // Queues a finished key stroke, which carries no key code and no repeat flag. Tests of held keys
  // use window_key or shell_enter instead.
  void tab(bool shift = false) {
    d.queue(interaction::KeyStroke{KeyEvent{key::Tab{}, Modifiers{shift}}});
    d.turn();
  }
  void key(Key k, bool shift = false) {
    d.queue(interaction::KeyStroke{KeyEvent{std::move(k), Modifiers{shift}}});
    d.turn();
  }
  // The move comes first because a press carries no position of its own. Press and release then
  // fall into the same turn, so a click never counts as a held press.
  void click(float x, float y) {
    route(CursorMoved{x, y});
    route(MouseInput{MouseButton::Primary, 0, true});
    route(MouseInput{MouseButton::Primary, 0, false});
    d.turn();
  }
  // Gives the short key of the focused element, its full path when the element has no key or is
  // not in the current tree, and an empty string when nothing has focus.
  std::string focused() {
    const std::string* k = focused_key(d.rt.input.focus);
    if (!k) return "";
    const ElementRecord* r = d.find(*k);
    return r && r->key() ? std::string(*r->key()) : *k;
  }
  // Returns the first element with this key, or null. The pointer leads into the list of built
  // elements, so read what you need from it before a turn can rebuild that list.
  const ElementRecord* find_key(const std::string& key) const {
    for (const ElementRecord& r : d.rt.build.elements)
      if (r.key() && *r.key() == key) return &r;
    return nullptr;
  }
};
template <class View>
Window(View) -> Window<View>;

TEST(TabOrder, PositiveIndicesFirstThenDocumentOrderAndWrapping) {
  // Document order is a, b, c, out, but the positive indices go first in rising order: c with 1, b
  // with 2, then a with 0. The button with -1 is never reached by Tab.
  Window w([](Counts&) { return keyed(column({button("a"), button("b", 2), button("c", 1), button("out", -1)}), "root"); });
  std::vector<std::string> seen;
  // Three stops and four Tabs, so the last step has to show the wrap.
  for (int i = 0; i < 4; ++i) {
    w.tab();
    seen.push_back(w.focused());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "a", "c"})) << "the last wraps to the first";
  EXPECT_TRUE(w.d.rt.input.focus.visible) << "keyboard focus shows its ring";
  // The fourth Tab left focus on c, the first stop, so going backwards has to land on a, the last
  // one.
  w.tab(true);
  EXPECT_EQ(w.focused(), "a") << "Shift+Tab on the first wraps to the last";
}

TEST(TabOrder, AGroupIsOneStopAtItsFocusedElseDefaultElseFirstMember) {
  auto view = [](Counts& s) {
    El group = keyed(column({button("r1"), button("r2"), button("r3")}), "radios");
    // Marks the column as one group, so its three buttons take a single place in the Tab order.
    group.props.mut().focus.mut().focus_group = 1;
    // Child 1 is r2. This has to happen before the group is moved into the root below.
    if (s.presses == 1) group.children[1].props.mut().focus.mut().default_focus = 1;
    return keyed(column({button("before"), std::move(group), button("after")}), "root");
  };
  Window w(view);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    w.tab();
    seen.push_back(w.focused());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "r1", "after"}));

  // Writing the state from outside a handler tells the runtime nothing, so the rebuild flag has to
  // be set by hand before the turn.
  w.d.state.presses = 1;  // r2 becomes the group's default
  w.d.rt.rebuild_needed = true;
  w.d.turn();
  // Focus was still on "after", the last stop, so it takes two Tabs to come to the group again.
  w.tab();
  EXPECT_EQ(w.focused(), "before") << "wrapped";
  w.tab();
  EXPECT_EQ(w.focused(), "r2");
  // Focus inside the group keeps the stop on the focused member.
  w.d.focus(w.find_key("r3")->key_path);
  // Reads the candidate list directly instead of pressing Tab, because a Tab would move focus off
  // r3 and change the very thing tested. The focused r3 wins over r2, although r2 is still the
  // default.
  const InputTables t = runtime_input_tables(w.d.rt);
  std::vector<std::string> order;
  for (uint32_t i : collect_focus_candidates(t)) order.push_back(std::string(*t.elements[i].key()));
  EXPECT_EQ(order, (std::vector<std::string>{"before", "r3", "after"}));
}

TEST(Landmarks, F6JumpsBetweenLandmarksAndReturnsToTheLastFocused) {
  // The navigation role is what makes each column a landmark here.
  auto region = [](std::string key, std::vector<El> kids) {
    El e = el_role(keyed(column(std::move(kids)), std::move(key)), "navigation");
    return e;
  };
  Window w([&](Counts&) {
    return keyed(column({region("nav", {button("n1"), button("n2")}), region("side", {button("s1")})}), "root");
  });
  // Nothing has focus yet, so F6 starts at the first focusable element of the first landmark.
  w.key(key::Function{6});
  EXPECT_EQ(w.focused(), "n1");
  // Moves off the first button, so that the later return to n2 can be told apart from simply
  // entering the landmark at its first member.
  w.tab();
  EXPECT_EQ(w.focused(), "n2");
  w.key(key::Function{6});
  EXPECT_EQ(w.focused(), "s1");
  w.key(key::Function{6});
  EXPECT_EQ(w.focused(), "n2") << "back to the element last focused in the landmark";
  // Focus is in the first landmark, so the step backwards has to go round to the last one.
  w.key(key::Function{6}, true);
  EXPECT_EQ(w.focused(), "s1") << "Shift+F6 wraps backwards";
}

TEST(Landmarks, TheMemoryKeepsOneEntryPerLandmarkAndAtMostSixteen) {
  FocusState f;
  landmark_memory_record(f, "A", "a1");
  // A second record for the same landmark replaces the first, which is why two entries remain
  // after three calls. The newest entry sits at the front, so B is at index 0.
  landmark_memory_record(f, "A", "a2");
  landmark_memory_record(f, "B", "b1");
  ASSERT_EQ(f.landmark_memory.size(), 2u);
  EXPECT_EQ(f.landmark_memory[0], (std::pair<std::string, std::string>{"B", "b1"}));
  EXPECT_EQ(*landmark_memory_get(f, "A"), "a2");
  // Adds 17 landmarks to the two already there, 19 in all. With room for 16, the entries for A, B
  // and L0 fall out and L1 to L16 stay.
  for (int i = 0; i < 17; ++i) landmark_memory_record(f, "L" + std::to_string(i), "e");
  EXPECT_EQ(f.landmark_memory.size(), kLandmarkMemory);
  EXPECT_EQ(landmark_memory_get(f, "L0"), nullptr) << "the oldest went";
  EXPECT_NE(landmark_memory_get(f, "L16"), nullptr);

  // The role "region" alone does not make a landmark; it also needs a label with something other
  // than blanks in it.
  ElementRecord region;
  region.set_role_name("region");
  EXPECT_FALSE(element_is_landmark(region));
  region.semantics.mut().label = "  ";
  EXPECT_FALSE(element_is_landmark(region)) << "a blank label";
  region.semantics.mut().label = "Results";
  EXPECT_TRUE(element_is_landmark(region));
}

TEST(PressDelivery, APressAndReleaseRunOnPressOnceWithItsTraceLineAndFocusWithoutTheRing) {
  Window w([](Counts&) {
    El b = on(button("go"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { ++cx_state<Counts>(cx).presses; });
    return keyed(column({std::move(b), button("other")}), "root");
  });
  // Tracing is switched on before any input, since the checks below read the log.
  w.d.rt.input.trace.sink = true;
  // Two Tabs put keyboard focus with its ring on the other button first, so the click has to both
  // move the focus and hide the ring.
  w.tab();
  w.tab();
  EXPECT_EQ(w.focused(), "other");
  w.click(30, 10);
  EXPECT_EQ(w.d.state.presses, 1);
  EXPECT_EQ(w.focused(), "go") << "the click focuses";
  EXPECT_FALSE(w.d.rt.input.focus.visible) << "pointer focus hides the ring";
  const std::string path = w.find_key("go")->key_path;
  // Press and release are two window events, but they must leave a single press line in the log.
  EXPECT_EQ(std::count(w.d.rt.input.trace.log.begin(), w.d.rt.input.trace.log.end(), "press " + path), 1);
  const InputTables t = runtime_input_tables(w.d.rt);
  EXPECT_TRUE(focus_paint_marks(t, false).empty()) << "no ring after a click";
  // Shift+Tab from the first button wraps to "other", and focus moved by the keyboard shows its
  // ring again.
  w.tab(true);
  const std::vector<uint8_t> marks = focus_paint_marks(runtime_input_tables(w.d.rt), false);
  // The marks run parallel to the built elements, index by index. The size is asserted first
  // because the loop uses one index for both.
  ASSERT_EQ(marks.size(), w.d.rt.build.elements.size());
  for (uint32_t i = 0; i < marks.size(); ++i)
    EXPECT_EQ((marks[i] & kFocusMarkRing) != 0, w.d.rt.build.elements[i].key() == "other") << i;
}

TEST(PressDelivery, ALinkPressHandsItsUrlToOnLinkAndAStaleIndexCallsNothing) {
  Window w([](Counts&) {
    El t = keyed(sized(100, 20), "note");
    t.text.mut().text = "see docs";
    // The range 4 to 8 covers "docs" in "see docs": it starts at the fifth character and ends
    // behind the last.
    t.text.mut().extras.mut().links.push_back({std::nullopt, "https://docs.example/start", {4, 8}});
    t = on(std::move(t), &ElHandlers::on_link, [](Cx& cx, const Interaction& i) {
      Counts& s = cx_state<Counts>(cx);
      ++s.links;
      s.url = i.get_if<interaction::Link>()->url;
    });
    return keyed(column({std::move(t)}), "root");
  });
  w.d.rt.input.trace.sink = true;
  const std::string path = w.find_key("note")->key_path;
  w.d.queue(interaction::Link{path, 0, {}});
  // The text has one link, so index 1 points past it. As it is queued last, a trace line for it
  // would also show up as the last entry of the log checked below.
  w.d.queue(interaction::Link{path, 1, {}});
  w.d.turn();
  EXPECT_EQ(w.d.state.links, 1);
  EXPECT_EQ(w.d.state.url, "https://docs.example/start");
  EXPECT_EQ(w.d.rt.input.trace.log.back(), "link " + path + " https://docs.example/start");
}

TEST(DragDelivery, StepsHandOnTheirValueAndAHeldPressComesAgainAfterTheDelayItsHandlerAsked) {
  Window w([](Counts&) {
    El pad = on(keyed(sized(100, 40), "pad"), &ElHandlers::on_drag, [](Cx& cx, const Interaction& i) {
      // The handler gets two kinds of step: a Drag from the pointer, or a DragUpdate when a held
      // press is repeated. The word "held" in the recorded text tells them apart.
      const auto* step = i.get_if<interaction::Drag>();
      const DragEvent& e = step ? step->event : i.get_if<interaction::DragUpdate>()->event;
      // Indexed by the value of the phase, so the words must keep the order of the enum.
      static constexpr const char* kPhase[] = {"Down", "Move", "Up"};
      // The carried value is read before 10 is added, so each entry shows what the previous step
      // left behind.
      std::string seen = std::string(step ? "" : "held ") + kPhase[uint8_t(e.phase)] + " " + std::to_string(cx.drag_carry);
      cx_state<Counts>(cx).drags.push_back(std::move(seen));
      cx.drag_carry += 10;
      // Only the first step asks for a repeat. The held step does not ask again, so exactly one
      // comes however long the press is held.
      if (e.phase == DragPhase::Start) cx.effects.drag_repeat_delay = std::chrono::milliseconds(100);
    });
    return keyed(column({std::move(pad), button("other")}), "root");
  });
  w.d.rt.input.trace.sink = true;
  w.route(CursorMoved{20, 20});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  for (int i = 0; i < 12; ++i) w.d.turn();  // 0.2 s held still
  w.route(CursorMoved{60, 20});
  w.d.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.d.turn();
  // The carry goes 0, 10, 20, 30: Down reads 0 and leaves 10, the held step reads 10, the real
  // move reads 20 and the release reads 30.
  EXPECT_EQ(w.d.state.drags, (std::vector<std::string>{"Down 0", "held Move 10", "Move 20", "Up 30"}))
      << "one hold step after the delay, and each step sees what the one before left";

  // The next drag starts from 0, and a delay asked while the press is gone is spent on nothing.
  w.d.state.drags.clear();
  // Press and release share one turn, so the delay asked for by Down has no press left to repeat,
  // and the 12 turns after it add nothing.
  w.click(20, 20);
  for (int i = 0; i < 12; ++i) w.d.turn();
  EXPECT_EQ(w.d.state.drags, (std::vector<std::string>{"Down 0", "Up 10"}));
  const std::string path = w.find_key("pad")->key_path;
  const std::vector<std::string>& log = w.d.rt.input.trace.log;
  // Both drags count here, since the state was cleared between them but the log was not.
  EXPECT_EQ(std::count(log.begin(), log.end(), "drag Down " + path), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "drag Up " + path), 2);
  // The first drag did have a held step and a move. Both reached the handler, but neither writes a
  // trace line.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("drag Move"); }), 0);

  // The end of a drag out is traced even for an element that is gone.
  w.d.queue(interaction::DragEnd{"root/gone", DropOutcome::Cancelled});
  w.d.turn();
  EXPECT_EQ(w.d.rt.input.trace.log.back(), "drag-end Cancelled root/gone");
}

TEST(FocusRepair, RemovingTheFocusedRowMovesFocusToTheNextSurvivingRow) {
  Window w([](Counts& s) {
    std::vector<El> rows;
    for (const std::string& r : s.rows) rows.push_back(button(r));
    return keyed(column({keyed(column(std::move(rows)), "list")}), "root");
  });
  // The first Tab reaches a and the second b, a row with neighbours on both sides.
  w.tab();
  w.tab();
  ASSERT_EQ(w.focused(), "b");
  w.d.state.rows = {"a", "c", "d"};
  w.d.rt.rebuild_needed = true;
  w.d.turn();
  EXPECT_EQ(w.focused(), "c");
  // Now the focused row is the last one. With no later row to take over, focus goes to the nearest
  // row before it.
  w.d.focus(w.find_key("d")->key_path);
  w.d.state.rows = {"a", "c"};
  w.d.rt.rebuild_needed = true;
  w.d.turn();
  EXPECT_EQ(w.focused(), "c") << "the last row hands focus back";
}

// A window key as the window queues it: the key record with its code, press and repeat flags.
interaction::KeyboardInput window_key(Key k, uint8_t code, bool repeat = false, Modifiers m = {}) {
  // The pressed flag is fixed to true, so this makes key downs only. Releases have to go through
  // shell_enter and route.
  return interaction::KeyboardInput{KeyPayload{KeyEvent{std::move(k), m}, std::nullopt},
                                    key_input::Key{m, true, repeat, code}};
}

// Enter as the window shell reports it.
KeyboardInput shell_enter(bool pressed, bool repeat = false) {
  // Fills in both the physical and the logical key. Sent through route, it passes the same steps
  // as a real key, including the repeat guard.
  KeyboardInput e;
  e.physical = key_code::kEnter;
  e.logical = logical_key::Named{NamedKey::Enter};
  e.pressed = pressed;
  e.repeat = repeat;
  return e;
}

TEST(FocusRepair, AFocusedVirtualRowKeepsFocusWhileTheListScrollsItOutAndBack) {
  Window w([](Counts&) {
    // 1000 rows of 20 make a list 20000 high in a viewport of 100, so only a few rows around the
    // offset need to exist at a time.
    El list = virtual_stack("list", 1000, 20, [](uint64_t) { return el_focusable(sized(-1, 20), true); });
    return keyed(column({viewport("scroll", 100, std::move(list))}), "root");
  });
  const std::string row = "root/scroll/list/r2";
  auto focus = [&] { return focused_key(w.d.rt.input.focus) ? *focused_key(w.d.rt.input.focus) : std::string(); };
  // y 50 lies in the row from 40 to 60, which is r2, as the rows count from r0.
  w.click(30, 50);
  ASSERT_EQ(focus(), row);
  // Sets the stored offset directly, without wheel input, then asks for a rebuild. The four turns
  // give the list time to settle on the rows of the new position.
  auto scroll = [&](float offset) {
    Runtime& rt = w.d.rt;
    rt.build.scroll.states.at(rt.build.ids.by_path.at("root/scroll")).offset = offset;
    rt.rebuild_needed = true;
    for (int i = 0; i < 4; ++i) w.d.turn();
  };
  // An offset of 10000 is row 500, far from r2. That r3 is gone proves the list really dropped the
  // rows around the focused one.
  scroll(10000);
  ASSERT_FALSE(w.find_key("r3")) << "the neighbours scrolled out";
  EXPECT_EQ(focus(), row) << "the focused row is not handed on while it is out of view";
  scroll(0);
  ASSERT_TRUE(w.find_key("r3"));
  w.tab();
  EXPECT_EQ(focus(), "root/scroll/list/r3") << "Tab goes on from the row that kept focus";
}

TEST(KeyHandling, SpaceAndEnterPressTheFocusedElementWhereItTakesThem) {
  struct Case {
    const char* name;
    bool full_keyboard_access;
    bool in_list;
    Key key;
    int presses;
  };
  const std::vector<Case> cases = {
      {"Space presses", false, false, key::Text{" "}, 1},
      {"a plain button leaves Enter", false, false, key::Enter{}, 0},
      {"full keyboard access takes Enter", true, false, key::Enter{}, 1},
      {"a list item takes Enter", false, true, key::Enter{}, 1},
      {"other text presses nothing", false, false, key::Text{"x"}, 0},
  };
  // Each case builds its own window, so neither presses nor focus carry over from the case before.
  for (const Case& c : cases) {
    Window w([&c](Counts&) {
      El b = on(button("go"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { ++cx_state<Counts>(cx).presses; });
      El around = keyed(column({std::move(b)}), "around");
      // The list case sets both the list role and a focus group on the column around the button.
      if (c.in_list) {
        around = el_role(std::move(around), "list");
        around.props.mut().focus.mut().focus_group = 1;
      }
      El root = keyed(column({std::move(around), button("next")}), "root");
      root.props.mut().full_keyboard_access = c.full_keyboard_access ? 1 : 0;
      return root;
    });
    w.tab();
    ASSERT_EQ(w.focused(), "go") << c.name;
    // Enter is sent with its key code and the text keys with 0. The cases differ in the key, the
    // list around the button and the root's keyboard option.
    w.d.queue(window_key(c.key, std::holds_alternative<key::Enter>(c.key) ? key_code::kEnter : 0));
    w.d.turn();
    EXPECT_EQ(w.d.state.presses, c.presses) << c.name;
    // The second button is there so that a key wrongly taken as a move would show up as a change
    // of focus.
    EXPECT_EQ(w.focused(), "go") << c.name;
  }
}

TEST(KeyHandling, AHeldEnterPressesOnceAndItsRepeatsStopWhenFocusMoved) {
  // The press opens a dialog that takes focus; the repeats must not press the dialog's button.
  Window w([](Counts& s) {
    El open = on(button("open"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      ++cx_state<Counts>(cx).presses;
      // Asks for focus by key, because the button "confirm" does not exist while the handler runs.
      // It is built only after presses has been raised, and the request is met by the end of the
      // same turn.
      cx.effects.focus_key_request = FocusKeyRequest{"confirm"};
    });
    std::vector<El> kids{std::move(open)};
    if (s.presses > 0)
      kids.push_back(on(button("confirm"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { ++cx_state<Counts>(cx).links; }));
    El root = keyed(column(std::move(kids)), "root");
    // Without this option a plain button outside a list leaves Enter alone, and the test would
    // press nothing.
    root.props.mut().full_keyboard_access = 1;
    return root;
  });
  w.tab();
  ASSERT_EQ(w.focused(), "open");
  w.route(shell_enter(true));
  w.d.turn();
  ASSERT_EQ(w.d.state.presses, 1);
  ASSERT_EQ(w.focused(), "confirm");
  // The repeats reach the window while "confirm" has focus, but the press they belong to began on
  // "open".
  for (int i = 0; i < 3; ++i) {
    w.route(shell_enter(true, true));
    w.d.turn();
  }
  EXPECT_EQ(w.d.state.links, 0) << "the repeats of the held Enter are dropped";
  // Release and new press are routed in one turn. The press is not a repeat, so it is accepted and
  // recorded with "confirm" as its focus.
  w.route(shell_enter(false));
  w.route(shell_enter(true));
  w.d.turn();
  EXPECT_EQ(w.d.state.links, 1) << "a new press after the release acts on the dialog";
}

TEST(KeyHandling, EscapeInAModalClearsFocusAndDismissesIt) {
  Window w([](Counts& s) {
    std::vector<El> kids{button("under")};
    // The menu exists only until its dismiss handler has run, since that handler raises presses.
    if (s.presses == 0) {
      El menu = keyed(column({button("item")}), "menu");
      // The dismiss handler is what makes the column act as a modal here: with it, the first Tab
      // goes to "item" and passes over "under".
      menu = el_on_dismiss(std::move(menu), Handler::make([](Cx& cx, const Interaction&) { ++cx_state<Counts>(cx).presses; }));
      kids.push_back(std::move(menu));
    }
    return keyed(column(std::move(kids)), "root");
  });
  w.tab();
  ASSERT_EQ(w.focused(), "item") << "Tab stays inside the modal";
  // The last argument marks this Escape as a repeat, so it must not close the menu.
  w.d.queue(window_key(key::Escape{}, key_code::kEscape, true));
  w.d.turn();
  EXPECT_EQ(w.d.state.presses, 0) << "a repeated Escape is swallowed";
  // This Escape is a plain key stroke without a repeat flag. It runs the dismiss handler once and
  // leaves nothing focused.
  w.key(key::Escape{});
  EXPECT_EQ(w.d.state.presses, 1);
  EXPECT_EQ(w.focused(), "");
}

TEST(KeyHandling, TheRepeatGuardTable) {
  // The guard's memory between calls: the last Enter or Space pressed, and where focus was then. A
  // result of true means the event is to be dropped.
  std::optional<LastKeyDown> last;
  const std::string a = "a", b = "b";
  const Key enter = key::Enter{}, letter = key::Text{"q"};
  // The arguments after the memory are the key code, the key, the repeat flag and the focused
  // element. A first press is let through and recorded with focus on a.
  EXPECT_FALSE(key_repeat_guard(last, key_code::kEnter, &enter, false, &a));
  ASSERT_TRUE(last);
  EXPECT_FALSE(key_repeat_guard(last, key_code::kEnter, &enter, true, &a)) << "focus where it was";
  EXPECT_TRUE(key_repeat_guard(last, key_code::kEnter, &enter, true, &b)) << "focus moved";
  EXPECT_TRUE(key_repeat_guard(last, key_code::kEnter, &enter, true, nullptr)) << "focus gone";
  // The modifier comes while focus is on b, yet the record of Enter pressed on a must survive it.
  EXPECT_FALSE(key_repeat_guard(last, key_code::kShiftLeft, nullptr, false, &b)) << "a modifier keeps the record";
  EXPECT_TRUE(last);
  EXPECT_FALSE(key_repeat_guard(last, 20, &letter, false, &a));
  EXPECT_FALSE(last) << "a letter clears it";
  EXPECT_FALSE(key_repeat_guard(last, 20, &letter, true, &b)) << "letters repeat freely";
  const Key space = key::Text{" "};
  // Space is recorded like Enter, even without a key code. Its repeat with no focus left is
  // dropped, while an Enter does not match the recorded Space and goes through.
  EXPECT_FALSE(key_repeat_guard(last, key_code::kNone, &space, false, &a));
  EXPECT_TRUE(key_repeat_guard(last, key_code::kNone, &space, true, nullptr)) << "without a code the keys compare";
  EXPECT_FALSE(key_repeat_guard(last, key_code::kNone, &enter, true, nullptr)) << "another key goes on";
}

TEST(TitleBar, TheTrackerTable) {
  // One event and what the tracker must hold after it. The result is false for a move and true for
  // a double press; empty means that the event reported neither.
  struct Step {
    TitlebarEvent event;
    uint8_t state;
    std::optional<bool> result;
  };
  using namespace titlebar_event;
  // The steps form one sequence, as the state carries over. The press at 1.5 is 0.5 after the one
  // at 1.0, just within the interval, and counts as double. The press at 2.5 is 0.9 after the one
  // at 1.6, so it is a new first press. An area press reports no move, only the double press, and
  // with false as its first value it does not prime the tracker.
  const std::vector<Step> steps = {
      {ElementPress{1.0, {10, 10}, 0.5}, 3, false},
      {ElementPress{1.5, {14, 14}, 0.5}, 2, true},  // at the interval and 4 px: a double press
      {ElementPress{1.6, {14, 14}, 0.5}, 3, false},
      {ElementPress{2.5, {14, 14}, 0.5}, 3, false},  // too late: stays primed
      {Reset{}, 2, std::nullopt},
      {AreaPress{false, 2.6, {1, 1}, 0.5}, 2, std::nullopt},
      {AreaPress{true, 2.7, {1, 1}, 0.5}, 3, std::nullopt},
      {AreaPress{true, 2.8, {1, 1}, 0.5}, 2, true},
  };
  TitlebarTracker t;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Cleared before each step, because some events leave the result untouched and an old value
    // would pass for a new one.
    t.result.reset();
    titlebar_press_track(t, steps[i].event);
    EXPECT_EQ(t.state, steps[i].state) << i;
    EXPECT_EQ(t.result, steps[i].result) << i;
  }
}

TEST(TitleBar, PressesOnABareTitleBarElementMoveThenMaximize) {
  Window w([](Counts&) {
    El bar = keyed(sized(200, 30), "bar");
    bar.props.mut().title_bar = 1;
    return keyed(column({std::move(bar), button("b")}), "root");
  });
  // No turn runs in this test: the tracker answers while the press is being routed, so the result
  // can be taken right after it.
  w.route(CursorMoved{50, 10});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  EXPECT_EQ(titlebar_result_take(w.d.rt.titlebar), std::optional<bool>(false)) << "a move";
  // The second press comes at the same place, and with no turn between the two presses the test
  // clock has not moved on.
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  EXPECT_EQ(titlebar_result_take(w.d.rt.titlebar), std::optional<bool>(true)) << "a double press";
  EXPECT_EQ(titlebar_result_take(w.d.rt.titlebar), std::nullopt) << "taken once";
}

// On the window's own clock a press is stamped when it comes, not with the time of the last
// turn: after the window slept, a second press is no double press of the first.
TEST(TitleBar, APressAfterTheWindowSleptIsNoDoublePress) {
  Window w([](Counts&) {
    El bar = keyed(sized(200, 30), "bar");
    bar.props.mut().title_bar = 1;
    return keyed(column({std::move(bar), button("b")}), "root");
  });
  // Setting the origin puts the runtime on the monotonic clock, so that the real sleep below
  // counts as passed time.
  w.d.rt.clock_origin = monotonic_now();
  w.d.turn();
  w.route(CursorMoved{50, 10});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  // Taking the result also empties it, so the same value read after the sleep can only come from
  // the second press.
  EXPECT_EQ(titlebar_result_take(w.d.rt.titlebar), std::optional<bool>(false));
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.d.turn();
  // The window sleeps: no turn runs while the time passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  w.route(MouseInput{MouseButton::Primary, 0, true});
  EXPECT_EQ(titlebar_result_take(w.d.rt.titlebar), std::optional<bool>(false)) << "0.7 s later: a new move";
}

TEST(FileDialogs, OneAtATimeAndAWindowThatGoesAnswersCancelOnce) {
  struct Asks {
    std::vector<std::string> answers;
  };
  Asks asks;
  Runtime rt;
  // Adds a request whose callback notes how it was answered: "cancel", the text of the error, or
  // "path" for anything else.
  auto ask = [&](TurnEffects& e) {
    auto call = std::make_shared<FileDialogCall>();
    call->callback = [&](Cx&, const FileDialogAnswer& a) {
      asks.answers.push_back(std::holds_alternative<file_dialog_answer::Cancel>(a)  ? "cancel"
                             : std::holds_alternative<file_dialog_answer::Error>(a) ? std::get<file_dialog_answer::Error>(a).text
                                                                                    : "path");
    };
    e.file_dialog_requests.push_back(std::move(call));
  };
  TurnEffects e;
  ask(e);
  ask(e);
  // Both requests arrive together. The first is stored under id 1, and the second is refused, with
  // its answer queued as an interaction instead of being called on the spot.
  file_dialog_requests_take(runtime_input_view(rt), e);
  ASSERT_TRUE(rt.file_dialogs.stored);
  EXPECT_EQ(rt.file_dialogs.stored->first, 1u);
  ASSERT_EQ(rt.input.interactions.size(), 1u);
  // Closing delivers the queued refusal first and then cancels the stored dialog, so each callback
  // has run exactly once and none is left waiting.
  file_dialogs_flush_closed(runtime_input_view(rt));
  EXPECT_EQ(asks.answers, (std::vector<std::string>{"a file dialog is already open", "cancel"}));
  EXPECT_TRUE(rt.file_dialogs.waiting.empty());

  // A callback that keeps asking is cut off after the passes, each waiting one answered once.
  auto call = std::make_shared<FileDialogCall>();
  int runs = 0;
  // The callback captures itself by reference, and the copies stored in later requests call back
  // into this same object, so it has to outlive the flush.
  std::function<void(Cx&, const FileDialogAnswer&)> again = [&](Cx& cx, const FileDialogAnswer&) {
    ++runs;
    auto next = std::make_shared<FileDialogCall>();
    next->callback = again;
    cx.effects.file_dialog_requests.push_back(std::move(next));
  };
  call->callback = again;
  TurnEffects e2;
  e2.file_dialog_requests.push_back(call);
  file_dialog_requests_take(runtime_input_view(rt), e2);
  file_dialogs_flush_closed(runtime_input_view(rt));
  // Each run asks for one more dialog, so the count would grow without end if the passes were not
  // limited.
  EXPECT_EQ(runs, kFileDialogFlushPasses + 1);
  EXPECT_TRUE(rt.file_dialogs.waiting.empty());
  EXPECT_GT(rt.file_dialogs.counter, 3u) << "ids are never reused";
}

TEST(HandlerRequests, ANoRebuildRunOfANamedKindCountsAndAskesOnlyForAFrame) {
  Window w([](Counts&) {
    El b = on(button("go"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      // Asks for no rebuild but sets other requests beside it, to show that the flag holds back
      // only the rebuild.
      cx.effects.no_rebuild = true;
      cx.effects.pending_flag_request = true;
      cx.effects.window_title = "asked";
    });
    return keyed(column({std::move(b)}), "root");
  });
  // Taken after the window has settled, so any rise in the count could only come from the press.
  const uint32_t builds = w.d.builds;
  w.d.queue(interaction::Press{w.find_key("go")->key_path});
  w.d.turn();
  EXPECT_EQ(w.d.rt.no_rebuild_count, 1u);
  EXPECT_EQ(w.d.builds, builds) << "the state did not count as changed";
  EXPECT_EQ(w.d.rt.window_requests.title.text, "asked") << "its other requests stand";
  EXPECT_EQ(w.d.rt.window_requests.title.state, kTitleChanged);
}

// Such a run changed only live values: a latch that is on runs again to show them; one that is
// off stays off.
TEST(HandlerRequests, ANoRebuildRunOfANamedKindMakesALatchThatIsOnActive) {
  Window w([](Counts&) {
    El b = on(button("go"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { cx.effects.no_rebuild = true; });
    return keyed(column({std::move(b)}), "root");
  });
  const std::string go = w.find_key("go")->key_path;
  // Each pair is the mode before and after. 0 stays 0, while 1, 2 and 3 all end at 2.
  for (const auto& [before, after] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 2}, {2, 2}, {3, 2}}) {
    w.d.rt.live_latch.mode = before;
    TurnEffects effects;
    // Dispatches directly instead of running a turn, so the mode is read before anything else in a
    // turn could change it. The false result says the state does not count as changed.
    EXPECT_FALSE(interaction_dispatch(runtime_dispatch_view(w.d.rt), interaction::Press{go}, effects));
    EXPECT_EQ(w.d.rt.live_latch.mode, after) << "from " << int(before);
    EXPECT_TRUE(w.d.rt.frame_request_pending);
    // Cleared so that the next pair has to raise the request itself.
    w.d.rt.frame_request_pending = false;
  }
}

TEST(HandlerRequests, AHandlersAppearanceRebuildsTheViewInItAndItsFontFamiliesBecomeTheSetting) {
  Window w([](Counts&) {
    El b = on(button("look"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      cx.effects.dark_appearance = 1;
      cx.effects.font_families = std::pair<std::string, std::string>{"DejaVu Sans", "DejaVu Sans Mono"};
    });
    return keyed(column({std::move(b)}), "root");
  });
  std::vector<uint8_t> seen;
  // Keeps the real view and wraps it to note the appearance passed to each build. The wrapper goes
  // in after the window has settled, so only builds caused by the press are recorded.
  auto view = w.d.rt.request.root_view;
  w.d.rt.request.root_view = [&](void* s, ViewCx& cx) {
    seen.push_back(cx.dark);
    return view(s, cx);
  };
  w.d.queue(interaction::Press{w.find_key("look")->key_path});
  // A few turns, since the new appearance has to reach the request before the view is built with
  // it.
  for (int i = 0; i < 4; ++i) w.d.turn();
  EXPECT_EQ(w.d.rt.request.dark, 1);
  // This one must stop the test, because reading the last entry of an empty list is undefined.
  ASSERT_FALSE(seen.empty()) << "the view was not built again";
  EXPECT_EQ(seen.back(), 1) << "the view reads the appearance the handler asked for";
  ASSERT_TRUE(font_family_override().pair);
  EXPECT_EQ(font_family_override().pair->sans, "DejaVu Sans");
  EXPECT_EQ(font_family_override().pair->mono, "DejaVu Sans Mono");
}

TEST(HandlerRequests, AHandlerDropsFocusOrHasKeysPressedForItAfterTheTurn) {
  Window w([](Counts&) {
    // The press itself gives this button focus, so an empty focus afterwards shows that the
    // handler's request came last.
    El blur = on(button("blur"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { cx.effects.blur_request = true; });
    El next = on(button("next"), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { cx.effects.queued_keys.push_back(KeyEvent{key::Tab{}, Modifiers{}}); });
    return keyed(column({std::move(blur), std::move(next), button("last")}), "root");
  });
  w.click(30, 10);
  // The request is carried out after the turn that ran the handler, so one more turn is run before
  // looking. The second click does the same for the queued Tab.
  w.d.turn();
  EXPECT_EQ(w.focused(), "") << "the click focused the button, its handler dropped focus";
  // y 30 lies in the second button. The queued Tab starts from there, because the click has
  // already moved focus to it.
  w.click(30, 30);
  w.d.turn();
  EXPECT_EQ(w.focused(), "last") << "the Tab the handler asked for moved on from the pressed button";
  EXPECT_TRUE(w.d.rt.input.focus.visible) << "as any Tab does, it shows the ring";
}

// A dot inside a chip rings itself for the chip's focus, and the chip draws no standard ring; a
// card rings itself while focus is anywhere inside it, beside the focused button's standard ring;
// the diagnostic rings every focus target except the chip, whose focus the dot shows.
TEST(FocusRings, ADeclaredRingShowsForItsOwnerOrForWhatLiesInside) {
  auto view = [](Counts&) {
    // The dot is not focusable itself; its ring follows the focus of the chip it is a child of.
    El dot = el_focus_style_ring(keyed(sized(10, 10), "dot"), Outline{{0, 1, 0, 1}, 2, 3});
    El chip = el_child(button("chip"), std::move(dot));
    El card = el_focus_ring_within(keyed(column({button("edit")}), "card"), Outline{{0, 0, 1, 1}, 2, 4});
    return keyed(column({std::move(chip), std::move(card)}), "root");
  };
  Window w(view);
  // Gathers the marks by element key and masks out kFocusMarkShows, so the maps compare only the
  // ring bits. Elements without a key are left out.
  auto marks_of = [&](bool show_focusable) {
    std::map<std::string, uint8_t> out;
    const std::vector<uint8_t> marks = focus_paint_marks(runtime_input_tables(w.d.rt), show_focusable);
    for (uint32_t i = 0; i < marks.size(); ++i)
      if (w.d.rt.build.elements[i].key()) out[std::string(*w.d.rt.build.elements[i].key())] = marks[i] & ~kFocusMarkShows;
    return out;
  };
  // The cases build on each other: tabs counts further presses from where the last case ended, so
  // the first has focus on the chip and the second on the edit button.
  struct Case {
    int tabs;
    std::map<std::string, uint8_t> marks;
  } cases[] = {
      {1, {{"root", 0}, {"chip", 0}, {"dot", kFocusMarkOwnRing}, {"card", 0}, {"edit", 0}}},
      {1, {{"root", 0}, {"chip", 0}, {"dot", 0}, {"card", kFocusMarkOwnRing}, {"edit", kFocusMarkRing}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.tabs; ++i) w.tab();
    EXPECT_EQ(marks_of(false), c.marks) << w.focused();
  }
  // Focus is still on "edit" here, so the chip has no mark even though the diagnostic is on and
  // the dot is not ringed for it.
  const std::map<std::string, uint8_t> diagnostic = marks_of(true);
  EXPECT_EQ(diagnostic.at("chip"), 0) << "the dot shows the chip's focus";
  EXPECT_EQ(diagnostic.at("edit"), kFocusMarkRing);
}

TEST(WindowOptions, TheRootsKeyboardOptionsWidenTheTabOrderAndRingEveryFocusTarget) {
  Window w([](Counts&) {
    // Not declared focusable: the button role and the press handler alone have to make it a stop
    // once full keyboard access is on.
    El plain = el_role(on(keyed(sized(60, 20), "plain"), &ElHandlers::on_press, [](Cx&, const Interaction&) {}), "button");
    El root = keyed(column({std::move(plain), button("b"), keyed(sized(60, 20), "inert")}), "root");
    root.props.mut().full_keyboard_access = 1;
    root.props.mut().show_focusable = 1;
    return root;
  });
  // The options are set on the root element, and the build has to have carried them over to the
  // runtime, where the Tab order and the paint read them.
  EXPECT_EQ(w.d.rt.full_keyboard_access, 1);
  w.tab();
  EXPECT_EQ(w.focused(), "plain") << "a pressable button is a stop with full keyboard access";
  const std::vector<uint8_t> marks = focus_paint_marks(runtime_input_tables(w.d.rt), w.d.rt.show_focusable == 1);
  ASSERT_EQ(marks.size(), w.d.rt.build.elements.size());
  // Focus is on "plain", yet "b" must be ringed too, while the root and the box without a handler
  // get no ring.
  for (uint32_t i = 0; i < marks.size(); ++i) {
    const auto key = w.d.rt.build.elements[i].key();
    const bool ringed = key == "plain" || key == "b";
    EXPECT_EQ((marks[i] & kFocusMarkRing) != 0, ringed) << i;
  }
}

}  // namespace
}  // namespace zarn::test::dispatch_focus_test
