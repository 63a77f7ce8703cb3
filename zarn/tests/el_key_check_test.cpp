#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/el/builders.h"
#include "zarn/src/el/key_check.h"

namespace zarn::el_key_check_test {
namespace {

El keyed(std::string key) {
  El e;
  e.key = std::move(key);
  return e;
}

El parent_of(std::vector<std::string> keys) {
  std::vector<El> kids;
  for (auto& k : keys) kids.push_back(k.empty() ? El{} : keyed(k));
  return el_children(El{}, std::move(kids));
}

std::vector<std::string> child_keys(const El& e) {
  std::vector<std::string> out;
  for (const El& c : e.children) out.push_back(c.key.value_or("-"));
  return out;
}

TEST(KeyCheck, RenamesLaterDuplicates) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> renamed;
    size_t messages;
  };
  const Case cases[] = {
      {{"a", "b", "a"}, {"a", "b", "a#dup1"}, 1},
      {{"a", "a", "a#dup1"}, {"a", "a#dup2", "a#dup1"}, 1},
      {{"a", "a", "a"}, {"a", "a#dup1", "a#dup2"}, 2},
      {{"", "", "x"}, {"-", "-", "x"}, 0},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "3"}, {"1", "2", "3", "4", "5", "6", "7", "8", "3#dup1"}, 1},
      // Long lists with few keys among unkeyed siblings.
      {{"", "", "", "", "", "", "", "", "a", "a"}, {"-", "-", "-", "-", "-", "-", "-", "-", "a", "a#dup1"}, 1},
      {{"a", "", "", "", "", "", "", "", "", "b"}, {"a", "-", "-", "-", "-", "-", "-", "-", "-", "b"}, 0},
      {{"", "", "", "", "", "", "", "", "", "a"}, {"-", "-", "-", "-", "-", "-", "-", "-", "-", "a"}, 0},
  };
  for (const Case& c : cases) {
    El root = parent_of(c.keys);
    std::vector<uint64_t> scratch;
    EXPECT_EQ(el_tree_check_all(root, scratch), c.messages == 0);
    std::vector<DupKey> out = dup_key_check(root);
    EXPECT_EQ(out.size(), c.messages);
    EXPECT_EQ(child_keys(root), c.renamed);
    EXPECT_TRUE(dup_key_check(root).empty()) << "repaired for good";
  }
}

// Long sibling lists, unkeyed ones among them, with one clash placed far apart, next to each
// other or not at all; shared children count with own ones.
TEST(KeyCheck, LongSiblingListsFindEveryClash) {
  struct Case {
    size_t count;
    size_t first, again;  // the key of child `again` repeats child `first`'s; equal for none
    bool shared;
  };
  const Case cases[] = {
      {9, 0, 0, false},   {9, 0, 8, false},     {17, 3, 4, false},  {40, 39, 39, false},
      {40, 0, 39, false}, {1000, 0, 0, false},  {1000, 0, 999, false}, {1000, 500, 501, false},
      {1000, 17, 17, true}, {1000, 2, 998, true},
  };
  for (const Case& c : cases) {
    std::vector<El> kids;
    for (size_t i = 0; i < c.count; ++i)
      kids.push_back(i % 7 == 5 && i != c.first && i != c.again ? El{} : keyed("item-" + std::to_string(i)));
    if (c.again != c.first) kids[c.again].key = *kids[c.first].key;
    El root;
    if (c.shared) {
      root.content = Box<MemoNode>(MemoNode{});
      root.content->shared = Rc<MemoShared>::make();
      root.content->shared->children.assign(kids.begin(), kids.begin() + kids.size() / 2);
      root.children.assign(kids.begin() + kids.size() / 2, kids.end());
    } else {
      root = el_children(El{}, std::move(kids));
    }
    std::vector<uint64_t> scratch;
    EXPECT_EQ(el_tree_check_all(root, scratch), c.again == c.first) << c.count << " " << c.first << " " << c.again;
  }
}

// A list long enough to outgrow the cache, of labelled rows (every seventh unkeyed), with one
// clash placed at its ends or in its middle: between row keys, among a row's own children, a
// level further down, or in a row's memo node. A virtual stack's row keys are exempt, what lies
// under its rows is not; a list with only a few keyed rows compares them one by one.
TEST(KeyCheck, LongListsOfRowsFindEveryClash) {
  enum class Clash { kNone, kRowKeys, kTwoChildren, kGrandchildren, kMemoRow, kFewKeyed, kFewKeyedUnique };
  struct Case {
    Clash clash;
    size_t at;  // the row that carries the clash (past the end: the last row)
    bool virtual_stack;
    bool found;
  };
  constexpr size_t kRows = 3000;
  constexpr size_t kLast = kRows - 1;
  const Case cases[] = {
      {Clash::kNone, 0, false, false},           {Clash::kNone, 0, true, false},
      {Clash::kRowKeys, 1, false, true},         {Clash::kRowKeys, kLast, false, true},
      {Clash::kRowKeys, 1500, false, true},      {Clash::kRowKeys, kLast, true, false},
      {Clash::kTwoChildren, 0, false, true},     {Clash::kTwoChildren, kLast, false, true},
      {Clash::kTwoChildren, 1500, true, true},   {Clash::kGrandchildren, 0, false, true},
      {Clash::kGrandchildren, 20, false, true},  {Clash::kGrandchildren, kLast, true, true},
      {Clash::kMemoRow, 0, false, true},         {Clash::kMemoRow, kLast, false, true},
      {Clash::kFewKeyed, kLast, false, true},    {Clash::kFewKeyedUnique, kLast, false, false},
  };
  for (const Case& c : cases) {
    const bool few = c.clash == Clash::kFewKeyed || c.clash == Clash::kFewKeyedUnique;
    std::vector<El> rows;
    for (size_t i = 0; i < kRows; ++i) {
      El row = few || i % 7 == 5 ? El{} : keyed("row-" + std::to_string(i));
      rows.push_back(el_child(std::move(row), El{}));
    }
    El& r = rows[c.at];
    switch (c.clash) {
      case Clash::kNone:
        break;
      case Clash::kRowKeys:
        r.key = "row-0";
        break;
      case Clash::kTwoChildren:
        r.children = {keyed("d"), keyed("d")};
        break;
      case Clash::kGrandchildren:
        r.children[0] = el_children(El{}, {keyed("d"), keyed("d")});
        break;
      case Clash::kMemoRow:
        r.content = Box<MemoNode>(MemoNode{});
        r.content->shared = Rc<MemoShared>::make();
        r.content->shared->children = {keyed("d")};
        r.children[0].key = "d";
        break;
      case Clash::kFewKeyed:
      case Clash::kFewKeyedUnique:
        rows[3].key = "k";
        r.key = c.clash == Clash::kFewKeyed ? "k" : "j";
        break;
    }
    El list = el_children(El{}, std::move(rows));
    if (c.virtual_stack) list.props.mut().virtualize = 24.0f;
    std::vector<uint64_t> scratch;
    const std::string label = std::to_string(int(c.clash)) + " at " + std::to_string(c.at);
    EXPECT_EQ(el_tree_check_all(list, scratch), !c.found) << label;
    EXPECT_EQ(dup_key_check(list).size(), c.found ? 1u : 0u) << label;
    EXPECT_TRUE(el_tree_check_all(list, scratch)) << label << " repaired";
  }
}

// Checks on one thread in turn, long lists before shorter ones and again after: what one check
// left in its table neither makes a clash in the next nor hides one.
TEST(KeyCheck, EachCheckStartsFromAnEmptyTable) {
  struct Step {
    size_t count;
    const char* prefix;
    bool clash;  // the last key repeats the first
  };
  const Step steps[] = {
      {3000, "a-", false}, {40, "a-", false}, {40, "a-", true},  {3000, "b-", true},
      {9, "b-", false},    {600, "a-", false}, {2000, "a-", true}, {17, "c-", false},
  };
  for (const Step& st : steps) {
    std::vector<El> kids;
    for (size_t i = 0; i < st.count; ++i) kids.push_back(keyed(st.prefix + std::to_string(i)));
    if (st.clash) kids.back().key = *kids.front().key;
    const El root = el_children(El{}, std::move(kids));
    std::vector<uint64_t> scratch;
    EXPECT_EQ(el_tree_check_all(root, scratch), !st.clash) << st.count << " " << st.prefix << " " << st.clash;
  }
}

TEST(KeyCheck, MessageNamesTheFullPath) {
  El list = parent_of({"x", "", "y"});
  list.children[2] = el_children(El{}, {keyed("dup"), keyed("dup")});
  list.key = "list";
  El root = el_child(El{}, std::move(list));
  std::vector<DupKey> out = dup_key_check(root);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, "dup");
  EXPECT_EQ(out[0].message,
            "duplicate sibling key \"dup\" under #0/list/#2: first at unknown (build with debug "
            "assertions for source locations), again at unknown (build with debug assertions for "
            "source locations); give siblings unique keys");
  EXPECT_EQ(*root.children[0].children[2].children[1].key, "dup#dup1");
}

// Elements with one child are passed over quickly: a clash under a chain of them, or among
// labelled rows (a row and its one leaf), is still found.
TEST(KeyCheck, ClashesUnderOnlyChildrenAreFound) {
  struct Case {
    int depth;  // only children above the clashing pair
    int rows;   // labelled rows beside the chain
  };
  const Case cases[] = {{1, 0}, {3, 0}, {1, 12}, {2, 3}};
  for (const Case& c : cases) {
    El inner = el_children(El{}, {keyed("d"), keyed("d")});
    for (int i = 0; i < c.depth; ++i) inner = el_child(El{}, std::move(inner));
    std::vector<El> kids;
    for (int i = 0; i < c.rows; ++i) kids.push_back(el_child(keyed("row-" + std::to_string(i)), El{}));
    kids.push_back(std::move(inner));
    El root = el_children(El{}, std::move(kids));
    std::vector<uint64_t> scratch;
    EXPECT_FALSE(el_tree_check_all(root, scratch)) << c.depth << " " << c.rows;
    EXPECT_EQ(dup_key_check(root).size(), 1u) << c.depth << " " << c.rows;
    EXPECT_TRUE(el_tree_check_all(root, scratch)) << "renamed";
  }
}

TEST(KeyCheck, KeysAreEscapedInMessages) {
  El root = parent_of({"a\"\n\\", "a\"\n\\"});
  root.key = "top";
  std::vector<DupKey> out = dup_key_check(root);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].message.find("key \"a\\\"\\n\\\\\" under top:"), std::string::npos) << out[0].message;
}

TEST(KeyCheck, VirtualStackChildrenAreExempt) {
  El stack = parent_of({"r", "r"});
  stack.props.mut().virtualize = 20.0f;
  El root = el_child(El{}, std::move(stack));
  EXPECT_TRUE(dup_key_check(root).empty());
  EXPECT_EQ(child_keys(root.children[0]), (std::vector<std::string>{"r", "r"}));
}

TEST(KeyCheck, MemoSharedChildrenCountFirst) {
  El e;
  e.content = Box<MemoNode>(MemoNode{});
  e.content->shared = Rc<MemoShared>::make();
  e.content->shared->children = {keyed("a"), keyed("a")};
  std::vector<uint64_t> scratch;
  // Without own children the shared ones are not compared with each other.
  EXPECT_TRUE(el_tree_check_all(e, scratch));
  e.children.push_back(keyed("a"));
  EXPECT_FALSE(el_tree_check_all(e, scratch));
  Rc<MemoShared> shared = e.content->shared;
  std::vector<DupKey> out = dup_key_check(e);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_FALSE(e.content) << "shared children are spliced in before renaming";
  EXPECT_EQ(child_keys(e), (std::vector<std::string>{"a", "a#dup1", "a#dup2"}));
  EXPECT_EQ(*shared->children[1].key, "a") << "the memo store's copy is untouched";
}

TEST(KeyCheck, WarningsGoToStderrOncePerKey) {
  El root = parent_of({"k", "k", "k"});
  ::testing::internal::CaptureStderr();
  deliver_dup_key_warnings(dup_key_check(root), nullptr);
  El again = parent_of({"k", "k"});
  deliver_dup_key_warnings(dup_key_check(again), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "zarn: duplicate sibling key \"k\" under #0: first at unknown (build with debug "
            "assertions for source locations), again at unknown (build with debug assertions for "
            "source locations); give siblings unique keys; the later one is renamed k#dupN\n");

  std::vector<std::string> diagnostics = {"stale"};
  El third = parent_of({"q", "q"});
  deliver_dup_key_warnings(dup_key_check(third), &diagnostics);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("\"q\""), std::string::npos);
}

}  // namespace
}  // namespace zarn::el_key_check_test
