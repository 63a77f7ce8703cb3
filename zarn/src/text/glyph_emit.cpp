/*
 * Turns laid-out text into glyph draw records appended to the caller's vector. A layout is first
 * narrowed to its visible lines, then walked run by run, and each glyph goes to rasterize_glyph; a
 * live-text grapheme instead finds its glyphs by key in a sorted table. Both roads round the
 * baseline to a whole device pixel before a glyph is placed. The luma classes are written into the
 * shared GlyphState.
 */
#include "zarn/src/text/glyph_emit.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

std::pair<uint32_t, uint32_t> visible_lines(const TextLayoutData& layout, float top, float bottom) {
  const auto& lines = layout.lines;
  uint32_t first = 0;
  if (top > 0) {
    first = uint32_t(std::partition_point(lines.begin(), lines.end(),
                                          [&](const text_engine::LineRecord& l) { return l.bottom < top; }) -
                     lines.begin());
  }
  uint32_t end = first;
  while (end < lines.size() && lines[end].top <= bottom) ++end;
  return {first, end};
}

void draw_glyph_run(GlyphState& g, const TextLayoutData& layout, float origin_x, float origin_y, bool offsets,
                    std::vector<GlyphDrawRecord>& out, float scale, float visible_top, float visible_bottom) {
  const auto [first, end] = visible_lines(layout, visible_top, visible_bottom);
  const WalkedRun* run = nullptr;
  std::span<const int16_t> coords;
  float baseline_y = 0;
  for (uint32_t line = first; line < end; ++line) {
    walk_line_glyphs(
        layout, line, offsets, g.walk,
        [&](const WalkedRun& r, std::span<const int16_t> c) {
          run = &r;
          coords = c;
          baseline_y = std::round(r.baseline * scale + origin_y);
        },
        [&](const WalkedGlyph& gl) {
          rasterize_glyph(g, run->font, coords, gl.id, scale, glyph_pixel_x(origin_x, scale, gl.pen_x, gl.x_offset),
                          glyph_pixel_y(baseline_y, scale, gl.y_offset), gl.byte_offset, out);
        });
  }
}

void emit_live_text_glyphs(GlyphState& g, const text_engine::LiveTextGlyphTable& table, uint32_t key,
                           float origin_x, float origin_y, std::vector<GlyphDrawRecord>& out, float scale) {
  const auto& entries = table.entries;
  // Finds the first key past the wanted one, so the entry before it is the last with a key at or
  // below it; its glyphs stop where the next entry's start.
  auto up = std::upper_bound(entries.begin(), entries.end(), key,
                             [](uint32_t k, const text_engine::LiveEntry& e) { return k < e.key; });
  if (up == entries.begin()) return;
  const auto entry = std::prev(up);
  // The last entry is the sentinel: it ends the glyphs and draws none.
  if (entry->key != key || up == entries.end()) return;
  const uint32_t end = std::min<uint32_t>(up->start, uint32_t(table.glyphs.size()));
  for (uint32_t i = entry->start; i < end; ++i) {
    const text_engine::LiveGlyph& glyph = table.glyphs[i];
    if (glyph.run >= table.runs.size()) fatal("a live text glyph names a run its table does not hold");
    const text_engine::LiveRun& run = table.runs[glyph.run];
    const float y = std::round(run.baseline * scale + origin_y);
    const float x = scale == 1.0f ? origin_x + glyph.x : origin_x + scale * glyph.x;
    rasterize_glyph(g, run.font, run.coords, glyph.id, scale, x, y, key, out);
  }
}

uint8_t luma_class(float r, float g, float b) {
  const double l = 0.2126 * double(r) + 0.7152 * double(g) + 0.0722 * double(b);
  // 4 × luminance, rounded: a luminance of 0.5 gives class 2. The negated test below also sends
  // NaN to 0.
  const double c = std::round(4.0 * l);
  if (!(c > 0)) return 0;
  return c >= 4 ? 4 : uint8_t(c);
}

void text_color_luma_classes(GlyphState& g, const TextColor& base, std::span<const TextSpan> spans) {
  g.luma_classes.resize(spans.size() + 1);
  g.luma_classes[0] = luma_class(base[0], base[1], base[2]);
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto& c = spans[i].color;
    g.luma_classes[i + 1] = c ? luma_class((*c)[0], (*c)[1], (*c)[2]) : g.luma_classes[0];
  }
}

}  // namespace zarn
