/*
 * Keeps a stack of tile-sized buffers in cx.layers, with cx.depth counting the open ones.
 * layer_begin opens and clears a buffer for an isolated scope; layer_end closes the top one and
 * composites its pixels, span by span, into the layer below or the frame. Begins and ends must
 * nest, since both work on the top of that stack.
 */
#include "zarn/src/render/cpu_boot/layer.h"

#include <algorithm>

#include "zarn/src/render/cpu_boot/blend.h"

namespace zarn::cpu_boot {
namespace {

constexpr size_t kLayerPixels = size_t{kTileW} * kTileH;

// Factor 0 inside the hole, 1 outside, with a ramp at least one pixel wide between. For hole.z 10
// and hole.w 14 the ramp is centred on 12: distance 10 gives 0, 12 gives 0.5, 14 gives 1.
float hole_factor(const Vec4& hole, V2 p) {
  const float cr = hole.z, hw = hole.w;
  if (!(hw > 0.0f)) return 1.0f;
  const float d = length2(p.x - hole.x, p.y - hole.y);
  return clampf((d - (cr + hw) / 2.0f) / std::max(hw - cr, 1.0f) + 0.5f, 0.0f, 1.0f);
}

// Writes c straight into the target pixel: a copy into a layer, or bytes into the frame.
void store_opaque(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& c) {
  // Layer pixels are indexed from the tile's origin, frame pixels from the frame's.
  if (cx.depth > 0) {
    cx.layers[cx.depth - 1].px[(x - cx.tx0) + kTileW * (y - cx.ty0)] = c;
    return;
  }
  uint8_t* p = cx.pixels.pixels + uint64_t{y} * cx.pixels.stride + uint64_t{x} * 4;
  p[0] = static_cast<uint8_t>(round_even(clampf(c.z * 255.0f, 0.0f, 255.0f)));
  p[1] = static_cast<uint8_t>(round_even(clampf(c.y * 255.0f, 0.0f, 255.0f)));
  p[2] = static_cast<uint8_t>(round_even(clampf(c.x * 255.0f, 0.0f, 255.0f)));
  p[3] = 255;
}

}  // namespace

void layer_begin(RasterContext& cx, uint32_t k) {
  const auto it = cx.bins->scope_of.find(k);
  if (it == cx.bins->scope_of.end()) return;
  const ScopeRecord& s = cx.bins->scopes[it->second];
  if (s.mode != ScopeMode::Isolated) return;
  // Buffers stay allocated after their layer ends and are reused at the same depth, so the assign
  // below must clear what the last one left.
  if (cx.depth == cx.layers.size()) cx.layers.emplace_back();
  LayerBuffer& b = cx.layers[cx.depth];
  b.px.assign(kLayerPixels, Vec4{});
  b.scope = it->second;
  b.additive = s.additive != 0;
  cx.depth += 1;
}

// The index is ignored: whichever layer is on top gets closed.
void layer_end(RasterContext& cx, uint32_t, const PixelBounds& r) {
  if (cx.depth == 0) return;
  // Lowered before any pixel is written, so that store_opaque addresses the target below; the
  // closed buffer stays in cx.layers and is still readable.
  cx.depth -= 1;
  const LayerBuffer& layer = cx.layers[cx.depth];
  const ScopeRecord& s = cx.bins->scopes[layer.scope];
  const Instance& begin = cx.frame->instances[s.begin];
  const float opacity = begin.fill.w;
  const UnpackedClip clip = unpack_clip(begin);
  const Vec4 hole = s.hole;
  const bool clamp = s.additive != 0;
  const bool slow = hole.w > 0.0f || clamp;
  const bool into_plain_layer = cx.depth > 0 && !cx.layers[cx.depth - 1].additive;

  plan_bands(cx, r, ShapeInterior{}, clip);
  const std::vector<RowBand>& bands = cx.bands;
  size_t bi = 0;
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    while (bi < bands.size() && bands[bi].end_row <= y) ++bi;
    if (bi == bands.size()) break;
    const RowBand& band = bands[bi];
    const float fy = static_cast<float>(y) + 0.5f;
    // An empty range, kept when a hole or clamping needs every pixel to take the longer path.
    uint32_t f0 = r.x1, f1 = r.x1;
    if (!slow && band.clip_lo <= band.clip_hi) {
      // Columns whose centres lie within the clip's whole part: clip_lo 10.2 gives first column
      // 10, and clip_hi 20.2 gives end 20, so column 19 is the last.
      f0 = std::max(r.x0, sat_u32(std::ceil(band.clip_lo - 0.5f)));
      f1 = std::min(r.x1, sat_u32(std::floor(band.clip_hi - 0.5f) + 1.0f));
    }
    const Vec4* row = &layer.px[kTileW * (y - cx.ty0)];
    auto pixel = [&](uint32_t x) {
      Vec4 c = row[x - cx.tx0];
      if (is_clear(c)) return;
      if (x >= f0 && x < f1) {
        if (opacity != 1.0f) {
          c = mul4(c, opacity);
        } else if (c.w == 1.0f && into_plain_layer) {
          store_opaque(cx, x, y, c);
          return;
        }
        blend_tile_pixel(cx, x, y, c);
        return;
      }
      // Additive sums can pass 1, so they are clamped before opacity: 1.6 at opacity 0.5 gives
      // 0.5, not 0.8.
      if (clamp) c = {clampf(c.x, 0, 1), clampf(c.y, 0, 1), clampf(c.z, 0, 1), clampf(c.w, 0, 1)};
      const V2 p{static_cast<float>(x) + 0.5f, fy};
      const float cf = (p.x >= band.clip_lo && p.x <= band.clip_hi) ? 1.0f : clip_alpha_cpu(clip, p);
      const float hf = hole_factor(hole, p);
      if (cx.depth == 0 && opacity == 1.0f && c.w == 1.0f && cf == 1.0f && hf == 1.0f) {
        store_opaque(cx, x, y, c);
        return;
      }
      c = mul4(c, opacity * cf * hf);
      if (is_clear(c)) return;
      blend_tile_pixel(cx, x, y, c);
    };
    for (uint64_t si = 0; si < band.span_count; ++si) {
      const uint32_t s0 = band.spans[si][0], s1 = band.spans[si][1];
      // The span's share of f0..f1; it is empty when a0 >= a1, and then each column goes through
      // pixel.
      const uint32_t a0 = std::max(s0, f0), a1 = std::min(s1, f1);
      if (cx.depth > 0 || a0 >= a1) {
        for (uint32_t x = s0; x < s1; ++x) pixel(x);
        continue;
      }
      // Into the frame, the columns the clip leaves whole blend as a run: the same bytes.
      for (uint32_t x = s0; x < a0; ++x) pixel(x);
      blend_frame_colours(frame_pixel(cx, a0, y, a1 - a0), row + (a0 - cx.tx0), a1 - a0, opacity);
      for (uint32_t x = a1; x < s1; ++x) pixel(x);
    }
  }
}

}  // namespace zarn::cpu_boot
