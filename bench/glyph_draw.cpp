// Drawing text's glyphs: the outline coverage filler against the per-texel band walk it
// replaces, a frame of a paragraph replayed from the per-layout glyph cache against the
// uncached walker (both with every mask already in the atlas), and a classic mask made afresh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/outline/coverage.h"
#include "zarn/src/text/outline/fill.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"

namespace {

// Compares ways of getting a glyph's coverage and of emitting a paragraph's glyphs. One fixture
// holds a single outline with its target box and serves the two outline benchmarks, which fill the
// same texels by rows or one by one. The other holds a laid-out paragraph, drawn once up front,
// which is then drawn each frame through the cache or the plain walker. The last benchmark forces
// a mask to be made in every iteration.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Outline {
  zarn::GlyphState g;
  text_engine::FontBlob blob = *text_engine::blob_from_file(kFont);
  zarn::OutlineFillParams params;
  uint32_t w = 0, h = 0;

  explicit Outline(float size) {
    g.mode = 4;
    zarn::GlyphRunFont run;
    run.font = blob;
    run.font_id = blob->id;
    run.font_size = size;
    const uint32_t glyph = zarn::scaler_glyph_for_char(*g.scaler, zarn::ScalerFace{blob, 0, {}}, U'g');
    // The lookup yields the outline's record and its bounds in font units. It runs in the
    // constructor, before the benchmarks take their snapshot of the outline store.
    const zarn::OutlineLookup look = zarn::glyph_outline_lookup(g, run, {}, glyph, size);
    const float s = size / look.entry.units_per_em;
    // Pixel box around the glyph with room at the edges; y is negated because font units point up
    // and rows run down. With scaled bounds x 1 to 9 and y -3 to 8, bx is -1 and by is -9, giving
    // w 12, h 14 and a pen at (1.25, 9). The outline then covers x 2.25 to 10.25 and rows 1 to 12.
    const float bx = std::floor(look.entry.xmin * s - 1.25f), by = std::floor(-(look.entry.ymax * s + 1));
    w = uint32_t(std::ceil(look.entry.xmax * s + 1.25f) - bx);
    h = uint32_t(std::ceil(-(look.entry.ymin * s - 1)) + 1 - by);
    params = zarn::OutlineFillParams{0.25f - bx, -by, look.entry.record, 0, s, 0, 0};
  }
};

void BM_OutlineFill(benchmark::State& state) {
  Outline o(float(state.range(0)));
  const zarn::OutlineSnapshot t = zarn::outline_store_snapshot(o.g.atlas.outlines);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations can reuse the allocation.
    out.clear();
    zarn::FillScratch& s = zarn::thread_fill_scratch();
    zarn::prepare_outline_rows(s, t, o.params, 0, o.h);
    zarn::integrate_outline_rows(s, 0, 0, o.w, o.h, out, o.params.pen_x);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * o.w * o.h);
}
BENCHMARK(BM_OutlineFill)->Arg(16)->Arg(64);

void BM_OutlineCoveragePerTexel(benchmark::State& state) {
  Outline o(float(state.range(0)));
  const zarn::OutlineSnapshot t = zarn::outline_store_snapshot(o.g.atlas.outlines);
  std::vector<uint8_t> out(size_t(o.w) * o.h);
  for (auto _ : state) {
    // Samples each texel at its centre, relative to the pen and with y upwards: for a pen at
    // (1.25, 9), texel (0, 0) is sampled at (-0.75, 8.5).
    for (uint32_t k = 0; k < o.h; ++k)
      for (uint32_t j = 0; j < o.w; ++j)
        out[size_t(k) * o.w + j] = zarn::fill_texel(zarn::outline_coverage(
            t, o.params.record, 0, float(j) + 0.5f - o.params.pen_x, o.params.pen_y - (float(k) + 0.5f),
            o.params.scale, 0, 0.5f, 0.5f));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * o.w * o.h);
}
BENCHMARK(BM_OutlineCoveragePerTexel)->Arg(16)->Arg(64);

struct Paragraph {
  zarn::TextState s = zarn::register_text_fonts({}, zarn::FamilyPair{"Inter", "Inter"});
  zarn::TextLayout layout;
  std::vector<zarn::GlyphDrawRecord> out;

  Paragraph() {
    // Static, so the style passed by address below outlives the constructor.
    static const zarn::TextStyle style;
    static const std::string text =
        "Every frame paints the same paragraph again: its glyphs come from the per-layout cache, which replays "
        "the placements each glyph got last without walking runs or clusters and without touching a font. "
        "The uncached walker does the same work through the glyph map.";
    layout = zarn::build_text_layout(s, zarn::TextLayoutRequest{.text = text, .style = &style, .max_width = 300.0f});
    zarn::draw_glyph_run(s.glyphs, *layout, 3, 3, false, out, 1, 0, 1e9f);
  }
};

void BM_GlyphCacheFrame(benchmark::State& state) {
  Paragraph p;
  size_t n = 0;
  for (auto _ : state) {
    zarn::text_begin_frame(p.s, 0);
    // Emptied each frame, so the size read below is one frame's record count.
    p.out.clear();
    zarn::glyph_cache_get(p.s.glyphs, p.layout, 3, 3, true, p.out, 1, 0, 1e9f);
    n = p.out.size();
  }
  // Uses the last frame's count for all iterations, which relies on every frame emitting the same
  // number of records.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GlyphCacheFrame);

void BM_UncachedFrame(benchmark::State& state) {
  Paragraph p;
  size_t n = 0;
  for (auto _ : state) {
    zarn::text_begin_frame(p.s, 0);
    p.out.clear();
    zarn::draw_glyph_run(p.s.glyphs, *p.layout, 3, 3, true, p.out, 1, 0, 1e9f);
    n = p.out.size();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UncachedFrame);

void BM_ClassicMaskMiss16(benchmark::State& state) {
  zarn::GlyphState g;
  text_engine::FontBlob blob = *text_engine::blob_from_file(kFont);
  zarn::GlyphRunFont run;
  run.font = blob;
  run.font_id = blob->id;
  run.font_size = 16;
  const uint32_t glyph = zarn::scaler_glyph_for_char(*g.scaler, zarn::ScalerFace{blob, 0, {}}, U'g');
  std::vector<zarn::GlyphDrawRecord> out;
  for (auto _ : state) {
    // With the map emptied the glyph is not found, so each call has to make its mask again.
    g.atlas.glyph_map.clear();
    // Masks from earlier iterations stay in the atlas after the map is cleared, so the page is
    // released once its y passes 1900 and filling starts over.
    if (g.atlas.page0.y > 1900) zarn::atlas_release_page(g.atlas, 0);
    out.clear();
    benchmark::DoNotOptimize(zarn::rasterize_glyph(g, run, {}, glyph, 1, 10.25f, 20, 0, out));
  }
}
BENCHMARK(BM_ClassicMaskMiss16);

}  // namespace
