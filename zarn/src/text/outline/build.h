#pragma once
// Glyph outline records: a glyph's outline as a banded list of xy-monotone quadratic pieces in
// font units, with the move codes that dilate it, written as 128-bit texels for the outlines
// texture and the CPU outline filler. A record is built once and never edited.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/outline/store.h"
#include "zarn/src/text/path.h"

namespace zarn {

// How a record's outline is taken from the scaler: in font units (one record serves every
// size), or at a size unhinted, auto-hinted or with the font's own hinting.
enum class OutlineHinting : uint8_t { FontUnits = 0, Unhinted = 1, Auto = 2, Native = 3 };

struct OutlineRecordResult {
  std::vector<Texel> texels;  // indices relative to the record's first texel
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // font units, over every point and control point
};

struct OutlineQuad {
  PathPoint p0, p1, p2;
};
using OutlineContour = std::vector<OutlineQuad>;

struct OutlinePiece {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t code = 0;  // bits 0-3 start/control move, 4-7 end move, 8 connector
};

inline constexpr uint32_t kConnectorBit = 256;
inline constexpr uint32_t kMaxOutlineBands = 64;

// None for a glyph without points (a space) or a face the scaler cannot read.
std::optional<OutlineRecordResult> build_glyph_outline(FontScaler& scaler, const ScalerFace& face, uint32_t glyph,
                                                       float size, uint8_t oblique_angle, OutlineHinting mode);

// The same from a path already in hand: its points times k (font units per path unit), with
// the synthetic-oblique skew in whole degrees.
std::optional<OutlineRecordResult> build_outline_from_path(const Path& path, double k, uint8_t oblique_angle);

// Appends 1..16 quadratics approximating the cubic.
void cubic_to_quads(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, OutlineContour& out);
void reverse_contours(std::vector<OutlineContour>& contours);
// Appends the contour's monotone pieces and the connectors between pieces of different codes.
void split_monotone(const OutlineContour& contour, std::vector<OutlinePiece>& pieces);
std::vector<Texel> build_outline_bands(const std::vector<OutlinePiece>& pieces, double ymin, double ymax);

}  // namespace zarn
