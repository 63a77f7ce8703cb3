/*
 * Checks the numbers that box painting produces: snapped border widths, fills pulled in under a
 * border, outer and inset shadows, rings split into bands, and premultiplied colours. Most tests
 * build a box or a shadow caster, push it into an empty instance stream, and compare the number of
 * instances and their fields. The expected values are in device pixels, after offset, blur and
 * spread have been multiplied by the caster's scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarn/src/runtime/paint/box_paint.h"
#include "zarn/src/runtime/paint/box_shadow.h"
#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn::paint_box_shadow_test {
namespace {

TEST(BoxPaint, BorderWidthsSnapToWholeDevicePixelsNeverBelowOne) {
  // The width is multiplied by the scale and rounded down, with a small tolerance: 1.99 counts as
  // 2 but 1.98 gives 1, and 0.75 at scale 2 is 1.5 and gives 1. Results under one pixel are raised
  // to 1 with the sign kept, so -0.3 gives -1.
  struct Case {
    float width, scale, want;
  } cases[] = {
      {0.3f, 1, 1}, {1.99f, 1, 2}, {1.98f, 1, 1}, {1, 1, 1}, {1.5f, 2, 3}, {0.75f, 2, 1},
      {-0.3f, 1, -1}, {0, 1, 0}, {1e-40f, 1, 1e-40f},  // zero and subnormal widths are left alone
  };
  for (const Case& c : cases) EXPECT_EQ(snap_border_width(c.width, c.scale), c.want) << c.width << " at " << c.scale;
  EXPECT_TRUE(std::isinf(snap_border_width(std::numeric_limits<float>::infinity(), 1)));
}

// The first param is the border width and the last the opacity.
Instance bordered(Vec4 border, float bw, Vec4 radii, float opacity = 1) {
  Instance r;
  r.rect = {10, 20, 100, 50};
  r.radii = radii;
  r.fill = {0.5f, 0.5f, 0.5f, 1};
  r.border = border;
  r.params = {bw, 0, 0, opacity};
  return r;
}

TEST(BoxPaint, FillUnderAnOpaqueRoundedRingIsPulledInByHalfTheRing) {
  const Instance r = bordered({0, 0, 0, 1}, 4, {8, 8, -8, 0});
  const Instance f = fill_under_border(r, true);
  // Half of the 4 pixel ring is 2, so each edge moves in by 2: 10 to 12, 20 to 22, 100 to 96 and
  // 50 to 46. Radii lose 2 in magnitude and keep their sign, so -8 becomes -6, while a square
  // corner stays 0.
  EXPECT_EQ(f.rect, (Vec4{12, 22, 96, 46}));
  EXPECT_EQ(f.radii, (Vec4{6, 6, -6, 0}));
  EXPECT_EQ(f.params, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(f.border, Vec4{});
  // Not pulled in: a translucent ring, square corners, per-side widths, or no shrink asked.
  EXPECT_EQ(fill_under_border(bordered({0, 0, 0, 0.5f}, 4, {8, 8, 8, 8}), true).rect, r.rect);
  EXPECT_EQ(fill_under_border(bordered({0, 0, 0, 1}, 4, {}), true).rect, r.rect);
  Instance sides = r;
  sides.uv = {4, 1, 1, 1};
  EXPECT_EQ(fill_under_border(sides, true).rect, r.rect);
  EXPECT_EQ(fill_under_border(r, false).rect, r.rect);
  // A ring at opacity 0.5 whose alpha is 0.5 is opaque once the opacity is taken out.
  EXPECT_EQ(fill_under_border(bordered({0, 0, 0, 0.5f}, 4, {8, 8, 8, 8}, 0.5f), true).rect.x, 12);
}

// Uses one radius for all corners and one scale for both lengths and blur. A test that changes
// `radii` afterwards leaves `signed_radii` at the old values.
ShadowCaster caster(Vec4 rect, float radius = 0, float scale = 1) {
  ShadowCaster c;
  c.rect = rect;
  c.radii = {radius, radius, radius, radius};
  c.signed_radii = c.radii;
  c.scale = scale;
  c.blur_scale = scale;
  return c;
}

const Color kShade{0, 0, 0, 0.5f};

TEST(BoxShadow, HardShadowsAreABoxARingOrNothing) {
  InstanceStream s;
  const ShadowCaster c = caster({10, 10, 40, 30}, 4, 2);
  push_box_shadow(s, {0, 0, 0, 0}, kShade, c);  // under the box: nothing
  EXPECT_TRUE(s.instances.empty());
  push_box_shadow(s, {0, 0, 0, 4}, kShade, c);  // spread only: a ring of 4 × scale
  ASSERT_EQ(s.instances.size(), 1u);
  // A spread of 4 at scale 2 is 8 pixels: the origin moves from 10 to 2, the size grows by 16 to
  // 56 x 46, and the radius goes from 4 to 12. The ring is 8 wide with an empty fill, so nothing
  // is painted under the box itself.
  EXPECT_EQ(s.instances[0].rect, (Vec4{2, 2, 56, 46}));
  EXPECT_EQ(s.instances[0].params, (Vec4{8, 0, 0, 1}));
  EXPECT_EQ(s.instances[0].fill, Vec4{});
  EXPECT_EQ(s.instances[0].border, premultiply_color(kShade, false, 1));
  EXPECT_EQ(s.instances[0].radii, (Vec4{12, 12, 12, 12}));
  push_box_shadow(s, {2, 2, 0, 0}, kShade, c);  // offset: a filled box moved by offset × scale
  ASSERT_EQ(s.instances.size(), 2u);
  EXPECT_EQ(s.instances[1].rect, (Vec4{14, 14, 40, 30}));
  EXPECT_EQ(s.instances[1].fill, premultiply_color(kShade, false, 1));
  EXPECT_EQ(instance_kind(s.instances[1]), InstanceKind::Box);
}

TEST(BoxShadow, BlurredShadowKeepsSquareCornersSquareAndASigmaOfHalfThePixelBlur) {
  InstanceStream s;
  ShadowCaster c = caster({0, 0, 50, 50});
  c.radii = {0, 8, 8, 8};
  push_box_shadow(s, {0, 4, 8, 3}, kShade, c);
  ASSERT_EQ(s.instances.size(), 1u);
  const Instance& r = s.instances[0];
  EXPECT_EQ(instance_kind(r), InstanceKind::Shadow);
  // The square corner stays 0 instead of growing by the spread, and the others become 8 + 3 = 11.
  // The blur of 8 gives a sigma of 4. The rect starts at 0 - 3 across and 0 + 4 - 3 = 1 down, and
  // is 50 + 6 = 56 wide.
  EXPECT_EQ(r.radii, (Vec4{0, 11, 11, 11}));
  EXPECT_EQ(r.params, (Vec4{0, 1, 4, 1}));
  EXPECT_EQ(r.rect, (Vec4{-3, 1, 56, 56}));
  InstanceStream t;
  c.radii = {4, 4, 4, 4};
  // Half of the 0.4 blur would be a sigma of 0.2, which is under the minimum checked below.
  push_box_shadow(t, {0, 0, 0.4f, -10}, kShade, c);
  EXPECT_EQ(t.instances[0].radii, Vec4{});  // radius 4 with spread -10 is 0
  EXPECT_EQ(t.instances[0].params.z, 0.5f);  // never below half a pixel
}

TEST(BoxShadow, ShadowUnderALargeOpaqueBoxIsFourBands) {
  struct Case {
    Vec4 box;
    bool banded;
    size_t want;
  } cases[] = {
      {{20, 20, 200, 200}, true, 4},
      {{20, 20, 100, 90}, true, 1},   // interior under 96 px
      {{20, 20, 200, 200}, false, 1},  // not opaque
  };
  for (const Case& k : cases) {
    InstanceStream s;
    ShadowCaster c = caster(k.box, 8);
    c.banded = k.banded;
    push_box_shadow(s, {0, 4, 16, 0}, kShade, c);
    ASSERT_EQ(s.instances.size(), k.want) << k.box.z;
    if (k.want != 4) continue;
    // Top, left, right, bottom: together the quad less the box's interior.
    const float g = 8 * 3 + 1, w = 200, h = 200, in = 9;
    // Each band's uv holds left, top, negated right and bottom edges relative to the shadow's
    // rect. The shadow lies 4 lower than the box, so the box's interior runs from 9 - 4 = 5 to 200
    // - 9 - 4 = 187 down. The top band ends at 5 and the bottom one starts at 187, so the bands
    // meet without overlapping.
    EXPECT_EQ(s.instances[0].uv, (Vec4{-g, -g, -(w + g), in - 4}));
    EXPECT_EQ(s.instances[1].uv, (Vec4{-g, in - 4, -in, h - in - 4}));
    EXPECT_EQ(s.instances[2].uv, (Vec4{w - in, in - 4, -(w + g), h - in - 4}));
    EXPECT_EQ(s.instances[3].uv, (Vec4{-g, h - in - 4, -(w + g), h + g}));
    // The bands share the full shadow rect and differ in uv, so the blur is worked out from the
    // same shape in each and no seam appears.
    for (const Instance& b : s.instances) EXPECT_EQ(b.rect, s.instances[0].rect);
  }
}

TEST(BoxShadow, TranslucentBoxKeepsItsShadowOutOfItsInterior) {
  InstanceStream s;
  ShadowCaster c = caster({10, 10, 40, 30}, 6);
  c.hole = true;
  c.hole_radius = 6;
  push_box_shadow(s, {0, 3, 10, 2}, kShade, c);
  ASSERT_EQ(s.instances.size(), 1u);
  // The shadow's rect starts at 10 - 2 = 8 across and 10 + 3 - 2 = 11 down, which puts the box at
  // 2, -1 from it.
  EXPECT_EQ(s.instances[0].uv, (Vec4{2, -1, 40, 30}));  // the box relative to the shadow's rect
  // The hole's own radius, not the shadow's, which the spread would make 6 + 2 = 8.
  EXPECT_EQ(s.instances[0].radii.w, 6);
  // A hard shadow with an offset and a hole is drawn as a shadow too, to keep the hole.
  InstanceStream h;
  push_box_shadow(h, {0, 3, 0, 0}, kShade, c);
  EXPECT_EQ(instance_kind(h.instances[0]), InstanceKind::Shadow);
}

TEST(BoxShadow, LargeRingIsBandedAroundItsInterior) {
  InstanceStream s;
  Instance ring;
  ring.rect = {0, 0, 300, 200};
  ring.border = {0, 0, 0, 1};
  ring.params = {2, 0, 0, 1};
  ring.radii = {10, 10, 10, 10};
  push_banded_ring(s, ring);
  ASSERT_EQ(s.instances.size(), 4u);
  // Half a pixel, the radius, the ring's width and one more pixel: 13.5. The left band therefore
  // runs from 13.5 to 186.5 down.
  const float inset = 0.5f + 10 + 2 + 1;
  EXPECT_EQ(s.instances[1].uv, (Vec4{-1, inset, -inset, 200 - inset}));
  InstanceStream small;
  // With the same inset only 73 pixels are left in the middle, and the ring stays a single
  // instance.
  ring.rect = {0, 0, 100, 100};
  push_banded_ring(small, ring);
  EXPECT_EQ(small.instances.size(), 1u);
}

TEST(BoxShadow, InsetShadowFillsThePaddingBox) {
  InstanceStream s;
  const ShadowCaster c = caster({0, 0, 40, 40}, 0, 2);
  push_inset_shadow(s, {1, 2, 6, 1}, kShade, {3, 3, 34, 34}, {5, 5, 5, 5}, c);
  ASSERT_EQ(s.instances.size(), 1u);
  const Instance& r = s.instances[0];
  EXPECT_EQ(instance_kind(r), InstanceKind::InsetShadow);
  EXPECT_EQ(r.rect, (Vec4{3, 3, 34, 34}));
  // At scale 2 the spread of 1 is 2 pixels, the radius of 5 shrinks by that to 3, and the blur of
  // 6 becomes 12 with a sigma of 6. The offset is scaled as well and goes to uv as 2, 4, while the
  // rect stays the padding box.
  EXPECT_EQ(r.params, (Vec4{2, 3, 6, 1}));
  EXPECT_EQ(r.uv, (Vec4{2, 4, 0, 0}));
  InstanceStream hard;
  push_inset_shadow(hard, {0, 0, 0, 0}, kShade, {3, 3, 34, 34}, {}, c);
  // Unlike the blurred outer shadow, a zero blur isn't raised to half a pixel here.
  EXPECT_EQ(hard.instances[0].params.z, 0);  // the exact hard-edged inset
}

TEST(Premultiply, AlphaTimesOpacityAndSrgbBeforeIt) {
  // Alpha 0.5 times opacity 0.5 is 0.25, and each colour channel is multiplied by that: 1 gives
  // 0.25 and 0.5 gives 0.125.
  EXPECT_EQ(premultiply_color({1, 0.5f, 0, 0.5f}, false, 0.5f), (Vec4{0.25f, 0.125f, 0, 0.25f}));
  const Vec4 e = premultiply_color({1, 0.5f, 0, 0.5f}, true, 0.5f);
  // The channel is converted before it is multiplied: 0.5 encodes to about 0.7354 in sRGB, and a
  // quarter of that is 0.18384. Converting after the multiplication would give another value.
  EXPECT_NEAR(e.y, 0.18384f, 1e-5f);
  EXPECT_EQ(e.w, 0.25f);
  // Both colours are premultiplied, so the lower one is scaled by 1 - 0.5 and added: blue 1
  // becomes 0.5 and alpha is 0.5 + 0.5 = 1.
  EXPECT_EQ(source_over({0.5f, 0, 0, 0.5f}, {0, 0, 1, 1}), (Vec4{0.5f, 0, 0.5f, 1}));
}

}  // namespace
}  // namespace zarn::paint_box_shadow_test
