// What the selection tells its listeners and the selections handlers ask for, through a runtime set up as the application's: presses, drags and keys
// routed as the window host routes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "turn_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/listeners.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/rects.h"
#include "zarn/src/runtime/selection/requests.h"
#include "zarn/src/tooling/element_tree.h"

namespace zarn::test::selection_listen_test {
namespace {

// The view's state, shared by the test and the handlers inside the view. Listeners append to
// `told` and the test drains it. The test fills `request` before pressing the button, whose
// handler reads it.
struct Doc {
  std::vector<std::string> told;    // "key:text:had:selecting" per selection change
  SelectionRequest request;         // what the button asks for
};

El text_at(std::string text, std::string key, float x, float y) {
  return at(keyed(el_selectable(text_from_string(std::move(text)), true), std::move(key)), x, y);
}

// A button that asks for the selection the test set; like a toolbar's, pressing it leaves the
// selection alone.
El ask_button() {
  // The handler looks the request up in the state when the press runs, not when the view is built,
  // so a test can ask for something else with each press. The effect gets its own copy of the
  // request.
  El b = el_on_press(keyed(at(sized(80, 30), 300, 250), "button"),
                     Handler::make([](Cx& cx, const Interaction&) {
                       cx.effects.selection_request =
                           std::make_shared<const SelectionRequest>(cx_state<Doc>(cx).request);
                     }));
  // The request rows that expect the earlier selection to survive depend on this: the press itself
  // must not clear what the request then leaves alone.
  b.props.mut().focus.mut().preserves_selection = 1;
  return b;
}

// Writes each change as one string, such as "root/doc:Hello:new:selecting": the listening
// element's key path, the selected text, whether there was content before, and whether the drag is
// still going on. Other interactions, and changes without a snapshot, are passed over. A snapshot
// without content reads "(none)", which sets a cleared selection apart from an empty text.
HandlerFn listener() {
  return [](Cx& cx, const Interaction& i) {
    const auto* change = i.get_if<interaction::SelectionChange>();
    if (!change || !change->selection) return;
    const SelectionSnapshot& c = *change->selection;
    cx_state<Doc>(cx).told.push_back(change->key + ":" + (c.content ? c.content->text : "(none)") +
                                     ":" + (c.had_content ? "had" : "new") + ":" +
                                     (c.selecting ? "selecting" : "settled"));
  };
}

// A listening scope of two texts and a secure one, a listener around a text of its own, a
// text of no scope and a button that asks for the selection the test sets.
El doc_view(Doc&) {
  // The order here is the order in which a selection across the scope joins its texts. The secure
  // text stands between the two others so that a drag from "hello" to "world" has to pass over it.
  std::vector<El> inside;
  inside.push_back(text_at("Hello there", "hello", 10, 10));
  El secret = text_at("hunter2", "secret", 10, 40);
  secret.text.mut().secure = 1;
  inside.push_back(std::move(secret));
  inside.push_back(text_at("World wide", "world", 10, 70));
  El doc = el_selection_scope(keyed(at(sized(300, 100), 0, 0), "doc"), true);
  doc = on(el_children(std::move(doc), std::move(inside)), &ElHandlers::on_selection_change,
           listener());
  // This element is a listener without being a selection scope, so the test can tell hearing about
  // a selection apart from being the scope that bounds it.
  El aside =
      on(keyed(at(sized(300, 30), 0, 110), "aside"), &ElHandlers::on_selection_change, listener());
  aside = el_child(std::move(aside), text_at("aside text", "other", 10, 5));
  El button = ask_button();
  return keyed(el_children(at(sized(400, 300), 0, 0),
                           {std::move(doc), std::move(aside),
                            text_at("one\ntwo\nthree", "para", 10, 160), std::move(button)}),
               "root");
}

struct Win : AppWindow<Doc> {
  Win() : AppWindow<Doc>(doc_view) {}

  // Finds the first element with this key, so keys looked up here have to be unique in the view. A
  // missing key records a failure but does not stop the test, which goes on with element 0.
  uint32_t element(const std::string& key) {
    for (uint32_t i = 0; i < rt().build.elements.size(); ++i)
      if (rt().build.elements[i].key() && *rt().build.elements[i].key() == key) return i;
    ADD_FAILURE() << "no element " << key;
    return 0;
  }
  // A point a quarter into the box of the byte at `offset`, left of its middle, so that the
  // pointer lands before that byte rather than after it: a drag from byte 0 to byte 5 of "Hello
  // there" selects "Hello". The offset must name a byte that has a box; without one the failure is
  // recorded and the origin returned.
  Point at_byte(const std::string& key, uint64_t offset) {
    std::vector<SelectionRect> r;
    selection_rects(runtime_selection_view(rt()), element(key), offset, offset + 1, r);
    EXPECT_FALSE(r.empty()) << key << " " << offset;
    return r.empty() ? Point{} : Point{r[0].x + r[0].width / 4, r[0].y + r[0].height / 2};
  }
  // The request has to be in the state before the click, because the button's handler reads it
  // during the press. The point is the button's centre: 300 + 80 / 2 and 250 + 30 / 2.
  void ask(SelectionRequest r) {
    state().request = std::move(r);
    click(340, 265);
    settle();
  }
  // The modifier is held by the host and not by the key event, so it is set before routing and
  // cleared after it; otherwise later clicks would count as Control clicks.
  void control(char c) {
    host.modifiers = kModControl;
    KeyboardInput k{255, logical_key::Character{WipingString(std::string(1, c))}, char32_t(c),
                    true};
    route(k);
    host.modifiers = 0;
    settle();
  }
  // The selected part of each text as "key[start,end)", separated by spaces, with the end
  // exclusive. A selection collapsed to a caret gives an empty string, the same as no selection.
  std::string ranges() {
    std::string out;
    for (const SelectedRange& s : selection_element_ranges(runtime_selection_view(rt())))
      out += (out.empty() ? "" : " ") + std::string(*rt().build.elements[s.element].key()) + "[" +
             std::to_string(s.start) + "," + std::to_string(s.end) + ")";
    return out;
  }
  // What listeners were told since the last call.
  std::vector<std::string> told() { return std::exchange(state().told, {}); }
};

using Told = std::vector<std::string>;

// Each check of `told` also empties it, so every expectation covers just the turns since the one
// before. The steps build on each other and cannot be reordered: "had" or "new" depends on what
// was selected the step before.
TEST(SelectionListeners, AreToldOncePerChangeAgainWhenTheDragEndsAndWhenTheSelectionLeaves) {
  Win w;
  const Point from = w.at_byte("hello", 0);
  w.route(CursorMoved{from.x, from.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  EXPECT_EQ(w.told(), Told{}) << "a caret selects nothing";
  const Point to = w.at_byte("hello", 5);
  w.route(CursorMoved{to.x, to.y});
  w.turn();
  EXPECT_EQ(w.told(), Told{"root/doc:Hello:new:selecting"});
  w.turn();
  EXPECT_EQ(w.told(), Told{}) << "a turn without change tells nothing";
  const Point further = w.at_byte("world", 5);
  w.route(CursorMoved{further.x, further.y});
  w.turn();
  EXPECT_EQ(w.told(), Told{"root/doc:Hello there\nWorld:had:selecting"}) << "secure text skipped";
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.turn();
  // The text is the same as before the release; only the end of the drag is new, and that alone is
  // worth one more call.
  EXPECT_EQ(w.told(), Told{"root/doc:Hello there\nWorld:had:settled"});

  // A press on a text outside the scope clears the selection: told once, with nothing.
  w.click(w.at_byte("para", 1).x, w.at_byte("para", 1).y);
  w.settle();
  EXPECT_EQ(w.told(), Told{"root/doc:(none):had:settled"});
  w.click(w.at_byte("para", 2).x, w.at_byte("para", 2).y);
  w.settle();
  EXPECT_EQ(w.told(), Told{});
  // The listener around the other text hears of its own text only.
  w.control('a');
  // The caret is in "para", which has no listener around it, so selecting its text reaches neither
  // of the two.
  EXPECT_EQ(w.told(), Told{});
  w.click(w.at_byte("other", 1).x, w.at_byte("other", 1).y);
  w.settle();
  w.control('a');
  EXPECT_EQ(w.told(), Told{"root/aside:aside text:new:settled"});
}

TEST(SelectionListeners, TheTreeDumpShowsEachTextsPartOfTheSelection) {
  Win w;
  const Point from = w.at_byte("hello", 6), to = w.at_byte("world", 4);
  w.route(CursorMoved{from.x, from.y});
  w.route(MouseInput{MouseButton::Primary, 0, true});
  w.turn();
  w.route(CursorMoved{to.x, to.y});
  w.turn();
  w.route(MouseInput{MouseButton::Primary, 0, false});
  w.settle();
  // Collects "key=text" for the dumped elements that carry a "selected" field. Elements without a
  // selected part lack the field, so a caret alone yields an empty string.
  auto selected = [&] {
    std::string out;
    const nlohmann::json tree = write_tree_json(w.rt(), 0);
    for (const nlohmann::json& e : tree["elements"])
      if (e.contains("selected"))
        out += e.value("key", "?") + "=" + e["selected"].get<std::string>() + " ";
    return out;
  };
  EXPECT_EQ(selected(), "hello=there world=Worl ") << "the secure text shows nothing";
  w.click(w.at_byte("para", 1).x, w.at_byte("para", 1).y);
  w.settle();
  EXPECT_EQ(selected(), "");
}

TEST(SelectionRequests, AHandlersRequestSelectsARangeEverythingUnderAKeyOrNothing) {
  struct Row {
    const char* name;
    SelectionRequest request;
    const char* ranges;
  };
  using namespace selection_request;
  // The rows run in order in one window, and some expect what the row before left: the secure
  // text's row still shows "hello[6,11)", and the unknown key's row still shows "para[0,13)". An
  // end past the text is cut to its length, here 99 to 11.
  const Row rows[] = {
      {"a range of a text", {Range{"root/doc/hello", 2, 5}}, "hello[2,5)"},
      {"by the text's own key, the end past the text", {Range{"hello", 6, 99}}, "hello[6,11)"},
      {"a secure text is not selected there", {Range{"secret", 0, 3}}, "hello[6,11)"},
      {"a start after the end selects nothing", {Range{"world", 4, 1}}, ""},
      {"everything of a scope", {All{"doc"}}, "hello[0,11) world[0,10)"},
      {"everything of one text", {All{"para"}}, "para[0,13)"},
      {"a key that names nothing changes nothing", {All{"nowhere"}}, "para[0,13)"},
      {"none", {Clear{}}, ""},
  };
  Win w;
  for (const Row& r : rows) {
    w.ask(r.request);
    EXPECT_EQ(w.ranges(), r.ranges) << r.name;
  }
  // An empty range string cannot tell a caret from no selection, so the fields are read directly:
  // a start after the end leaves both ends of the selection at the start, 4.
  w.ask({Range{"hello", 4, 1}});
  const SelectionFields* f = selection_fields(w.rt().selection);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->anchor_offset, 4u);
  EXPECT_EQ(f->focus_offset, 4u);
}

TEST(SelectionRects, KeyedRangesFindTheirTextsByKeyInATableBuiltSince) {
  Win w;
  w.ask({selection_request::All{"doc"}});
  const std::vector<KeyedRange> keyed = selection_keyed_ranges(runtime_selection_view(w.rt()));
  ASSERT_EQ(keyed.size(), 2u);
  EXPECT_EQ(keyed[0].key, "root/doc/hello");
  const std::vector<SelectionRect> now = selection_overlay_rects(runtime_selection_view(w.rt()));
  // The next table: the texts moved down by 50 and one more element came first.
  std::vector<ElementRecord> next = w.rt().build.elements;
  // Entries 1 and 3 are the top and bottom edges; moving both keeps the height.
  for (ElementRecord& r : next) r.abs_rect[1] += 50, r.abs_rect[3] += 50;
  // One more record in front shifts every index by one, so a lookup by the old element index would
  // hit the wrong text. The copy gets a new key path, as it would otherwise share that of the last
  // element.
  next.insert(next.begin(), next.back());
  next.front().key_path = "root/new";
  const std::vector<SelectionRect> there = keyed_range_rects(next, w.rt().request.scale, keyed);
  ASSERT_EQ(there.size(), now.size());
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_FLOAT_EQ(there[i].x, now[i].x);
    EXPECT_FLOAT_EQ(there[i].y, now[i].y + 50);
    EXPECT_FLOAT_EQ(there[i].width, now[i].width);
  }
}

// A scope around a virtual list of 1,000 one-line rows of 20 in a viewport 100 high, and the
// button.
El rows_view(Doc&) {
  El list = virtual_stack("list", 1000, 20, [](uint64_t i) {
    return column(
        {el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true)});
  });
  El doc =
      el_selection_scope(keyed(column({viewport("scroll", 100, std::move(list))}), "doc"), true);
  El button = ask_button();
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(doc), std::move(button)}), "root");
}

// The list's key path, the same in both row views. A row's text adds its index, as in
// "/r500/text".
constexpr const char* kRows = "root/doc/scroll/list";

TEST(SelectionRequests, ARangeInARowThatIsNotRealisedIsFoundAndKeptUntilItScrollsIn) {
  AppWindow<Doc> w(rows_view);
  // Repeats the steps of `Win`, which is tied to `doc_view` and cannot show the rows.
  auto ask = [&](SelectionRequest r) {
    w.state().request = std::move(r);
    w.click(340, 265);
    w.settle();
  };
  auto copy = [&] {
    w.host.modifiers = kModControl;
    w.route(KeyboardInput{255, logical_key::Character{WipingString("c")}, U'c', true});
    w.host.modifiers = 0;
    w.settle();
    return w.rt().clipboard.write ? w.rt().clipboard.write->content.text : std::string("(nothing)");
  };
  // The test means something only while row 500 lies outside the built rows.
  ASSERT_LT(w.rt().build.lists.at(kRows).window_end, 500u);
  ask({selection_request::Range{std::string(kRows) + "/r500/text", 2, 5}});
  EXPECT_FALSE(std::holds_alternative<cross_selection::None>(w.rt().selection));
  // Bytes 2 to 5 of "row 500" are "w 5", taken from a row that has no element yet.
  EXPECT_EQ(copy(), "w 5");

  // Scrolled in, the row's text shows the selection.
  w.rt().build.scroll.states.at(w.rt().build.ids.by_path.at("root/doc/scroll")).offset = 500 * 20;
  // The offset was written straight into the scroll state, so the rebuild that brings the rows
  // around 500 in has to be asked for.
  w.rt().rebuild_needed = true;
  w.settle();
  std::string shown;
  for (const SelectedRange& r : selection_element_ranges(runtime_selection_view(w.rt())))
    shown += w.rt().build.elements[r.element].key_path + "[" + std::to_string(r.start) + "," +
             std::to_string(r.end) + ")";
  EXPECT_EQ(shown, std::string(kRows) + "/r500/text[2,5)");

  // Everything under the scope: every row, realised or not.
  ask({selection_request::All{"root/doc"}});
  const std::string all = copy();
  // 1,000 rows joined by line feeds have 999 between them and none at the end.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 999);
  EXPECT_EQ(all.substr(0, 12), "row 0\nrow 1\n");

  // Back at the top, Control+A from a selection in row 500 selects its scope, every row.
  w.rt().build.scroll.states.at(w.rt().build.ids.by_path.at("root/doc/scroll")).offset = 0;
  w.rt().rebuild_needed = true;
  w.settle();
  ask({selection_request::Range{std::string(kRows) + "/r500/text", 0, 3}});
  w.host.modifiers = kModControl;
  w.route(KeyboardInput{255, logical_key::Character{WipingString("a")}, U'a', true});
  w.host.modifiers = 0;
  w.settle();
  const std::string again = copy();
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 999);
}

// The same rows in a list that is its own selection scope.
El scoped_rows_view(Doc&) {
  // With the scope on the list itself there is no element between the scope and the rows, unlike
  // in `rows_view`, where the scope lies two levels further out.
  El list = el_selection_scope(virtual_stack("list", 1000, 20, [](uint64_t i) {
                                 return column({el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true)});
                               }),
                               true);
  El doc = keyed(column({viewport("scroll", 100, std::move(list))}), "doc");
  El button = ask_button();
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(doc), std::move(button)}), "root");
}

TEST(SelectionRequests, EveryRowOfAListThatIsItsOwnScopeIsCopiedAndHeardBuiltOrNot) {
  AppWindow<Doc> w(scoped_rows_view);
  ASSERT_LT(w.rt().build.lists.at(kRows).window_end, 500u);
  w.state().request = SelectionRequest{selection_request::All{kRows}};
  w.click(340, 265);
  w.settle();
  // Read before the copy, so the count of blocks, one per row, is checked on the selection's
  // content apart from the text that reaches the clipboard.
  const std::shared_ptr<const SelectionContent> content = selection_content_cached(runtime_selection_view(w.rt()));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->blocks.size(), 1000u) << "the rows not built are part of the selection";
  w.host.modifiers = kModControl;
  w.route(KeyboardInput{255, logical_key::Character{WipingString("c")}, U'c', true});
  w.host.modifiers = 0;
  w.settle();
  ASSERT_TRUE(w.rt().clipboard.write);
  const std::string all = w.rt().clipboard.write->content.text;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 999);
  EXPECT_TRUE(all.ends_with("row 999"));
}

}  // namespace
}  // namespace zarn::test::selection_listen_test
