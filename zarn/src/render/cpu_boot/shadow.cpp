#include "zarn/src/render/cpu_boot/shadow.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"

namespace zarn::cpu_boot {
namespace {

bool same_samples(const ShadowRow& a, const ShadowRow& b) {
  return std::memcmp(a.half_width, b.half_width, sizeof a.half_width) == 0 &&
         std::memcmp(a.weight, b.weight, sizeof a.weight) == 0 &&
         std::memcmp(&a.factor, &b.factor, sizeof a.factor) == 0;
}

}  // namespace

void paint_shadow(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  plan_bands(cx, r, ShapeInterior{}, clip);
  const std::vector<RowBand>& bands = cx.bands;
  if (bands.empty()) return;

  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  const V2 c{in.rect.x + half.x, in.rect.y + half.y};
  const float sigma = std::max(in.params.z, 0.01f);
  const float corner = std::min(std::fabs(in.radii.x), std::min(half.x, half.y));
  const float k = 0.707106769f / sigma;
  const float ix = half.x - 6.0f * sigma;
  const float iy = half.y - corner - 6.0f * sigma;
  const bool hole = in.uv.z > 0.0f;
  const V2 hh{in.uv.z / 2.0f, in.uv.w / 2.0f};
  const V2 hc{in.rect.x + in.uv.x + hh.x, in.rect.y + in.uv.y + hh.y};
  const float rh = in.radii.w;

  std::array<float, kTileW> cache;
  cache.fill(NAN);
  ShadowRow prev;
  bool have_prev = false;
  size_t bi = 0;
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    while (bi < bands.size() && bands[bi].end_row <= y) ++bi;
    if (bi == bands.size()) break;
    const RowBand& band = bands[bi];
    const float py = static_cast<float>(y) + 0.5f - c.y;

    ShadowRow row;
    const float lo = py - half.y, hi = py + half.y;
    const float start = clampf(-3.0f * sigma, lo, hi);
    const float end = clampf(3.0f * sigma, lo, hi);
    const float step = (end - start) * 0.25f;
    float wsum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const float s = start + step * (static_cast<float>(i) + 0.5f);
      const float d = std::min(half.y - corner - std::fabs(py - s), 0.0f);
      row.half_width[i] = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - d * d));
      row.weight[i] = std::exp(-(s * s) / (2.0f * sigma * sigma)) / (2.50662827f * sigma);
    }
    for (int i = 0; i < 4; ++i) wsum += row.weight[i];
    const float m =
        std::min(std::min(row.half_width[0], row.half_width[1]), std::min(row.half_width[2], row.half_width[3])) -
        5.5f / k;
    row.inside_half_width = m - 1e-6f * std::fabs(m) - 0.001f;
    row.inside_value = wsum * step;
    row.factor = step;
    row.erf_scale = k;
    if (!have_prev || !same_samples(row, prev)) {
      cache.fill(NAN);
      prev = row;
      have_prev = true;
    }

    // Run bounds: pixels whose coverage is one value across the row.
    bool run = false;
    float run_half = 0.0f, run_value = 0.0f;
    if (!hole) {
      if (std::fabs(py) <= iy) {
        run = true;
        run_half = ix;
        run_value = kShadowInside;
      } else if (row.inside_half_width > 0.0f) {
        run = true;
        run_half = row.inside_half_width;
        run_value = row.inside_value;
      }
    }
    uint32_t rs = r.x1, re = r.x1;
    if (run) {
      const float rlo = std::max(c.x - run_half, band.clip_lo);
      const float rhi = std::min(c.x + run_half, band.clip_hi);
      if (rlo <= rhi) {
        const float a = clampf(std::ceil(rlo - 0.5f), static_cast<float>(r.x0), static_cast<float>(r.x1));
        const float b = clampf(std::floor(rhi - 0.5f) + 1.0f, a, static_cast<float>(r.x1));
        rs = sat_u32(a);
        re = sat_u32(b);
      }
    }
    const Vec4 run_colour = mul4(in.fill, run_value);
    for (uint64_t s = 0; s < band.span_count; ++s) {
      const uint32_t s0 = band.spans[s][0], s1 = band.spans[s][1];
      if (rs < re) fill_run(cx, std::max(s0, rs), std::min(s1, re), y, run_colour);
      for (uint32_t x = s0; x < s1; ++x) {
        if (x >= rs && x < re) continue;
        const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        float a;
        if (std::fabs(py) <= iy && std::fabs(p.x - c.x) <= ix) {
          a = kShadowInside;
        } else {
          float& slot = cache[x - cx.tx0];
          if (std::isnan(slot)) slot = shadow_row_eval(row, p.x - c.x);
          a = slot;
        }
        if (hole) a *= clampf(0.5f + sd_rounded({p.x - hc.x, p.y - hc.y}, hh, {rh, rh, rh, rh}), 0.0f, 1.0f);
        Vec4 col = mul4(in.fill, a);
        if (is_clear(col)) continue;
        float f = 1.0f;
        if (!(p.x >= band.clip_lo && p.x <= band.clip_hi)) f = clip_alpha_cpu(clip, p);
        cx.stats.edge_px += 1;
        if (!(f > 0.0f)) continue;
        if (f != 1.0f) col = mul4(col, f);
        blend_tile_pixel(cx, x, y, col);
      }
    }
  }
}

}  // namespace zarn::cpu_boot
