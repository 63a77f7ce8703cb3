// The keyboard through a runtime set up as the application's: window key events routed as the
// window host routes them, then what focus, handlers and the trace log show after the turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/focus_group.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/dispatch/modal_focus.h"
#include "zarn/src/runtime/elements/notifier.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/runtime/input/modifier_tracker.h"

namespace zarn::test::keyboard_test {
namespace {

// The state behind the windows in these tests. Handlers write into it and the view is built from
// it, so a test reads here what was heard, in order.
struct Keys {
  std::vector<std::string> presses;
  std::vector<int32_t> steps;
  std::vector<std::string> filtered;
  std::vector<std::string> raw;
  std::vector<std::string> reports;
  bool open = false;
  int defaults = 0;
};

// A handler that returns nothing counts as having taken the interaction, which ends the search for
// a handler; decline_note differs only in its return value.
Handler press_note(std::string name) {
  return Handler::make([name](Cx& cx, const Interaction&) { cx_state<Keys>(cx).presses.push_back(name); });
}

// Notes what it heard and passes it on.
Handler decline_note(std::string name) {
  return Handler::make([name](Cx& cx, const Interaction&) {
    cx_state<Keys>(cx).presses.push_back(name);
    return kDeclined;
  });
}

// The element's key is also the name noted when it is pressed, so focus and presses can be
// compared with the same strings. The role matters as much as the key: it decides which keys the
// element takes for itself.
El item(std::string k, std::string_view role, std::string label = "") {
  El e = el_role(el_focusable(keyed(sized(80, 20), k), true), role);
  if (!label.empty()) e = el_label(std::move(e), std::move(label));
  return el_on_press(std::move(e), press_note(k));
}

El group(std::string k, std::string_view role, std::vector<El> items) {
  return el_focus_group(el_role(keyed(column(std::move(items)), std::move(k)), role), true);
}

// Sends keys in through the host's route, with the host holding the modifier state. Routing only
// queues the input; a turn has to follow before focus or state can be checked.
struct Win : AppWindow<Keys> {
  using AppWindow<Keys>::AppWindow;
  // Press and release are routed back to back and one turn handles both, so whatever the press
  // does to focus is done before the release is delivered.
  void press(KeyboardInput in) {
    in.pressed = true;
    route(in);
    in.pressed = false;
    route(in);
    turn();
  }
  // The modifiers stay set on the host through press, release and turn, and are cleared afterwards
  // so that the next key starts plain.
  void named(NamedKey k, uint32_t modifiers = 0, uint8_t physical = key_code::kNone) {
    host.modifiers = modifiers;
    KeyboardInput in;
    in.logical = logical_key::Named{k, 0};
    in.physical = physical;
    press(in);
    host.modifiers = 0;
  }
  // A key by its position, as the window's keys come: through keyboard entry.
  void letter(std::string text, uint8_t physical) {
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString(text)};
    in.physical = physical;
    press(in);
  }
  // Unlike press, this takes a turn after each half, so press and release are heard separately.
  // The host already has the new modifier state when each half is routed: set for the press, zero
  // for the release.
  void modifier_key(uint8_t physical, uint32_t held_after_press) {
    KeyboardInput in;
    in.physical = physical;
    in.logical = logical_key::Named{NamedKey::Other, 0};
    in.pressed = true;
    host.modifiers = held_after_press;
    route(in);
    turn();
    in.pressed = false;
    host.modifiers = 0;
    route(in);
    turn();
  }
  // No physical code is set here, so a handler that goes by position can't recognise the key;
  // letter is the one to use for that.
  void type(std::string text) {
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString(text)};
    press(in);
  }
  // Gives the element's own key, the last part of its path, so tests can write "i0" for root/g/i0.
  // Without focus it is empty, and if the focused path has no element or the element no key, the
  // whole path is returned.
  std::string focused() {
    const std::string* k = focused_key(rt().input.focus);
    if (!k) return "";
    const ElementRecord* r = d.find(*k);
    return r && r->key() ? std::string(*r->key()) : *k;
  }
  // Relies on nothing being focused yet: Tab then lands on the first element that can hold focus,
  // or inside an open modal.
  void focus_first() {
    named(NamedKey::Tab);
    settle();
  }
};

TEST(GroupKeys, ArrowsMoveByTheGroupsRoleWrappingOrClampingAndPressTabs) {
  struct Case {
    const char* what;
    std::string_view role;
    std::string_view item_role;
    std::vector<NamedKey> keys;
    std::string focus;
    std::vector<std::string> presses;
  };
  using enum NamedKey;
  // In the first case End goes to i2 and ArrowDown wraps to i0. A tab list presses on each move,
  // so End followed by ArrowRight notes i2 and then i0, while the other roles note nothing.
  const std::vector<Case> cases = {
      {"a menu wraps from the last item to the first", "menu", "menuitem", {End, ArrowDown}, "i0", {}},
      {"a menu ignores Left and Right", "menu", "menuitem", {ArrowRight, ArrowLeft}, "i0", {}},
      {"a list clamps at its end", "list", "listitem", {ArrowDown, ArrowDown, ArrowDown}, "i2", {}},
      {"a list clamps at its start", "list", "listitem", {ArrowUp}, "i0", {}},
      {"a tab list wraps leftwards and presses the tab", "tablist", "tab", {ArrowLeft}, "i2", {"i2"}},
      {"a tab list wraps rightwards", "tablist", "tab", {End, ArrowRight}, "i0", {"i2", "i0"}},
      {"a toolbar takes Up and Down and presses nothing", "toolbar", "button", {ArrowDown, ArrowDown}, "i2", {}},
      {"Home goes to the first item", "list", "listitem", {End, Home}, "i0", {}},
  };
  for (const Case& c : cases) {
    // The extra button after the group gives a move that leaves the group somewhere to land, so
    // clamping at i2 is told apart from running on.
    Win w([&c](Keys&) {
      return keyed(column({group("g", c.role, {item("i0", c.item_role), item("i1", c.item_role),
                                               item("i2", c.item_role)}),
                           item("after", "button")}),
                   "root");
    });
    w.focus_first();
    ASSERT_EQ(w.focused(), "i0") << c.what;
    for (NamedKey k : c.keys) w.named(k);
    EXPECT_EQ(w.focused(), c.focus) << c.what;
    EXPECT_EQ(w.state().presses, c.presses) << c.what;
    EXPECT_TRUE(w.rt().input.focus.visible) << c.what;
  }
}

TEST(GroupKeys, AValueElementTakesStepsAndItsBounds) {
  struct Case {
    const char* what;
    NamedKey key;
    uint32_t modifiers;
    std::vector<int32_t> steps;
  };
  using enum NamedKey;
  // An arrow is one step and a page key ten. The bounds handler notes 1000 or −1000, values no
  // step gives, so a bound can't be mistaken for a large step.
  const std::vector<Case> cases = {
      {"Right", ArrowRight, 0, {1}},       {"Up", ArrowUp, 0, {1}},
      {"Left", ArrowLeft, 0, {-1}},        {"Down", ArrowDown, 0, {-1}},
      {"Page Up", PageUp, 0, {10}},        {"Page Down", PageDown, 0, {-10}},
      {"Shift+Right sends nothing", ArrowRight, kModShift, {}},
      {"End is the upper bound", End, 0, {1000}}, {"Home the lower", Home, 0, {-1000}},
  };
  for (const Case& c : cases) {
    Win w([](Keys&) {
      El slider = el_value_steps(
          el_role(el_focusable(keyed(sized(120, 20), "slider"), true), "slider"),
          [](Cx& cx, int32_t step) { cx_state<Keys>(cx).steps.push_back(step); },
          ValueBoundsFn([](Cx& cx, bool end) { cx_state<Keys>(cx).steps.push_back(end ? 1000 : -1000); }));
      return keyed(column({std::move(slider)}), "root");
    });
    w.focus_first();
    ASSERT_EQ(w.focused(), "slider");
    w.named(c.key, c.modifiers);
    EXPECT_EQ(w.state().steps, c.steps) << c.what;
  }

  // Without bounds, Home and End go past the value element without moving focus in its group.
  Win w([](Keys&) {
    El value = el_value_steps(el_focusable(keyed(sized(120, 20), "value"), true), [](Cx&, int32_t) {});
    return keyed(column({group("g", "toolbar", {std::move(value), item("other", "button")})}), "root");
  });
  w.focus_first();
  w.named(NamedKey::End);
  EXPECT_EQ(w.focused(), "value");
}

TEST(GroupKeys, TypedLettersJumpToTheItemWhoseLabelStartsWithThem) {
  Win w([](Keys&) {
    return keyed(column({group("g", "list",
                               {item("banana", "listitem", "Banana"), item("berry", "listitem", "Berry"),
                                item("cherry", "listitem", "CHERRY"), item("blue", "listitem", "Blue")})}),
                 "root");
  });
  w.focus_first();
  w.named(NamedKey::ArrowDown);
  ASSERT_EQ(w.focused(), "berry");
  std::vector<std::string> seen;
  // From berry the next label with b is blue, then the search wraps to banana and on to berry. The
  // letters come one turn apart, yet three of them still count as the single letter b and not as
  // the prefix "bbb".
  for (int i = 0; i < 3; ++i) {
    w.type("b");
    seen.push_back(w.focused());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"blue", "banana", "berry"})) << "one letter cycles after the current";
  // The wait lets the typed prefix lapse; without it the c would be added to the earlier letters
  // and match nothing.
  for (int i = 0; i < 90; ++i) w.turn();  // over a second without a key
  w.type("c");
  EXPECT_EQ(w.focused(), "cherry") << "labels compare in lower case";
  for (int i = 0; i < 90; ++i) w.turn();
  // The b alone moves on from cherry to blue. The e makes the prefix "be", which passes over
  // Banana and finds Berry, and the x makes "bex", which no label starts with.
  w.type("b");
  w.type("e");
  EXPECT_EQ(w.focused(), "berry") << "two letters search from the top";
  w.type("x");
  EXPECT_EQ(w.focused(), "berry") << "no match leaves focus";
}

// The function works on bare records, so the test fills in only the parent, the edges and the
// viewport's height. Positions passed in and returned count within items: position 2 is element 3.
TEST(GroupKeys, PageStepsLandOnTheLastItemThatFitsOneViewport) {
  // Items 100 high, from top 0; a viewport 300 high.
  std::vector<ElementRecord> elements(1 + 6);
  // Mode 0 makes the parent count as a viewport; further down, mode 2 takes that away.
  elements[0].semantics.mut().scroll_mode = 0;
  elements[0].rect[3] = 300;
  std::vector<uint32_t> items;
  for (uint32_t i = 1; i <= 6; ++i) {
    elements[i].parent = 0;
    elements[i].abs_rect[1] = float(i - 1) * 100;
    elements[i].abs_rect[3] = float(i) * 100;
    items.push_back(i);
  }
  EXPECT_EQ(page_step_target(elements, items, 0, true), 2u) << "the bottom at 300 still fits";
  // The last item's bottom is at 600, so one viewport up reaches 300. That is the top of position
  // 3, the farthest that still fits.
  EXPECT_EQ(page_step_target(elements, items, 5, false), 3u);
  EXPECT_EQ(page_step_target(elements, items, 0, false), 0u);
  // The first item now spans 400, more than the viewport's 300, so no item would fit. The step of
  // one keeps the key from getting stuck there.
  elements[1].abs_rect[3] = 400;
  EXPECT_EQ(page_step_target(elements, items, 0, true), 1u) << "an item taller than the viewport steps by one";
  elements[0].semantics.mut().scroll_mode = 2;
  elements[1].abs_rect[3] = 100;
  EXPECT_EQ(page_step_target(elements, items, 0, true), 5u) << "without a viewport: the last item";
}

TEST(DefaultAction, PlainEnterPressesTheLastShownDefaultUnlessTheFocusTakesEnter) {
  Win w([](Keys&) {
    // The hidden default comes after the shown one on purpose: taking simply the last default in
    // the tree would press it.
    El hidden = el_default_action(item("hidden", "button"), true);
    hidden.flags |= kElHidden;
    El shown = el_default_action(item("ok", "button"), true);
    return keyed(column({item("plain", "button"), std::move(shown), std::move(hidden),
                         group("g", "list", {item("row", "listitem")})}),
                 "root");
  });
  w.rt().input.trace.tracing = true;
  w.focus_first();
  ASSERT_EQ(w.focused(), "plain");
  w.named(NamedKey::Enter);
  EXPECT_EQ(w.state().presses, (std::vector<std::string>{"ok"})) << "the focused button doesn't take plain Enter";
  // The trace names the default by its whole path, so the log tells this press from one made by
  // activating the focused element.
  EXPECT_NE(std::find(w.rt().input.trace.log.begin(), w.rt().input.trace.log.end(), "default root/ok"),
            w.rt().input.trace.log.end());
  w.named(NamedKey::Enter, kModShift);
  EXPECT_EQ(w.state().presses.size(), 1u) << "Shift+Enter never runs it";
  // The first Tab goes to ok, the second skips the hidden button and enters the group at row.
  w.named(NamedKey::Tab);
  w.named(NamedKey::Tab);
  ASSERT_EQ(w.focused(), "row");
  w.named(NamedKey::Enter);
  EXPECT_EQ(w.state().presses, (std::vector<std::string>{"ok", "row"})) << "a list row takes Enter itself";
}

// A button that opens a menu; the menu's items close it.
El menu_window(Keys& s) {
  El opener = el_on_press(el_role(el_focusable(keyed(sized(80, 20), "opener"), true), "button"),
                          Handler::make([](Cx& cx, const Interaction&) { cx_state<Keys>(cx).open = true; }));
  std::vector<El> kids{std::move(opener), item("other", "button")};
  // The menu exists only in builds where open is set. Escape reaches it through the dismiss
  // handler, which just clears the flag; the next build then has no menu, and focus has to be
  // given back.
  if (s.open) {
    El menu = group("menu", "menu", {item("m0", "menuitem"), item("m1", "menuitem")});
    kids.push_back(el_on_dismiss(std::move(menu), Handler::make([](Cx& cx, const Interaction&) {
      cx_state<Keys>(cx).open = false;
    })));
  }
  return keyed(column(std::move(kids)), "root");
}

TEST(ModalFocus, AMenuTakesFocusAndEscapeGivesItBackToItsOpener) {
  // Opened by the pointer: focus goes in without the ring and comes back without it.
  Win w(menu_window);
  // The opener is the first element, 80 × 20 at the top left, so this point falls on it.
  w.click(10, 10);
  w.settle();
  ASSERT_TRUE(w.state().open);
  EXPECT_EQ(w.focused(), "m0");
  EXPECT_FALSE(w.rt().input.focus.visible);
  w.named(NamedKey::ArrowDown);
  EXPECT_EQ(w.focused(), "m1");
  w.named(NamedKey::ArrowDown);
  EXPECT_EQ(w.focused(), "m0") << "the menu wraps";
  w.named(NamedKey::Escape);
  w.settle();
  EXPECT_FALSE(w.state().open);
  EXPECT_EQ(w.focused(), "opener");
  EXPECT_FALSE(w.rt().input.focus.visible) << "a menu opened by the pointer gives focus back without the ring";
  EXPECT_FALSE(w.rt().input.modal_stack) << "the stack is gone with its last modal";

  // Opened from the keyboard: the ring comes back with the focus.
  Win k(menu_window);
  // Tab shows the focus ring, and that visible state is what the menu has to remember for its
  // closing. The click above leaves the ring hidden.
  k.focus_first();
  ASSERT_EQ(k.focused(), "opener");
  k.named(NamedKey::Space);
  k.settle();
  ASSERT_TRUE(k.state().open);
  EXPECT_EQ(k.focused(), "m0");
  k.named(NamedKey::Escape);
  k.settle();
  EXPECT_EQ(k.focused(), "opener");
  EXPECT_TRUE(k.rt().input.focus.visible);
}

// The opener asks for focus elsewhere as it opens the menu: the commit moves focus itself, so
// the menu gives back, when it closes, the focus that held before that commit.
El menu_window_moving_focus(Keys& s) {
  El opener = el_on_press(el_role(el_focusable(keyed(sized(80, 20), "opener"), true), "button"),
                          Handler::make([](Cx& cx, const Interaction&) {
                            cx_state<Keys>(cx).open = true;
                            // Both effects come from one handler run, so the commit that first
                            // shows the menu also carries the move to other. Reading the focus to
                            // give back only after that move would remember other in place of the
                            // opener.
                            cx.effects.focus_key_request = FocusKeyRequest{"other"};
                          }));
  std::vector<El> kids{std::move(opener), item("other", "button")};
  if (s.open) {
    El menu = group("menu", "menu", {item("m0", "menuitem"), item("m1", "menuitem")});
    kids.push_back(el_on_dismiss(std::move(menu), Handler::make([](Cx& cx, const Interaction&) {
      cx_state<Keys>(cx).open = false;
    })));
  }
  return keyed(column(std::move(kids)), "root");
}

TEST(ModalFocus, AMenuOpenedWithAFocusMoveGivesBackTheFocusFromBeforeIt) {
  Win w(menu_window_moving_focus);
  w.focus_first();
  ASSERT_EQ(w.focused(), "opener");
  w.named(NamedKey::Space);
  w.settle();
  ASSERT_TRUE(w.state().open);
  EXPECT_EQ(w.focused(), "m0") << "the menu takes focus in";
  w.named(NamedKey::Escape);
  w.settle();
  EXPECT_FALSE(w.state().open);
  EXPECT_EQ(w.focused(), "opener") << "not the element the handler asked for";
}

// A tab strip whose group hands focus to its preferred tab: focus a handler puts on another
// tab moves there after the commit; on the preferred tab itself, or on a field in the group,
// it stays.
TEST(FocusGroupRedirect, FocusOnAnotherItemMovesToThePreferredOneButAFieldKeepsIt) {
  // One case for each outcome: t0 is sent on to t1, t1 already is the preferred tab, and field
  // keeps the focus although it isn't preferred.
  for (const char* asked : {"t0", "t1", "field"}) {
    Win w([asked](Keys&) {
      El t0 = item("t0", "tab"), t1 = el_preferred_item(item("t1", "tab"), true);
      El field = el_focusable(keyed(sized(80, 20), "field"), true);
      // The edit state is what marks this element as a field. Without it the group would treat it
      // like another item and hand its focus to t1.
      field.props.mut().edit_state = Box<EditState>(EditState{});
      El strip = el_focus_group_prefers(group("strip", "tablist", {std::move(t0), std::move(t1), std::move(field)}));
      El go = el_on_press(el_role(el_focusable(keyed(sized(80, 20), "go"), true), "button"),
                          Handler::make([asked](Cx& cx, const Interaction&) {
                            cx.effects.focus_key_request = FocusKeyRequest{asked};
                          }));
      return keyed(column({std::move(go), std::move(strip)}), "root");
    });
    w.focus_first();
    // The button go stands outside the strip, so focus enters the group only through the handler's
    // request and not through Tab, which could choose an item by other rules.
    ASSERT_EQ(w.focused(), "go");
    w.named(NamedKey::Space);
    w.settle();
    EXPECT_EQ(w.focused(), std::string(asked) == "t0" ? "t1" : asked) << asked;
  }
}

TEST(ModalFocus, TheStackPushesOncePopsInnermostFirstAndRestores) {
  ModalStack stack;
  // An entry holds the modal's key, the focus to give back and whether to do so quietly. The quiet
  // flag comes out reversed in the request: inner's true becomes false in Restore.
  const ModalEntry outer{"outer", std::optional<std::string>("page"), false};
  const ModalEntry inner{"inner", std::optional<std::string>("outer/field"), true};
  // Each call returns the focus requests that the change gives rise to. With no modal open a
  // refresh has none; with one open it gives one, as checked further down.
  EXPECT_EQ(modal_stack_apply(stack, modal_change::Refresh{}).size(), 0u) << "nothing open";
  EXPECT_EQ(modal_stack_apply(stack, modal_change::Push{outer}).size(), 1u);
  EXPECT_EQ(modal_stack_apply(stack, modal_change::Push{outer}).size(), 0u) << "the same modal again";
  EXPECT_EQ(modal_stack_apply(stack, modal_change::Push{inner}).size(), 1u);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->size(), 2u);
  auto r = modal_stack_apply(stack, modal_change::Pop{});
  // The inner modal goes first and gives back a field that lies in the outer one, so the outer
  // entry must still be on the stack.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(std::get<modal_request::Restore>(r[0]), (modal_request::Restore{"outer/field", false})) << "quiet";
  EXPECT_EQ(modal_stack_apply(stack, modal_change::Refresh{}).size(), 1u);
  // The outer entry does have a focus to give back, "page". The true argument holds that back, so
  // closing a modal doesn't pull focus away from where it went meanwhile.
  r = modal_stack_apply(stack, modal_change::Pop{true});
  EXPECT_TRUE(r.empty()) << "focus already moved elsewhere";
  EXPECT_FALSE(stack) << "absent again once empty";
  EXPECT_TRUE(modal_stack_apply(stack, modal_change::Pop{}).empty());
}

TEST(ModifierKeys, TheTrackerTellsEachSideAndReleasesWhatWentMissing) {
  ModifierTracker t;
  // The modifiers passed in are those reported along with the key, which can lag behind it: the
  // first Shift press below comes with none set, and the last release comes with Shift still set.
  auto key = [](uint8_t code, bool pressed, Modifiers m) { return KeyInput{key_input::Key{m, pressed, false, code}}; };
  auto texts = [](const std::vector<KeyEvent>& events) {
    std::string out;
    for (const KeyEvent& e : events)
      out += key_debug_text(e.key) + (e.modifiers.shift ? " shift" : "") + (e.modifiers.control ? " control" : "") + ";";
    return out;
  };
  // The event's own modifiers must hold after the key. They follow from the sides still down:
  // releasing the left Shift keeps shift because the right one is held, and releasing the right
  // one drops it.
  const Modifiers shift{true};
  EXPECT_EQ(texts(modifier_key_events(t, key(key_code::kShiftLeft, true, {}), false)),
            "Modifier { modifier: ShiftLeft, pressed: true } shift;");
  EXPECT_EQ(texts(modifier_key_events(t, key(key_code::kShiftRight, true, shift), false)),
            "Modifier { modifier: ShiftRight, pressed: true } shift;");
  EXPECT_EQ(texts(modifier_key_events(t, key(key_code::kShiftLeft, false, shift), false)),
            "Modifier { modifier: ShiftLeft, pressed: false } shift;")
      << "the other Shift still holds";
  EXPECT_EQ(texts(modifier_key_events(t, key(key_code::kShiftRight, false, shift), false)),
            "Modifier { modifier: ShiftRight, pressed: false };");

  const Modifiers control{false, true, false, true};
  // A change of state names no side, so the tracker can't tell which key went down and makes no
  // event. It can release a key, as below, because it knows which one it holds.
  EXPECT_EQ(texts(modifier_key_events(t, KeyInput{key_input::ModifiersChanged{control}}, false)), "")
      << "a modifier change never presses";
  (void)modifier_key_events(t, key(key_code::kControlLeft, true, control), false);
  EXPECT_EQ(texts(modifier_key_events(t, KeyInput{key_input::ModifiersChanged{}}, false)),
            "Modifier { modifier: ControlLeft, pressed: false };")
      << "a lost Control release";

  (void)modifier_key_events(t, key(key_code::kFn, true, {}), false);
  (void)modifier_key_events(t, key(key_code::kAltRight, true, {}), false);
  // A reset releases what is still held in a fixed order, not the order of pressing: Fn went down
  // first here but is released last.
  EXPECT_EQ(texts(modifier_key_events(t, KeyInput{key_input::Reset{}}, false)),
            "Modifier { modifier: AltRight, pressed: false };Modifier { modifier: Fn, pressed: false };");
  EXPECT_EQ(t.held, 0);
  EXPECT_TRUE(modifier_key_events(t, key(key_code::kShiftLeft, true, {}), true).empty()) << "suppressed";
  EXPECT_EQ(t.held, 0) << "a suppressed press is not held";
}

TEST(ModifierKeys, TheWindowsModifierKeysReachTheKeyFilterAsModifierKeys) {
  Win w([](Keys&) { return keyed(column({item("b", "button")}), "root"); });
  // Returning false lets the key go on, so the filter can record it without changing what the key
  // does.
  w.rt().key_filter = [](Cx& cx, const Key& k) {
    cx_state<Keys>(cx).filtered.push_back(key_debug_text(k));
    return false;
  };
  // The logical key says only Other; the side is told by the physical code. The host's modifiers
  // are set before routing, since the route reads them with the key.
  KeyboardInput shift;
  shift.physical = key_code::kShiftLeft;
  shift.logical = logical_key::Named{NamedKey::Other, 0};
  shift.pressed = true;
  w.host.modifiers = kModShift;
  w.route(shift);
  w.turn();
  shift.pressed = false;
  w.host.modifiers = 0;
  w.route(shift);
  w.turn();
  EXPECT_EQ(w.state().filtered, (std::vector<std::string>{"Modifier { modifier: ShiftLeft, pressed: true }",
                                                          "Modifier { modifier: ShiftLeft, pressed: false }"}));
}

TEST(KeyUp, AReleaseReachesTheKeyDownElementAndASecureFieldsTraceIsRedacted) {
  Win w([](Keys&) {
    El field = el_focusable(keyed(sized(120, 20), "password"), true);
    EditState edit;
    edit.secure = 1;
    // The edit state with secure set is what turns on redaction; the key "password" has no part in
    // it.
    field.props.mut().edit_state = Box<EditState>(std::move(edit));
    field.handlers.mut().on_key_up = press_note("up");
    return keyed(column({std::move(field)}), "root");
  });
  w.rt().input.trace.tracing = true;
  w.focus_first();
  ASSERT_EQ(w.focused(), "password");
  // The Tab press moves focus during the turn in which its release is handled, so the field hears
  // one release before any letter. It is cleared below so that the letter's release is counted
  // alone.
  EXPECT_EQ(w.state().presses, (std::vector<std::string>{"up"})) << "Tab's release reaches the new focus";
  w.state().presses.clear();
  KeyboardInput letter;
  letter.physical = 19;
  letter.logical = logical_key::Character{WipingString("s")};
  w.press(letter);
  EXPECT_EQ(w.state().presses, (std::vector<std::string>{"up"}));
  const std::vector<std::string>& log = w.rt().input.trace.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "key-up [redacted]"), log.end());
  // Key text is logged in quotes, as in Text("q"), so the search includes them; a bare s would
  // also be found in ordinary words of the log.
  for (const std::string& line : log) EXPECT_EQ(line.find("\"s\""), std::string::npos) << line;
}

TEST(KeyHandling, TheStagesTakeAKeyInTheirOrder) {
  // A key handler that is absent, takes every key, or declines every key.
  enum class H { None, Takes, Declines };
  // Each case is one key in a fresh window. What was heard lands in a single list, presses,
  // whichever stage heard it, so seen checks the order of the stages as well as which ones ran.
  struct Case {
    const char* what;
    bool focus;        // Tab to the first button before the key
    H own_handler;     // the button's key handler
    H parent_handler;  // its column's
    bool modal;        // a dialog is open over the page
    KeyboardInput key;
    std::vector<std::string> seen;
    std::string focus_after;
  };
  // The second argument is the number of a function key and stays 0 for other names.
  auto named = [](NamedKey k, uint8_t f = 0) {
    KeyboardInput in;
    in.logical = logical_key::Named{k, f};
    return in;
  };
  auto text = [](const char* t) {
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString(t)};
    return in;
  };
  using enum NamedKey;
  using enum H;
  // With an element focused, its key handler comes first, then its ancestors' from the nearest
  // outwards, until one takes the key. After them come activation, Tab and the default action, and
  // last the filter. With nothing focused the filter sees Tab before it moves focus, yet Enter
  // still runs the default action without reaching the filter.
  const std::vector<Case> cases = {
      {"the element's key handler before activation", true, Takes, None, false, named(Space), {"on_key"}, "b"},
      {"an ancestor's when the element has none", true, None, Takes, false, named(Space), {"column on_key"}, "b"},
      {"the nearest that takes the key ends the chain", true, Takes, Takes, false, named(Space), {"on_key"}, "b"},
      {"an ancestor's after the element's declined", true, Declines, Takes, false, named(Space),
       {"on_key", "column on_key"}, "b"},
      {"activation after the whole chain declined", true, Declines, Declines, false, named(Space),
       {"on_key", "column on_key", "b"}, "b"},
      {"Tab after the whole chain declined", true, Declines, Declines, false, named(Tab), {"on_key", "column on_key"},
       "ok"},
      {"the default action after a declining handler", true, Declines, None, false, named(Enter), {"on_key", "ok"},
       "b"},
      {"the key handler before the default action", true, Takes, None, false, named(Enter), {"on_key"}, "b"},
      {"activation before the filter", true, None, None, false, named(Space), {"b"}, "b"},
      {"the default action before the filter", true, None, None, false, named(Enter), {"ok"}, "b"},
      {"the filter last when focused", true, None, None, false, text("q"), {"filter Text(\"q\")"}, "b"},
      {"the filter after declining handlers", true, Declines, None, false, text("q"), {"on_key", "filter Text(\"q\")"},
       "b"},
      {"Tab before the filter when focused", true, None, None, false, named(Tab), {}, "ok"},
      {"the filter first when nothing is focused, then Tab", false, None, None, false, named(Tab), {"filter Tab"},
       "b"},
      {"the default action even with nothing focused", false, None, None, false, named(Enter), {"ok"}, ""},
      {"F6 moves nothing under a modal and goes on to the filter", true, None, None, true, named(Function, 6),
       {"filter Function(6)"}, "in-dialog"},
      {"Escape in a modal dismisses it, not the filter", true, None, None, true, named(Escape), {"dismissed"}, ""},
  };
  // None gives an empty Handler, the same as an element that never had one. Takes and Declines
  // both note their name, so a declining handler is still seen in the list.
  auto handler = [](H h, std::string name) {
    return h == H::Takes ? press_note(std::move(name)) : h == H::Declines ? decline_note(std::move(name)) : Handler();
  };
  for (const Case& c : cases) {
    Win w([&c, &handler](Keys& s) {
      El b = item("b", "button");
      b.handlers.mut().on_key = handler(c.own_handler, "on_key");
      El page = el_role(keyed(column({std::move(b), el_default_action(item("ok", "button"), true)}), "page"),
                        "navigation");
      page.handlers.mut().on_key = handler(c.parent_handler, "column on_key");
      std::vector<El> kids{std::move(page)};
      // Here open means that the dialog has been dismissed, the reverse of menu_window: the dialog
      // is there from the first build and goes away once its handler sets the flag.
      if (c.modal && !s.open) {
        kids.push_back(el_on_dismiss(el_role(keyed(column({item("in-dialog", "button")}), "dialog"), "dialog"),
                                     Handler::make([](Cx& cx, const Interaction&) {
                                       cx_state<Keys>(cx).presses.push_back("dismissed");
                                       cx_state<Keys>(cx).open = true;
                                     })));
      }
      return keyed(column(std::move(kids)), "root");
    });
    w.rt().key_filter = [](Cx& cx, const Key& k) {
      cx_state<Keys>(cx).presses.push_back("filter " + key_debug_text(k));
      return false;
    };
    if (c.focus) w.focus_first();
    // With the dialog up, Tab can't reach b and lands on the dialog's own button. Checking this
    // first tells a wrong start from a wrong stage.
    ASSERT_EQ(w.focused(), c.focus ? (c.modal ? "in-dialog" : "b") : "") << c.what;
    w.state().presses.clear();  // what the Tab to the button met
    w.press(c.key);
    // Dismissing the dialog takes a further build, and focus is settled only after it. Nothing
    // held focus before the dialog, so Escape leaves none.
    w.settle();
    EXPECT_EQ(w.state().presses, c.seen) << c.what;
    EXPECT_EQ(w.focused(), c.focus_after) << c.what;
  }
}

TEST(RawKeys, TheFocusedElementsRawHandlerSeesTheWindowsKeysFirstAndItsLossOfFocus) {
  Win w([](Keys&) {
    El e = item("raw", "button");
    e.handlers.mut().on_key = press_note("on_key");
    e.props.mut().focus.mut().raw_key = Rc<RawKeyFn>::make([](Cx& cx, const Interaction& i) {
      // The pointer is used unchecked: a raw key handler must be attached only where each
      // interaction it gets is a KeyboardInput.
      const auto& k = *i.get_if<interaction::KeyboardInput>();
      const auto* s = std::get_if<key_input::Key>(&k.input);
      // The input is a key, a reset or a modifier change; only a key has a code and a direction.
      std::string line = s ? std::string(s->pressed ? "down " : "up ") + std::to_string(s->code)
                           : std::holds_alternative<key_input::Reset>(k.input) ? "reset" : "modifiers";
      cx_state<Keys>(cx).raw.push_back(line);
      // It keeps the A key and the left Shift to itself.
      return s && s->pressed && (s->code == 19 || s->code == key_code::kShiftLeft);
    });
    return keyed(column({std::move(e), item("after", "button")}), "root");
  });
  w.rt().key_filter = [](Cx& cx, const Key& k) {
    cx_state<Keys>(cx).filtered.push_back(key_debug_text(k));
    return false;
  };
  w.focus_first();
  ASSERT_EQ(w.focused(), "raw");
  w.state().filtered.clear();  // the Tab that focused it, with nothing focused yet
  // The handler decides by physical code, so letter is used and not type. Code 19 is consumed and
  // 20 is not, which is why only the second one reaches on_key.
  w.letter("a", 19);
  EXPECT_EQ(w.state().presses, std::vector<std::string>{}) << "a consumed key reaches no key handler";
  w.letter("b", 20);
  EXPECT_EQ(w.state().presses, std::vector<std::string>{"on_key"});
  // The raw handler runs before the modifier tracker. A consumed press must not be marked as held,
  // or its release would be reported without a press.
  w.modifier_key(key_code::kShiftLeft, kModShift);
  EXPECT_EQ(w.state().filtered, std::vector<std::string>{}) << "a consumed Shift press is no modifier key event";
  EXPECT_EQ(w.rt().input.keys.modifiers.held, 0) << "nor held, so its release tells nothing either";
  // The first item ends at y = 20, so this point falls on the second. The click moves focus, and
  // the reset comes last in the list because of that move.
  w.click(10, 30);
  EXPECT_EQ(w.focused(), "after");
  EXPECT_EQ(w.state().raw, (std::vector<std::string>{"down 19", "up 19", "down 20", "up 20", "down 60", "up 60",
                                                     "reset"}))
      << "the element that loses focus hears that its keys count as released";
}

TEST(RawKeys, AnElementTheCommitTakesFocusFromHearsItsKeysReleased) {
  Win w([](Keys& s) {
    // Being focusable depends on the state that the element's own key handler changes, so the
    // build that follows the key takes focus away with no click or Tab involved.
    El e = el_role(el_focusable(keyed(sized(80, 20), "raw"), !s.open), "button");
    e.handlers.mut().on_key = Handler::make([](Cx& cx, const Interaction&) { cx_state<Keys>(cx).open = true; });
    e.props.mut().focus.mut().raw_key = Rc<RawKeyFn>::make([](Cx& cx, const Interaction& i) {
      const auto& k = *i.get_if<interaction::KeyboardInput>();
      if (std::holds_alternative<key_input::Reset>(k.input)) cx_state<Keys>(cx).raw.push_back("reset");
      return false;
    });
    return keyed(column({std::move(e), item("after", "button")}), "root");
  });
  w.focus_first();
  ASSERT_EQ(w.focused(), "raw");
  // The raw handler returns false, so the key goes on to on_key, which sets open. The next build
  // makes the element unfocusable, focus passes to after, and the reset is sent.
  w.letter("b", 20);
  w.settle();
  EXPECT_EQ(w.focused(), "after") << "an element that can no longer hold focus gives it up";
  EXPECT_EQ(w.state().raw, std::vector<std::string>{"reset"});
}

TEST(ModifierKeys, TheApplicationHearsEachNewModifierStateOnce) {
  Win w([](Keys&) { return keyed(column({item("b", "button")}), "root"); });
  // Each modifier adds its name and a space, so the expected strings end in a space; no modifier
  // at all is written as "none".
  w.rt().modifiers_report = [](Cx& cx, const Modifiers& m) {
    std::string s = std::string(m.shift ? "shift " : "") + (m.control ? "control " : "") + (m.alt ? "alt " : "") +
                    (m.command ? "command " : "") + (m.super ? "super " : "");
    cx_state<Keys>(cx).reports.push_back(s.empty() ? "none" : s);
  };
  KeyboardInput shift;
  shift.physical = key_code::kShiftLeft;
  shift.logical = logical_key::Named{NamedKey::Other, 0};
  shift.pressed = true;
  w.host.modifiers = kModShift;
  w.route(shift);
  w.turn();
  // Each letter routes a press and a release while the host still holds Shift. That makes six key
  // events in all with no new state, and so no report.
  w.letter("A", 19);
  w.letter("B", 20);
  w.host.modifiers = kModShift;
  w.letter("C", 21);
  EXPECT_EQ(w.state().reports, std::vector<std::string>{"shift "}) << "letters under the same Shift tell nothing new";
  shift.pressed = false;
  w.host.modifiers = 0;
  w.route(shift);
  w.turn();
  // No key comes with this change. The Control bit is reported as both control and command, so one
  // bit gives two words.
  w.route(ModifiersChanged{kModControl});
  w.turn();
  EXPECT_EQ(w.state().reports, (std::vector<std::string>{"shift ", "none", "control command "}))
      << "a modifier change without a key is heard too";
}

TEST(LiveLatchKeys, AKeyWhoseHandlersChangedOnlyLiveValuesShowsThemWithoutARebuild) {
  struct Case {
    const char* what;
    bool latch;       // the key handler leaves the context's live latch set
    bool rebuilt;     // the key counts as a state change: the view is built again
  };
  const std::vector<Case> cases = {
      {"a handler that changed only the live value", true, false},
      {"a handler that changed the state", false, true},
  };
  for (const Case& c : cases) {
    // The value is shared by the binding and the key handler. It is declared before the window,
    // which captures it by reference, and so outlives it.
    auto live = std::make_shared<LiveValue>();
    live_set(*live, {1, 0, 0, 0});
    Win w([&](Keys&) {
      El b = item("b", "button");
      LiveBinding dim;
      dim.live = live;
      dim.target = LiveTarget::Opacity;
      b = el_live(std::move(b), std::move(dim));
      b.handlers.mut().on_key = Handler::make([&](Cx& cx, const Interaction&) {
        live_set(*live, {0.25f, 0, 0, 0});
        // Leaving the latch set says that only live values changed, so the key needs no build.
        // Clearing it makes the key count as a state change, though the handler writes the same
        // value in both cases.
        cx.live_latch = c.latch;
      });
      return keyed(column({std::move(b)}), "root");
    });
    // The window is shown: its latch listens.
    w.rt().live_latch.changed = runtime_notifier_new({});
    runtime_set_visible(w.rt(), true);
    w.focus_first();
    // Counted after the Tab, so that builds caused by focusing aren't blamed on the key.
    const uint32_t builds = w.d.builds;
    // The window's keys come with their place: they pass keyboard entry.
    w.named(NamedKey::Space, 0, key_code::kSpace);
    EXPECT_EQ(w.d.builds != builds, c.rebuilt) << c.what;
    // A value in the motion store wins over the opacity kept on the node, so a running value is
    // read first. A missing node gives −1, which no opacity equals, and the check fails instead of
    // passing by chance.
    auto shown = [&w] {
      const ElementRecord* b = w.find_key("b");
      const motion::NodeId node{b ? b->node_id : 0};
      const motion::MotionScene& scene = w.rt().commit.scene;
      if (std::optional<float> v = motion::store_value_f32(scene, node, motion::PropId::Opacity)) return *v;
      const std::optional<uint32_t> n = motion::scene_node_index(scene, node);
      return n ? scene.nodes[*n].opacity : -1.0f;
    };
    // Only the latch case promises the value in the key's own frame; after settling, both cases
    // must show it.
    if (c.latch) {
      EXPECT_FLOAT_EQ(shown(), 0.25f) << c.what << ": the key's own frame shows the value";
    }
    w.settle();
    EXPECT_FLOAT_EQ(shown(), 0.25f) << c.what;
  }
}

// The lookup is exact: a capital letter or a trailing space is enough to miss it, and a name that
// isn't found comes back unchanged.
TEST(KeyNames, PunctuationNamesShowTheirCharacter) {
  EXPECT_EQ(key_display_name("minus"), "-");
  EXPECT_EQ(key_display_name("bracketleft"), "[");
  EXPECT_EQ(key_display_name("backslash"), "\\");
  EXPECT_EQ(key_display_name("backquote"), "`");
  EXPECT_EQ(key_display_name("Minus"), "Minus");
  EXPECT_EQ(key_display_name("minus "), "minus ");
  EXPECT_EQ(key_display_name("space"), "space");
  EXPECT_EQ(key_display_name("F5"), "F5");
}

}  // namespace
}  // namespace zarn::test::keyboard_test
