/*
 * Checks how ranges attached to a text are carried over when the text itself changes. The first
 * test moves spans and objects into a paragraph whose objects are surrounded by three-byte marks;
 * the others move ranges across an elision, where a stretch of text gives way to a three-byte
 * ellipsis. The ranges are half-open byte ranges, and the expected numbers can be worked out from
 * those two mark sizes.
 */
#include <gtest/gtest.h>

#include "zarn/src/text/ranged_records.h"

namespace zarn::text_ranged_records_test {
namespace {

TextSpan span(uint32_t s, uint32_t e) {
  TextSpan t;
  t.start = s;
  t.end = e;
  return t;
}

TEST(RangedRecords, SpansAndObjectsIntoAParagraph) {
  const std::pair<uint32_t, uint32_t> pairs[] = {{2, 5}};
  ParagraphSpan p{10, 20, pairs};
  struct Case {
    uint32_t s, e;
    std::optional<std::pair<uint32_t, uint32_t>> want;
  };
  // The object at [2, 5) in the paragraph is [12, 15) in the text. A span over it starts before
  // the open mark at 2 and ends after the close mark at 5 + 6 = 11.
  const Case cases[] = {
      {12, 15, std::pair{2u, 11u}},  // the object's content: both markers included
      {15, 20, std::pair{11u, 16u}},
      {5, 30, std::pair{0u, 16u}},   // clamped to the paragraph
      {0, 10, std::nullopt},         // ends where the paragraph starts
      {20, 25, std::nullopt},
  };
  for (const Case& c : cases) {
    auto out = spans_in_paragraph(std::vector{span(c.s, c.e)}, p);
    if (!c.want) {
      EXPECT_TRUE(out.empty()) << c.s;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.s;
    EXPECT_EQ(std::pair(out[0].start, out[0].end), *c.want) << c.s;
  }

  InlineObject inside, before, after;
  inside.start = 12, inside.end = 15;
  before.start = 8, before.end = 12;
  after.start = 18, after.end = 22;
  auto objs = objects_in_paragraph(std::vector{before, inside, after}, p);
  ASSERT_EQ(objs.size(), 1u);
  // An object's range excludes the marks, unlike a span's: 2 + 3 = 5 to 5 + 3 = 8. Objects that
  // cross a paragraph edge are dropped, not clamped.
  EXPECT_EQ(objs[0].start, 5u);
  EXPECT_EQ(objs[0].end, 8u);
}

TEST(RangedRecords, AcrossAnElision) {
  struct Case {
    uint32_t s, e, s2, e2;
  };
  // Eliding [10, 20) of a 30-byte text.
  const Case cases[] = {{0, 5, 0, 5},     {25, 28, 18, 21}, {5, 15, 5, 13},  {12, 25, 13, 18},
                        {12, 18, 13, 13}, {10, 15, 13, 13}, {10, 25, 10, 18}};
  std::vector<TextSpan> in;
  std::vector<RangeRecord> ranges;
  std::vector<OutlineRecord> outlines;
  for (const Case& c : cases) {
    in.push_back(span(c.s, c.e));
    ranges.push_back(RangeRecord{c.s, c.e, 0, {}});
    outlines.push_back(OutlineRecord{{}, c.s, c.e, 1.0f});
  }
  std::vector<TextSpan> out = {span(99, 100)};
  rebase_text_runs(10, 20, in, out);
  // The entry put in beforehand must be gone. Collapsed runs stay in the list, so an index still
  // names the same span; the record functions below drop them instead.
  ASSERT_EQ(out.size(), std::size(cases));
  size_t non_empty = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(out[i].start, cases[i].s2) << i;
    EXPECT_EQ(out[i].end, cases[i].e2) << i;
    non_empty += cases[i].s2 < cases[i].e2;
  }
  EXPECT_EQ(rebase_range_records(10, 20, ranges).size(), non_empty);
  EXPECT_EQ(rebase_outlines(10, 20, outlines).size(), non_empty);
  EXPECT_EQ(rebase_decorations<OutlineRecord>(10, 20, outlines).size(), non_empty);

  ranges.push_back(RangeRecord{0, 5, 2, {}});  // flag word 2 is never drawn across an elision
  EXPECT_EQ(rebase_range_records(10, 20, ranges).size(), non_empty);
}

TEST(RangedRecords, CutOffEndKeepsTheStyleOnTheEllipsis) {
  std::vector<TextSpan> out;
  rebase_text_runs(10, 30, std::vector{span(4, 30)}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 4u);
  // The end moves from 30 to 30 - 20 + 3 = 13, just after the ellipsis.
  EXPECT_EQ(out[0].end, 13u);
}

}  // namespace
}  // namespace zarn::text_ranged_records_test
