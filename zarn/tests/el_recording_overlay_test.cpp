/*
 * Checks the element tree that recording_overlay_view builds from a RecordingOverlayState: a root
 * whose first child is an absolutely placed column of key caps, followed by the ripples as further
 * children of the root. The tests fill in a state, call the view and read styles, visuals and
 * layer effects straight from the returned El values, so no runtime, turn or paint takes part.
 * Where insets or alignment matter, the compact style is first turned into a FullStyle with
 * expand_layout_style.
 */
#include <gtest/gtest.h>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/recording_overlay.h"

namespace zarn::el_recording_overlay_test {
namespace {

using layout::expand_layout_style;

TEST(RecordingOverlay, EmptyStateGivesAnEmptyColumn) {
  El root = recording_overlay_view({});
  // The unit is checked beside the number because 1.0 means the whole of the parent only as a
  // percentage.
  EXPECT_EQ(root.style.unit(layout::DimSlot::Width), layout::SizeUnit::Percent);
  EXPECT_EQ(root.style.width, 1.0f);
  EXPECT_EQ(root.style.height, 1.0f);
  // The column is there even with no caps to show, which is why ripples start at index 1 in the
  // tests below.
  ASSERT_EQ(root.children.size(), 1u);
  const El& col = root.children[0];
  EXPECT_FALSE(col.key);
  EXPECT_TRUE(col.children.empty());
  layout::FullStyle f = expand_layout_style(col.style);
  EXPECT_EQ(f.position, layout::Position::kAbsolute);
  EXPECT_EQ(f.flex_direction, layout::FlexDirection::kColumn);
  EXPECT_EQ(f.gap.height.value, 8.0f);
  EXPECT_EQ(f.inset.left.value, 24.0f);
  EXPECT_EQ(f.inset.bottom.value, 24.0f);
  // With top and right left auto, the insets of 24 at the left and bottom alone fix the column, so
  // a default state puts it in the bottom-left corner.
  EXPECT_TRUE(f.inset.top.is_auto() && f.inset.right.is_auto());
}

TEST(RecordingOverlay, CornersPlaceTheColumn) {
  struct Case {
    OverlayCorner corner;
    float l, r, t, b;  // -1 = auto
    layout::ItemAlign align;
  };
  // For Bottom, left and right are both 0, so the column spans the full width and the centre
  // alignment is what puts the caps in the middle. The other two corners pin one side and align
  // the caps towards it.
  const Case cases[] = {
      {OverlayCorner::Bottom, 0, 0, -1, 24, layout::ItemAlign::kCenter},
      {OverlayCorner::TopRight, -1, 24, 24, -1, layout::ItemAlign::kFlexEnd},
      {OverlayCorner::TopLeft, 24, -1, 24, -1, layout::ItemAlign::kFlexStart},
  };
  for (const Case& c : cases) {
    RecordingOverlayState s;
    s.corner = c.corner;
    layout::FullStyle f = expand_layout_style(recording_overlay_view(s).children[0].style);
    // Folds auto into -1 so that one comparison covers both the kind and the value of an inset.
    // This works because no case expects a negative inset.
    auto v = [](const layout::LengthPercentageAuto& x) { return x.is_auto() ? -1.0f : x.value; };
    EXPECT_EQ(v(f.inset.left), c.l);
    EXPECT_EQ(v(f.inset.right), c.r);
    EXPECT_EQ(v(f.inset.top), c.t);
    EXPECT_EQ(v(f.inset.bottom), c.b);
    EXPECT_EQ(f.align_items.keyword, c.align);
  }
}

TEST(RecordingOverlay, CapsAndRipples) {
  RecordingOverlayState s;
  // The first cap and the first ripple both carry 3; the prefixes in "cap-3" and "ripple-3" keep
  // their element keys apart.
  s.key_caps = {{3, " Ctrl+a "}, {4, "Esc"}};
  s.ripples = {{3, 100, 50}, {9, 5, 5}};
  El root = recording_overlay_view(s);
  ASSERT_EQ(root.children.size(), 3u);
  const El& col = root.children[0];
  ASSERT_EQ(col.children.size(), 2u);
  EXPECT_EQ(*col.children[0].key, "cap-3");
  EXPECT_EQ(*col.children[1].key, "cap-4");
  const El& cap = col.children[0];
  EXPECT_EQ(cap.style.padding_left, 12);
  EXPECT_EQ(cap.style.padding_top, 6);
  EXPECT_EQ(cap.visual.corner_radius, 9);
  EXPECT_EQ(cap.visual.border.get()->width, 1);
  const Shadow& sh = cap.visual.decoration.get()->shadows.at(0);
  EXPECT_EQ(sh.y, 4);
  EXPECT_EQ(sh.blur, 14);
  const El& label = cap.children.at(0);
  EXPECT_FALSE(label.key);
  EXPECT_EQ(label.text.get()->text, " Ctrl+a ") << "shown unchanged";
  EXPECT_EQ(label.text.get()->base.size, 18);
  EXPECT_EQ(label.text.get()->base.weight, 600);
  EXPECT_EQ(label.text.get()->color_set, 1);
  EXPECT_EQ(label.text.get()->color, (Color{0.008f, 0.008f, 0.008f, 1}));
  const LayerEffect& fx = *cap.props.get()->layer_effect;
  EXPECT_EQ(fx.blocks[0].a[1], 0.85f);
  EXPECT_EQ(fx.blocks[1].a[1], 1.0f);
  EXPECT_EQ(fx.last, 0);

  const El& r1 = root.children[1];
  EXPECT_EQ(*r1.key, "ripple-3");
  layout::FullStyle f = expand_layout_style(r1.style);
  // The ripple's box is centred on its point: half of the 28 width is 14, so 100 gives a left
  // inset of 86 and 50 gives a top inset of 36.
  EXPECT_EQ(f.inset.left.value, 86);
  EXPECT_EQ(f.inset.top.value, 36);
  EXPECT_EQ(f.size.width.value, 28);
  EXPECT_EQ(r1.visual.corner_radius, 14);
  EXPECT_EQ(r1.visual.border.get()->width, 2);
  EXPECT_EQ(r1.props.get()->layer_effect->blocks[1].a[1], 2.2f);
  EXPECT_EQ(r1.props.get()->layer_effect->last, 1);
  layout::FullStyle f2 = expand_layout_style(root.children[2].style);
  // A ripple near the edge is not pushed inwards: 5 - 14 = -9 on both axes, so it stays centred on
  // its point and hangs over the edge.
  EXPECT_EQ(f2.inset.left.value, -9);
  EXPECT_EQ(f2.inset.top.value, -9);
}

TEST(RecordingOverlay, DarkFlagOnlyChangesCapColours) {
  RecordingOverlayState s;
  s.key_caps = {{1, "a"}};
  s.ripples = {{1, 10, 10}};
  El light = recording_overlay_view(s);
  // The same state is reused with only this flag changed, so a difference between the two trees
  // can come from nothing else.
  s.dark = 1;
  El dark = recording_overlay_view(s);
  const El& lc = light.children[0].children[0];
  const El& dc = dark.children[0].children[0];
  EXPECT_EQ(dc.visual.background, (Color{0.010648f, 0.010648f, 0.010648f, 0.96f}));
  EXPECT_NE(lc.visual.background, dc.visual.background);
  EXPECT_EQ(dc.visual.border.get()->color, (Color{1, 1, 1, 0.16f}));
  EXPECT_EQ(dc.visual.decoration.get()->shadows[0].color, (Color{0, 0, 0, 0.4f}));
  EXPECT_EQ(dc.children[0].text.get()->color, (Color{1, 1, 1, 1}));
  // Index 1 is the ripple, after the column at 0. Its colours must match in both trees because the
  // flag is meant for caps alone.
  EXPECT_EQ(light.children[1].visual.background, dark.children[1].visual.background);
  EXPECT_EQ(light.children[1].visual.border.get()->color, dark.children[1].visual.border.get()->color);
}

}  // namespace
}  // namespace zarn::el_recording_overlay_test
