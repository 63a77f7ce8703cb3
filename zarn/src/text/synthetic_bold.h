#pragma once
// Thicker strokes: synthetic bold for runs whose font has no bold face, and contrast
// darkening, which grows strokes a little with the size and more for light text colours. The
// classic path unites a glyph's fill with its stroke (bold) or moves each monotone piece of the
// outline outwards (darkening); the outline modes turn both into one dilation radius.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/text/glyph_run_font.h"
#include "zarn/src/text/path.h"
#include "zarn/src/text/path_raster.h"

namespace zarn {

struct GlyphState;

// 0.0058 + 0.0025 × the luma class of the run's colour (0 dark .. 4 light).
double luma_darkening_factor(const std::vector<uint8_t>& luma_classes, uint32_t color_index);
// The darkening that enters the glyph key and that the classic path applies (0 when off).
float key_darkening(const GlyphState& g, uint32_t color_index, float size);
// The bold stroke width in pixels: size / 24 up to 9 px, size / 32 from 36 px, linear between.
float synthetic_bold_width(float size);

struct EmboldenAmount {
  uint32_t hint_record = 0;  // 0 = none
  float radius = 0;          // dilation in pixels
};
// For outline glyphs: the dilation radius of bold and darkening, and the vertical hint record.
EmboldenAmount glyph_embolden_amount(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                     bool small_cjk, float size);

// The classic bold mask: the path's fill united with its stroke of the bold width (miter joins,
// limit 4, butt caps). Empty when the stroke covers nothing.
CoverageMask synthetic_bold_mask(const Path& path, float size);

// The darkening offset: every monotone piece moved outwards by (d, d) — sides by d, tops up by
// 2d, bottoms not at all — after turning the path counter-clockwise (y up).
Path darkening_offset(const Path& path, double d);

// The steps of the offset, for its tests.
struct EmboldenSink {
  Path output;
  PathPoint last;   // the unmoved end of the previous piece, at 32-bit precision
  PathPoint contour_start;
  float dx = 0, dy = 0;
  uint8_t pending = 0;  // 0: the contour's next piece begins with a move; 1: with a line
};
void embolden_line_to(EmboldenSink& sink, PathPoint end, const PathPoint* c1 = nullptr, const PathPoint* c2 = nullptr);
void embolden_cubic_to(EmboldenSink& sink, PathPoint c1, PathPoint c2, PathPoint end);
struct CubicPiece {
  PathPoint p0, p1, p2, p3;
};
// Cuts a cubic where its x (axis 0) or y (axis 1) turns; the whole cubic when it never does.
std::vector<CubicPiece> split_cubic_at_extrema(const CubicPiece& c, int axis);
void emit_reversed_contour(std::span<const PathElement> contour, Path& output);
// Twice the signed area (y up, counter-clockwise positive), closing every contour.
double path_signed_area2(const Path& path);

}  // namespace zarn
