// Text selection through a runtime set up as the application's: presses, drags and keys routed
// as the window host routes them, then what the selection holds, what paint draws and what
// Copy leaves for the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/runtime/input/cursor_choice.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/press.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/rects.h"

namespace zarn::test::selection_test {
namespace {

// The note is the one text a test can alter between builds, to see what the selection does when
// its text changes.
struct Doc {
  std::string note = "note";
};

El selectable_text(std::string text, std::string key, float x, float y) {
  return at(keyed(el_selectable(text_from_string(std::move(text)), true), std::move(key)), x, y);
}

El secure_text(std::string text, std::string key, float x, float y) {
  El e = selectable_text(std::move(text), std::move(key), x, y);
  e.text.mut().secure = 1;
  return e;
}

// A scope holding three lines (the middle one secure), and a text outside it.
El doc_view(Doc& d) {
  // The scope is a box of 300 by 100 at the origin, which takes in the lines at 10, 40 and 70. The
  // texts at 150 and 190 are its siblings and belong to no scope.
  std::vector<El> inside;
  inside.push_back(selectable_text("Hello there", "hello", 10, 10));
  inside.push_back(secure_text("hunter2", "secret", 10, 40));
  inside.push_back(selectable_text("World wide", "world", 10, 70));
  std::vector<El> kids;
  kids.push_back(el_selection_scope(keyed(at(sized(300, 100), 0, 0), "doc"), true));
  kids.back() = el_children(std::move(kids.back()), std::move(inside));
  kids.push_back(selectable_text(d.note, "outside", 10, 150));
  kids.push_back(selectable_text("one\ntwo\nthree", "para", 10, 190));
  return keyed(el_children(at(sized(400, 300), 0, 0), std::move(kids)), "root");
}

// Runs doc_view in a window and turns keys and byte offsets into pointer positions. Points come
// from the rectangles of the laid out text, so the tests don't depend on the width of a glyph.
struct Win : AppWindow<Doc> {
  Win() : AppWindow<Doc>(doc_view) {}

  // The index belongs to the current build only, so callers look it up again each time instead of
  // keeping it. A key that isn't found is recorded as a failure and gives 0, which lets the test
  // run on.
  uint32_t element(const std::string& key) {
    for (uint32_t i = 0; i < rt().build.elements.size(); ++i)
      if (rt().build.elements[i].key() && *rt().build.elements[i].key() == key) return i;
    ADD_FAILURE() << "no element " << key;
    return 0;
  }
  // A point over the byte at `offset`, nearer its start edge.
  Point at_byte(const std::string& key, uint64_t offset) {
    // The rectangle of the one byte range from offset to offset + 1 gives the place. With x 20 and
    // width 8 the point is at 22, left of the middle at 24, so a press there lands on the offset
    // itself and not on the next one.
    std::vector<SelectionRect> r;
    selection_rects(runtime_selection_view(rt()), element(key), offset, offset + 1, r);
    EXPECT_FALSE(r.empty()) << key << " " << offset;
    return r.empty() ? Point{} : Point{r[0].x + r[0].width / 4, r[0].y + r[0].height / 2};
  }
  // No turn is run here, so several presses can follow each other directly and be counted
  // together. Callers run turn() before they read the selection.
  void press(Point p) {
    route(CursorMoved{p.x, p.y});
    route(MouseInput{MouseButton::Primary, 0, true});
    route(MouseInput{MouseButton::Primary, 0, false});
  }
  // The pointer stops halfway and a turn follows each step, so the moving end passes through a
  // position in between before it reaches its place. The release comes last and settles the
  // selection.
  void drag(Point from, Point to) {
    route(CursorMoved{from.x, from.y});
    route(MouseInput{MouseButton::Primary, 0, true});
    turn();
    route(CursorMoved{(from.x + to.x) / 2, (from.y + to.y) / 2});
    turn();
    route(CursorMoved{to.x, to.y});
    turn();
    route(MouseInput{MouseButton::Primary, 0, false});
    turn();
  }
  // The modifier is held on the host for both the press and the release of the key, and is put
  // back before the turn so that later input isn't read as a shortcut.
  void control(char c) {
    host.modifiers = kModControl;
    const std::string s(1, c);
    KeyboardInput k{255, logical_key::Character{WipingString(s)}, char32_t(c), true};
    route(k);
    k.pressed = false;
    route(k);
    host.modifiers = 0;
    turn();
  }
  // What the selection covers: "key[start,end)" per range.
  std::string ranges() {
    // A caret covers no bytes and gives an empty string, just as no selection does. A test that
    // has to tell the two apart looks at the variant in rt().selection.
    std::string out;
    for (const SelectedRange& s : selection_element_ranges(runtime_selection_view(rt()))) {
      if (!out.empty()) out += " ";
      out += std::string(*rt().build.elements[s.element].key()) + "[" + std::to_string(s.start) + "," +
             std::to_string(s.end) + ")";
    }
    return out;
  }
  // Reads the write that the runtime has left for the clipboard. Without one, the placeholder
  // makes the comparison fail with a readable text.
  std::string copied() {
    return rt().clipboard.write ? rt().clipboard.write->content.text : std::string("(nothing)");
  }
};

// In "one\ntwo\nthree" byte 5 is the "w" of "two". The word is therefore [4,7), and the line is
// [4,8) because it takes in the line feed at 7. The last line runs from 8 to the end at 13 and has
// no line feed to add.
TEST(Selection, PressCountsPickCaretWordAndLine) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, uint64_t>> presses;  // element and byte pressed
    double pause = 0;                                       // seconds between presses
    const char* ranges;
  };
  const Row rows[] = {
      {"one press places a caret", {{"para", 5}}, 0, ""},
      {"two presses take the word", {{"para", 5}, {"para", 5}}, 0, "para[4,7)"},
      {"three presses take the line with its line feed",
       {{"para", 5}, {"para", 5}, {"para", 5}},
       0,
       "para[4,8)"},
      {"a fourth press still takes the line",
       {{"para", 5}, {"para", 5}, {"para", 5}, {"para", 5}},
       0,
       "para[4,8)"},
      {"the last line has no line feed",
       {{"para", 10}, {"para", 10}, {"para", 10}},
       0,
       "para[8,13)"},
      {"a press too far away starts again", {{"para", 5}, {"para", 10}}, 0, ""},
      {"a press too late starts again", {{"para", 5}, {"para", 5}}, 0.6, ""},
  };
  for (const Row& r : rows) {
    // Each row gets a window of its own, so presses of one row can't count towards the next.
    Win w;
    for (size_t i = 0; i < r.presses.size(); ++i) {
      // The runtime's clock is moved by hand, and only between presses. The 0.6 seconds are more
      // than the gap within which presses are counted together, so the second press places a caret
      // again.
      if (i > 0 && r.pause > 0) w.rt().now += r.pause;
      w.press(w.at_byte(r.presses[i].first, r.presses[i].second));
    }
    w.turn();
    EXPECT_EQ(w.ranges(), r.ranges) << r.name;
  }
}

TEST(Selection, ADragAcrossAScopeSkipsSecureTextAndControlCCopiesTheRowsJoined) {
  Win w;
  w.drag(w.at_byte("hello", 6), w.at_byte("world", 4));
  // Byte 6 of "Hello there" starts "there", and byte 4 of "World wide" is the "d", which stays out
  // because the end is exclusive. The secure line between them gives no range.
  EXPECT_EQ(w.ranges(), "hello[6,11) world[0,4)");
  EXPECT_TRUE(std::holds_alternative<cross_selection::Settled>(w.rt().selection));
  w.control('c');
  // The skipped secure line leaves no empty row in the copy either: one line feed joins the two
  // parts.
  EXPECT_EQ(w.copied(), "there\nWorl");

  // Dragging on past the scope keeps what the scope holds.
  w.drag(w.at_byte("world", 9), w.at_byte("outside", 2));
  // The drag began on the last byte of "World wide", so [9,10) is all that the scope still holds
  // after the start. Nothing of the outside text is added.
  EXPECT_EQ(w.ranges(), "world[9,10)");
  w.drag(w.at_byte("hello", 0), w.at_byte("hello", 4));
  // A new drag replaces the earlier selection instead of adding to it.
  EXPECT_EQ(w.ranges(), "hello[0,4)");
}

TEST(Selection, ControlAChoosesTheScopeOfTheSelectionAndNothingOutside) {
  Win w;
  // Texts of different scopes: the window has no single "all".
  w.control('a');
  // Nothing is selected yet, so there is no caret that could tell which scope is meant.
  EXPECT_EQ(w.ranges(), "");
  // With a caret in the scope, all of the scope and nothing else.
  w.press(w.at_byte("world", 2));
  w.turn();
  w.control('a');
  // Both visible lines are covered to their full lengths of 11 and 10 bytes, and the secure one is
  // left out here too.
  EXPECT_EQ(w.ranges(), "hello[0,11) world[0,10)");
  // With a caret in a text of no scope, that text alone.
  w.press(w.at_byte("outside", 1));
  w.turn();
  w.control('a');
  EXPECT_EQ(w.ranges(), "outside[0,4)");
  w.control('c');
  EXPECT_EQ(w.copied(), "note");
}

TEST(Selection, TheHighlightPaintsOneBandPerLine) {
  Win w;
  w.press(w.at_byte("para", 0));
  w.turn();
  w.control('a');
  // The 13 bytes include both line feeds, so the range spans all three lines.
  ASSERT_EQ(w.ranges(), "para[0,13)");
  const std::vector<SelectionRect> rects = selection_overlay_rects(runtime_selection_view(w.rt()));
  // Rectangles are told apart by their rounded y, so a line that is drawn as more than one
  // rectangle still counts once.
  std::vector<float> lines;
  for (const SelectionRect& r : rects)
    if (std::find(lines.begin(), lines.end(), std::round(r.y)) == lines.end())
      lines.push_back(std::round(r.y));
  ASSERT_EQ(lines.size(), 3u) << "one rectangle row per line";
  w.settle();
  // Each line has its rounded kind-0 band at its place (device px at scale 1).
  std::vector<float> banded;
  for (const Instance& i : w.rt().painting.paint->stream.instances) {
    // Only boxes with a corner radius of 2 are considered as bands; other boxes and the glyphs in
    // the stream are passed over.
    if (instance_kind(i) != InstanceKind::Box || i.radii.x != 2) continue;
    // A box counts for a line when its left and top edges lie within one pixel of a selection
    // rectangle. Each line is entered once, so three entries mean that no line went without its
    // band.
    for (const SelectionRect& r : rects)
      if (std::fabs(i.rect.y - r.y) < 1 && std::fabs(i.rect.x - r.x) < 1 &&
          std::find(banded.begin(), banded.end(), std::round(r.y)) == banded.end())
        banded.push_back(std::round(r.y));
  }
  EXPECT_EQ(banded.size(), 3u);
}

// The selected bytes [0,3) of "note" are "not". They are the same in "note and more", so the
// selection stays, but in "nope" they read "nop", so it goes.
TEST(Selection, TheSelectionFollowsItsTextAndIsClearedWhenTheTextChangesUnderIt) {
  Win w;
  w.drag(w.at_byte("outside", 0), w.at_byte("outside", 3));
  ASSERT_EQ(w.ranges(), "outside[0,3)");
  // Text appended after the selected part keeps it.
  w.state().note = "note and more";
  // Changing the state directly doesn't ask for a build, so the flag is set by hand before
  // settling.
  w.rt().rebuild_needed = true;
  w.settle();
  EXPECT_EQ(w.ranges(), "outside[0,3)");
  // Text changed inside it clears it.
  w.state().note = "nope";
  w.rt().rebuild_needed = true;
  w.settle();
  EXPECT_EQ(w.ranges(), "");
  // An empty list of ranges could also be a caret, so the state itself is checked as well.
  EXPECT_TRUE(std::holds_alternative<cross_selection::None>(w.rt().selection));
}

// A scope around a virtual list of 1,000 one-line rows of 20 in a viewport 100 high.
struct Rows {};

// Every row's text has the same key "text". Rows differ only by the segment the list adds, as in
// "root/doc/scroll/list/r1/text", which is why the tests below look elements up by their whole
// path.
El rows_view(Rows&) {
  El list = virtual_stack("list", 1000, 20, [](uint64_t i) {
    return column(
        {el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true)});
  });
  El doc =
      el_selection_scope(keyed(column({viewport("scroll", 100, std::move(list))}), "doc"), true);
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(doc)}), "root");
}

// Joined from the keys given in the row views, and also the key under which the build keeps the
// list's window. A view that is used with these tests has to keep the same keys and nesting.
constexpr const char* kRows = "root/doc/scroll/list";

struct RowsWin : AppWindow<Rows> {
  RowsWin() : AppWindow<Rows>(rows_view) {}
  // Takes another view over the same state; its list must still be found under kRows.
  explicit RowsWin(std::function<El(Rows&)> view) : AppWindow<Rows>(std::move(view)) {}
  // Only rows that the list has realised are among the elements, so asking for one that is
  // scrolled far away fails.
  uint32_t element(const std::string& path) {
    for (uint32_t i = 0; i < rt().build.elements.size(); ++i)
      if (rt().build.elements[i].key_path == path) return i;
    ADD_FAILURE() << "no element " << path;
    return 0;
  }
  Point at_byte(const std::string& row, uint64_t offset) {
    std::vector<SelectionRect> r;
    selection_rects(runtime_selection_view(rt()), element(std::string(kRows) + "/" + row + "/text"), offset, offset + 1, r);
    EXPECT_FALSE(r.empty());
    return r.empty() ? Point{} : Point{r[0].x + r[0].width / 4, r[0].y + r[0].height / 2};
  }
  // Writes the offset straight into the scroll state instead of sending wheel input. The rebuild
  // then realises the rows at that place: with rows of 20, an offset of 10000 brings up row 500.
  void scroll_to(float offset) {
    rt().build.scroll.states.at(rt().build.ids.by_path.at("root/doc/scroll")).offset = offset;
    rt().rebuild_needed = true;
    settle();
  }
  std::string ranges() {
    std::string out;
    for (const SelectedRange& s : selection_element_ranges(runtime_selection_view(rt()))) {
      const std::string& k = rt().build.elements[s.element].key_path;
      // Cuts off the list's path and the slash after it, which leaves "r1/text" and the like.
      out += (out.empty() ? "" : " ") + k.substr(std::string(kRows).size() + 1) + "[" +
             std::to_string(s.start) + "," + std::to_string(s.end) + ")";
    }
    return out;
  }
};

TEST(SelectionRows, ASelectionAcrossRowsSurvivesScrollingThemOutAndBackAndCopiesWhole) {
  RowsWin w;
  // Both points are worked out before the button goes down, while the rows are at the top. Byte 3
  // of "row 3" is the space, so the last range ends after "row".
  const Point from = w.at_byte("r1", 0), to = w.at_byte("r3", 3);
  w.route(CursorMoved{from.x, from.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  w.route(CursorMoved{to.x, to.y});
  w.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  ASSERT_EQ(w.ranges(), "r1/text[0,5) r2/text[0,5) r3/text[0,3)");

  // Far down the list the rows holding the ends are no longer realised; the selection stays.
  w.scroll_to(10000);
  // Makes sure that rows 1 to 3 really have left the window; otherwise the checks below would
  // prove nothing.
  ASSERT_GT(w.rt().build.lists.at(kRows).window_start, 3u);
  EXPECT_FALSE(std::holds_alternative<cross_selection::None>(w.rt().selection));
  // Ranges are listed for realised elements only, so there are none here although the selection is
  // still held.
  EXPECT_EQ(w.ranges(), "");
  w.host.modifiers = kModControl;
  KeyboardInput c{255, logical_key::Character{WipingString("c")}, U'c', true};
  w.route(c);
  w.host.modifiers = 0;
  w.turn();
  ASSERT_TRUE(w.rt().clipboard.write);
  // The copy is whole although none of its rows is realised now: two full rows and the first three
  // bytes of the third.
  EXPECT_EQ(w.rt().clipboard.write->content.text, "row 1\nrow 2\nrow");

  w.scroll_to(0);
  EXPECT_EQ(w.ranges(), "r1/text[0,5) r2/text[0,5) r3/text[0,3)");
}

TEST(SelectionRows, ControlASelectsTheWholeListOfTheScopeAndCopiesEveryRow) {
  RowsWin w;
  const Point p = w.at_byte("r2", 1);
  w.route(CursorMoved{p.x, p.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  w.host.modifiers = kModControl;
  // Select all comes first and is settled before the copy is asked for, while the modifier stays
  // down for both keys.
  for (const char* k : {"a", "c"}) {
    KeyboardInput in{255, logical_key::Character{WipingString(k)}, char32_t(k[0]), true};
    w.route(in);
    w.settle();
  }
  w.host.modifiers = 0;
  ASSERT_TRUE(w.rt().clipboard.write);
  const std::string& text = w.rt().clipboard.write->content.text;
  // A thousand rows are joined by 999 line feeds, with none after the last row.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 999);
  EXPECT_EQ(text.substr(0, 12), "row 0\nrow 1\n");
  EXPECT_EQ(text.substr(text.size() - 8), "\nrow 999");
}

// The rows again, odd ones with the pointing hand and even ones with the crosshair.
El cursor_rows_view(Rows&) {
  // The cursor alternates with the row's index, so the cursor alone tells whether an odd or an
  // even row was chosen.
  El list = virtual_stack("list", 1000, 20, [](uint64_t i) {
    El t = el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true);
    return column({el_cursor(std::move(t), Cursor{i % 2 ? CursorKind::Pointer : CursorKind::Crosshair})});
  });
  El doc =
      el_selection_scope(keyed(column({viewport("scroll", 100, std::move(list))}), "doc"), true);
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(doc)}), "root");
}

// While a selection is dragged down the rows the cursor is the row's that its moving end lies
// in. When the list scrolls that row out of its window under the still pointer, the cursor is
// the row's that now lies under the pointer, not the arrow.
TEST(SelectionRows, TheCursorOfADraggedSelectionFollowsItsEndAndThenTheRowUnderThePointer) {
  RowsWin w(cursor_rows_view);
  // Asks afresh at each call, because the view must reflect the elements and the selection of the
  // latest build.
  auto cursor = [&] { return pointer_cursor_choose(runtime_input_view(w.rt()), true).kind; };
  const Point from = w.at_byte("r2", 0), to = w.at_byte("r3", 3);
  w.route(CursorMoved{from.x, from.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  w.route(CursorMoved{to.x, to.y});
  w.turn();
  ASSERT_EQ(w.ranges(), "r2/text[0,5) r3/text[0,3)");
  // The moving end lies in row 3, which is odd and so has the pointing hand.
  EXPECT_EQ(cursor(), CursorKind::Pointer) << "row 3's";

  w.scroll_to(10000);
  ASSERT_GT(w.rt().build.lists.at(kRows).window_start, 3u);
  ASSERT_FALSE(std::holds_alternative<cross_selection::None>(w.rt().selection));
  // The pointer hasn't moved since the drag, so the row now under it is found by a hit test at the
  // same point.
  std::optional<uint32_t> under = hit_test_point(runtime_input_tables(w.rt()), to);
  ASSERT_TRUE(under);
  // The button is still down. Without the press going on, the cursor would be that of plain
  // hovering and the check would say nothing about a drag.
  ASSERT_TRUE(std::holds_alternative<press_state::Pressing>(w.rt().input.pointer.press_state)) << "still dragging";
  const std::string& path = w.rt().build.elements[*under].key_path;
  // Skips the list's path and the two characters "/r". The number conversion stops at the next
  // slash, so "500/text" gives 500.
  const uint64_t row = std::stoull(path.substr(std::string(kRows).size() + 2));  // ".../list/r500/text"
  EXPECT_EQ(cursor(), row % 2 ? CursorKind::Pointer : CursorKind::Crosshair) << path;
}

// The same with 20,000 rows.
El many_rows_view(Rows&) {
  El list = virtual_stack("list", 20000, 20, [](uint64_t i) {
    return column(
        {el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true)});
  });
  El doc =
      el_selection_scope(keyed(column({viewport("scroll", 100, std::move(list))}), "doc"), true);
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(doc)}), "root");
}

TEST(SelectionRows, ACopyOverTheRowBudgetIsCutAndSaysSo) {
  AppWindow<Rows> w(many_rows_view);
  // Finds the row by its path in the current build and gives a point just inside its first byte. A
  // row that isn't realised leaves no rectangle, and this is recorded as a failure.
  auto at_row = [&](uint64_t row) {
    const std::string path = std::string(kRows) + "/r" + std::to_string(row) + "/text";
    uint32_t e = 0;
    while (e < w.rt().build.elements.size() && w.rt().build.elements[e].key_path != path) ++e;
    std::vector<SelectionRect> r;
    if (e < w.rt().build.elements.size()) selection_rects(runtime_selection_view(w.rt()), e, 0, 1, r);
    EXPECT_FALSE(r.empty()) << path;
    return r.empty() ? Point{} : Point{r[0].x + 1, r[0].y + r[0].height / 2};
  };
  // This press sets the anchor at the start of row 1; the later press with Shift only moves the
  // other end.
  const Point first = at_row(1);
  w.route(CursorMoved{first.x, first.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  // At the end of the list, Shift and a press extend the selection to the last row.
  w.rt().build.scroll.states.at(w.rt().build.ids.by_path.at("root/doc/scroll")).offset = 20000 * 20;
  w.rt().rebuild_needed = true;
  // Row 19999 has to be realised before its place can be asked for, so the scroll is settled
  // first.
  w.settle();
  const Point last = at_row(19999);
  // Shift is sent as an event before the press and taken back by another one after it, so it is no
  // longer held when Control is set for the copy.
  w.route(ModifiersChanged{kModShift});
  // The press goes 30 to the right of the row's start, so the selection reaches into the last row.
  w.route(CursorMoved{last.x + 30, last.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.route(ModifiersChanged{0});
  w.turn();
  ASSERT_FALSE(std::holds_alternative<cross_selection::None>(w.rt().selection));
  w.host.modifiers = kModControl;
  KeyboardInput c{255, logical_key::Character{WipingString("c")}, U'c', true};
  w.route(c);
  w.host.modifiers = 0;
  w.turn();
  ASSERT_TRUE(w.rt().clipboard.write);
  const std::string& text = w.rt().clipboard.write->content.text;
  EXPECT_EQ(text.substr(0, 12), "row 1\nrow 2\n");
  // Counting the line feeds gives the rows: 10,000 of them join 10,001 rows, which are rows 1 to
  // 10001. The selection goes on to row 19999, so the copy must lack that one.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10000)
      << "the first row and 10,000 built ones";
  EXPECT_EQ(text.find("row 19999"), std::string::npos);
}

// Collects what the link handlers report, in order, so that comparing the whole list also shows an
// extra call.
struct Linked {
  std::vector<std::string> opened;
};

El linked_view(Linked&) {
  LinkLooks looks;
  // Hover is blue and pressed is red, so a painted box tells by its colour which of the two looks
  // it shows.
  looks.hover.fill = Color{0, 0, 1, 0.25f};
  looks.pressed = LinkLook{std::nullopt, Color{1, 0, 0, 0.5f}, std::nullopt, 1};
  // Bytes 8 to 12 are the word "docs".
  El t = el_text_link(text_from_str("see the docs here"), 8, 12, "https://docs.example/", looks);
  t = el_on_link(std::move(t), Handler::make([](Cx& cx, const Interaction& i) {
                   if (const auto* l = i.get_if<interaction::Link>())
                     cx_state<Linked>(cx).opened.push_back(l->url);
                 }));
  return keyed(el_children(at(sized(400, 300), 0, 0), {at(keyed(std::move(t), "linked"), 10, 10)}),
               "root");
}

TEST(SelectionLinks, ALinkShowsHoverAndPressedAndOpensOnRelease) {
  AppWindow<Linked> w(linked_view);
  uint32_t e = 0;
  while (w.rt().build.elements[e].key_path != "root/linked") ++e;
  const std::vector<LinkRect> rects = link_rects(runtime_selection_view(w.rt()), e, element_text_frame(runtime_selection_view(w.rt()), e));
  ASSERT_EQ(rects.size(), 1u);
  // The middle of the rectangle is clear of its edges, while the check on x1 shows that the right
  // edge no longer belongs to the link.
  const Point on{(rects[0].x0 + rects[0].x1) / 2, (rects[0].y0 + rects[0].y1) / 2};
  EXPECT_EQ(link_at_point(runtime_selection_view(w.rt()), e, on), std::optional<uint64_t>(0));
  EXPECT_EQ(link_at_point(runtime_selection_view(w.rt()), e, Point{rects[0].x1, on.y}), std::nullopt)
      << "the right edge is outside";

  w.route(CursorMoved{on.x, on.y});
  w.turn();
  // The 0 is the index of the link within its text, not that of the element.
  EXPECT_EQ(link_states(runtime_selection_view(w.rt()), e).hovered, std::optional<uint32_t>(0));
  EXPECT_FALSE(link_states(runtime_selection_view(w.rt()), e).pressed);
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  EXPECT_EQ(link_states(runtime_selection_view(w.rt()), e).pressed, std::optional<uint32_t>(0));
  // The pressed look is painted: a box of its colour behind the link.
  bool pressed_box = false;
  // Looks for a box with red, no green and some opacity, which fits the pressed look. The hover
  // fill has no red and can't pass. The limits of 0.1 keep the check from resting on exact colour
  // values.
  for (const Instance& i : w.rt().painting.paint->stream.instances)
    pressed_box = pressed_box || (instance_kind(i) == InstanceKind::Box && i.fill.x > 0.1f &&
                                  i.fill.y == 0 && i.fill.w > 0.1f);
  EXPECT_TRUE(pressed_box);
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  // The address is there exactly once after a full press and release.
  EXPECT_EQ(w.state().opened, (std::vector<std::string>{"https://docs.example/"}));
  EXPECT_TRUE(std::holds_alternative<cross_selection::None>(w.rt().selection))
      << "a press on a link selects nothing";
}

TEST(SelectionLinks, TabFocusesALinkAndEnterOpensIt) {
  AppWindow<Linked> w([](Linked& l) {
    El v = linked_view(l);
    // The text from linked_view is made focusable here so that Tab can reach the link in it.
    v.children[0] = el_focusable(std::move(v.children[0]), true);
    return v;
  });
  uint32_t e = 0;
  while (w.rt().build.elements[e].key_path != "root/linked") ++e;
  auto key = [&](NamedKey k) {
    w.route(KeyboardInput{30, logical_key::Named{k, 0}, std::nullopt, true});
    w.route(KeyboardInput{30, logical_key::Named{k, 0}, std::nullopt, false});
    w.turn();
  };
  // No pointer has come: the paint's table holds a link only once its focus shows.
  std::unordered_map<uint32_t, LinkStates> table{{e, LinkStates{}}};
  // The table goes in with an entry for the element. Coming out empty shows that the call removes
  // entries that no longer hold and doesn't merely add new ones.
  link_states_table(runtime_selection_view(w.rt()), table);
  EXPECT_TRUE(table.empty());
  key(NamedKey::Tab);
  EXPECT_EQ(link_states(runtime_selection_view(w.rt()), e).focused, std::optional<uint32_t>(0));
  link_states_table(runtime_selection_view(w.rt()), table);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(e).focused, std::optional<uint32_t>(0));
  key(NamedKey::Enter);
  EXPECT_EQ(w.state().opened, (std::vector<std::string>{"https://docs.example/"}));
}

TEST(SelectionLinks, TheContextMenuKeyOnAFocusedLinkOpensTheLinksMenuAtTheLink) {
  AppWindow<Linked> w([](Linked& l) {
    El v = linked_view(l);
    v.children[0] = el_focusable(std::move(v.children[0]), true);
    // Writes down the address and the height at which the menu is to open, cut to a whole number
    // so that it can be compared as text.
    v.children[0].handlers.mut().on_link_secondary = Handler::make([](Cx& cx, const Interaction& i) {
      if (const auto* l = i.get_if<interaction::LinkSecondary>())
        cx_state<Linked>(cx).opened.push_back("menu " + l->url + " at " + std::to_string(int(l->window.y)));
    });
    // A second handler on the same element, for the text's own menu. If the key reached it, its
    // entry would appear in the list and the comparison at the end would fail.
    v.children[0].handlers.mut().on_secondary_press = Handler::make([](Cx& cx, const Interaction&) {
      cx_state<Linked>(cx).opened.push_back("the text's own menu");
    });
    return v;
  });
  uint32_t e = 0;
  while (w.rt().build.elements[e].key_path != "root/linked") ++e;
  auto key = [&](NamedKey k) {
    w.route(KeyboardInput{30, logical_key::Named{k, 0}, std::nullopt, true});
    w.route(KeyboardInput{30, logical_key::Named{k, 0}, std::nullopt, false});
    w.settle();
  };
  key(NamedKey::Tab);
  ASSERT_EQ(link_states(runtime_selection_view(w.rt()), e).focused, std::optional<uint32_t>(0));
  std::vector<SelectionRect> r;
  // The rectangle of the link's own bytes 8 to 12 gives the place where the menu is expected.
  selection_rects(runtime_selection_view(w.rt()), e, 8, 12, r);
  ASSERT_FALSE(r.empty());
  key(NamedKey::ContextMenu);
  // The expected height is the lower edge of the link's rectangle, its y plus its height, cut to a
  // whole number in the same way as in the handler.
  EXPECT_EQ(w.state().opened, (std::vector<std::string>{"menu https://docs.example/ at " +
                                                        std::to_string(int(r[0].y + r[0].height))}));
}

// Counts the calls of the row's key handler, whether or not it took the key.
struct Focused {
  int keys = 0;
};

El focused_view(Focused&) {
  El t = el_selectable(keyed(text_from_str("Row title"), "title"), true);
  El row = el_focusable(keyed(at(sized(300, 40), 10, 10), "row"), true);
  // The row hears every key first and takes only Enter.
  row = on(std::move(row), &ElHandlers::on_key, [](Cx& cx, const Interaction& i) {
    ++cx_state<Focused>(cx).keys;
    const auto* k = i.get_if<interaction::KeyboardInput>();
    const auto* s = i.get_if<interaction::KeyStroke>();
    // The key can arrive in either of two interactions, and the first may carry no event. If
    // neither gives a key the pointer stays null, and the handler declines.
    const Key* pressed = k && k->event ? &k->event->event.key : s ? &s->event.key : nullptr;
    // True takes the key. For anything but Enter the answer is false, which leaves Control and C
    // to the runtime's copy.
    return pressed && std::holds_alternative<key::Enter>(*pressed);
  });
  row = el_on_press(std::move(row), Handler::make([](Cx&, const Interaction&) {}));
  return keyed(el_children(at(sized(400, 300), 0, 0), {el_child(std::move(row), std::move(t))}),
               "root");
}

TEST(Selection, ControlCCopiesTheSelectionOnceTheFocusedRowsKeyHandlerDeclinedIt) {
  AppWindow<Focused> w(focused_view);
  uint32_t e = 0;
  while (w.rt().build.elements[e].key_path != "root/row/title") ++e;
  std::vector<SelectionRect> r;
  // All nine bytes of "Row title", so the rectangle's two edges serve as the start and the end of
  // the drag.
  selection_rects(runtime_selection_view(w.rt()), e, 0, 9, r);
  ASSERT_FALSE(r.empty());
  w.route(CursorMoved{r[0].x + 1, r[0].y + r[0].height / 2});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  // Two pixels beyond the right edge put the moving end after the last byte, so the whole title is
  // selected.
  w.route(CursorMoved{r[0].x + r[0].width + 2, r[0].y + r[0].height / 2});
  w.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  // Without the focus on the row its key handler wouldn't stand before the copy, and the test
  // would prove nothing.
  ASSERT_TRUE(focused_key(w.rt().input.focus)) << "the press focused the row";
  w.host.modifiers = kModControl;
  KeyboardInput c{255, logical_key::Character{WipingString("c")}, U'c', true};
  w.route(c);
  w.host.modifiers = 0;
  w.turn();
  ASSERT_TRUE(w.rt().clipboard.write);
  EXPECT_EQ(w.rt().clipboard.write->content.text, "Row title");
  // Only the press of the key is sent, with no release, so one call is expected.
  EXPECT_EQ(w.state().keys, 1) << "the row's handler heard it first";
}

TEST(SelectionText, UnitRanges) {
  struct Row {
    const char* text;
    uint64_t offset;
    uint8_t mode;
    std::pair<uint64_t, uint64_t> range;
  };
  // At the end of a text the word before it is taken: offset 11 gives [6,11). A space is a unit by
  // itself, as [5,6) shows. An offset inside "\r\n" goes back to the word before it, and offset 2,
  // in the middle of the two bytes of "é", goes back to its start at 1.
  const Row rows[] = {
      {"", 0, kGranularityWord, {0, 0}},
      {"", 0, kGranularityLine, {0, 0}},
      {"hello world", 11, kGranularityWord, {6, 11}},
      {"hello world", 11, kGranularityCaret, {11, 11}},
      {"hello world", 5, kGranularityWord, {5, 6}},
      {"abc\r\n", 4, kGranularityWord, {0, 3}},
      {"a\n\nb", 2, kGranularityWord, {2, 3}},
      {"one\ntwo\nthree", 5, kGranularityLine, {4, 8}},
      {"one\ntwo\nthree", 10, kGranularityLine, {8, 13}},
      {"h\xc3\xa9llo", 2, kGranularityCaret, {1, 1}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(text_unit_range(r.text, r.offset, r.mode), r.range) << r.text << " @" << r.offset;
}

// The arguments are an offset in the shown text and the start and end of the cut. The ellipsis
// takes three bytes, so an offset after it moves by the length of the cut minus 3. For the cut
// [4,5) that is 1 - 3 = -2, which takes 8 to 6 and would wrap around in unsigned arithmetic.
TEST(SelectionText, ElidedOffsetsMapBackInSignedArithmetic) {
  // [4, 10) shown as "…": a byte on the ellipsis is the end of the cut, one after it the next.
  EXPECT_EQ(elided_display_to_source(3, 4, 10), 3u);
  EXPECT_EQ(elided_display_to_source(5, 4, 10), 10u);
  EXPECT_EQ(elided_display_to_source(7, 4, 10), 10u);
  // The cut is six bytes long and the ellipsis three, so 8 becomes 8 - 3 + 6 = 11.
  EXPECT_EQ(elided_display_to_source(8, 4, 10), 11u);
  // A cut of one byte is shorter than the ellipsis that stands for it.
  EXPECT_EQ(elided_display_to_source(8, 4, 5), 6u);
}

// A positional segment such as "#3" may differ as long as a later segment names the element. When
// the last segment is positional the keys don't count as equivalent, not even "#1" and "#1", and
// named segments must be the same.
TEST(SelectionText, KeysDifferingInInnerPositionalSegmentsAreEquivalent) {
  EXPECT_TRUE(keys_equivalent("list/#3/row/text", "list/#7/row/text"));
  EXPECT_FALSE(keys_equivalent("list/row/#1", "list/row/#2"));
  EXPECT_FALSE(keys_equivalent("list/a", "list/b"));
  EXPECT_FALSE(keys_equivalent("#1", "#1"));
}

}  // namespace
}  // namespace zarn::test::selection_test
