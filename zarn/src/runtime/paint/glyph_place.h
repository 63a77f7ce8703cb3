#pragma once
// Glyph records prepared at one origin and raster scale and drawn at another (a zoomed or
// moving text): quads move and scale by k, a mask drawn scaled samples its unscaled atlas
// footprint filtered, an outline glyph's pen moves and its zoom scales.
#include "zarn/src/el/visual.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

void place_glyph_instance(Instance& i, float k, Point from, Point to);

// Whether a glyph record's quad misses the clip entirely.
inline bool quad_outside(const Vec4& rect, const Vec4& clip) {
  return rect.x >= clip.z || rect.y >= clip.w || rect.x + rect.z <= clip.x || rect.y + rect.w <= clip.y;
}

}  // namespace zarn
