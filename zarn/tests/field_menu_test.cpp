// A field's own menu and the secondary button, the way the window delivers them: the right-click
// routed as window events, the frame turn building the menu, the host opening it, and the pick or
// the dismissal coming back through the window's keys and buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "turn_fixture.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/runtime/popup/popup_input.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/selection/rects.h"
#include "zarn/src/window/events.h"

namespace zarn::test::field_menu_test {
namespace {

using namespace window_event;

// Two buffers, so that a test can tell the field that was meant from another one, and a record of
// the secondary presses that reached the panel.
struct Form {
  EditState name;
  EditState other;
  bool secure = false;
  std::vector<std::string> secondary;  // the panel's secondary presses
};

// Builds a field over the buffer that the member pointer selects. The owner must name the same
// buffer as the clone, or edits made through this field would land in the other one.
El field_el(Form& s, EditState Form::*buffer, const std::string& key, bool secure) {
  El field = el_focusable(keyed(sized(200, 30), key), true);
  EditState e = edit_state_clone(s.*buffer);
  e.owner = buffer == &Form::name ? edit_owner<Form>([](Form& f) { return &f.name; })
                                  : edit_owner<Form>([](Form& f) { return &f.other; });
  e.single_line = 1;
  e.secure = secure;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  return field;
}

// Stacks three boxes, each 30 high: "name" from 0 to 30, "other" from 30 to 60 and the button from
// 60 to 90. The points used in the tests rely on this.
El form_view(Form& s) {
  El button = el_focusable(keyed(sized(100, 30), "button"), true);
  // The handler sits on the panel and not on the button, so a press on the button has to climb to
  // it.
  El panel = on(keyed(column({std::move(button)}), "panel"), &ElHandlers::on_secondary_press,
                [](Cx& cx, const Interaction& i) {
                  const auto* p = i.get_if<interaction::SecondaryPress>();
                  cx_state<Form>(cx).secondary.push_back(p ? p->key : "?");
                });
  return keyed(column({field_el(s, &Form::name, "name", s.secure), field_el(s, &Form::other, "other", false),
                       std::move(panel)}),
               "root");
}

// A window without painting: regions() supplies the hit areas that a paint would leave, and turn()
// opens a requested menu as the host would. Tests that rebuild the elements and then use the
// pointer call regions() again.
struct Window {
  TurnDriver<Form> d{form_view};
  WindowInputHost host;
  ClipboardPort port;
  explicit Window(bool secure = false) {
    d.state.secure = secure;
    host.shown = true;
    host.scale = 1;
    d.turn();
    regions();
  }
  // Every element's rectangle is where it can be pressed, as the paint leaves them.
  void regions() {
    // Starts from empty regions, because the node ids and table indexes recorded here hold only
    // for the elements as they are now.
    HitRegions& hits = d.rt.frame.hits;
    hits = HitRegions{};
    for (uint32_t i = 0; i < d.rt.build.elements.size(); ++i) {
      const ElementRecord& r = d.rt.build.elements[i];
      hits.regions.push_back({r.node_id, HitRect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]}});
      hits.element_of_node[r.node_id] = i;
    }
  }
  void route(const WindowEvent& e) { window_event_route(d.rt, host, e, port); }
  // What the window host does after each event: it opens the menu the turn asked for.
  void turn() {
    d.turn();
    (void)popup_menu_open(runtime_popup_view(d.rt));
  }
  // The pointer is moved first because the button events carry no position of their own. Press and
  // release are both routed before the turn.
  void right_click(float x, float y) {
    route(CursorMoved{x, y});
    route(MouseInput{MouseButton::Secondary, 0, true});
    route(MouseInput{MouseButton::Secondary, 0, false});
    turn();
  }
  // Modifiers go down before the key and are released after it, ahead of the turn. The function
  // number goes with NamedKey::Function and stays 0 for other keys.
  void key(NamedKey k, uint32_t mods = 0, uint8_t function = 0) {
    if (mods != host.modifiers) route(ModifiersChanged{mods});
    route(KeyboardInput{30, logical_key::Named{k, function}, std::nullopt, true});
    route(KeyboardInput{30, logical_key::Named{k, function}, std::nullopt, false});
    if (mods) route(ModifiersChanged{0});
    turn();
  }
  // The open menu's items as "id" or "(id)" when disabled.
  std::string items() const {
    // For a plain field with nothing selected this gives "(cut) (copy) paste select-all", so one
    // string comparison covers the order, the ids and the enabled state.
    const std::shared_ptr<PopupMenuRequest>& m = d.rt.popup_menus.open;
    if (!m) return "closed";
    std::string out;
    for (const PopupItem& i : m->items)
      out += (out.empty() ? "" : " ") + (i.kind == PopupItem::Kind::Separator ? "-" : i.enabled ? i.id : "(" + i.id + ")");
    return out;
  }
  std::string focused() const {
    const std::string* f = focused_key(d.rt.input.focus);
    return f ? *f : "";
  }
};

TEST(FieldMenu, ARightClickOpensTheFieldsMenuAndCutAndCopyNeedASelectionOfAPlainField) {
  struct Case {
    bool secure;
    bool select;
    std::string items;
  };
  // Cut and copy are enabled in one case of the four: a selection in a field that is not secure.
  // Paste and select-all stay enabled throughout.
  const Case cases[] = {
      {false, false, "(cut) (copy) paste select-all"},
      {false, true, "cut copy paste select-all"},
      {true, false, "(cut) (copy) paste select-all"},
      {true, true, "(cut) (copy) paste select-all"},
  };
  for (const Case& c : cases) {
    Window w(c.secure);
    edit_set_text(w.d.state.name, "secret");
    // The caret stays at the end of the text, so moving only the anchor to 0 selects all of it.
    if (c.select) w.d.state.name.anchor = 0;
    w.d.rt.rebuild_needed = true;
    w.d.focus("root/name");
    w.turn();
    w.regions();
    // Inside the field, at its text's end: within the selection when there is one.
    w.right_click(199, 15);
    EXPECT_EQ(w.items(), c.items) << (c.secure ? "secure" : "plain") << (c.select ? ", selected" : "");
    EXPECT_EQ(w.focused(), "root/name");
    // The anchor can take more than one form; a menu opened by the pointer holds the point that
    // was clicked.
    const auto* at = std::get_if<Point>(&w.d.rt.popup_menus.open->anchor);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 199);
    EXPECT_EQ(at->y, 15);
  }
}

TEST(FieldMenu, PickingItemsActsOnTheFieldAndEscapeOrAPressOutsideDismisses) {
  Window w;
  edit_set_text(w.d.state.name, "hello");
  w.d.rt.rebuild_needed = true;
  w.turn();
  w.regions();
  w.right_click(20, 15);
  ASSERT_EQ(w.items(), "(cut) (copy) paste select-all");
  EXPECT_EQ(w.focused(), "root/name") << "the menu gives the field focus";
  // Reports the pick by its id, as a host does when the user chooses a row. The turn that follows
  // applies it.
  ASSERT_TRUE(field_menu_result(runtime_popup_view(w.d.rt), std::string("select-all")).ok());
  w.turn();
  EXPECT_EQ(w.d.state.name.anchor, 0u);
  // "hello" has 5 bytes, so select-all puts the anchor at 0 and the caret at 5.
  EXPECT_EQ(w.d.state.name.caret, 5u);

  // The context-menu key opens it again below the field; Down and Enter pick Cut.
  w.key(NamedKey::ContextMenu);
  ASSERT_EQ(w.items(), "cut copy paste select-all");
  const auto* at = std::get_if<Point>(&w.d.rt.popup_menus.open->anchor);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->y, 30) << "the field's bottom edge";
  // The first Down from a freshly opened menu lands on its first enabled row, here Cut, which the
  // earlier select-all enabled.
  w.key(NamedKey::ArrowDown);
  w.key(NamedKey::Enter);
  w.turn();
  EXPECT_EQ(w.items(), "closed");
  EXPECT_EQ(w.d.state.name.text.view(), "");
  // Cut leaves its text as a pending clipboard write on the runtime.
  ASSERT_TRUE(w.d.rt.clipboard.write);
  EXPECT_EQ(w.d.rt.clipboard.write->content.text, "hello");

  // Escape closes the menu and the field keeps its text.
  w.key(NamedKey::Function, kModShift, 10);
  // Shift with function key 10 opens the same menu. Cut and Copy are disabled again, because
  // nothing is selected after the cut.
  ASSERT_EQ(w.items(), "(cut) (copy) paste select-all");
  w.key(NamedKey::Escape);
  EXPECT_EQ(w.items(), "closed");
  EXPECT_EQ(w.focused(), "root/name");

  // So does a press outside the menu, which presses nothing else.
  w.right_click(20, 15);
  ASSERT_NE(w.items(), "closed");
  // Nothing paints in this window, so the drawn state is filled in by hand. The rectangle starts
  // at the click, 20 and 15, and the press at 300, 250 falls outside it.
  PopupShown& shown = *w.d.rt.popup_menus.shown;
  shown.painted = true;
  shown.rect = {20, 15, 180, 131};
  w.route(CursorMoved{300, 250});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  EXPECT_EQ(w.items(), "closed");
  EXPECT_EQ(w.focused(), "root/name");
}

TEST(FieldMenu, ASecondaryPressOutsideFieldsReachesTheNearestHandlerOnItsRelease) {
  Window w;
  w.right_click(50, 75);
  // At y = 75 the pointer is over the button, yet the key reported is that of the panel, the
  // element holding the handler.
  EXPECT_EQ(w.d.state.secondary, std::vector<std::string>{"root/panel"});
  EXPECT_EQ(w.items(), "closed");
  // Released elsewhere, the press delivers nothing.
  w.route(CursorMoved{50, 75});
  w.route(MouseInput{MouseButton::Secondary, 0, true});
  // Moves from the button up to the "name" field while the button is held, so press and release
  // fall on different elements.
  w.route(CursorMoved{50, 15});
  w.route(MouseInput{MouseButton::Secondary, 0, false});
  w.turn();
  EXPECT_EQ(w.d.state.secondary.size(), 1u);
  EXPECT_EQ(w.items(), "closed") << "nor does the field it was released on open its menu";
  // The context-menu key on the focused button goes up to the panel's handler.
  w.d.focus("root/panel/button");
  w.key(NamedKey::ContextMenu);
  // The count goes from 1 to 2: the key press reaches the handler with no pointer involved.
  EXPECT_EQ(w.d.state.secondary.size(), 2u);
}

TEST(FieldMenu, APasteMeantForOneFieldIsDroppedOnceFocusMovedToAnother) {
  Window w;
  w.d.focus("root/other");
  // The paste is queued directly, as if it had been asked for while "name" had the focus and
  // arrived after the move to "other".
  interaction::Paste paste;
  paste.content.text = "pasted";
  // With this check the paste is bound to expected_key, so the focused field must not receive it;
  // nor may it follow the key to "name", which no longer has the focus.
  paste.check = PasteCheck::Key;
  paste.expected_key = "root/name";
  push_interaction(w.d.rt.input.interactions, std::move(paste));
  w.turn();
  EXPECT_EQ(w.d.state.other.text.view(), "");
  EXPECT_EQ(w.d.state.name.text.view(), "");
}

TEST(FieldMenu, AnInputMethodComposesIntoAPlainFieldAndNeverIntoASecureOne) {
  for (bool secure : {false, true}) {
    Window w(secure);
    w.d.focus("root/name");
    w.route(ImePreedit{WipingString("ni"), std::nullopt});
    w.turn();
    EXPECT_EQ(w.d.state.name.text.view(), secure ? "" : "ni");
    // Composing text is held in the buffer together with a composition that marks it as
    // unfinished; the secure field gets no composition.
    EXPECT_EQ(w.d.state.name.composition.has_value(), !secure);
    // The second preedit and the commit are applied in one turn. The commit replaces the composed
    // letters, so the plain field ends with the committed character alone and not with "nih" in
    // front of it.
    w.route(ImePreedit{WipingString("nih"), std::array<uint64_t, 2>{0, 3}});
    w.route(ImeCommit{WipingString("你")});
    w.turn();
    EXPECT_EQ(w.d.state.name.text.view(), secure ? "" : "你") << (secure ? "secure" : "plain");
    EXPECT_FALSE(w.d.state.name.composition);
  }
}

// A field with its text shown, in a runtime set up as the application's: its paint leaves the
// hit regions and draws the open menu.
struct Search {
  EditState text;
};

// The text element itself is the field, so its laid-out characters are there for placing the caret
// and measuring selections. It shows the buffer's contents and is 200 by 24, at 10, 10 in the
// root.
El search_view(Search& s) {
  El e = text_from_string(std::string(s.text.text.view()));
  layout::style_set_width(e.style, layout::Dimension::length(200));
  layout::style_set_height(e.style, layout::Dimension::length(24));
  e = el_focusable(keyed(at(std::move(e), 10, 10), "field"), true);
  EditState edit = edit_state_clone(s.text);
  static const std::shared_ptr<EditOwner> owner = edit_owner<Search>([](Search& f) { return &f.text; });
  edit.owner = owner;
  edit.single_line = 1;
  e.props.mut().edit_state = Box<EditState>(std::move(edit));
  return keyed(el_children(fill(at(sized(400, 300), 0, 0)), {std::move(e)}), "root");
}

// Sets the text and settles before a test begins, since at_byte() needs the characters laid out to
// find their rectangles.
struct SearchWindow : AppWindow<Search> {
  SearchWindow() : AppWindow<Search>(search_view) {
    edit_set_text(state().text, "one two three");
    rt().rebuild_needed = true;
    settle();
  }
  // Looks the field up afresh at each call, so no index is kept across a rebuild.
  uint32_t field() const {
    for (uint32_t i = 0; i < d.rt.build.elements.size(); ++i)
      if (d.rt.build.elements[i].key() && *d.rt.build.elements[i].key() == "field") return i;
    return 0;
  }
  // Gives a point over the character that starts at the offset, taken from the rectangle that
  // selecting this one byte would draw. It lies a quarter of the way in, nearer the left edge, so
  // a press puts the caret before the character and not after it.
  Point at_byte(uint64_t offset) {
    std::vector<SelectionRect> r;
    selection_rects(runtime_selection_view(rt()), field(), offset, offset + 1, r);
    EXPECT_FALSE(r.empty()) << offset;
    // A missing rectangle is already reported as a failure, so the fallback point only keeps r[0]
    // from being read.
    return r.empty() ? Point{} : Point{r[0].x + r[0].width / 4, r[0].y + r[0].height / 2};
  }
  // Gives the range in ascending order, whichever way it was made. The direction is lost here, so
  // tests that care about it read the anchor as well.
  std::pair<uint64_t, uint64_t> selection() const {
    const EditState& e = d.state.text;
    return {std::min(e.anchor, e.caret), std::max(e.anchor, e.caret)};
  }
  // What the window host does after its events: it opens what the turn asked for.
  void host_turn() {
    // The first turn asks for the menu, the host opens it, and the second turn paints it and sets
    // the shown state.
    turn();
    (void)popup_menu_open(runtime_popup_view(rt()));
    turn();
  }
};

TEST(FieldPresses, OneTwoThreeAndFourClicksPlaceTheCaretThenTakeTheWordThenTheLine) {
  SearchWindow w;
  const Point p = w.at_byte(5);
  // Byte 5 is the "w" of "one two three". The first click puts the caret at 5, the second takes
  // "two", 4 to 7, and the third takes the whole line of 13 bytes, which a fourth leaves as it is.
  const std::pair<uint64_t, uint64_t> expected[] = {{5, 5}, {4, 7}, {0, 13}, {0, 13}};
  for (int clicks = 1; clicks <= 4; ++clicks) {
    w.click(p.x, p.y);
    EXPECT_EQ(w.selection(), expected[clicks - 1]) << clicks << " clicks";
  }
  EXPECT_EQ(*focused_key(w.rt().input.focus), "root/field");
}

TEST(FieldPresses, ADragSelectsFromThePressToThePointer) {
  SearchWindow w;
  // Both points are taken before the press, from the text as it first stands.
  const Point from = w.at_byte(1), to = w.at_byte(6);
  w.route(CursorMoved{from.x, from.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  // Passes through a point halfway, with a turn after each move, so the selection has to grow from
  // the first press and not from the last move.
  w.route(CursorMoved{(from.x + to.x) / 2, to.y});
  w.turn();
  w.route(CursorMoved{to.x, to.y});
  w.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{1, 6}));
  EXPECT_EQ(w.state().text.anchor, 1u) << "the press's end stays";
}

// A double press takes the word and a drag from it goes on by words, in either direction,
// keeping the word the press took.
TEST(FieldPresses, ADragFromADoublePressGoesByWordsAndKeepsThePressedWord) {
  // The drag's target byte, the range expected and the end that stays fixed.
  struct Case {
    uint64_t to;
    std::pair<uint64_t, uint64_t> selection;
    uint64_t anchor;
  };
  // Both drags start on "two", 4 to 7. Going right to byte 10 adds "three" and keeps the anchor at
  // 4; going left to byte 1 adds "one", and the anchor changes over to 7 so that "two" stays
  // selected.
  const Case cases[] = {{10, {4, 13}, 4}, {1, {0, 7}, 7}};
  for (const Case& c : cases) {
    SearchWindow w;
    const Point from = w.at_byte(5), to = w.at_byte(c.to);
    w.click(from.x, from.y);
    // After a full click, this press is the second of the pair and is held down, so the drag
    // begins from a double press.
    w.route(MouseInput{MouseButton::Primary, 0, true});
    w.turn();
    ASSERT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{4, 7})) << "the double press's word";
    w.route(CursorMoved{to.x, to.y});
    w.turn();
    w.route(MouseInput{MouseButton::Primary, 0, false});
    w.turn();
    EXPECT_EQ(w.selection(), c.selection) << "to " << c.to;
    EXPECT_EQ(w.state().text.anchor, c.anchor) << "to " << c.to;
  }
}

TEST(FieldPresses, TheMenuIsDrawnAtTheRightClickAndAPickOnItsRowActs) {
  SearchWindow w;
  const Point p = w.at_byte(5);
  w.route(CursorMoved{p.x, p.y});
  w.route(MouseInput{MouseButton::Secondary, 0, true});
  w.route(MouseInput{MouseButton::Secondary, 0, false});
  w.host_turn();
  ASSERT_TRUE(w.rt().popup_menus.open);
  const PopupShown& shown = *w.rt().popup_menus.shown;
  ASSERT_TRUE(shown.painted) << "the frame draws the open menu";
  // The menu's top-left corner goes to the click, within half a unit to allow for rounding.
  EXPECT_NEAR(shown.rect[0], p.x, 0.5f);
  EXPECT_NEAR(shown.rect[1], p.y, 0.5f);
  ASSERT_EQ(shown.rows.size(), 4u);
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{5, 5})) << "the right-click placed the caret";

  // Over the last row, Select All, and a click there.
  const std::array<float, 4> row = shown.rows[3];
  // A row holds its left, top, right and bottom edges, so the means give its centre.
  w.route(CursorMoved{(row[0] + row[2]) / 2, (row[1] + row[3]) / 2});
  // The highlight follows the pointer as the event is routed, with no turn between. Rows count
  // from 0, so the fourth is 3.
  EXPECT_EQ(w.rt().popup_menus.shown->highlighted, 3u);
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.host_turn();
  EXPECT_FALSE(w.rt().popup_menus.open);
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{0, 13}));
}

// Plain selectable text offers Copy of the selection, and the window's losing the keyboard
// cancels a menu still open.
struct Note {
  std::vector<std::string> answers;
};

// Text that can be selected but has no edit state, so its menu comes from the window's text
// selection and not from a field.
El note_view(Note&) {
  El t = el_selectable(text_from_string("Plain words to copy"), true);
  return keyed(el_children(fill(at(sized(400, 300), 0, 0)), {keyed(at(std::move(t), 10, 10), "words")}), "root");
}

TEST(SecondaryPress, PlainTextOffersCopyEnabledOnlyWithASelection) {
  AppWindow<Note> w(note_view);
  const ElementRecord* words = w.find_key("words");
  ASSERT_TRUE(words);
  // Four units in from the left edge and at mid height, so the point is over the first word,
  // "Plain".
  const float x = words->abs_rect[0] + 4, y = (words->abs_rect[1] + words->abs_rect[3]) / 2;
  // No turn is run here: for plain text the routed press itself asks for the menu, which can then
  // be opened at once.
  auto right_click = [&] {
    w.route(CursorMoved{x, y});
    w.route(MouseInput{MouseButton::Secondary, 0, true});
    w.route(MouseInput{MouseButton::Secondary, 0, false});
    (void)popup_menu_open(runtime_popup_view(w.rt()));
  };
  right_click();
  ASSERT_TRUE(w.rt().popup_menus.open);
  ASSERT_EQ(w.rt().popup_menus.open->items.size(), 1u);
  EXPECT_EQ(w.rt().popup_menus.open->items[0].title, "Copy");
  EXPECT_FALSE(w.rt().popup_menus.open->items[0].enabled) << "nothing is selected";
  // Losing the keyboard takes the menu away as the event is routed. The focus is given back
  // afterwards so that the clicks below arrive in an active window.
  w.route(window_event::Focused{false});
  EXPECT_FALSE(w.rt().popup_menus.open) << "the window lost the keyboard";
  w.route(window_event::Focused{true});

  // A double click takes a word; Copy then puts it on the clipboard.
  w.click(x, y);
  w.click(x, y);
  right_click();
  ASSERT_TRUE(w.rt().popup_menus.open);
  // The right-click lands on the selected word and leaves it selected, so Copy now has something
  // to take.
  EXPECT_TRUE(w.rt().popup_menus.open->items[0].enabled);
  ASSERT_TRUE(field_menu_result(runtime_popup_view(w.rt()), std::string("copy")).ok());
  // The pick is turned into a clipboard write by the turn, so the write is looked at only after
  // it.
  w.turn();
  ASSERT_TRUE(w.rt().clipboard.write);
  EXPECT_EQ(w.rt().clipboard.write->content.text, "Plain");
}

}  // namespace
}  // namespace zarn::test::field_menu_test
