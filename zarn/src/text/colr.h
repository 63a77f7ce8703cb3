#pragma once
// The colour glyph painter: the paint operations of a COLR glyph (transforms, clips, brushes,
// layers with composite modes) rasterized on the CPU into a premultiplied RGBA image of the
// glyph's box. The walker (colr_walk.h) drives it from the font's paint graph.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "zarn/src/text/path.h"

namespace zarn {

enum class ColrExtend : uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };

struct ColrColorStop {
  float offset = 0;
  uint16_t palette_index = 0;
  float alpha = 1;
};

struct ColrSolid {
  uint16_t palette_index = 0;
  float alpha = 1;
};
struct ColrLinear {
  PathPoint p0, p1;
  std::vector<ColrColorStop> stops;
  ColrExtend extend = ColrExtend::Pad;
};
struct ColrRadial {
  PathPoint c0;
  double r0 = 0;
  PathPoint c1;
  double r1 = 0;
  std::vector<ColrColorStop> stops;
  ColrExtend extend = ColrExtend::Pad;
};
// Angles in degrees, as the painter measures them: clockwise from +x in font units.
struct ColrSweep {
  PathPoint center;
  double start = 0, end = 0;
  std::vector<ColrColorStop> stops;
  ColrExtend extend = ColrExtend::Pad;
};
using ColrBrush = std::variant<ColrSolid, ColrLinear, ColrRadial, ColrSweep>;

// x' = xx·x + xy·y + dx, y' = yx·x + yy·y + dy.
struct ColrTransform {
  float xx = 1, yx = 0, xy = 0, yy = 1, dx = 0, dy = 0;
};

struct ColrClip {
  std::vector<float> mask;        // width × height, 0..1
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of the non-zero values; empty when x0 >= x1
};

struct ColrLayer {
  std::vector<float> rgba;  // width × height premultiplied RGBA
  uint8_t mode = 3;         // the composite mode it is merged with
};

// A glyph's outline in font units, y up; none when it has none.
using ColrOutlineFn = std::function<std::optional<Path>(uint32_t glyph)>;

struct ColrPainter {
  uint32_t width = 0, height = 0;
  std::vector<ColrTransform> transforms;  // [0] is the base: font units to box pixels
  std::vector<ColrClip> clips;            // [0] covers the box
  std::vector<ColrLayer> layers;          // [0] is the image read at the end
  std::vector<std::array<uint8_t, 4>> palette;  // colour records as blue, green, red, alpha
  ColrOutlineFn outline;
};

// A painter over a width × height box (each 1..1024) with its base transform.
ColrPainter colr_painter_new(uint32_t width, uint32_t height, ColrTransform base,
                             std::vector<std::array<uint8_t, 4>> palette, ColrOutlineFn outline);

void colr_push_transform(ColrPainter& p, const ColrTransform& t);
void colr_pop_transform(ColrPainter& p);
void colr_push_clip_glyph(ColrPainter& p, uint32_t glyph);
void colr_push_clip_box(ColrPainter& p, double xmin, double ymin, double xmax, double ymax);
void colr_pop_clip(ColrPainter& p);
void colr_fill(ColrPainter& p, const ColrBrush& brush);
void colr_fill_glyph(ColrPainter& p, uint32_t glyph, const std::optional<ColrTransform>& brush_transform,
                     const ColrBrush& brush);
void colr_push_layer(ColrPainter& p, uint8_t mode);
void colr_pop_layer(ColrPainter& p);

// The 64-entry premultiplied ramp of a colour line, and the entry of a parameter.
std::array<std::array<float, 4>, 64> colr_color_ramp(const ColrPainter& p, const std::vector<ColrColorStop>& stops);
int colr_ramp_index(double t, ColrExtend extend);
// Premultiplied RGBA of a palette entry; transparent for an index outside the palette.
std::array<float, 4> colr_palette_color(const ColrPainter& p, uint16_t index, float alpha);
// The two-circle gradient's parameter at a point, or none where it paints nothing.
std::optional<double> colr_radial_t(const ColrRadial& g, PathPoint p);

// The base layer as straight-alpha RGBA bytes.
std::vector<uint8_t> colr_painter_rgba(const ColrPainter& p);

}  // namespace zarn
