// Copy handlers: an element around the selection answers the copy itself, through a runtime set
// up as the application's, with the selection made by the pointer and Control+C routed as the
// window host routes them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "build_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/text_builders.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/rects.h"

namespace zarn::test::selection_copy_test {
namespace {

using Answer = std::function<std::optional<std::string>(const SelectionContent&)>;

// What the handler answers, and what it was handed: "key[start,end)" per block, then the text.
struct Seen {
  Answer answer;
  std::vector<std::string> calls;
};

struct Doc {
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

std::string blocks_of(const SelectionContent& c) {
  std::string out;
  for (const SelectedBlock& b : c.blocks)
    out += b.key + "[" + std::to_string(b.start) + "," + std::to_string(b.end) + ")" +
           (b.fully_selected ? "*" : "") + " ";
  return out + "|" + c.text + (c.backward ? "|backward" : "");
}

El with_copy_handler(El e, std::shared_ptr<Seen> seen) {
  return el_on_copy(std::move(e), CopyHandler::make([seen](const SelectionContent& c) {
                      seen->calls.push_back(blocks_of(c));
                      return seen->answer(c);
                    }));
}

El text_at(std::string text, std::string key, float x, float y) {
  return at(keyed(el_selectable(text_from_string(std::move(text)), true), std::move(key)), x, y);
}

// A scope with a copy handler around three texts and a secure one, and a text outside it.
El doc_view(Doc& d) {
  std::vector<El> inside;
  inside.push_back(text_at("Hello there", "hello", 10, 10));
  El secret = text_at("hunter2", "secret", 10, 40);
  secret.text.mut().secure = 1;
  inside.push_back(std::move(secret));
  inside.push_back(text_at("World wide", "world", 10, 70));
  inside.push_back(text_at("tail", "tail", 10, 100));
  El doc = el_selection_scope(keyed(at(sized(300, 130), 0, 0), "doc"), true);
  doc = with_copy_handler(el_children(std::move(doc), std::move(inside)), d.seen);
  return keyed(el_children(at(sized(400, 300), 0, 0),
                           {std::move(doc), text_at("plain note", "note", 10, 160)}),
               "root");
}

template <class State>
struct CopyWin : AppWindow<State> {
  using AppWindow<State>::AppWindow;
  using AppWindow<State>::rt;
  uint32_t element(const std::string& path) {
    for (uint32_t i = 0; i < rt().build.elements.size(); ++i)
      if (rt().build.elements[i].key_path == path) return i;
    ADD_FAILURE() << "no element " << path;
    return 0;
  }
  Point at_byte(const std::string& path, uint64_t offset) {
    std::vector<SelectionRect> r;
    selection_rects(runtime_selection_view(rt()), element(path), offset, offset + 1, r);
    EXPECT_FALSE(r.empty()) << path << " " << offset;
    return r.empty() ? Point{} : Point{r[0].x + r[0].width / 4, r[0].y + r[0].height / 2};
  }
  void drag(Point from, Point to) {
    this->route(CursorMoved{from.x, from.y});
    this->route(MouseInput{MouseButton::Primary, 0, true});
    this->turn();
    this->route(CursorMoved{to.x, to.y});
    this->turn();
    this->route(MouseInput{MouseButton::Primary, 0, false});
    this->turn();
  }
  // Control+C; what it left for the clipboard.
  std::string copy() {
    rt().clipboard.write.reset();
    this->host.modifiers = kModControl;
    KeyboardInput k{255, logical_key::Character{WipingString("c")}, U'c', true};
    this->route(k);
    k.pressed = false;
    this->route(k);
    this->host.modifiers = 0;
    this->turn();
    return rt().clipboard.write ? rt().clipboard.write->content.text : std::string("(nothing)");
  }
};

TEST(SelectionCopy, ACopyHandlerAroundTheSelectionAnswersTheCopy) {
  struct Row {
    const char* name;
    Answer answer;
    const char* copied;
  };
  const Row rows[] = {
      {"its text replaces the joined text",
       [](const SelectionContent& c) { return std::optional<std::string>("<" + c.text + ">"); },
       "<there\nWorl>"},
      {"none keeps the joined text", [](const SelectionContent&) { return std::nullopt; },
       "there\nWorl"},
      {"an empty text copies the empty text",
       [](const SelectionContent&) { return std::optional<std::string>(""); }, ""},
  };
  for (const Row& r : rows) {
    CopyWin<Doc> w(doc_view);
    w.state().seen->answer = r.answer;
    w.drag(w.at_byte("root/doc/hello", 6), w.at_byte("root/doc/world", 4));
    EXPECT_EQ(w.copy(), r.copied) << r.name;
    // Every text of the scope, keys below the handler's element; the secure one never.
    EXPECT_EQ(w.state().seen->calls,
              std::vector<std::string>{"hello[6,11) world[0,4) tail[0,0) |there\nWorl"})
        << r.name;
  }
}

TEST(SelectionCopy, ABackwardSelectionAndOneOutsideTheHandler) {
  CopyWin<Doc> w(doc_view);
  w.state().seen->answer = [](const SelectionContent&) { return std::optional<std::string>("X"); };
  w.drag(w.at_byte("root/doc/tail", 2), w.at_byte("root/doc/world", 0));
  EXPECT_EQ(w.copy(), "X");
  EXPECT_EQ(w.state().seen->calls,
            std::vector<std::string>{"hello[0,0) world[0,10)* tail[0,2) |World wide\nta|backward"});
  w.state().seen->calls.clear();
  w.drag(w.at_byte("root/note", 0), w.at_byte("root/note", 5));
  EXPECT_EQ(w.copy(), "plain") << "no handler around the note";
  EXPECT_TRUE(w.state().seen->calls.empty());
}

// The same handler around a scope holding a virtual list of 1,000 rows.
struct Rows {
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

El rows_view(Rows& d) {
  El list = virtual_stack("list", 1000, 20, [](uint64_t i) {
    return column(
        {el_selectable(keyed(text_from_string("row " + std::to_string(i)), "text"), true)});
  });
  El doc =
      el_selection_scope(keyed(column({viewport("scroll", 100, std::move(list))}), "doc"), true);
  return keyed(el_children(at(sized(400, 300), 0, 0), {with_copy_handler(std::move(doc), d.seen)}),
               "root");
}

TEST(SelectionCopy, AHandlerSeesRowsThatAreNoLongerRealised) {
  CopyWin<Rows> w(rows_view);
  w.state().seen->answer = [](const SelectionContent& c) {
    return std::optional<std::string>("rows: " + c.text);
  };
  const std::string list = "root/doc/scroll/list";
  w.drag(w.at_byte(list + "/r1/text", 0), w.at_byte(list + "/r3/text", 3));
  w.rt().build.scroll.states.at(w.rt().build.ids.by_path.at("root/doc/scroll")).offset = 10000;
  w.rt().rebuild_needed = true;
  w.settle();
  ASSERT_GT(w.rt().build.lists.at(list).window_start, 3u);
  EXPECT_EQ(w.copy(), "rows: row 1\nrow 2\nrow");
  EXPECT_EQ(w.state().seen->calls,
            std::vector<std::string>{"scroll/list/r1/text[0,5)* scroll/list/r2/text[0,5)* "
                                     "scroll/list/r3/text[0,3) |row 1\nrow 2\nrow"});
}

// A mention kept whole against the text around it: the text carries marks around it that the
// screen never shows.
struct Mention {};

El mention_view(Mention&) {
  El t = text_at("ask Ann now", "line", 10, 10);
  t.text.mut().extras.mut().inline_runs.push_back(InlineRun{{}, ByteRange{4, 7}});
  return keyed(el_children(at(sized(400, 300), 0, 0), {std::move(t)}), "root");
}

TEST(SelectionCopy, TheMarksAroundAKeptWholeRunAreNeverCopied) {
  CopyWin<Mention> w(mention_view);
  const std::string shown = w.rt().build.elements[w.element("root/line")].text.get()->text;
  ASSERT_GT(shown.size(), std::string("ask Ann now").size()) << "the run is marked";
  w.drag(w.at_byte("root/line", 0), w.at_byte("root/line", shown.size() - 1));
  EXPECT_EQ(w.copy(), "ask Ann no");
  // A double press on the run's first letter takes the name without its marks.
  const Point ann = w.at_byte("root/line", shown.find('A'));
  for (int i = 0; i < 2; ++i) {
    w.route(CursorMoved{ann.x, ann.y});
    w.route(MouseInput{MouseButton::Primary, 0, true});
    w.route(MouseInput{MouseButton::Primary, 0, false});
  }
  w.turn();
  EXPECT_EQ(w.copy(), "Ann");
}

// A list item numbered in bytes a copy leaves out: "1. " before "first", copied as "• first"
// with a blank line after.
TextContent list_item(std::string number, std::string item) {
  TextCopyOptions o;
  o.excluded.push_back(ByteRange{0, uint32_t(number.size())});
  o.prefix = "• ";
  o.newlines_after = 2;
  El e = el_text_copy(text_from_string(number + item), std::move(o));
  return *e.text.get();
}

TEST(SelectionCopy, AListItemsPrefixComesWithASelectionFromAnywhereBeforeItsFirstCopiedByte) {
  const TextContent first = list_item("1. ", "first"), second = list_item("2. ", "second");
  struct Case {
    std::string name;
    uint64_t a;  // where the selection starts in the first item
    std::string copied;
  };
  const std::vector<Case> cases = {
      {"from_the_number", 0, "• first\n\n• second"},
      {"inside_the_number", 1, "• first\n\n• second"},
      // The first copied byte: the prefix is due here too, though the selection starts past 0.
      {"from_the_first_word", 3, "• first\n\n• second"},
      {"inside_the_first_word", 4, "irst\n\n• second"},
  };
  for (const Case& c : cases) {
    CopyJoin join;
    const std::optional<std::string> a = copyable_range_text(first, c.a, first.text.size());
    const std::optional<std::string> b = copyable_range_text(second, 0, second.text.size());
    ASSERT_TRUE(a && b) << c.name;
    EXPECT_FALSE(copy_join(join, first, c.a, first.text.size(), *a, false, kCopyTextLimit)) << c.name;
    EXPECT_FALSE(copy_join(join, second, 0, second.text.size(), *b, false, kCopyTextLimit)) << c.name;
    EXPECT_EQ(copy_join_finish(join), c.copied) << c.name;
  }
  // One item alone copies without its prefix, and a text asking for one line feed before it
  // after the item still gets the item's blank line.
  CopyJoin one;
  copy_join(one, first, 3, first.text.size(), "first", false, kCopyTextLimit);
  EXPECT_EQ(copy_join_finish(one), "first");
  CopyJoin then;
  TextContent plain = *text_from_string("plain").text.get();
  copy_join(then, first, 0, first.text.size(), "first", false, kCopyTextLimit);
  copy_join(then, plain, 0, 5, "plain", false, kCopyTextLimit);
  EXPECT_EQ(copy_join_finish(then), "• first\n\nplain");
}

TEST(SelectionCopy, CopyOptionsKeepOnlyRangesInsideTheTextInOrder) {
  TextCopyOptions o;
  o.excluded = {ByteRange{6, 40}, ByteRange{2, 2}, ByteRange{0, 1}};
  const El e = el_text_copy(text_from_string("ab cdefgh"), std::move(o));
  const std::vector<ByteRange> want = {ByteRange{0, 1}, ByteRange{6, 9}};
  EXPECT_EQ(e.text.get()->extras.get()->copy.excluded, want);
  EXPECT_EQ(copyable_range_text(*e.text.get(), 0, 9), "b cde");
}

}  // namespace
}  // namespace zarn::test::selection_copy_test
