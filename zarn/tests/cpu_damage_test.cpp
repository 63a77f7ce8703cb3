#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/damage.h"
#include "zarn/src/render/cpu_boot/painter.h"

namespace zarn::cpu_boot::cpu_damage_test {
namespace {

using test::box;

CpuFrame frame_of(const std::vector<Instance>& s, uint32_t w, uint32_t h) {
  CpuFrame f;
  f.instances = s;
  f.width = w;
  f.height = h;
  return f;
}

TEST(CpuDamage, InstanceKeys) {
  Instance glyph = box(4, 4, 8, 8, {0, 0, 0, 1}, 2);
  Instance image = box(20, 4, 8, 8, {0, 0, 0, 1}, 7);
  image.uv = {1, 2, 2, 2};  // texels (1..2, 2..3) of a 4 × 4 picture
  const std::vector<Instance> s = {glyph, image};
  std::vector<uint8_t> texels(4 * 4 * 4, 9);
  const CpuImage picture{texels, 4, 0, 0, 0};
  CpuFrame f = frame_of(s, 64, 32);
  f.images = std::span<const CpuImage>(&picture, 1);
  const TileBins bins = bin_instances(s, 64, 32);
  const uint64_t g0 = hash_instance(f, bins, 0), i0 = hash_instance(f, bins, 1);

  f.atlas_generation = 1;
  EXPECT_NE(hash_instance(f, bins, 0), g0) << "a glyph's key holds the atlas generation";
  EXPECT_EQ(hash_instance(f, bins, 1), i0) << "a picture's does not";

  texels[(3 * 4 + 2) * 4] = 1;  // a texel the record samples
  EXPECT_NE(hash_instance(f, bins, 1), i0);
  texels[(3 * 4 + 2) * 4] = 9;
  texels[(0 * 4 + 2) * 4] = 1;  // a row it does not sample
  texels[(2 * 4 + 3) * 4] = 1;  // a column it does not sample
  EXPECT_EQ(hash_instance(f, bins, 1), i0);

  // Rewritten rows count only where the record samples them.
  struct Case {
    uint32_t first, end;
    bool hit;
  } cases[] = {{0, 2, false}, {0, 3, true}, {3, 4, true}, {4, 9, false}};
  for (const Case& c : cases) {
    const CpuImage changed{texels, 4, 1, c.first, c.end};
    EXPECT_EQ(image_rows_changed(std::span<const CpuImage>(&changed, 1), image), c.hit) << c.first << ".." << c.end;
  }
  const CpuImage quiet{texels, 4, 0, 0, 4};
  EXPECT_FALSE(image_rows_changed(std::span<const CpuImage>(&quiet, 1), image));
  Instance elsewhere = image;
  elsewhere.params.x = 3;
  EXPECT_FALSE(image_rows_changed(std::span<const CpuImage>(&quiet, 1), elsewhere)) << "no such picture";
}

TEST(CpuDamage, ColourRecords) {
  EXPECT_FALSE(box_colour_record(box(0, 0, 63, 100, {1, 0, 0, 1}), 0).has_value()) << "under 64 wide";
  EXPECT_FALSE(box_colour_record(box(0, 0, 100, 31, {1, 0, 0, 1}), 0).has_value()) << "under 32 tall";
  EXPECT_FALSE(box_colour_record(box(0, 0, 100, 100, {1, 0, 0, 1}, 4), 0).has_value()) << "not a plain box";
  const std::optional<BoxColourRecord> a = box_colour_record(box(0, 0, 200, 100, {1, 0, 0, 1}), 3);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->index, 3u);
  // Pulled in by the largest radius, the soft edge and one more pixel.
  EXPECT_EQ(a->interior, (Vec4{1.5f, 1.5f, 198.5f, 98.5f}));
  Instance moved = box(10, 0, 300, 120, {1, 0, 0, 1});
  EXPECT_EQ(box_colour_record(moved, 0)->colour_key, a->colour_key) << "the key is the colour alone";
  moved.fill.y = 0.5f;
  EXPECT_NE(box_colour_record(moved, 0)->colour_key, a->colour_key);

  // A band paints only its window: tiles outside it never stand in for the box's colour.
  Instance band = box(0, 0, 256, 128, {1, 0, 0, 1});
  band.uv = {0, 0, -100, 128};
  const std::optional<BoxColourRecord> b = box_colour_record(band, 0);
  ASSERT_TRUE(b.has_value());
  EXPECT_TRUE(tile_inside_record(*b, 0, 32, 64, 64));
  EXPECT_FALSE(tile_inside_record(*b, 64, 32, 128, 64)) << "the window ends at x = 100";
  EXPECT_FALSE(tile_inside_record(*b, 128, 32, 192, 64));
}

TEST(CpuDamage, ResizedGridsCompareOnlyWholeTiles) {
  // 100 → 130 pixels wide, 64 tall: 2 → 3 tile columns.
  const std::vector<uint64_t> previous = {1, 2, 3, 4};
  const std::vector<uint64_t> next = {1, 2, 3, 3, 4, 5};
  DirtyContext cx;
  cx.resized = true;
  cx.previous = previous;
  cx.cols = 3;
  cx.prev_width = 100;
  cx.prev_height = 64;
  cx.prev_cols = 2;
  cx.width = 130;
  cx.height = 64;
  // Column 0 is whole in both frames and compares with the same tile of the old grid.
  EXPECT_FALSE(tile_is_dirty(cx, next, 0));
  EXPECT_FALSE(tile_is_dirty(cx, next, 3));
  std::vector<uint64_t> changed = next;
  changed[3] = 9;
  EXPECT_TRUE(tile_is_dirty(cx, changed, 3));
  // Columns 1 and 2 are partial in one of the frames.
  for (uint32_t t : {1u, 2u, 4u, 5u}) EXPECT_TRUE(tile_is_dirty(cx, next, t)) << t;
  cx.first_frame = true;
  EXPECT_TRUE(tile_is_dirty(cx, next, 0));
}

TEST(CpuDamage, RectanglesFromDirtyTiles) {
  // Runs of a row join the run below them with the same columns.
  const std::vector<uint32_t> two_runs = {0, 1, 2, 4, 5, 6};
  EXPECT_EQ(damage_rects_from_tiles(two_runs, 4, 256, 64), (std::vector<DamageRect>{{0, 0, 192, 64}}));
  // The frame's edges cut the last column and row.
  EXPECT_EQ(damage_rects_from_tiles(std::vector<uint32_t>{3, 7}, 4, 230, 50),
            (std::vector<DamageRect>{{192, 0, 230, 50}}));
  // Twelve scattered tiles merge into exactly eight rectangles.
  std::vector<uint32_t> scattered;
  for (uint32_t i = 0; i < 12; ++i) scattered.push_back(i * 5 + (i % 3));
  const std::vector<DamageRect> r = damage_rects_from_tiles(scattered, 8, 512, 512);
  EXPECT_EQ(r.size(), 8u);
  for (uint32_t t : scattered) {
    const uint32_t x = (t % 8) * 64, y = (t / 8) * 32;
    bool inside = false;
    for (const DamageRect& d : r) inside = inside || (x >= d.x0 && x + 64 <= d.x1 && y >= d.y0 && y + 32 <= d.y1);
    EXPECT_TRUE(inside) << "tile " << t << " is covered";
  }
  // Of two merges wasting the same area the first pair in order is taken.
  std::vector<DamageRect> tie = {{0, 0, 10, 10},   {20, 0, 30, 10},  {100, 0, 110, 10}, {120, 0, 130, 10},
                                 {200, 0, 210, 10}, {300, 0, 310, 10}, {400, 0, 410, 10}, {500, 0, 510, 10},
                                 {600, 0, 610, 10}};
  merge_damage_rects(tie);
  ASSERT_EQ(tie.size(), 8u);
  EXPECT_EQ(tie[0], (DamageRect{0, 0, 30, 10}));
  EXPECT_EQ(tie[1], (DamageRect{600, 0, 610, 10})) << "the last rectangle moved into the removed one's place";
}

TEST(CpuDamage, ChangesUnderABackdropDirtyItsWholeRegion) {
  // A backdrop over the left of a 256 × 128 frame; a box far from it changes, then one under it.
  Instance blur = box(20, 20, 60, 40, {0, 0, 0, 1}, 13);
  blur.params.x = 4;
  std::vector<Instance> s = {box(10, 10, 30, 30, {1, 0, 0, 1}), box(200, 90, 20, 20, {0, 1, 0, 1}), blur};
  CpuPainter p = start_painting_pool(1);
  std::vector<uint8_t> px(256 * 128 * 4);
  const FramePixels t{px.data(), px.size(), 256 * 4, 256, 128};
  ASSERT_TRUE(std::holds_alternative<PaintReport>(cpu_paint_frame(p, frame_of(s, 256, 128), t)));
  const TileSpan region = backdrop_tile_span(bin_instances(s, 256, 128).backdrops.at(0), 4, 4);
  const uint64_t region_tiles = uint64_t{region.c1 - region.c0} * (region.r1 - region.r0);
  ASSERT_GT(region_tiles, 1u);

  s[1].fill = {0, 0, 1, 1};
  const PaintOutcome far = cpu_paint_frame(p, frame_of(s, 256, 128), t);
  EXPECT_EQ(std::get<PaintReport>(far).dirty_tiles, 2u) << "its rows 89 to 111 reach two tile rows";
  s[0].fill = {0.5f, 0, 0, 1};  // under the backdrop: one tile, and the region around it
  const PaintOutcome near = cpu_paint_frame(p, frame_of(s, 256, 128), t);
  EXPECT_EQ(std::get<PaintReport>(near).dirty_tiles, region_tiles);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_damage_test
