/*
 * Paints one picture instance pixel by pixel. paint_image drops an index past the frame's images,
 * lets plan_bands fill cx.bands, then walks the rows and spans found there. For each pixel centre
 * axis_taps picks two texels an axis, image_texel_colour turns the four into premultiplied
 * colours, and their mix is scaled by opacity, edge coverage and clip before it reaches
 * blend_tile_pixel.
 */
#include "zarn/src/render/cpu_boot/image.h"

#include <cmath>

#include "zarn-base/src/color.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {
namespace {

struct Axis {
  int32_t t0, t1;  // texel columns (or rows) of the two taps
  float f;         // weight of t1
};

// lo..hi are the picture's first and last texel on the axis.
Axis axis_taps(float centre, float origin, float texels, float extent, int32_t lo, int32_t hi) {
  // Texel centres sit at halves, hence the 0.5. With origin 10, extent 20 and 10 texels, centre
  // 10.5 gives l = -0.25, so floor -1 and f = 0.75; with lo 0 both taps clamp to texel 0 and the
  // edge colour holds.
  const float l = (centre - origin) * texels / extent - 0.5f;
  const float b = std::floor(l);
  const int32_t bi = sat_i32(b);
  auto clamp_i = [&](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi)); };
  return {clamp_i(int64_t{lo} + bi), clamp_i(int64_t{lo} + bi + 1), l - b};
}

}  // namespace

Vec4 image_texel_colour(const uint8_t* px, bool premultiplied) {
  const uint8_t alpha = px[3];
  // Leaving here also keeps the division by a below from meeting zero.
  if (alpha == 0) return {};
  const SrgbByteTables& t = srgb_byte_tables();
  if (alpha == 255) return {t.encode[px[0]], t.encode[px[1]], t.encode[px[2]], 1.0f};
  const float a = static_cast<float>(alpha) / 255.0f;
  if (!premultiplied) return {t.encode[px[0]] * a, t.encode[px[1]] * a, t.encode[px[2]] * a, a};
  // Clamped as the shader clamps: only bytes above their alpha reach past 1.
  auto channel = [&](uint8_t c) { return srgb_encode(clampf(t.decode[c] / a, 0.0f, 1.0f)) * a; };
  // Encoding is not linear, so alpha is divided out before it and multiplied back after.
  return {channel(px[0]), channel(px[1]), channel(px[2]), a};
}

void paint_image(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  const uint32_t index = sat_u32(in.params.x);
  if (index >= cx.frame->images.size()) return;
  const CpuImage& image = cx.frame->images[index];
  // A footprint under one texel shows nothing: the writers always give the picture's size.
  if (!(in.uv.z >= 1.0f) || !(in.uv.w >= 1.0f)) return;
  const int32_t lo_x = sat_i32(in.uv.x), lo_y = sat_i32(in.uv.y);
  // Inclusive last texel: start 4 and size 3 give 6. The sum is made in 64 bits so that it cannot
  // overflow before the cap.
  const int32_t hi_x = static_cast<int32_t>(std::min<int64_t>(int64_t{lo_x} + sat_i32(in.uv.z) - 1, INT32_MAX));
  const int32_t hi_y = static_cast<int32_t>(std::min<int64_t>(int64_t{lo_y} + sat_i32(in.uv.w) - 1, INT32_MAX));
  const bool premultiplied = in.params.z > 0.5f;
  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  const V2 centre{in.rect.x + half.x, in.rect.y + half.y};
  const uint64_t row_len = image.row_length;

  auto texel = [&](int32_t tx, int32_t ty) -> Vec4 {
    if (tx < 0 || ty < 0) return {};
    const uint64_t at = (uint64_t(ty) * row_len + uint64_t(tx)) * 4;
    if (at + 4 > image.pixels.size()) return {};
    return image_texel_colour(image.pixels.data() + at, premultiplied);
  };

  plan_bands(cx, r, ShapeInterior{}, clip);
  each_band_row(cx.bands, r, [&](uint32_t y, const RowBand& band) {
    const float py = static_cast<float>(y) + 0.5f;
    const Axis ay = axis_taps(py, in.rect.y, in.uv.w, in.rect.w, lo_y, hi_y);
    for (uint64_t s = 0; s < band.span_count; ++s) {
      for (uint32_t x = band.spans[s][0]; x < band.spans[s][1]; ++x) {
        const V2 p{static_cast<float>(x) + 0.5f, py};
        const Axis ax = axis_taps(p.x, in.rect.x, in.uv.z, in.rect.z, lo_x, hi_x);
        const Vec4 top = mix4(texel(ax.t0, ay.t0), texel(ax.t1, ay.t0), ax.f);
        const Vec4 bottom = mix4(texel(ax.t0, ay.t1), texel(ax.t1, ay.t1), ax.f);
        const Vec4 sample = mix4(top, bottom, ay.f);
        // Coverage ramps over one pixel across the edge: a centre on the edge gets 0.5, one 0.25
        // inside gets 0.75.
        const float cov = clampf(0.5f - sd_rounded({p.x - centre.x, p.y - centre.y}, half, in.radii), 0.0f, 1.0f);
        Vec4 c = mul4(sample, in.fill.w * cov);
        if (is_clear(c)) continue;
        // Between clip_lo and clip_hi, ends included, the clip factor is 1 and its evaluation is
        // skipped.
        const float f = (p.x >= band.clip_lo && p.x <= band.clip_hi) ? 1.0f : clip_alpha_cpu(clip, p);
        if (!(f > 0.0f)) continue;
        if (f != 1.0f) c = mul4(c, f);
        blend_tile_pixel(cx, x, y, c);
      }
    }
  });
}

}  // namespace zarn::cpu_boot
