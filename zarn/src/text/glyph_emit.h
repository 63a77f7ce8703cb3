#pragma once
// Laid-out text into glyph draw records: the walker over a layout's visible lines (the uncached
// road; the per-layout glyph cache replays what it finds), the glyphs of one live-text
// grapheme, and the luma classes of a text's colours that darkening and the cache key read.
// UI thread only.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "text_engine/src/line/live_glyphs.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct GlyphState;

// Lines [first, end) of a layout that meet the visible range [top, bottom] (layout units).
std::pair<uint32_t, uint32_t> visible_lines(const TextLayoutData& layout, float top, float bottom);

// The glyph's pixel position: offsets are added unscaled at scale 1.
inline float glyph_pixel_x(float origin_x, float scale, float pen_x, float x_offset) {
  return scale == 1.0f ? origin_x + pen_x + x_offset : origin_x + scale * (pen_x + x_offset);
}
inline float glyph_pixel_y(float baseline_y, float scale, float y_offset) {
  return scale == 1.0f ? baseline_y + y_offset : baseline_y + y_offset * scale;
}

// What the line walk keeps between calls: the line's cluster table (x, byte offset) and the
// current run's coordinates.
struct GlyphWalkScratch {
  std::vector<std::pair<float, uint32_t>> clusters;
  std::vector<int16_t> coords;
};

// A glyph run of a line, as the walk hands it on.
struct WalkedRun {
  GlyphRunFont font;
  float baseline = 0;  // layout units
};
struct WalkedGlyph {
  uint32_t id = 0;
  float pen_x = 0;  // the line item's x plus the advances before the glyph
  float x_offset = 0, y_offset = 0;
  uint32_t byte_offset = 0;  // 0 without the offsets flag
};

// The uncached road: the records of the visible lines; origin and scale take layout units to
// device pixels.
void draw_glyph_run(GlyphState& g, const TextLayoutData& layout, float origin_x, float origin_y, bool offsets,
                    std::vector<GlyphDrawRecord>& out, float scale, float visible_top, float visible_bottom);

// The glyphs of the table entry whose key equals `key`, each record carrying the key.
void emit_live_text_glyphs(GlyphState& g, const text_engine::LiveTextGlyphTable& table, uint32_t key,
                           float origin_x, float origin_y, std::vector<GlyphDrawRecord>& out, float scale);

// 0 dark .. 4 light, from the colour's linear luminance.
uint8_t luma_class(float r, float g, float b);
// Entry 0 for the base colour, entry i + 1 for span i (the base colour's class when the span
// sets no colour).
void text_color_luma_classes(GlyphState& g, const TextColor& base, std::span<const TextSpan> spans);

// Every glyph run of the line in visual order (`on_run(run, coords)`), then its glyphs
// (`on_glyph(glyph)`). With `offsets` each glyph takes the byte offset of the last cluster
// that starts at most 0.01 left of its pen.
void walk_line_glyphs(const TextLayoutData& layout, uint32_t line, bool offsets, GlyphWalkScratch& scratch,
                      const auto& on_run, const auto& on_glyph) {
  using namespace text_engine;
  scratch.clusters.clear();
  if (offsets) {
    LineItemsIter it = line_items(layout, line);
    while (auto el = line_items_next(it)) {
      const GlyphRunView* v = std::get_if<GlyphRunView>(&*el);
      if (!v) continue;
      GlyphRunWalk w = glyph_run_view(*v, layout.line_items[v->item].level & 1);
      float x = v->x;
      while (auto a = atom_edges_next(w)) {
        scratch.clusters.emplace_back(x, uint32_t(a->byte_start));
        x += a->advance + atom_spacing(*a);
      }
    }
  }
  auto byte_at = [&](float pen) -> uint32_t {
    if (scratch.clusters.empty()) return 0;
    auto up = std::upper_bound(scratch.clusters.begin(), scratch.clusters.end(), pen + 0.01f,
                               [](float v, const std::pair<float, uint32_t>& c) { return v < c.first; });
    return up == scratch.clusters.begin() ? scratch.clusters.front().second : std::prev(up)->second;
  };
  LineItemsIter it = line_items(layout, line);
  while (auto el = line_items_next(it)) {
    const GlyphRunView* v = std::get_if<GlyphRunView>(&*el);
    if (!v) continue;
    WalkedRun run{run_normalized_coords(*v, scratch.coords), v->y};
    on_run(run, std::span<const int16_t>(scratch.coords));
    GlyphRunWalk w = glyph_run_view(*v, layout.line_items[v->item].level & 1);
    float pen = v->x;
    while (auto pg = glyph_run_glyphs_next(w)) {
      on_glyph(WalkedGlyph{pg->id, pen, pg->x, pg->y, offsets ? byte_at(pen) : 0});
      pen += pg->advance;
    }
  }
}

}  // namespace zarn
