// Rasterizing one glyph: pen quantisation, the glyph map's memory of masks and empty glyphs,
// the routes by render mode (classic masks, CPU and GPU outline fills, outline glyphs, colour
// pictures), a full atlas, and glyphs larger than the atlas allows.
#include <gtest/gtest.h>

#include <cmath>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_glyph_raster_test {
namespace {

using namespace zarn::testing;

uint64_t counter(std::string_view name) {
  for (const TraceCountEntry& c : trace_snapshot().counts)
    if (c.name == name) return c.total;
  return 0;
}

struct Raster {
  GlyphState g;
  text_engine::FontBlob font = font_file(kDejaVuSans);
  std::vector<GlyphDrawRecord> out;

  uint32_t glyph(char32_t ch) { return scaler_glyph_for_char(*g.scaler, ScalerFace{font, 0, {}}, ch); }
  GlyphRasterResult draw(char32_t ch, float size, float x = 10, float y = 40) {
    return rasterize_glyph(g, run_font(font, size), {}, glyph(ch), 1.0f, x, y, 0, out);
  }
  // The mask a CPU record points at, as rows of bytes.
  std::vector<uint8_t> mask_of(const GlyphRasterResult& r) {
    const AtlasPlacement& p = r.placement;
    const AtlasPage& page = atlas_page(g.atlas, p.page);
    std::vector<uint8_t> m;
    for (uint32_t k = 0; k < p.h; ++k)
      m.insert(m.end(), page.pixels.begin() + (size_t(p.y + k) * kAtlasPageSide + p.x),
               page.pixels.begin() + (size_t(p.y + k) * kAtlasPageSide + p.x + p.w));
    return m;
  }
};

void maybe_dump(const std::string& name, const std::vector<uint8_t>& mask, uint32_t w, uint32_t h) {
  const char* dir = std::getenv("ZARN_TEST_PNG_DIR");
  if (!dir) return;
  std::vector<uint8_t> rgba;
  for (uint8_t v : mask) rgba.insert(rgba.end(), {uint8_t(255 - v), uint8_t(255 - v), uint8_t(255 - v), 255});
  write_png(std::string(dir) + "/" + name + ".png", rgba, w, h);
}

TEST(GlyphPosition, Quantisation) {
  struct Case {
    uint8_t mode;
    float size, x, y, ox, oy;
    int64_t ipx, ipy;
    uint8_t x_phase, y_phase;
  } cases[] = {
      {4, 16, 10.30f, 7.0f, 0, 0, 10, 7, 15, 0},     // quarter pixels
      {4, 16, 10.40f, 7.0f, 0, 0, 10, 7, 30, 0},
      {4, 16, 10.90f, 7.0f, 0, 0, 11, 7, 0, 0},      // the nearest quarter is the next pixel
      {2, 20, 10.40f, 7.0f, 0, 0, 10, 7, 0, 0},      // 2 steps at 20 px: snapped down
      {2, 20, 10.60f, 7.0f, 0, 0, 10, 7, 30, 0},
      {2, 40, 10.90f, 7.0f, 0, 0, 10, 7, 0, 0},      // 1 step at 40 px: whole pixels
      {0, 8, 10.45f, 7.0f, 0, 0, 10, 7, 24, 0},      // 5 steps of 12 sixtieths
      {4, 16, 3.0f, 7.6f, 0, 0, 3, 8, 0, 0},         // y rounds to a whole pixel
      {4, 16, 3.0f, 7.6f, 0, 0.3f, 3, 8, 0, 1},      // the extra offset adds a quarter
      {4, 16, 3.0f, 7.0f, 0.26f, 0, 3, 7, 15, 0},    // 0.26 px of extra offset is 15 sixtieths
      {4, 16, 3.75f, 7.0f, 0.26f, 0, 4, 7, 0, 0},    // phase 45 + 15 carries into the next pixel
      {4, 16, -0.30f, 0.0f, 0, 0, -1, 0, 45, 0},
  };
  for (const Case& c : cases) {
    GlyphState g;
    g.mode = c.mode;
    g.extra_offset_x = c.ox;
    g.extra_offset_y = c.oy;
    const GlyphPosition p = quantize_glyph_position(g, c.size, c.x, c.y);
    EXPECT_EQ(p.ipx, c.ipx) << int(c.mode) << " " << c.x;
    EXPECT_EQ(p.ipy, c.ipy) << int(c.mode) << " " << c.y;
    EXPECT_EQ(p.x_phase, c.x_phase) << int(c.mode) << " " << c.x;
    EXPECT_EQ(p.y_phase, c.y_phase) << int(c.mode) << " " << c.y;
  }
}

TEST(GlyphRaster, TheGlyphMapRemembersMasksAndEmptyGlyphs) {
  Raster r;
  const uint64_t before = counter("text.glyphs");
  const GlyphRasterResult a = r.draw(U'a', 16);
  ASSERT_EQ(a.status, GlyphRasterStatus::Placed);
  ASSERT_EQ(r.out.size(), 1u);
  const GlyphRasterResult again = r.draw(U'a', 16);
  EXPECT_EQ(again.placement, a.placement);
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[1], r.out[0]) << "a hit appends the record a fresh mask made";
  EXPECT_EQ(counter("text.glyphs"), before + 1) << "a hit counts nothing";
  // The record places the mask by its bearing from the pen.
  EXPECT_EQ(r.out[0].quad_x, float(10 + a.placement.left));
  EXPECT_EQ(r.out[0].quad_y, float(40 - a.placement.top));
  EXPECT_EQ(r.out[0].quad_w, float(a.placement.w));
  EXPECT_EQ(r.out[0].atlas_x, float(a.placement.x));
  // A space covers nothing: remembered as empty, never rasterized again.
  EXPECT_EQ(r.draw(U' ', 16).status, GlyphRasterStatus::Empty);
  EXPECT_EQ(r.draw(U' ', 16).status, GlyphRasterStatus::Empty);
  EXPECT_EQ(counter("text.glyphs"), before + 2);
  EXPECT_EQ(r.out.size(), 2u);
  // Another phase is another mask.
  EXPECT_EQ(r.draw(U'a', 16, 10.5f).status, GlyphRasterStatus::Placed);
  EXPECT_EQ(counter("text.glyphs"), before + 3);
  maybe_dump("classic_a16", r.mask_of(a), a.placement.w, a.placement.h);
}

TEST(GlyphRaster, AFullAtlasDrawsNothingAndSaysSo) {
  Raster r;
  // Every page in use this frame and without room.
  for (uint64_t i = 0; i < 1 + kAtlasMaxExtraPages; ++i) {
    if (i > 0) {
      r.g.atlas.extra.emplace_back();
      r.g.atlas.extra.back().pixels.assign(kAtlasPageBytes, 0);
    }
    AtlasPage& p = atlas_page(r.g.atlas, i);
    p.y = kAtlasPageSide - 2;
    p.shelf_height = 1;
    p.use = PageUse::ThisFrame;
  }
  take_glyph_overflow();
  EXPECT_EQ(r.draw(U'a', 16).status, GlyphRasterStatus::NotCacheable);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(take_glyph_overflow());
  EXPECT_EQ(glyph_map_find(r.g.atlas.glyph_map, GlyphKey{}), nullptr);
  EXPECT_EQ(r.g.atlas.glyph_map.size(), 0u) << "nothing is remembered: the glyph is tried again";
}

TEST(GlyphRaster, OutlineGlyphsDrawnByTheShader) {
  Raster r;
  r.g.mode = 4;
  r.g.direct_outline = true;
  EXPECT_EQ(r.draw(U' ', 16).status, GlyphRasterStatus::NotCacheable);
  EXPECT_TRUE(r.out.empty()) << "no outline, nothing drawn";
  const GlyphRasterResult a = r.draw(U'H', 16, 10.30f, 40);
  EXPECT_EQ(a.status, GlyphRasterStatus::NotCacheable);
  ASSERT_EQ(r.out.size(), 1u);
  const GlyphDrawRecord& rec = r.out[0];
  EXPECT_EQ(rec.kind, GlyphRecordKind::Outline);
  EXPECT_EQ(rec.pen_x, 10.25f);
  EXPECT_EQ(rec.pen_y, 40.0f);
  EXPECT_EQ(rec.scale, 16.0f / 2048.0f);
  EXPECT_NE(rec.outline_record, 0u);
  EXPECT_LE(rec.quad_x, rec.pen_x);
  EXPECT_GE(rec.quad_x + rec.quad_w, rec.pen_x + 8) << "the box holds the glyph";
  EXPECT_LE(rec.quad_y, 40 - 11);
  // Mode 7 draws from whole pixels: half a pixel or more moves one pixel right.
  r.out.clear();
  r.g.mode = 7;
  r.draw(U'H', 16, 10.5f, 40);
  EXPECT_EQ(r.out.at(0).pen_x, 11.0f);
}

TEST(GlyphRaster, OutlineFillsOnTheCpuAndQueuedForTheGpu) {
  Raster cpu;
  cpu.g.mode = 4;
  const GlyphRasterResult c = cpu.draw(U'g', 15, 10.25f);
  ASSERT_EQ(c.status, GlyphRasterStatus::Placed);
  EXPECT_TRUE(cpu.g.atlas.pending_fills.empty());
  const std::vector<uint8_t> mask = cpu.mask_of(c);
  EXPECT_GT(std::count(mask.begin(), mask.end(), 255), 0);
  maybe_dump("cpu_fill_g15", mask, c.placement.w, c.placement.h);

  Raster gpu;
  gpu.g.mode = 4;
  gpu.g.text_mode_code = 1;
  const uint64_t fills = counter("text.gpu_fills");
  const GlyphRasterResult q = gpu.draw(U'g', 15, 10.25f);
  ASSERT_EQ(q.status, GlyphRasterStatus::Placed);
  EXPECT_EQ(counter("text.gpu_fills"), fills + 1);
  EXPECT_EQ(gpu.g.queued_gpu_fills, 1u);
  ASSERT_EQ(gpu.g.atlas.pending_fills.size(), 1u);
  ASSERT_EQ(gpu.g.atlas.pending_fills[0].size(), 1u);
  const GlyphMapValue* v = glyph_map_find(gpu.g.atlas.glyph_map, gpu.g.atlas.pending_fills[0][0]);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind, GlyphMapKind::FillPending);
  // The same box and bearing as the CPU fill: the GPU fills what the CPU would have.
  EXPECT_EQ(q.placement.w, c.placement.w);
  EXPECT_EQ(q.placement.h, c.placement.h);
  EXPECT_EQ(q.placement.left, c.placement.left);
  EXPECT_EQ(q.placement.top, c.placement.top);
  EXPECT_EQ(gpu.out[0], cpu.out[0]) << "both draw the same record";
  // Subpixel text: three texels a pixel.
  gpu.g.mode = 8;
  const GlyphRasterResult s = gpu.draw(U'g', 15, 10.25f);
  EXPECT_EQ(s.subpixel, 1);
  EXPECT_EQ(s.placement.w, 3 * q.placement.w);
  EXPECT_EQ(gpu.out.back().quad_w, float(q.placement.w));
  EXPECT_EQ(gpu.out.back().subpixel, 1);
  EXPECT_EQ(glyph_map_find(gpu.g.atlas.glyph_map, gpu.g.atlas.pending_fills[0][1])->fill.coverage, 3u);
}

// A glyph whose mask passes the atlas limit is made smaller and drawn larger (never invisible,
// and its size is known before any mask is made); where the GPU can draw outlines it stays one.
TEST(GlyphRaster, GlyphsLargerThanTheAtlasAllows) {
  for (uint8_t mode : {uint8_t(0), uint8_t(4)}) {
    Raster r;
    r.g.mode = mode;
    const float size = 5000;
    const uint64_t before = counter("text.glyphs");
    const GlyphRasterResult a = r.draw(U'H', size, 100, 4000);
    ASSERT_EQ(a.status, GlyphRasterStatus::Placed) << int(mode);
    EXPECT_LT(a.mask_scale, 1.0f);
    EXPECT_LE(a.placement.h, kAtlasMaxBox);
    const GlyphDrawRecord rec = r.out.at(0);
    // DejaVu's H stands 1493 of 2048 units: the quad is the glyph's full height again.
    EXPECT_NEAR(rec.quad_h, size * 1493 / 2048, size * 0.01) << int(mode);
    EXPECT_EQ(rec.atlas_h, float(a.placement.h));
    EXPECT_NEAR(rec.quad_y + rec.quad_h, 4000, 5);
    r.draw(U'H', size, 100, 4000);
    EXPECT_EQ(counter("text.glyphs"), before + 1) << "remembered like any mask";
    EXPECT_EQ(r.out.at(1), rec);
  }
  Raster gpu;
  gpu.g.mode = 4;
  gpu.g.text_mode_code = 1;
  const uint64_t before = counter("text.glyphs");
  EXPECT_EQ(gpu.draw(U'H', 5000).status, GlyphRasterStatus::NotCacheable);
  EXPECT_EQ(gpu.draw(U'H', 5000).status, GlyphRasterStatus::NotCacheable);
  ASSERT_EQ(gpu.out.size(), 2u);
  EXPECT_EQ(gpu.out[0].kind, GlyphRecordKind::Outline);
  EXPECT_EQ(gpu.out[1], gpu.out[0]);
  EXPECT_EQ(counter("text.glyphs"), before + 1) << "the oversize glyph is not offered to the atlas again";
  EXPECT_TRUE(gpu.g.atlas.pending_fills.empty());
}

TEST(GlyphRaster, ColourGlyphsArePictures) {
  Raster r;
  r.font = font_file(kNotoEmoji);
  const GlyphRasterResult a = r.draw(U'\U0001F600', 32, 10.4f, 40);
  EXPECT_EQ(a.status, GlyphRasterStatus::NotCacheable);
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0].image_index, 1u);
  EXPECT_EQ(r.out[0].quad_x, 10.0f + float(r.g.color_images.entries.begin()->second.left));
  // Another phase uses the same picture.
  r.draw(U'\U0001F600', 32, 10.7f, 40);
  EXPECT_EQ(r.g.color_images.images.size(), 1u);
  EXPECT_EQ(r.out[1].image_index, 1u);
  EXPECT_EQ(r.out[1].quad_x, r.out[0].quad_x + 1) << "pictures sit at whole pixels";
}

TEST(GlyphRaster, UnreadableFontDataDrawsNothing) {
  Raster r;
  static const uint8_t junk[64] = {'j', 'u', 'n', 'k'};
  GlyphRunFont run = run_font(text_engine::blob_from_static(junk), 16);
  EXPECT_EQ(rasterize_glyph(r.g, run, {}, 3, 1, 10, 10, 0, r.out).status, GlyphRasterStatus::NotCacheable);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(r.g.atlas.glyph_map.empty());
}

TEST(GlyphRaster, Flattening) {
  Path out;
  flatten_quad({0, 0}, {0.5, 0.3}, {1, 0}, 0, out);
  EXPECT_EQ(out.size(), 1u) << "a flat curve is one line";
  out.clear();
  flatten_quad({0, 0}, {50, 100}, {100, 0}, 0, out);
  EXPECT_GT(out.size(), 8u);
  EXPECT_EQ(path_end(out.back()), (PathPoint{100, 0}));
  out.clear();
  flatten_cubic({0, 0}, {0, 1e300}, {1, -1e300}, {1, 0}, 20, out);
  EXPECT_EQ(out.size(), 8u) << "no deeper than 23 levels: from depth 20 three more halvings";
}

}  // namespace
}  // namespace zarn::text_glyph_raster_test
