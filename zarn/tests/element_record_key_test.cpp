// A record keeps its key as the end of its path: the key read back whole through copies, moves,
// hand-made records and the builds that reuse records under new paths.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/text/layout_data.h"

namespace zarn::element_record_key_test {
namespace {

using test::Harness;
using test::keyed;

std::optional<std::string> key_of(const ElementRecord& r) {
  if (std::optional<std::string_view> k = r.key()) return std::string(*k);
  return std::nullopt;
}

ElementRecord made(std::string path, std::optional<std::string> key) {
  ElementRecord r;
  r.key_path = std::move(path);
  r.set_key(key);
  return r;
}

TEST(RecordKey, ReadBackWholeHoweverThePathEnds) {
  struct Case {
    const char* path;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"app/list/row", "row"},
      {"row", "row"},
      {"app/#3", std::nullopt},
      {"app/a/b", "a/b"},      // a key holding "/"
      {"app/", ""},            // an empty key
      {"app/#2", "#2"},        // a key that reads as a position
      {"e1", "k"},             // a path that does not end with it: held apart
      {"", "panel"},
      {"app/xrow", "row"},     // the end of another segment is still the key's characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ElementRecord r = made(c.path, c.key);
    EXPECT_EQ(key_of(r), c.key);
    EXPECT_EQ(r.key_path, c.path) << "setting the key leaves the path";
    r.set_key(std::nullopt);
    EXPECT_FALSE(r.key());
    EXPECT_FALSE(r.rare.get().key) << "no key left held apart";
  }
}

TEST(RecordKey, AKeySetBeforeItsPathStaysWhole) {
  ElementRecord r;
  r.set_key("k");
  r.key_path = "list/other";
  EXPECT_EQ(key_of(r), "k");
  r.key_path = "list/k";
  r.set_key("k");
  EXPECT_EQ(key_of(r), "k");
  EXPECT_FALSE(r.rare.get().key) << "held apart no longer";
  // A key viewing what the record holds apart is copied before it is stored.
  ElementRecord a = made("x", "held");
  a.set_key(a.key());
  EXPECT_EQ(key_of(a), "held");
}

TEST(RecordKey, CopiesKeepAndMovesLeaveAnEmptyKey) {
  // A long path, out of the string's own buffer, and a short one in it.
  for (ElementRecord original : {made("app/list/a-row-with-a-long-key", "a-row-with-a-long-key"),
                                 made("l/r", "r"), made("e1", "apart"), made("app/#0", std::nullopt)}) {
    SCOPED_TRACE(original.key_path);
    const std::optional<std::string> key = key_of(original);
    ElementRecord copy = original;
    EXPECT_EQ(key_of(copy), key);
    EXPECT_EQ(key_of(original), key);
    ElementRecord assigned;
    assigned = copy;
    EXPECT_EQ(key_of(assigned), key);

    ElementRecord moved = std::move(copy);
    EXPECT_EQ(key_of(moved), key);
    // As the stored string left it: present and empty when there was one.
    EXPECT_EQ(key_of(copy), key ? std::optional<std::string>("") : std::nullopt);
    ElementRecord target = made("t/u", "u");
    target = std::move(moved);
    EXPECT_EQ(key_of(target), key);
    EXPECT_EQ(key_of(moved), key ? std::optional<std::string>("") : std::nullopt);
  }
}

// The role and the key's length sit in the text layout slot's tail: no change of the layout
// may write over them, and none of the slot reads as a layout.
TEST(RecordTextLayout, ChangesOfTheLayoutLeaveTheFieldsInItsTail) {
  ElementRecord r = made("list/row-7", "row-7");
  r.set_role_name("row");
  const TextLayout one = TextLayout::make();
  const ParagraphsHandle set = ParagraphsHandle::make();
  struct Step {
    const char* what;
    std::function<void(TextLayoutSlot&)> change;
    int holds;  // 0 none, 1 the single layout, 2 the paragraphs
  };
  const Step steps[] = {
      {"assign one", [&](TextLayoutSlot& s) { s = ElementTextLayout(one); }, 1},
      {"assign paragraphs", [&](TextLayoutSlot& s) { s = ElementTextLayout(set); }, 2},
      {"reset", [](TextLayoutSlot& s) { s.reset(); }, 0},
      {"emplace in place", [&](TextLayoutSlot& s) { s.emplace(std::in_place_type<TextLayout>, one); }, 1},
      {"none", [](TextLayoutSlot& s) { s = std::nullopt; }, 0},
      {"emplace paragraphs", [&](TextLayoutSlot& s) { s.emplace(ElementTextLayout(set)); }, 2},
      {"copied in", [&](TextLayoutSlot& s) { s = TextLayoutSlot(ElementTextLayout(one)); }, 1},
      {"moved out", [](TextLayoutSlot& s) { TextLayoutSlot gone = std::move(s); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(r.text_layout);
    EXPECT_EQ(r.role_name(), "row");
    EXPECT_EQ(key_of(r), "row-7");
    EXPECT_EQ(r.text_layout.has_value(), step.holds != 0);
    if (step.holds == 1) {
      EXPECT_TRUE(std::get<TextLayout>(*r.text_layout).same(one));
    } else if (step.holds == 2) {
      EXPECT_EQ(std::get<ParagraphsHandle>(*r.text_layout).get(), set.get());
    }
  }
  // A copy of the record takes both.
  r.text_layout = ElementTextLayout(one);
  const ElementRecord copy = r;
  EXPECT_TRUE(std::get<TextLayout>(*copy.text_layout).same(one));
  EXPECT_EQ(copy.role_name(), "row");
  EXPECT_EQ(key_of(copy), "row-7");
  EXPECT_EQ(one.strong_count(), 3u) << "the step list's, the record's and the copy's";
}

TEST(RecordRole, NamesByCodeAndCustomNamesKept) {
  ElementRecord r;
  EXPECT_EQ(r.role_name(), "group");
  r.set_role_name("button");
  EXPECT_EQ(r.role_name(), "button");
  EXPECT_FALSE(r.rare.has()) << "a known role is its code";
  r.set_role_name("Fancy");
  EXPECT_EQ(r.role_name(), "Fancy");
  ElementRecord copy = r;
  EXPECT_EQ(copy.role_name(), "Fancy");
  ElementRecord moved = std::move(copy);
  EXPECT_EQ(moved.role_name(), "Fancy");
  EXPECT_EQ(copy.role_name(), "Fancy") << "a moved record keeps its name, as a view did";
  r.set_role_name("text");
  EXPECT_EQ(r.role_name(), "text");
}

// Every record a build makes ends its path with its key: keyed, unkeyed, keys holding "/",
// memoised rows reused in place and under a new path, and rows leaving.
TEST(RecordKey, EveryBuiltRecordReadsItsElementsKey) {
  std::vector<std::string> rows = {"one", "two/half", "three"};
  std::string group = "g1";
  bool lead = false;
  auto row = [](const std::string& name) {
    return memo_view(std::hash<std::string>{}(name), 0, [name] {
      El r = el_child(El{}, text_from_str(name));
      r.key = name;
      return r;
    });
  };
  Harness h([&] {
    std::vector<El> kids;
    if (lead) kids.push_back(El{});
    for (const std::string& n : rows) kids.push_back(row(n));
    kids.push_back(el_child(El{}, keyed(El{}, "inner")));
    return el_child(keyed(El{}, "root"), el_children(keyed(El{}, group), std::move(kids)));
  });
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const ElementRecord& r : h.table) {
      SCOPED_TRACE(r.key_path);
      // The expected key from the path: the named rows, the fixed keys, or none for "#" levels.
      std::optional<std::string> want;
      for (const std::string& n : rows)
        if (r.key_path.ends_with("/" + n)) want = n;
      for (const char* k : {"root", "inner"})
        if (r.key_path == k || r.key_path.ends_with(std::string("/") + k)) want = k;
      if (r.key_path == "root/" + group) want = group;
      EXPECT_EQ(key_of(r), want);
    }
  };
  h.commit();
  check("first");
  h.commit();
  check("reused in place");
  group = "g2";
  lead = true;
  h.commit();
  check("reused under new paths");
  rows.erase(rows.begin() + 1);
  h.commit();
  check("a row gone");
}

// The key's length is sixteen bits: a key too long for them is held apart, by hand or by a build,
// and reads back whole as the shorter ones do.
TEST(RecordKey, AKeyLongerThanItsLengthFieldIsHeldApart) {
  for (size_t size : {size_t(KeyTail::kApart) - 1, size_t(KeyTail::kApart), size_t(KeyTail::kNone) + 7}) {
    SCOPED_TRACE(size);
    const std::string key(size, 'k');
    ElementRecord r = made("app/" + key, key);
    EXPECT_EQ(key_of(r), key);
    EXPECT_EQ(r.rare.has(), size >= KeyTail::kApart);
    Harness h([&] { return el_child(keyed(El{}, "root"), keyed(El{}, key)); });
    h.commit();
    ASSERT_EQ(h.table.size(), 2u);
    EXPECT_EQ(key_of(h.table[1]), key);
    const ElementRecord copy = h.table[1];
    EXPECT_EQ(key_of(copy), key);
  }
}

}  // namespace
}  // namespace zarn::element_record_key_test
