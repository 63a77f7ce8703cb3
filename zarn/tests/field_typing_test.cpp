// Keys typed into a focused field the way the window delivers them: each press routed as a
// window event, the frame turn applying it to the buffer that the view's state owns.
#include <gtest/gtest.h>

#include <string>

#include "turn_fixture.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/window/events.h"

namespace zarn::test::field_typing_test {
namespace {

using namespace window_event;

// Drives an editable field through routed window events and driver turns, and checks the text and
// caret that the state ends up with. A view builds the field from a clone of the state's edit
// buffer and attaches an owner that leads back to the original, so edits land in the state and the
// next build copies them out again. Typist sends a press and its release and then runs one turn;
// expectations read the state after that turn. A second view changes the field's path while focus
// is requested elsewhere.
struct Form {
  EditState name;
  int submitted = 0;
};

El form_view(Form& s) {
  El field = el_focusable(keyed(sized(200, 30), "name"), true);
  EditState e = edit_state_clone(s.name);
  // Made once and shared by each later build. The lambda captures nothing and is handed the state,
  // so one owner serves the separate state of each test.
  static const std::shared_ptr<EditOwner> owner = edit_owner<Form>([](Form& f) { return &f.name; });
  e.owner = owner;
  e.single_line = 1;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    ++cx_state<Form>(cx).submitted;
  });
  return keyed(column({std::move(field), std::move(ok)}), "root");
}

struct Typist {
  TurnDriver<Form> d{form_view};
  WindowInputHost host;
  ClipboardPort port;
  Typist() {
    host.shown = true;
    host.scale = 1;
    d.turn();
    d.focus("root/name");
  }
  void press(LogicalKey k, uint32_t mods = 0) {
    // Routed ahead of the key, so that the key is read under the new modifiers. Nothing lifts them
    // after the press: Control stays down until a press with other modifiers, as Home after Ctrl+Z
    // does.
    if (mods != host.modifiers) window_event_route(d.rt, host, ModifiersChanged{mods}, port);
    KeyboardInput e{30, std::move(k), std::nullopt, true};
    window_event_route(d.rt, host, e, port);
    e.pressed = false;
    window_event_route(d.rt, host, e, port);
    d.turn();
  }
  void type(std::string_view s) {
    // One event and one turn per byte, so only ASCII text can be typed this way; a multi-byte
    // character would be split.
    for (char c : s) press(logical_key::Character{WipingString(std::string_view(&c, 1))});
  }
  void named(NamedKey k, uint32_t mods = 0) { press(logical_key::Named{k, 0}, mods); }
  std::string shown() const {
    std::string t(d.state.name.text.view());
    // The caret is a byte offset into the text: "hello" with caret 4 shows as "hell|o".
    return t.insert(d.state.name.caret, "|");
  }
};

TEST(FieldTyping, TypedKeysEditTheOwnersBuffer) {
  Typist t;
  t.type("helo");
  t.named(NamedKey::ArrowLeft);
  t.type("l");
  EXPECT_EQ(t.shown(), "hell|o");
  t.named(NamedKey::End);
  t.named(NamedKey::Space);
  t.type("world");
  t.named(NamedKey::ArrowLeft, kModControl);
  EXPECT_EQ(t.shown(), "hello |world");
  t.named(NamedKey::Backspace, kModControl);
  EXPECT_EQ(t.shown(), "|world");
  // The undo brings back the whole deleted word with its space, and puts the caret where it stood
  // before the deletion.
  t.press(logical_key::Character{WipingString("z")}, kModControl);
  EXPECT_EQ(t.shown(), "hello |world");
  t.named(NamedKey::Home);
  t.named(NamedKey::Delete);
  EXPECT_EQ(t.shown(), "|ello world");
  // The element's working copy follows the owner's buffer.
  for (const ElementRecord& r : t.d.rt.build.elements) {
    if (r.key_path != "root/name") continue;
    EXPECT_EQ(r.edit_state()->text.view(), "ello world");
  }
}

TEST(FieldTyping, APressInTheFieldGivesItTheKeys) {
  Typist t;
  // The constructor has already focused the field; without this the typing would succeed even if
  // the press did nothing.
  t.d.rt.input.focus.current = Unfocused{};
  // Every element's rectangle is where it can be pressed, as the paint leaves them.
  HitRegions& hits = t.d.rt.frame.hits;
  hits = HitRegions{};
  for (uint32_t i = 0; i < t.d.rt.build.elements.size(); ++i) {
    const ElementRecord& r = t.d.rt.build.elements[i];
    hits.regions.push_back({r.node_id, HitRect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]}});
    hits.element_of_node[r.node_id] = i;
  }
  window_event_route(t.d.rt, t.host, CursorMoved{20, 10}, t.port);
  window_event_route(t.d.rt, t.host, MouseInput{MouseButton::Primary, 0, true}, t.port);
  window_event_route(t.d.rt, t.host, MouseInput{MouseButton::Primary, 0, false}, t.port);
  t.d.turn();
  t.type("ok");
  EXPECT_EQ(t.shown(), "ok|");
}

TEST(FieldTyping, ASingleLineFieldDropsLineBreaksAndControlsOfAPaste) {
  Typist t;
  interaction::Paste paste;
  // The line breaks and the 0x01 byte go, but U+202E, a format character and not a control code,
  // stays.
  paste.content.text = "one\r\ntwo\x01\u202E";
  push_interaction(t.d.rt.input.interactions, std::move(paste));
  t.d.turn();
  EXPECT_EQ(t.shown(), "onetwo\u202E|");
}

// The view moves the focused field to another place in the tree in the turn a handler asks for
// focus elsewhere: the field is the same buffer, already active, not a new field claiming focus.
struct Moving {
  EditState name;
  bool moved = false;
};

El moving_view(Moving& s) {
  El field = el_focusable(keyed(sized(200, 30), "name"), true);
  EditState e = edit_state_clone(s.name);
  static const std::shared_ptr<EditOwner> owner = edit_owner<Moving>([](Moving& m) { return &m.name; });
  e.owner = owner;
  e.single_line = 1;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  // The box's key is part of the field's path, so moved turns root/upper/name into
  // root/lower/name.
  El box = keyed(column({std::move(field)}), s.moved ? "lower" : "upper");
  // Enter in the field presses the form's default button.
  El ok = on(el_default_action(el_focusable(keyed(sized(100, 30), "ok"), true), true), &ElHandlers::on_press,
             [](Cx& cx, const Interaction&) {
               cx_state<Moving>(cx).moved = true;
               cx.effects.focus_key_request = FocusKeyRequest{"ok"};
             });
  return keyed(column({std::move(box), std::move(ok)}), "root");
}

TEST(FieldTyping, AFieldMovedInTheTreeTakesNoFocusFromARequest) {
  TurnDriver<Moving> d{moving_view};
  WindowInputHost host;
  host.shown = true;
  host.scale = 1;
  ClipboardPort port;
  d.turn();
  d.focus("root/upper/name");
  // One more build with the focus in place, so that the field is already active before it moves;
  // the assertion below holds the test to that start.
  d.rt.rebuild_needed = true;
  d.turn();
  ASSERT_TRUE(d.state.name.active);
  KeyboardInput e{30, logical_key::Named{NamedKey::Enter, 0}, std::nullopt, true};
  window_event_route(d.rt, host, e, port);
  e.pressed = false;
  window_event_route(d.rt, host, e, port);
  d.turn();
  ASSERT_TRUE(d.state.moved);
  const std::string* focused = focused_key(d.rt.input.focus);
  ASSERT_TRUE(focused);
  EXPECT_EQ(*focused, "root/ok");
  EXPECT_FALSE(d.state.name.active);
  const ElementRecord* field = d.find("root/lower/name");
  ASSERT_TRUE(field && field->edit_state());
  EXPECT_FALSE(field->edit_state()->active) << "no caret is left in the field";
}

}  // namespace
}  // namespace zarn::test::field_typing_test
