// A rich field as its text draws it: overlapping marks become disjoint runs that carry both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/el/edit_display.h"

namespace zarn::edit_display_test {
namespace {

TEST(EditDisplay, OverlappingMarksDrawAsDisjointRunsWithBothStyles) {
  EditState e;
  e.rich = true;
  e.text = "abcdef";
  // The ranges 0-4 and 2-6 share 2-4, so the text has to be cut at 0, 2, 4 and 6. With fewer cuts
  // "cd" could carry only one of the two styles.
  e.marks = {EditMark{{EditMarkTag::Bold, {}}, 0, 4}, EditMark{{EditMarkTag::Italic, {}}, 2, 6}};
  TextStyle style;
  style.weight = 400;
  const El el = text_field_el(e, style);
  ASSERT_TRUE(el.text.get());
  const std::vector<TextSpan>& spans = el.text.get()->spans;
  // The count is asserted, not just expected, because the checks below index three spans and would
  // read past a shorter list.
  ASSERT_EQ(spans.size(), 3u);
  const uint32_t bounds[][2] = {{0, 2}, {2, 4}, {4, 6}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spans[i].start, bounds[i][0]) << i;
    EXPECT_EQ(spans[i].end, bounds[i][1]) << i;
  }
  EXPECT_TRUE(spans[0].weight && !spans[0].italic);
  EXPECT_TRUE(spans[1].weight && spans[1].italic) << "the overlap is bold and italic";
  EXPECT_TRUE(!spans[2].weight && spans[2].italic);
}

}  // namespace
}  // namespace zarn::edit_display_test
