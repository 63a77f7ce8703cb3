#pragma once
// The gate's coarse picture of a frame: the frame's paint stream approximated on the CPU by a
// few weighted rectangles per instance and averaged into 12 × 12 point cells of Oklab colour.
// It reads the stream, not the GPU's pixels; once built a raster is shared and never changed.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

inline constexpr float kRasterCell = 12.0f;  // points

// Oklab L, a, b in units of 1/8192.
struct RasterCell {
  int16_t l = 0, a = 0, b = 0;
  bool operator==(const RasterCell&) const = default;
};

struct Raster {
  std::vector<RasterCell> cells;  // row-major: row × cols + column
  uint32_t cols = 0, rows = 0;
};

// A glyph instance's atlas position and page (uv.x, uv.y, params.z), compared bit for bit.
struct GlyphAtlasKey {
  uint32_t x = 0, y = 0, page = 0;
  bool operator==(const GlyphAtlasKey&) const = default;
};
struct GlyphAtlasKeyHash {
  size_t operator()(const GlyphAtlasKey& k) const;
};
GlyphAtlasKey glyph_atlas_key(const Instance& glyph);

// What the window's text renderer says about its glyph quads: the ones drawn one atlas texel in
// from their box, and vertical offsets in pixels.
struct RasterGlyphs {
  std::unordered_set<GlyphAtlasKey, GlyphAtlasKeyHash> inset_keys;
  std::unordered_map<GlyphAtlasKey, float, GlyphAtlasKeyHash> offsets;
};

// `width` and `height` in points, `scale` pixels per point. With `encoded` the stream's colours
// are sRGB-encoded and blend as stored (the frame's target does so): cells are composited as they
// come and decoded to linear light before the Oklab transform.
Raster gate_check_raster(std::span<const Instance> instances, const RasterGlyphs& glyphs, float width, float height,
                         float scale, bool encoded = false);

// The linear colour of a cell, each channel clamped to 0..1.
Color raster_cell_colour(const RasterCell& c);

}  // namespace zarn
