/*
 * Checks that a layout style keeps its meaning in two forms: a compact one made of packed codes
 * and small numbers, and a boxed one that also owns a FullStyle in full for values the compact
 * fields cannot hold. Styles go through expand_layout_style and pack_layout_style, or through
 * setters that edit a LayoutStyle in place, and the tests then look at whether full is set and
 * whether the fields agree. Later tests cover equality between the forms, grid placements and
 * cloning. Each test builds its own styles, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zarn-layout/src/style/convert.h"

namespace zarn::layout::style_convert_test {
namespace {

// Packing must undo expanding, so for a style already in normal form the result equals the input.
LayoutStyle roundtrip(const LayoutStyle& s) { return pack_layout_style(expand_layout_style(s)); }

// Both default styles must survive the trip without a full part. They differ in shrink and
// position (0 and relative for elements, 1 and static for reset nodes), so mixing them up would
// show here.
TEST(CompactStyle, DefaultsPackToThemselves) {
  for (const LayoutStyle& s : {element_default_style(), reset_node_style()}) {
    LayoutStyle r = roundtrip(s);
    EXPECT_FALSE(r.full);
    EXPECT_TRUE(compact_fields_equal(r, s));
  }
  FullStyle e = expand_layout_style(element_default_style());
  EXPECT_EQ(e.flex_shrink, 0.0f);
  EXPECT_EQ(e.position, Position::kRelative);
  EXPECT_TRUE(e.size.width.is_auto() && e.size.height.is_auto() && e.min_size.width.is_auto() &&
              e.max_size.height.is_auto());
  EXPECT_FALSE(e.align_self);
  FullStyle r = expand_layout_style(reset_node_style());
  EXPECT_EQ(r.flex_shrink, 1.0f);
  EXPECT_EQ(r.position, Position::kStatic);
}

// Pins down which values cost an allocation. The bf16 format has no exact 0.1, so that gap boxes,
// while 10 and 12 fit. A zero margin and automatic insets need no full part, but a margin of 3
// does.
TEST(CompactStyle, SettersThatStayCompactOrBox) {
  struct Case {
    const char* name;
    void (*set)(LayoutStyle&);
    bool boxed;
  };
  const Case cases[] = {
      {"gap 10 12", [](LayoutStyle& s) { style_set_gap(s, 10, 12); }, false},
      {"gap 0.1", [](LayoutStyle& s) { style_set_gap(s, 0.1f, 0); }, true},
      {"margin 0", [](LayoutStyle& s) { style_set_margin_left(s, 0); }, false},
      {"margin 3", [](LayoutStyle& s) { style_set_margin_left(s, 3); }, true},
      {"inset auto", [](LayoutStyle& s) {
         auto a = LengthPercentageAuto::automatic();
         style_set_inset(s, a, a, a, a);
       }, false},
      {"inset 24", [](LayoutStyle& s) {
         auto a = LengthPercentageAuto::automatic();
         // One inset that is not automatic is enough to box the style, even with the other three
         // left at auto.
         style_set_inset(s, LengthPercentageAuto::length(24), a, a, a);
       }, true},
      {"border", [](LayoutStyle& s) { style_set_border(s, 1, 1, 1, 1); }, true},
      {"aspect", [](LayoutStyle& s) { style_set_aspect_ratio(s, 1.5f); }, true},
      {"flex 1", [](LayoutStyle& s) { style_set_flex(s, 1); }, false},
      {"flex 0.3", [](LayoutStyle& s) { style_set_flex(s, 0.3f); }, true},
      {"shrink 0.5", [](LayoutStyle& s) { style_set_flex_shrink(s, 0.5f); }, false},
      {"width max-content", [](LayoutStyle& s) { style_set_width(s, Dimension::max_content()); }, false},
      {"width fit-content", [](LayoutStyle& s) { style_set_width(s, Dimension::fit_content()); }, true},
      {"padding 8%", [](LayoutStyle& s) { style_set_padding(s, LengthPercentage::percent(0.08f)); }, false},
  };
  for (const Case& c : cases) {
    // A fresh style for each case, so a full part left by one setter cannot decide the next
    // result.
    LayoutStyle s;
    c.set(s);
    EXPECT_EQ(bool(s.full), c.boxed) << c.name;
  }
}

// Every setter gives what expanding, changing and packing again gives, whatever odd codes the
// compact style holds: a setter that writes one compact field in place must not lose the
// normalising that pack does.
TEST(CompactStyle, SettersAgreeWithExpandChangePack) {
  // A starting style. Several of them write raw bits to reach codes that ordinary setters may not
  // produce, because an in-place setter meets those codes untouched while pack sees them only
  // after expansion.
  struct Base {
    const char* name;
    LayoutStyle (*make)();
  };
  const Base bases[] = {
      {"element default", [] { return element_default_style(); }},
      {"reset node", [] { return reset_node_style(); }},
      {"column, percent padding and gaps, overflow, aligned", [] {
         LayoutStyle s;
         s.set_flex_direction(FlexDirection::kColumnReverse);
         s.set_flex_wrap(FlexWrap::kWrapReverse);
         s.set_overflow(3, 2);
         s.padding_top = 0.25f;
         // The unit is a bit apart from the number: 0.25 with this bit set reads as 25%, without
         // it as a length of 0.25.
         s.units |= kUnitPadTopPercent;
         s.box_modes |= kBoxColumnGapPercent | kBoxBasisZero;
         s.column_gap = bf16_from_f32(0.5f);
         s.align_items = align_byte(5, AlignSafety::kSafe);
         s.align_self = align_byte(9, AlignSafety::kUnsafe);
         s.set_dim(DimSlot::MaxWidth, SizeUnit::MaxContent, 0);
         return s;
       }},
      {"display code grid without a full part", [] {
         LayoutStyle s;
         // Only the compact code says grid here. Packing a grid FullStyle always leaves a full
         // part, as GridIsAlwaysBoxed checks, so this state does not come out of pack.
         s.set_display(DisplayCode::Grid);
         return s;
       }},
      {"display code 6", [] {
         LayoutStyle s;
         // The display code is the low three bits of box_modes. They are cleared before 6 is put
         // in, and the flags above them stay as they were.
         s.box_modes = uint8_t((s.box_modes & ~7u) | 6u);
         return s;
       }},
      {"position code 3", [] {
         LayoutStyle s;
         s.set_position(PositionCode::Full);
         return s;
       }},
      {"wrap code 3", [] {
         LayoutStyle s;
         // Sets both bits of the two-bit wrap field, which gives code 3 whatever was there before.
         s.flex_modes |= 0x0C;
         return s;
       }},
      {"alignment keyword 14", [] {
         LayoutStyle s;
         // An alignment byte has its keyword in the low four bits and its safety in the two above,
         // so 0x0E is keyword 14 with safety 0.
         s.align_items = 0x0E;
         return s;
       }},
      {"alignment safety 3", [] {
         LayoutStyle s;
         // 0x31 splits into safety 3 and keyword 1.
         s.justify_content = 0x31;
         return s;
       }},
      {"alignment high bits", [] {
         LayoutStyle s;
         // 0x82 is keyword 2 with the top bit set, which lies outside both the keyword and the
         // safety bits.
         s.align_content = 0x82;
         return s;
       }},
      {"self alignment high bits", [] {
         LayoutStyle s;
         // 0x43 sets the other bit above the safety field, this time on an alignment that can also
         // be unset.
         s.align_self = 0x43;
         return s;
       }},
      {"boxed by a margin", [] {
         LayoutStyle s;
         style_set_margin_left(s, 3);
         return s;
       }},
  };
  // One edit written twice: set works on the LayoutStyle, change makes the same edit on the
  // expanded FullStyle. A new setter needs both, and they must describe the same result.
  struct Setter {
    const char* name;
    void (*set)(LayoutStyle&);
    void (*change)(FullStyle&);
  };
  // Values are picked for their edges: 0.3 and 0.1 have no exact bf16 form, fit-content needs the
  // full part, and -0 equals 0 in comparison although its bits differ.
  const Setter setters[] = {
      {"width 16", [](LayoutStyle& s) { style_set_width(s, Dimension::length(16)); },
       [](FullStyle& f) { f.size.width = Dimension::length(16); }},
      {"height 50%", [](LayoutStyle& s) { style_set_height(s, Dimension::percent(0.5f)); },
       [](FullStyle& f) { f.size.height = Dimension::percent(0.5f); }},
      {"min width auto", [](LayoutStyle& s) { style_set_min_width(s, Dimension::automatic()); },
       [](FullStyle& f) { f.min_size.width = Dimension::automatic(); }},
      {"min height max-content", [](LayoutStyle& s) { style_set_min_height(s, Dimension::max_content()); },
       [](FullStyle& f) { f.min_size.height = Dimension::max_content(); }},
      {"max width min-content", [](LayoutStyle& s) { style_set_max_width(s, Dimension::min_content()); },
       [](FullStyle& f) { f.max_size.width = Dimension::min_content(); }},
      {"max height -0", [](LayoutStyle& s) { style_set_max_height(s, Dimension::length(-0.0f)); },
       [](FullStyle& f) { f.max_size.height = Dimension::length(-0.0f); }},
      {"height fit-content", [](LayoutStyle& s) { style_set_height(s, Dimension::fit_content()); },
       [](FullStyle& f) { f.size.height = Dimension::fit_content(); }},
      {"padding left 4", [](LayoutStyle& s) { style_set_padding_left(s, 4); },
       [](FullStyle& f) { f.padding.left = LengthPercentage::length(4); }},
      {"padding right 5", [](LayoutStyle& s) { style_set_padding_right(s, 5); },
       [](FullStyle& f) { f.padding.right = LengthPercentage::length(5); }},
      {"padding top 6", [](LayoutStyle& s) { style_set_padding_top(s, 6); },
       [](FullStyle& f) { f.padding.top = LengthPercentage::length(6); }},
      {"padding bottom 7", [](LayoutStyle& s) { style_set_padding_bottom(s, 7); },
       [](FullStyle& f) { f.padding.bottom = LengthPercentage::length(7); }},
      {"padding 10%", [](LayoutStyle& s) { style_set_padding(s, LengthPercentage::percent(0.1f)); },
       [](FullStyle& f) { f.padding = {LengthPercentage::percent(0.1f), LengthPercentage::percent(0.1f),
                                       LengthPercentage::percent(0.1f), LengthPercentage::percent(0.1f)}; }},
      {"padding 3", [](LayoutStyle& s) { style_set_padding(s, LengthPercentage::length(3)); },
       [](FullStyle& f) { f.padding = {LengthPercentage::length(3), LengthPercentage::length(3),
                                       LengthPercentage::length(3), LengthPercentage::length(3)}; }},
      {"shrink 0.5", [](LayoutStyle& s) { style_set_flex_shrink(s, 0.5f); },
       [](FullStyle& f) { f.flex_shrink = 0.5f; }},
      {"shrink 0.3", [](LayoutStyle& s) { style_set_flex_shrink(s, 0.3f); },
       [](FullStyle& f) { f.flex_shrink = 0.3f; }},
      {"flex 2", [](LayoutStyle& s) { style_set_flex(s, 2); },
       [](FullStyle& f) {
         // The flex shorthand sets three fields: the grow factor given, a shrink of 1 and a basis
         // of zero length.
         f.flex_grow = 2;
         f.flex_shrink = 1;
         f.flex_basis = Dimension::length(0);
       }},
      {"flex 0.3", [](LayoutStyle& s) { style_set_flex(s, 0.3f); },
       [](FullStyle& f) {
         f.flex_grow = 0.3f;
         f.flex_shrink = 1;
         f.flex_basis = Dimension::length(0);
       }},
      {"gap 8 4", [](LayoutStyle& s) { style_set_gap(s, 8, 4); },
       [](FullStyle& f) {
         // The first gap argument is the width, between columns, and the second the height,
         // between rows.
         f.gap.width = LengthPercentage::length(8);
         f.gap.height = LengthPercentage::length(4);
       }},
      {"gap 0.1 4", [](LayoutStyle& s) { style_set_gap(s, 0.1f, 4); },
       [](FullStyle& f) {
         f.gap.width = LengthPercentage::length(0.1f);
         f.gap.height = LengthPercentage::length(4);
       }},
  };
  // Every base meets every setter, 12 by 19 or 228 pairs, since a fault may need one odd code and
  // one particular setter together.
  for (const Base& b : bases) {
    for (const Setter& st : setters) {
      const std::string what = std::string(b.name) + ", " + st.name;
      LayoutStyle got = b.make();
      st.set(got);
      // Built anew rather than taken from got, which the setter has already changed.
      const LayoutStyle base = b.make();
      FullStyle f = expand_layout_style(base);
      st.change(f);
      const LayoutStyle want = pack_layout_style(std::move(f));
      // This has to be an ASSERT: it stops the test when only one side is boxed, so the comparison
      // below never dereferences an empty want.full.
      ASSERT_EQ(bool(got.full), bool(want.full)) << what;
      if (got.full) {
        EXPECT_TRUE(*got.full == *want.full) << what;
      }
      // With the full parts compared, copies without them show that the compact fields agree too.
      // That matters for boxed styles as well, whose compact fields can still be read directly.
      LayoutStyle g = got, w = want;
      g.full.reset();
      w.full.reset();
      EXPECT_TRUE(compact_fields_equal(g, w)) << what;
    }
  }
}

// A boxed style keeps usable compact fields: the gap that does not fit reads 0, while the row gap
// of 12 beside it stays exact.
TEST(CompactStyle, BoxedFieldsStillReadConsistently) {
  LayoutStyle s;
  style_set_gap(s, 0.1f, 12);
  ASSERT_TRUE(s.full);
  EXPECT_EQ(s.column_gap, 0) << "a gap bf16 cannot hold is written as 0";
  EXPECT_EQ(bf16_to_f32(s.row_gap), 12.0f);

  LayoutStyle m;
  style_set_margin_left(m, 5);
  ASSERT_TRUE(m.full);
  style_set_margin_left(m, 0);
  EXPECT_FALSE(m.full) << "back to the default unboxes";

  LayoutStyle a;
  auto au = LengthPercentageAuto::automatic();
  style_set_inset(a, au, au, au, au);
  // Setting the insets makes the style absolute even when all four are automatic.
  EXPECT_EQ(a.position(), PositionCode::Absolute);
}

// The full part is required even though nothing but the display differs from a default FullStyle,
// and the compact code must still say grid.
TEST(CompactStyle, GridIsAlwaysBoxed) {
  FullStyle f;
  f.display = Display::kGrid;
  LayoutStyle s = pack_layout_style(f);
  ASSERT_TRUE(s.full);
  EXPECT_EQ(s.display(), DisplayCode::Grid);
}

TEST(CompactStyle, AlignmentBytes) {
  LayoutStyle s;
  EXPECT_FALSE(expand_layout_style(s).align_self);
  s.align_items = 12;
  EXPECT_EQ(expand_layout_style(s).align_items.keyword, ItemAlign::kStretch);
  s.justify_content = align_byte(7, AlignSafety::kSafe);
  FullStyle f = expand_layout_style(s);
  EXPECT_EQ(f.justify_content.keyword, ContentAlign::kSpaceBetween);
  EXPECT_EQ(f.justify_content.safety, AlignSafety::kSafe);
  // Keyword 7 in the low four bits and safe as 2 above them give 2 * 16 + 7 = 39, or 0x27.
  EXPECT_EQ(pack_layout_style(f).justify_content, 0x27);
}

// The keyword lives in the size unit, so the number beside it carries nothing and no full part is
// needed.
TEST(CompactStyle, MaxContentWidthRoundTrips) {
  LayoutStyle s;
  s.set_dim(DimSlot::Width, SizeUnit::MaxContent, 0);
  LayoutStyle r = roundtrip(s);
  EXPECT_FALSE(r.full);
  EXPECT_TRUE(compact_fields_equal(r, s));
}

// layout_style_eq takes a boxed style on either side and must give the same answer in both orders.
TEST(CompactStyle, EqualityAcrossForms) {
  LayoutStyle compact;
  style_set_gap(compact, 8, 8);
  LayoutStyle boxed = compact;
  // Same values in the other form: only the presence of a full part differs, and that must not
  // make the styles unequal.
  boxed.full = FullBox(std::make_unique<FullStyle>(expand_layout_style(compact)));
  EXPECT_TRUE(layout_style_eq(boxed, compact));
  EXPECT_TRUE(layout_style_eq(compact, boxed));
  EXPECT_TRUE(layout_style_eq(boxed, boxed));
  boxed.full->scrollbar_width = 4;
  EXPECT_FALSE(layout_style_eq(boxed, compact));
  boxed.full->scrollbar_width = NAN;
  EXPECT_FALSE(layout_style_eq(boxed, compact));
  // Comparing a style with itself must still look at the values; a shortcut on equal addresses
  // would answer true here.
  EXPECT_FALSE(layout_style_eq(boxed, boxed)) << "NaN never equal";

  LayoutStyle other = compact;
  other.full = FullBox(std::make_unique<FullStyle>(expand_layout_style(compact)));
  // The compact fields still match compact exactly, so the difference is found only if the full
  // part is what counts for a boxed style.
  other.full->flex_grow = 2;
  EXPECT_FALSE(layout_style_eq(other, compact));
}

// A precondition of layout_style_eq: at least one side must be boxed. Two compact styles end the
// process, so callers have to compare those with compact_fields_equal instead.
TEST(CompactStyleDeath, TwoCompactStylesAreUnreachable) {
  LayoutStyle a, b;
  EXPECT_DEATH((void)layout_style_eq(a, b), "internal error: entered unreachable code");
}

// Only the parts that matter to a kind are compared: a name counts for named lines but not for
// numbered ones, and an automatic placement ignores its number, so 3 there changes nothing.
TEST(CompactStyle, GridPlacementEquality) {
  GridPlacement a = GridPlacement::line(2), b = GridPlacement::line(2);
  b.name = "ignored";
  EXPECT_TRUE(grid_placement_eq(a, b));
  GridPlacement n1{GridPlacementKind::kNamedLine, 1, "x"}, n2{GridPlacementKind::kNamedLine, 1, "y"};
  EXPECT_FALSE(grid_placement_eq(n1, n2));
  EXPECT_TRUE(grid_placement_eq(GridPlacement{GridPlacementKind::kAuto, 3, ""}, GridPlacement::automatic()));
  EXPECT_FALSE(grid_placement_eq(GridPlacement::span(2), GridPlacement::line(2)));
}

TEST(CompactStyle, CloneDeepCopiesTheFullStyle) {
  LayoutStyle a;
  style_set_margin_left(a, 3);
  LayoutStyle b = clone_layout_style(a);
  ASSERT_TRUE(b.full);
  // Two owners of separate objects: writing 9 through the clone must leave the original margin at
  // 3.
  EXPECT_NE(a.full.get(), b.full.get());
  b.full->margin.left = LengthPercentageAuto::length(9);
  EXPECT_EQ(a.full->margin.left.value, 3.0f);
}

}  // namespace
}  // namespace zarn::layout::style_convert_test
