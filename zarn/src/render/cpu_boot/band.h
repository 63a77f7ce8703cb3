#pragma once
// The band plan: an instance's tile rows cut where nothing about its geometry
// changes, with interior runs, clip-free ranges and the spans left after opaque
// boxes drawn later in the same layer hide the rest.
#include <array>
#include <cstdint>
#include <vector>

#include "zarn/src/render/cpu_boot/opaque.h"

namespace zarn::cpu_boot {

struct RasterContext;

struct ShapeInterior {
  uint32_t flag = 0;  // 1 = the instance has an interior region
  OpaqueInterior body;
};

struct Occluder {
  UnpackedClip clip;
  uint32_t index = 0;  // stream index
  int32_t layer = -1;  // owner scope
  OpaqueInterior body;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RowBand {
  uint32_t ix0 = 0, ix1 = 0;  // interior columns [ix0, ix1)
  float clip_lo = INFINITY, clip_hi = -INFINITY;  // centres with clip alpha 1
  // Only the first span_count are ever read; left unset, a band is made without clearing them.
  std::array<std::array<uint32_t, 2>, 8> spans;
  uint64_t span_count = 0;
  uint32_t end_row = 0;  // exclusive
};

struct PixelBounds {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};


// Every row of the bounds with the band it lies in, top to bottom, until the bands run out.
template <class F>
void each_band_row(const std::vector<RowBand>& bands, const PixelBounds& r, F&& fn) {
  size_t bi = 0;
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    while (bi < bands.size() && bands[bi].end_row <= y) ++bi;
    if (bi == bands.size()) return;
    fn(y, bands[bi]);
  }
}

// Appends the four rows at which a shape body's covered span can change.
void shape_row_breaks(const OpaqueInterior& body, std::vector<uint32_t>& out);
// Whether an opaque box later in the stream, in the same layer, overlaps the bounds of
// context.current (its band plan would then cut spans).
bool hidden_later(const RasterContext& cx, const PixelBounds& bounds);
// hidden_later, but only for boxes whose body reaches a pixel centre of the bounds: a box
// binned with a pixel of soft edge past its neighbour's hides none of the neighbour's pixels.
bool centres_hidden_later(const RasterContext& cx, const PixelBounds& bounds);
// Refills context.bands for the instance context.current over bounds.
void plan_bands(RasterContext& cx, const PixelBounds& bounds, const ShapeInterior& shape, const UnpackedClip& clip);

}  // namespace zarn::cpu_boot
