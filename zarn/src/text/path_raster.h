#pragma once
// The path rasterizer and stroker: 8-bit anti-aliased coverage of filled or stroked paths,
// non-zero or even-odd. Coverage rows go top first; 0 is empty and 255 full.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/text/path.h"

namespace zarn {

struct CoverageMask {
  uint32_t width = 0, height = 0;
  int32_t left = 0;  // column of the mask's left edge, pixels right of the origin
  int32_t top = 0;   // row of the mask's top edge, pixels above the origin
  std::vector<uint8_t> pixels;
  bool empty() const { return width == 0 || height == 0; }
};

enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };
enum class LineJoin : uint8_t { Bevel = 0, Miter = 1, Round = 2 };
enum class LineCap : uint8_t { Butt = 0, Square = 1, Round = 2 };

struct StrokeStyle {
  double width = 1;  // full width, in the path's units
  double miter_limit = 4;
  LineJoin join = LineJoin::Miter;
  LineCap start_cap = LineCap::Butt;
  LineCap end_cap = LineCap::Butt;
};

// Fitted masks whose side or area would pass these are refused (empty): callers bound their
// own sizes, this only keeps odd input from asking for gigabytes.
inline constexpr uint32_t kMaxMaskSide = 16384;
inline constexpr uint64_t kMaxMaskArea = 16777216;

// A y-up path in pixels into a mask fitted to its pixel bounds: left = floor(xmin),
// top = ceil(ymax). Empty for a path that covers nothing or is too large.
CoverageMask fill_path_fitted(const Path& path, FillRule rule);
CoverageMask stroke_path_fitted(const Path& path, const StrokeStyle& style);

// Draws into a canvas of w × h bytes (rows top first, y down) through the transform, which
// takes the path's units to canvas pixels. The canvas is cleared first. A stroke's width is in
// the path's units and goes through the transform with it.
void fill_path_canvas(std::span<uint8_t> canvas, uint32_t w, uint32_t h, const Path& path, const Affine& to_canvas,
                      FillRule rule);
void stroke_path_canvas(std::span<uint8_t> canvas, uint32_t w, uint32_t h, const Path& path,
                        const Affine& to_canvas, const StrokeStyle& style);

}  // namespace zarn
