#pragma once
// Drawing one path of an SVG icon into the icon's coverage layer: fills and ordinary strokes
// through the path rasterizer, and strokes of about one device pixel or less through the
// hairline renderer, which gives thin curves and diagonals an even grey in proportion to
// their width. Thin axis-aligned rectangles still go to the stroker, so boxes stay crisp.
// Every drawing is made in a scratch mask and merged into the layer by coverage union.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/text/path.h"
#include "zarn/src/text/path_raster.h"

namespace zarn {

// One icon being drawn: an n × n layer and the scratch mask each path is first drawn into.
struct IconCanvas {
  uint32_t n = 0;
  std::vector<uint8_t> layer;    // n × n coverage, rows top first
  std::vector<uint8_t> scratch;  // n × n
};
IconCanvas icon_canvas_new(uint32_t n);

// One path with the element's transform (user units to mask pixels, y down).
struct IconPath {
  Path path;
  Affine transform;
};

struct IconPaint {
  bool stroke = false;
  FillRule fill_rule = FillRule::NonZero;
  StrokeStyle stroke_style;  // width in user units
};

// The stroke's width on screen: √|ad − bc| × the stroke width.
double stroke_device_width(const Affine& t, double stroke_width);
// Whether a stroke is drawn as a hairline: at most 257/256 px wide on screen, and not an
// axis-aligned rectangle under a transform without rotation or skew.
bool stroke_is_hairline(const IconPath& p, double stroke_width);

enum class EdgeKind : uint8_t { Neither = 0, Horizontal = 1, Vertical = 2 };
// Over the cyclic list of four edge kinds: whether two neighbours have the same kind.
bool edge_kinds_repeat(std::span<const EdgeKind, 4> kinds);

// Draws the path: a fill, a stroke, or (hairline set) a hairline of the device width; alpha
// scales the drawing before it is merged into the layer.
void rasterize_icon_path(IconCanvas& c, const IconPath& p, const IconPaint& paint, bool hairline, double alpha,
                         double device_width);

// The hairline renderer alone, into the scratch mask.
void draw_hairline(IconCanvas& c, const IconPath& p, double device_width);
// layer := layer ∪ round(scratch × alpha).
void merge_scratch(IconCanvas& c, double alpha);

}  // namespace zarn
