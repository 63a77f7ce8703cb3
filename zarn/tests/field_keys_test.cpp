// The keys a focused field takes and those it leaves to the window, delivered the way the window
// delivers them: each press routed as a window event, the frame turn applying it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/window/events.h"

namespace zarn::test::field_keys_test {
namespace {

using namespace window_event;

// The state behind the view. The note is the real buffer, submitted counts presses of the "ok"
// button, and rich switches the field between a plain single line and multi-line rich text.
struct Form {
  EditState note;
  int submitted = 0;
  bool rich = false;
};

El form_view(Form& s) {
  El field = el_focusable(keyed(sized(200, 60), "note"), true);
  // The element carries a clone, so edits do not reach the state through it; they go through the
  // owner below, which finds the note in the Form.
  EditState e = edit_state_clone(s.note);
  static const std::shared_ptr<EditOwner> owner = edit_owner<Form>([](Form& f) { return &f.note; });
  e.owner = owner;
  e.single_line = s.rich ? 0 : 1;
  e.rich = s.rich;
  if (s.rich) e.line_mode = kLineMulti;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  // As the default action, this button also receives the Enter of the single-line field, and that
  // is how the tests count submits.
  El ok = on(el_default_action(el_focusable(keyed(sized(100, 30), "ok"), true), true), &ElHandlers::on_press,
             [](Cx& cx, const Interaction&) { ++cx_state<Form>(cx).submitted; });
  return keyed(column({std::move(field), std::move(ok)}), "root");
}

// Plays the part of the window: events are routed with window_event_route and a turn then applies
// them. The members tie together a turn driver, the host's input state and a clipboard port.
struct Keys {
  TurnDriver<Form> d{form_view};
  WindowInputHost host;
  ClipboardPort port;
  std::vector<std::string> filtered;  // keys the field left to the window
  explicit Keys(bool rich = false) {
    d.state.rich = rich;
    host.shown = true;
    host.scale = 1;
    // The lambda holds this, so a Keys has to stay where it was made; a copy would go on recording
    // into the first one.
    d.rt.key_filter = [this](Cx&, const Key& k) {
      filtered.push_back(key_debug_text(k));
      return true;
    };
    // The turn comes first so that the elements are built before one of them is focused by its
    // path.
    d.turn();
    d.focus("root/note");
  }
  void mods(uint32_t m) {
    if (m != host.modifiers) window_event_route(d.rt, host, ModifiersChanged{m}, port);
  }
  void down(LogicalKey k, uint8_t physical, bool repeat = false) {
    window_event_route(d.rt, host, KeyboardInput{physical, std::move(k), std::nullopt, true, repeat}, port);
  }
  void up(LogicalKey k, uint8_t physical) {
    window_event_route(d.rt, host, KeyboardInput{physical, std::move(k), std::nullopt, false}, port);
  }
  // A whole key stroke in the order a keyboard gives it: modifiers down, key down and up, then the
  // turn, then modifiers released. Each stroke has a turn of its own.
  void press(LogicalKey k, uint32_t m = 0, uint8_t physical = 30) {
    mods(m);
    down(k, physical);
    up(k, physical);
    d.turn();
    mods(0);
  }
  void type(std::string_view s) {
    // Goes byte by byte, so it suits ASCII text only.
    for (char c : s) press(logical_key::Character{WipingString(std::string_view(&c, 1))});
  }
  void letter(char c, uint32_t m) { press(logical_key::Character{WipingString(std::string_view(&c, 1))}, m); }
  std::string text() const { return std::string(d.state.note.text.view()); }
  std::string focused() const {
    const std::string* f = focused_key(d.rt.input.focus);
    return f ? *f : "";
  }
};

TEST(FieldKeys, ControlShiftZRedoesAndControlShiftYIsLeftToTheWindow) {
  Keys k;
  k.type("ab");
  k.letter('z', kModControl);
  ASSERT_EQ(k.text(), "");
  k.letter('y', kModControl | kModShift);
  EXPECT_EQ(k.text(), "") << "Control+Shift+Y is no redo";
  EXPECT_EQ(k.filtered, std::vector<std::string>{"Command('y')"});
  k.letter('z', kModControl | kModShift);
  // One redo brings back both letters, so the typed run counts as a single undo step.
  EXPECT_EQ(k.text(), "ab");
  k.letter('b', kModControl);
  // The redo in between added no entry because the field took it; the second entry is Control+B.
  EXPECT_EQ(k.filtered.size(), 2u) << "a plain field has no bold; Control+B goes on";
}

TEST(FieldKeys, EnterSubmitsASingleLineFieldOnceWhileHeld) {
  Keys k;
  k.type("hi");
  const LogicalKey enter = logical_key::Named{NamedKey::Enter, 0};
  k.down(enter, key_code::kEnter);
  k.d.turn();
  for (int i = 0; i < 3; ++i) {
    // Repeats arrive as further key-down events with no key-up between them. Four downs in all
    // must leave the count at 1.
    k.down(enter, key_code::kEnter, true);
    k.d.turn();
  }
  k.up(enter, key_code::kEnter);
  k.d.turn();
  EXPECT_EQ(k.d.state.submitted, 1);
  EXPECT_EQ(k.focused(), "root/note");
  EXPECT_EQ(k.text(), "hi");
}

TEST(FieldKeys, TabIndentsListLinesAndLeavesFromOtherLines) {
  struct Case {
    EditBlockKind first;
    uint32_t mods;
    bool stays;
  };
  // Stays means that the field used Tab itself; otherwise the focus moves on. Bullets keep both
  // directions, a code block keeps only the plain Tab, and paragraphs and quotes keep neither.
  const Case cases[] = {
      {EditBlockKind::Bullet, 0, true},    {EditBlockKind::Bullet, kModShift, true},
      {EditBlockKind::Numbered, 0, true},  {EditBlockKind::CodeBlock, 0, true},
      {EditBlockKind::CodeBlock, kModShift, false}, {EditBlockKind::Paragraph, 0, false},
      {EditBlockKind::Quote, 0, false},
  };
  for (const Case& c : cases) {
    Keys k(true);
    edit_set_text(k.d.state.note, "one\ntwo");
    // One block for each of the two lines. The caret at 1 is inside "one", so Tab acts on the
    // first block, the one whose kind the case sets.
    k.d.state.note.blocks = {EditBlock{c.first, 1}, EditBlock{}};
    edit_set_caret(k.d.state.note, 1);
    // The buffer was changed directly and not through input, so the rebuild has to be asked for.
    k.d.rt.rebuild_needed = true;
    k.d.turn();
    const std::string before = k.text();
    const EditBlock block = k.d.state.note.blocks[0];
    k.press(logical_key::Named{NamedKey::Tab, 0}, c.mods);
    const std::string label = std::to_string(int(c.first)) + (c.mods ? " shifted" : "");
    EXPECT_EQ(k.focused() == "root/note", c.stays) << label;
    if (!c.stays) continue;
    const EditBlock after = k.d.state.note.blocks[0];
    // The change may show in the text or in the block's level or kind, depending on the kind of
    // line, so either is accepted.
    const bool changed = k.text() != before || after.level != block.level || after.kind != block.kind;
    EXPECT_TRUE(changed) << label << ": the field took Tab but nothing changed";
  }
}

TEST(FieldKeys, TurningABufferSecureWipesTheUndoTextsItDrops) {
  EditState e;
  edit_set_text(e, "");
  edit_replace_range(e, 0, 0, "hunter2", EditGroup::Discrete);
  ASSERT_TRUE(e.history && !e.history->undo.empty());
  // Holding a share keeps the string alive after the history lets go of it. That makes the wiping
  // visible: without it, the text would just be freed with the entry.
  const std::shared_ptr<const WipingString> kept = e.history->undo.back().after.text;
  ASSERT_EQ(kept->view(), "hunter2");
  edit_set_secure(e, true);
  EXPECT_TRUE(kept->view().empty());
  EXPECT_TRUE(e.history->undo.empty());
  // Only the history loses its texts; the buffer's current contents stay.
  EXPECT_EQ(e.text.view(), "hunter2");
}

}  // namespace
}  // namespace zarn::test::field_keys_test
