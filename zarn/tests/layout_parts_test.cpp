// Anchored placement, mirroring, aspect fitting, layout read-back and the key index.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/anchor/anchored_place.h"
#include "zarn/src/runtime/commit/relayout.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/layout_read/layout_read.h"

namespace zarn::layout_parts_test {

// A record with what the index reads: a key, a key path, named links.
struct TestRecord {
  // Empty for a record without a name, and key_index_key then returns null.
  std::optional<std::string> key;
  std::string path;
  std::vector<std::string> links;
};
// The pointer and the view below point into the record, so the record must outlive their use.
// These functions sit in TestRecord's own namespace, outside the unnamed one, where
// argument-dependent lookup can find them from a template.
const std::string* key_index_key(const TestRecord& r) { return r.key ? &*r.key : nullptr; }
std::string_view key_index_path(const TestRecord& r) { return r.path; }
template <typename F>
void key_index_link_names(const TestRecord& r, F&& fn) {
  for (const std::string& l : r.links) fn(l);
}

namespace {

// An anchor lists left, top, right and bottom, so {50, 250, 100, 270} is 50 across and 20 down.
struct PlaceCase {
  const char* name;
  AnchorSide side;
  AnchorAlign align;
  AnchorRect anchor;
  float w, h;
  uint8_t snap;
  float x, y;
};

TEST(AnchoredPlace, FlipsClampsAndSnaps) {
  const float W = 400, H = 300;
  // With a gap of 4 and a margin of 8, boxes that fit lie within 8..392 across and 8..292 down.
  // The first case would span 274 to 314 below, past 292, so it goes above: 250 - 4 - 40 = 206. In
  // the second, above gives 20 - 4 - 40 = -24, so it stays at 274. Start to end: 300 + 100 = 400
  // is past 392, so it moves to 390 - 100 = 290.
  const PlaceCase cases[] = {
      // Below near the bottom edge flips above when above leaves 8 px.
      {"flip above", AnchorSide::kBelow, AnchorAlign::kStart, {50, 250, 100, 270}, 60, 40, 0, 50,
       206},
      // Above would cross the top margin: stays below and is not clamped from below.
      {"stay below", AnchorSide::kBelow, AnchorAlign::kStart, {50, 20, 100, 270}, 60, 40, 0, 50,
       274},
      // A centred menu wider than the viewport sits at the left margin.
      {"wide centred", AnchorSide::kBelow, AnchorAlign::kCenter, {100, 10, 150, 30}, 500, 40, 0,
       8, 34},
      // End alignment crossing the left margin switches to start when start fits.
      {"end to start", AnchorSide::kBelow, AnchorAlign::kEnd, {10, 10, 40, 30}, 100, 20, 0, 10,
       34},
      // ...and stays clamped when start does not fit either.
      {"end clamped", AnchorSide::kBelow, AnchorAlign::kEnd, {350, 10, 380, 30}, 390, 20, 0, 8,
       34},
      // Start alignment crossing the right margin switches to end when it leaves the margin.
      {"start to end", AnchorSide::kBelow, AnchorAlign::kStart, {300, 10, 390, 30}, 100, 20, 0,
       290, 34},
      {"above", AnchorSide::kAbove, AnchorAlign::kStart, {50, 100, 90, 120}, 30, 20, 0, 50, 76},
      {"above flips below", AnchorSide::kAbove, AnchorAlign::kStart, {50, 10, 90, 30}, 30, 20, 0,
       50, 34},
      {"right flips left", AnchorSide::kRight, AnchorAlign::kStart, {300, 50, 380, 70}, 60, 20, 0,
       236, 50},
      {"left", AnchorSide::kLeft, AnchorAlign::kCenter, {200, 50, 240, 70}, 60, 30, 0, 136, 45},
      {"snap up", AnchorSide::kBelow, AnchorAlign::kStart, {10.5f, 10, 50, 30}, 20, 20, 1, 11,
       34},
      {"snap down", AnchorSide::kBelow, AnchorAlign::kStart, {10.49f, 10, 50, 30}, 20, 20, 1, 10,
       34},
  };
  for (const PlaceCase& c : cases) {
    AnchorSpec spec;
    spec.gap = 4;
    spec.side = c.side;
    spec.align = c.align;
    spec.snap = c.snap;
    PlacedPoint p = anchored_place(spec, c.anchor, c.w, c.h, W, H);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
  }
}

// A gap that is not a number places as the 8-pixel margin would, along the side's axis only.
TEST(AnchoredPlace, NonFiniteGapCountsAsTheMargin) {
  for (float gap : {NAN, INFINITY, -INFINITY}) {
    AnchorSpec spec;
    spec.gap = gap;
    // Side and alignment keep their defaults, which act as below and start: y is 120 + 8 = 128 and
    // x stays 50.
    PlacedPoint p = anchored_place(spec, {50, 100, 90, 120}, 30, 20, 400, 300);
    EXPECT_FLOAT_EQ(p.x, 50) << gap;
    EXPECT_FLOAT_EQ(p.y, 128) << gap;
    spec.side = AnchorSide::kRight;
    p = anchored_place(spec, {50, 100, 90, 120}, 30, 20, 400, 300);
    EXPECT_FLOAT_EQ(p.x, 98) << gap;
    // To the right there is 400 - 8 - (10 + 8) = 374 px, less than the 500 asked for, so a limit
    // must come back.
    std::optional<float> limit = anchor_constrain_limit(spec, {0, 100, 10, 120}, 500, 1, 400, 300);
    ASSERT_TRUE(limit) << gap;
    EXPECT_TRUE(std::isfinite(*limit)) << gap;
  }
}

// EXPECT_DEATH runs the call in a child process and matches its error output against "clamp", so
// the process has to end with that word in its message.
TEST(AnchoredPlace, NanSizeIsFatal) {
  AnchorSpec spec;
  EXPECT_DEATH(anchored_place(spec, {0, 0, 10, 10}, NAN, 10, 100, 100), "clamp");
}

TEST(AnchoredPlace, ConstrainLimitsToTheLargerRoom) {
  AnchorSpec spec;
  spec.side = AnchorSide::kBelow;
  spec.gap = 4;
  // Room above: 100 - 4 - 8 = 88; below: 300 - 8 - 124 = 168.
  EXPECT_FALSE(anchor_constrain_limit(spec, {0, 100, 10, 120}, 150, 1, 400, 300).has_value());
  // 200 exceeds the larger room of 168, and floor(168 - 0.5) gives 167. The 150 above fits and
  // gets no limit.
  std::optional<float> l = anchor_constrain_limit(spec, {0, 100, 10, 120}, 200, 1, 400, 300);
  ASSERT_TRUE(l.has_value());
  EXPECT_FLOAT_EQ(*l, 167);
  // With an inherited scale of 2 the gap and the size count twice; the limit is unscaled.
  std::optional<float> s = anchor_constrain_limit(spec, {0, 100, 10, 120}, 100, 2, 400, 300);
  // The gap becomes 8, so the room below is 300 - 8 - 128 = 164, and the size becomes 200, which
  // exceeds it. floor(163.5) = 163 is halved to 81.5 to undo the scale.
  ASSERT_TRUE(s.has_value());
  EXPECT_FLOAT_EQ(*s, std::floor(164.0f - 0.5f) / 2.0f);
}

TEST(AnchorMirror, RightToLeftChildren) {
  EXPECT_FLOAT_EQ(anchor_mirror_x(400, 10, 100), 290);
  EXPECT_FLOAT_EQ(anchor_mirror_x(400, 0, 400), 0);
}

TEST(AspectFit, FitsInsideTheNode) {
  struct Case {
    float r, w, h, ew, eh;
  } cases[] = {{2, 300, 100, 200, 100}, {2, 100, 300, 100, 50}, {1, -5, 10, 0, 0},
               {2, 80, NAN, 80, 40}};
  // The ratio is width over height. 300x100 at 2 is limited by its height, 100 * 2 = 200; 100x300
  // by its width, 100 / 2 = 50. A negative side gives an empty size, and a NaN height leaves the
  // width to decide: 80 / 2 = 40.
  for (const Case& c : cases) {
    AspectFitSize s = aspect_fit_size(c.r, c.w, c.h);
    EXPECT_FLOAT_EQ(s.width, c.ew) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.height, c.eh) << c.w << "x" << c.h;
  }
  layout::LayoutStyle st = aspect_fit_style(layout::LayoutStyle{}, 2, 300, 100);
  EXPECT_FLOAT_EQ(st.width, 200);
  EXPECT_FLOAT_EQ(st.height, 100);
  EXPECT_EQ(st.unit(layout::DimSlot::Width), layout::SizeUnit::Length);
}

TEST(LayoutRead, ReportsMovesPastHalfAPixelFromTheLastReport) {
  LayoutReadTable table;
  std::vector<LayoutEvent> queue;
  // Each call is one pass over element 7 with a new x. The calls share the table and queue, so
  // each result depends on those before it.
  auto pass = [&](float x, bool quiet = false) {
    LayoutReadEntry e{7, "root/item", {x, 0, 10, 10}};
    return layout_read_pass(table, std::span(&e, 1), {}, quiet, false, queue, 1, 1);
  };
  EXPECT_TRUE(pass(0));  // a new element always reports
  EXPECT_FALSE(pass(0.4f));
  EXPECT_TRUE(pass(0.8f));  // measured against 0, not 0.4
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[1].kind, kEventElementLayout);
  EXPECT_FLOAT_EQ(queue[1].rect.x, 0.8f);
  EXPECT_FALSE(pass(5, true));  // quiet refreshes the table
  EXPECT_FALSE(pass(5));
  EXPECT_TRUE(pass(6));
}

TEST(LayoutRead, WindowPassKeepsTheLatestEventPerKeyPath) {
  LayoutReadTable table;
  std::vector<LayoutEvent> queue;
  // An element event already queued for the same path. It must survive, as replacement goes by
  // kind as well as path.
  queue.push_back({kEventElementLayout, "a", {}, 0, 0});
  LayoutReadEntry e1{1, "a", {0, 0, 10, 10}}, e2{1, "a", {20, 0, 10, 10}};
  LayoutReadTransform t{100, 50, 2};
  EXPECT_TRUE(layout_read_pass(table, std::span(&e1, 1), t, false, true, queue, 0, 0));
  EXPECT_TRUE(layout_read_pass(table, std::span(&e2, 1), t, false, true, queue, 0, 0));
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].kind, kEventElementLayout);
  EXPECT_EQ(queue[1].kind, kEventWindowLayout);
  // The transform scales by 2 and then adds the offset: 20 * 2 + 100 = 140 across and 0 * 2 + 50 =
  // 50 down. The values come from e2, whose event replaced e1's.
  EXPECT_FLOAT_EQ(queue[1].rect.x, 140);
  EXPECT_FLOAT_EQ(queue[1].rect.y, 50);
  EXPECT_FLOAT_EQ(queue[1].rect.width, 20);
}

TEST(LayoutRead, TargetNames) {
  const std::string selection = "\x01selection", window = "\x01window:menu/item";
  EXPECT_EQ(layout_read_parse_target(selection).kind, ReadTargetKind::kSelection);
  ReadTarget w = layout_read_parse_target(window);
  EXPECT_EQ(w.kind, ReadTargetKind::kWindow);
  EXPECT_EQ(w.path, "menu/item");
  EXPECT_EQ(layout_read_parse_target("tab-sessions").kind, ReadTargetKind::kPath);
  std::vector<TestRecord> recs = {{"a", "a", {}}, {"b", "a/#0/b", {}}};
  // Segments that start with "#" are skipped in matching, so "a/b" finds "a/#0/b".
  EXPECT_EQ(layout_read_key_scan(std::span<const TestRecord>(recs), "a/b"), 1u);
  EXPECT_FALSE(layout_read_key_scan(std::span<const TestRecord>(recs), "x/b").has_value());
  // (1000 - 301) / 2 is 349.5, which rounds up to 350.
  EXPECT_EQ(tool_center_on_display(0, 1000, 301), 350);
}

// The tests name records by position, 0 for "A" to 8 for the last, so inserting or reordering
// entries changes the numbers they expect.
std::vector<TestRecord> sample() {
  return {
      {"A", "A", {}},
      {"row", "A/row", {"docs", "docs"}},  // two links with one name: listed once
      {"B", "B", {}},
      {"row", "B/row", {"docs"}},
      {"a", "a", {}},
      {"b/c", "a/b/c", {}},
      {std::nullopt, "#6", {"help"}},
      {"list", "#6/list", {}},
      {"item", "#6/list/#4/item", {"list/help"}},
  };
}

TEST(KeyIndex, LookupsWithRepeatedKeysAndSuffixes) {
  std::vector<TestRecord> recs = sample();
  std::span<const TestRecord> t(recs);
  KeyIndex index;
  key_index_rebuild(index, t);
  // by_key holds the lowest index for a key and next_same_key chains upward from it: 1, then 3,
  // then kNoElement.
  EXPECT_EQ(index.by_key.at(key_hash("row")), 1u);
  EXPECT_EQ(index.next_same_key[1], 3u);
  EXPECT_EQ(index.next_same_key[3], kNoElement);
  EXPECT_EQ(key_index_lookup_path(index, t, "B/row"), 3u);
  EXPECT_EQ(key_index_lookup_path(index, t, "row"), 1u);  // the lowest index wins
  // The key here is "b/c", so looking up the last segment "c" alone would miss it; a longer suffix
  // must be tried as well.
  EXPECT_EQ(key_index_lookup_path(index, t, "a/b/c"), 5u);
  EXPECT_EQ(key_index_lookup_path(index, t, "list/item"), 8u);
  EXPECT_FALSE(key_index_lookup_path(index, t, "C/row").has_value());
  EXPECT_FALSE(key_index_lookup_path(index, t, "nothing").has_value());
  std::string c = "c";
  EXPECT_TRUE(key_path_matches("a/b/c", "#0/a/#2/b/c", &c));
  // Equal paths are not enough: with no key the match fails.
  EXPECT_FALSE(key_path_matches("a/b/c", "#0/a/#2/b/c", nullptr));
}

TEST(KeyIndex, LinkNamesResolveAscendingWithoutDuplicates) {
  std::vector<TestRecord> recs = sample();
  KeyIndex index;
  key_index_rebuild(index, std::span<const TestRecord>(recs));
  EXPECT_EQ(key_index_resolve(index, "docs"), (std::vector<uint32_t>{1, 3}));
  // The text and each "/"-suffix: "list/help" and "help".
  EXPECT_EQ(key_index_resolve(index, "list/help"), (std::vector<uint32_t>{6, 8}));
  EXPECT_TRUE(key_index_resolve(index, "none").empty());
  std::vector<uint32_t> many;
  // The test precedes the decrement, so i runs from 39 to 0 without wrapping. The remainders are
  // 14..0 and then 24..0: unsorted, 0..14 twice, 25 distinct values.
  for (uint32_t i = 40; i-- > 0;) many.push_back(i % 25);
  key_index_sort_unique(many);
  ASSERT_EQ(many.size(), 25u);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(KeyIndex, EmptyTable) {
  std::vector<TestRecord> none;
  KeyIndex index;
  key_index_rebuild(index, std::span<const TestRecord>(none));
  EXPECT_TRUE(index.by_key.empty());
  EXPECT_FALSE(key_index_lookup_path(index, std::span<const TestRecord>(none), "a").has_value());
  EXPECT_TRUE(key_index_resolve(index, "a").empty());
}

}  // namespace
}  // namespace zarn::layout_parts_test
