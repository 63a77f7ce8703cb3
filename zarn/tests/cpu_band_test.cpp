/*
 * Checks how plan_bands cuts an area of a tile into bands of rows, each with the column spans left
 * to paint and the columns of its opaque interior. A test picks tile 0, sets the current instance
 * and plans an area given as left, top, right, bottom, with exclusive ends. Where hiding matters,
 * collect runs after the tile is picked, because it cuts the occluders to the tile's edges.
 */
#include <gtest/gtest.h>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot::cpu_band_test {
namespace {

using test::box;
using test::Canvas;

const Vec4 kRed{1, 0, 0, 1};

// Occluders as the tile rasterizer collects them.
void collect(Canvas& c) {
  c.cx.occluders.clear();
  for (uint32_t k = 0; k < c.frame.instances.size(); ++k) {
    const Instance& in = c.frame.instances[k];
    // Only instances of kind 0 with full alpha can hide what is under them; through a fill of
    // alpha 0.5 it would still show.
    if (in.params.y != 0.0f || in.fill.w < 1.0f) continue;
    const IRect& b = c.bins.bounds[k];
    c.cx.occluders.push_back({unpack_clip(in), k, c.bins.owner_scope[k], opaque_interior(in),
                              std::max<uint32_t>(b.x0, c.cx.tx0), std::max<uint32_t>(b.y0, c.cx.ty0),
                              std::min<uint32_t>(b.x1, c.cx.tx1), std::min<uint32_t>(b.y1, c.cx.ty1)});
  }
}

// Copies only the first span_count entries, the ones that belong to the band.
std::vector<std::array<uint32_t, 2>> spans(const RowBand& b) {
  return {b.spans.begin(), b.spans.begin() + b.span_count};
}

TEST(CpuBand, PlainInstanceIsOneBand) {
  Canvas c(64, 32, {box(-10, -10, 100, 100, {0, 0, 1, 0.5f}, 5)});
  c.tile(0);
  collect(c);
  c.cx.current = 0;
  plan_bands(c.cx, {3, 4, 60, 30}, ShapeInterior{}, unpack_clip(c.frame.instances[0]));
  ASSERT_EQ(c.cx.bands.size(), 1u);
  const RowBand& b = c.cx.bands[0];
  EXPECT_EQ(b.end_row, 30u);
  EXPECT_EQ(spans(b), (std::vector<std::array<uint32_t, 2>>{{3, 60}}));
  // With a default ShapeInterior the interior is the empty range 60 to 60, at the area's right
  // edge.
  EXPECT_EQ(b.ix0, 60u);
  EXPECT_EQ(b.ix1, 60u);
  EXPECT_LT(b.clip_lo, -9e5f);
}

TEST(CpuBand, LaterOpaqueBoxesOfTheSameLayerHide) {
  // Half opacity keeps this scope a layer of its own. At full opacity it would be dissolved, and
  // the red box inside would hide columns 30 to 39 of box 0 too.
  Instance scope = box(0, 0, 64, 32, {0, 0, 0, 0.5f}, 8);
  scope.params.w = 0;
  Instance end;
  end.params.y = 9;
  const std::vector<Instance> stream = {
      box(0, 0, 64, 32, {0, 0, 1, 0.5f}),  // 0: painted
      box(10, 0, 10, 32, kRed),            // 1: hides columns 10..19
      scope, box(30, 0, 10, 32, kRed), end,  // 3: another layer: hides nothing of 0
  };
  Canvas c(64, 32, stream);
  c.tile(0);
  collect(c);
  c.cx.current = 0;
  plan_bands(c.cx, {0, 0, 64, 32}, ShapeInterior{}, unpack_clip(stream[0]));
  ASSERT_FALSE(c.cx.bands.empty());
  for (const RowBand& b : c.cx.bands) {
    EXPECT_EQ(spans(b), (std::vector<std::array<uint32_t, 2>>{{0, 10}, {20, 64}})) << b.end_row;
  }
  // The occluder itself is not hidden by anything drawn before it.
  c.cx.current = 1;
  plan_bands(c.cx, {10, 0, 20, 32}, ShapeInterior{}, unpack_clip(stream[1]));
  for (const RowBand& b : c.cx.bands) EXPECT_EQ(spans(b), (std::vector<std::array<uint32_t, 2>>{{10, 20}}));
}

TEST(CpuBand, MoreThanEightSpansIgnoresTheOccluder) {
  std::vector<Instance> stream = {box(0, 0, 64, 32, {0, 0, 1, 0.5f})};
  // Each box splits the last span in two, so seven of them make 1 + 7 = 8 spans. Ignoring the
  // eighth costs only extra painting, as that box is still drawn over those pixels later.
  for (int i = 0; i < 8; ++i) stream.push_back(box(4 + 7.0f * i, 0, 3, 32, kRed));
  Canvas c(64, 32, stream);
  c.tile(0);
  collect(c);
  c.cx.current = 0;
  plan_bands(c.cx, {0, 0, 64, 32}, ShapeInterior{}, unpack_clip(stream[0]));
  ASSERT_EQ(c.cx.bands.size(), 1u);
  const RowBand& b = c.cx.bands[0];
  EXPECT_EQ(b.span_count, 8u);
  // Occluder i hides columns [4 + 7i, 7 + 7i); the eighth (53..56) would make a ninth span.
  EXPECT_EQ(b.spans[6][0], 42u);
  EXPECT_EQ(b.spans[7][0], 49u);
  EXPECT_EQ(b.spans[7][1], 64u);
}

TEST(CpuBand, RoundedCornerRowsHaveNoInteriorInTheCorner) {
  Instance in = box(0, 0, 64, 32, kRed);
  in.radii = {10, 10, 10, 10};
  Canvas c(64, 32, {in});
  c.tile(0);
  c.cx.current = 0;
  plan_bands(c.cx, {0, 0, 64, 32}, ShapeInterior{1, opaque_interior(in)}, unpack_clip(in));
  // Bands split at the corners' vertical reach; corner rows exclude the whole corner width.
  ASSERT_EQ(c.cx.bands.size(), 3u);
  struct Want {
    uint32_t end, ix0, ix1;
  };
  // With radius 10 in a 64 by 32 box the corners take rows 0 to 9 and 22 to 31, where the interior
  // runs from 10 to 64 - 10 = 54.
  const Want want[] = {{10, 10, 54}, {22, 0, 64}, {32, 10, 54}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.cx.bands[i].end_row, want[i].end) << i;
    EXPECT_EQ(c.cx.bands[i].ix0, want[i].ix0) << i;
    EXPECT_EQ(c.cx.bands[i].ix1, want[i].ix1) << i;
  }
}

TEST(CpuBand, OneRowBand) {
  Instance in = box(0, 0, 64, 32, kRed);
  Canvas c(64, 32, {in});
  c.tile(0);
  c.cx.current = 0;
  // The area is row 5 alone, so the band ends at 6; square corners leave the full width as
  // interior.
  plan_bands(c.cx, {0, 5, 64, 6}, ShapeInterior{1, opaque_interior(in)}, unpack_clip(in));
  ASSERT_EQ(c.cx.bands.size(), 1u);
  EXPECT_EQ(c.cx.bands[0].end_row, 6u);
  EXPECT_EQ(c.cx.bands[0].ix0, 0u);
  EXPECT_EQ(c.cx.bands[0].ix1, 64u);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_band_test
