#pragma once
// An element's vector drawing to records: its trim along the strokes' length first, then every
// stroke segment as a kind-5 capsule or bar and every filled polygon ear-clipped into kind-6
// triangles that mark which of their edges are the polygon's (antialiased) and which are shared
// (cut hard, owned by one of the two triangles).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/instance_stream.h"

namespace zarn {

// The subpaths in painting order (also the order the trim measures along); with a view box the
// points are in its units and stretched over the element, else in the element's own units.
struct Shape {
  std::vector<VectorShape> subpaths;
  std::optional<ViewBox> view_box;
};

// The part of the drawing between the fractions `start` and `end` of its stroke length: strokes
// cut to it, fills faded in over the last 8 units of stroke before them.
Shape build_shape_path(std::span<const VectorShape> subpaths, std::optional<ViewBox> view_box, float start, float end);

// Where shape units land: device = point × scale + offset, per axis.
struct ShapePlacement {
  float offset_x = 0, offset_y = 0;
  float scale_x = 1, scale_y = 1;
  float stroke_scale = 1;  // applied to stroke widths
};

void paint_shape(InstanceStream& stream, const Shape& shape, const ShapePlacement& at, bool linear_blend, const Vec4& clip,
                 const EdgeFades& fades, float opacity);
// An element's own subpaths, painted without a copy.
void paint_shape(InstanceStream& stream, std::span<const VectorShape> subpaths, const ShapePlacement& at,
                 bool linear_blend, const Vec4& clip, const EdgeFades& fades, float opacity);

// A triangle of a filled polygon: three point indices, and the edges (bit 0 first to second,
// bit 1 second to third, bit 2 third to first) that are the polygon's own.
struct FillTriangle {
  std::array<uint32_t, 3> points{};
  uint32_t edges = 0;
  bool operator==(const FillTriangle&) const = default;
};

// Ear clipping, either winding; a polygon it cannot finish is fanned.
std::vector<FillTriangle> triangulate_fill(std::span<const Point> points);

}  // namespace zarn
