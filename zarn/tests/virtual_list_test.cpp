// The list state of virtual lists: offsets, visible and realised ranges, staleness, anchors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn::virtual_list_test {
namespace {

std::vector<std::string> keys(int n, int from = 0) {
  std::vector<std::string> k;
  for (int i = from; i < from + n; ++i) k.push_back("k" + std::to_string(i));
  return k;
}

// n rows of height h in a viewport of height `extent`, measured.
VirtualListState list(int n, float h, float extent, float gap = 0) {
  VirtualListState s;
  s.gap = gap;
  s.viewport_extent = extent;
  virtual_list_set_estimate(s, h);
  virtual_list_realise_rows(s, keys(n), 1, false, 0);
  return s;
}

TEST(VirtualList, EmptyList) {
  VirtualListState s = list(0, 20, 100);
  EXPECT_EQ(virtual_list_visible_range(s, false, 50), (std::pair<uint64_t, uint64_t>{0, 0}));
  EXPECT_FALSE(virtual_list_window_stale(s, false, 50));
  EXPECT_EQ(virtual_list_window_excess(s, false, 50), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(std::vector<float>(virtual_list_offsets(s).begin(), virtual_list_offsets(s).end()),
            (std::vector<float>{0}));
  virtual_list_set_window(s, 0, 0);
  EXPECT_EQ(s.lead_space, 0);
  EXPECT_EQ(s.trail_space, 0);
}

TEST(VirtualList, VisibleRangeEdges) {
  // 10 rows of 20, viewport 50: content 200, maximum scroll 150.
  struct Case {
    float y;
    bool follow;
    uint64_t first, end;
  };
  const Case cases[] = {
      {0, false, 0, 3},      // row 2 starts at 40 < 50
      {20, false, 1, 4},     // row 0 ends exactly at 20: not visible; row 3 starts at 60 < 70
      {30, false, 1, 4},     // row 4 starts at 80, exactly the bottom: not visible
      {-40, false, 0, 3},    // clamped to 0
      {1000, false, 7, 10},  // clamped to the maximum scroll
      {0, true, 7, 10},      // following the end
  };
  for (const Case& c : cases) {
    VirtualListState s = list(10, 20, 50);
    EXPECT_EQ(virtual_list_visible_range(s, c.follow, c.y), (std::pair<uint64_t, uint64_t>{c.first, c.end}))
        << c.y;
  }
  // Shorter than the viewport: everything is visible at any offset.
  VirtualListState short_list = list(3, 20, 100);
  EXPECT_EQ(virtual_list_visible_range(short_list, false, 70), (std::pair<uint64_t, uint64_t>{0, 3}));
}

TEST(VirtualList, WindowOverscansTwoViewportsAndSpacersAddUp) {
  VirtualListState s = list(1000, 20, 100, 4);
  virtual_list_compute_window(s, false, nullptr, 2400);
  // Rows are 24 apart; the window reaches from 2400 - 200 to 2400 + 300.
  EXPECT_EQ(s.window_start, 2200u / 24);
  EXPECT_EQ(s.window_end, 113u);
  const float realised = (s.window_end - s.window_start) * 24.0f - 4.0f;
  EXPECT_FLOAT_EQ(s.lead_space + realised + s.trail_space, virtual_list_content_end(s));
  EXPECT_FALSE(virtual_list_window_stale(s, false, 2400));
  EXPECT_TRUE(virtual_list_window_stale(s, false, s.lead_space + 10)) << "near the first realised row";

  // Following the end: the window ends at the last row and holds at least 32 rows.
  virtual_list_compute_window(s, true, nullptr, 0);
  EXPECT_EQ(s.window_end, 1000u);
  EXPECT_LE(s.window_start, 1000u - 32u);
  EXPECT_FALSE(s.anchor);
  EXPECT_FALSE(virtual_list_window_stale(s, true, 0));
  virtual_list_set_window(s, 0, 999);
  EXPECT_TRUE(virtual_list_window_stale(s, true, 0));
}

TEST(VirtualList, BudgetedWindowSkipsExemptRows) {
  VirtualListState s = list(100, 10, 100);
  std::unordered_set<std::string> skip;
  virtual_list_compute_window(s, false, &skip, 500);
  // Half a viewport of rows beyond each edge of the visible rows 50..60.
  EXPECT_EQ(s.window_start, 45u);
  EXPECT_EQ(s.window_end, 65u);
  for (int i = 40; i < 45; ++i) skip.insert("k" + std::to_string(i));
  virtual_list_compute_window(s, false, &skip, 500);
  EXPECT_EQ(s.window_start, 40u) << "exempt rows cost nothing";
}

TEST(VirtualList, RealiseCarriesHeightsAndCapturesTheAnchor) {
  VirtualListState s = list(50, 20, 100);
  virtual_list_record_row_height(s, "k10", 35);
  EXPECT_TRUE(s.offsets_dirty);
  virtual_list_offsets(s);
  virtual_list_record_row_height(s, "k10", 35);
  EXPECT_FALSE(s.offsets_dirty) << "an equal height changes nothing";
  virtual_list_record_row_height(s, "nope", 99);

  // Five rows of 20 inserted above the top row: the anchor shifts by their height.
  const float y = 215;  // inside row 10 (200..235)
  std::vector<std::string> next = keys(5, 100);
  for (const std::string& k : keys(50)) next.push_back(k);
  std::optional<ListAnchor> anchor = virtual_list_realise_rows(s, next, 2, true, y);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->key, "k10");
  EXPECT_EQ(anchor->offset, 200);
  s.anchor = anchor;
  EXPECT_EQ(virtual_list_row_offset(s), 100.0f);
  EXPECT_EQ(s.row_heights[15], 35.0f) << "measured heights move with their keys";
  EXPECT_TRUE(s.rows_changed);
  EXPECT_TRUE(s.rows_kept);

  // The same keys again keep the change flags but reset the report.
  s.reported_range = std::pair<uint64_t, uint64_t>{1, 2};
  s.rows_changed = false;
  virtual_list_realise_rows(s, next, 3, false, 0);
  EXPECT_FALSE(s.rows_changed);
  EXPECT_FALSE(s.reported_range);
}

TEST(VirtualList, ReuseAnswersAreKeptOnlyForLiveRows) {
  VirtualListState s = list(10, 20, 100);
  s.rows_changed = false;  // as after the commit of the build that realised them
  EXPECT_FALSE(virtual_list_row_needs_measure(s, 3, 1)) << "a row of this build";
  EXPECT_TRUE(virtual_list_row_needs_measure(s, 3, 2)) << "a row of an earlier build";
  EXPECT_EQ(s.reused_keys.count("k3"), 1u);
  virtual_list_realise_rows(s, keys(5, 20), 2, false, 0);
  EXPECT_TRUE(s.reused_keys.empty());
}

TEST(VirtualListDeath, RowKeysMustBeUnique) {
  VirtualListState s;
  EXPECT_DEATH(virtual_list_realise_rows(s, {"a", "b", "a"}, 1, false, 0), "virtual row keys must be unique");
}

}  // namespace
}  // namespace zarn::virtual_list_test
