// Relayout runs: placeholders get a run of their subtree unless marked.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zarn/src/runtime/commit/relayout_collect.h"

namespace zarn::relayout_collect_test {

struct RunRecord {
  std::optional<uint32_t> parent;
  bool placeholder = false;
  std::optional<std::string> key;
  std::string path;
};
std::optional<uint32_t> relayout_parent(const RunRecord& r) { return r.parent; }
bool relayout_placeholder(const RunRecord& r) { return r.placeholder; }
const std::string* key_index_key(const RunRecord& r) { return r.key ? &*r.key : nullptr; }
std::string_view key_index_path(const RunRecord& r) { return r.path; }
template <typename F>
void key_index_link_names(const RunRecord&, F&&) {}

namespace {

TEST(RelayoutCollect, PlaceholderSubtreesBecomeRuns) {
  // 0 root; 1 placeholder under the root with children 2, 3; 4 deep placeholder under 3 with
  // child 5; 6 a plain element; 7 a placeholder without children.
  std::vector<RunRecord> recs = {
      {std::nullopt, false, "root", "root"},
      {0, true, std::nullopt, "root/#0"},
      {1, false, "a", "root/#0/a"},
      {1, false, "b", "root/#0/b"},
      {3, true, std::nullopt, "root/#0/b/#0"},
      {4, false, "c", "root/#0/b/#0/c"},
      {0, false, "d", "root/d"},
      {0, true, std::nullopt, "root/#2"},
  };
  std::span<const RunRecord> t(recs);
  KeyIndex index;
  key_index_rebuild(index, t);
  std::vector<RelayoutRun> runs;
  std::vector<uint8_t> marks;
  relayout_collect(t, std::span<const std::string_view>(), index, runs, marks);
  // Record 1 is marked by its children (plain elements mark their ancestors), so its run is
  // itself alone; record 4 likewise (through 5); record 7 is unmarked and has no subtree.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 1u);
  EXPECT_EQ(runs[0].length, 1u);
  EXPECT_EQ(runs[1].first, 4u);
  EXPECT_EQ(runs[1].length, 1u);
  EXPECT_EQ(runs[2].first, 7u);
  EXPECT_EQ(runs[2].length, 1u);
  EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(RelayoutCollect, UnmarkedPlaceholderTakesItsWholeSubtree) {
  // A placeholder deep in the tree whose children are placeholders too: nothing marks it.
  std::vector<RunRecord> recs = {
      {std::nullopt, false, "root", "root"},
      {0, false, "x", "root/x"},
      {1, false, "y", "root/x/y"},
      {2, true, std::nullopt, "root/x/y/#0"},
      {3, true, std::nullopt, "root/x/y/#0/#0"},
      {4, true, std::nullopt, "root/x/y/#0/#0/#0"},
      {1, false, "z", "root/x/z"},
  };
  std::span<const RunRecord> t(recs);
  KeyIndex index;
  key_index_rebuild(index, t);
  std::vector<RelayoutRun> runs;
  std::vector<uint8_t> marks;
  relayout_collect(t, std::span<const std::string_view>(), index, runs, marks);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 3u);
  EXPECT_EQ(runs[0].first_again, 3u);
  EXPECT_EQ(runs[0].length, 3u);
  // A virtual list, found through the key index, marks its element and that element's ancestors.
  std::string_view keys[] = {"x/y"};
  relayout_collect(t, std::span<const std::string_view>(keys), index, runs, marks);
  EXPECT_EQ(marks[2], 1);
}

}  // namespace
}  // namespace zarn::relayout_collect_test
