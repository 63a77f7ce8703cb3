// The glyph side's hot paths: placing small glyph masks in the atlas (a frame's worth of new
// glyphs), a glyph map hit (every drawn glyph that misses the per-layout cache), building an
// outline record from a DejaVu Sans glyph, and filling and emboldening a 16 px glyph mask.
#include <benchmark/benchmark.h>

#include "zarn/src/text/atlas.h"
#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/outline/build.h"
#include "zarn/src/text/path_raster.h"
#include "zarn/src/text/synthetic_bold.h"

namespace {

// Times the atlas writer, the glyph map, the outline builder and the mask makers one at a time,
// calling each directly with input prepared beforehand. The outline and mask benchmarks share a
// small font holder, and the last three also share a scaled path of the letter g, so reading the
// font and scaling stay outside their loops.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_AtlasWriteGlyph(benchmark::State& state) {
  // One byte per texel, 12 × 16 = 192 in all.
  const std::vector<uint8_t> mask(12 * 16, 180);
  for (auto _ : state) {
    // Each iteration starts from an empty atlas, whose creation is kept out of the time; otherwise
    // glyphs would pile up from one iteration to the next.
    state.PauseTiming();
    zarn::GlyphAtlas atlas = zarn::glyph_atlas_new();
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(zarn::atlas_write_glyph(atlas, 12, 16, mask, 0, 12));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AtlasWriteGlyph);

void BM_GlyphMapHit(benchmark::State& state) {
  zarn::GlyphMap map;
  for (uint32_t g = 0; g < 2000; ++g) {
    zarn::glyph_map_insert(map, zarn::GlyphKey{.font_id = 1, .glyph_id = g, .size_bits = 0x41600000}, {});
  }
  uint32_t g = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarn::glyph_map_find(map, zarn::GlyphKey{.font_id = 1, .glyph_id = g, .size_bits = 0x41600000}));
    // 7 and 2000 share no factor, so the walk visits all 2000 inserted ids before it repeats, and
    // each lookup uses a key that was inserted.
    g = (g + 7) % 2000;
  }
}
BENCHMARK(BM_GlyphMapHit);

struct Font {
  zarn::FontScalerPtr scaler = zarn::font_scaler_new();
  text_engine::FontBlob blob = *text_engine::blob_from_file(kFont);
  zarn::ScalerFace face() const { return {blob, 0, {}}; }
  uint32_t glyph(char32_t c) { return zarn::scaler_glyph_for_char(*scaler, face(), c); }
};

void BM_BuildOutlineRecord(benchmark::State& state) {
  Font f;
  const uint32_t g = f.glyph(U'g');
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zarn::build_glyph_outline(*f.scaler, f.face(), g, 0, 0, zarn::OutlineHinting::FontUnits));
  }
}
BENCHMARK(BM_BuildOutlineRecord);

zarn::Path at_size(Font& f, char32_t c, double size) {
  auto p = *zarn::scaler_outline(*f.scaler, f.face(), f.glyph(c), 0, zarn::ScalerHinting::None);
  for (auto& e : p) {
    // Font units become pixels by size / 2048, the em of this font: at size 16 a coordinate of
    // 1024 becomes 8.
    for (auto& q : e.pts) q = {q.x * size / 2048, q.y * size / 2048};
  }
  return p;
}

void BM_FillGlyphMask16(benchmark::State& state) {
  Font f;
  const zarn::Path p = at_size(f, U'g', 16);
  for (auto _ : state) benchmark::DoNotOptimize(zarn::fill_path_fitted(p, zarn::FillRule::NonZero));
}
BENCHMARK(BM_FillGlyphMask16);

void BM_SyntheticBoldMask16(benchmark::State& state) {
  Font f;
  const zarn::Path p = at_size(f, U'g', 16);
  for (auto _ : state) benchmark::DoNotOptimize(zarn::synthetic_bold_mask(p, 16));
}
BENCHMARK(BM_SyntheticBoldMask16);

void BM_DarkeningOffset16(benchmark::State& state) {
  Font f;
  const zarn::Path p = at_size(f, U'g', 16);
  for (auto _ : state) benchmark::DoNotOptimize(zarn::darkening_offset(p, 0.25));
}
BENCHMARK(BM_DarkeningOffset16);

}  // namespace
