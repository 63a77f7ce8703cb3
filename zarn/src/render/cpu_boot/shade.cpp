#include "zarn/src/render/cpu_boot/shade.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"

namespace zarn::cpu_boot {
namespace {

bool any_radius(const Vec4& r) { return r.x != 0.0f || r.y != 0.0f || r.z != 0.0f || r.w != 0.0f; }

float signed_shrink(float r, float by) {
  const float m = std::max(std::fabs(r) - by, 0.0f);
  return r < 0.0f ? -m : m;
}

Vec4 shade_box(const Instance& in, V2 p, V2 q, V2 half, float soft) {
  const float d = sd_rounded(q, half, in.radii);
  const float bw = in.params.x;
  if (!(bw > 0.0f)) return mul4(in.fill, clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f));
  const Vec4& w = in.uv;
  const bool sides = w.z >= 0.0f && (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 0.0f);
  float inner_d;
  if (sides) {
    const V2 ih{std::max(half.x - (w.y + w.w) / 2.0f, 0.0f), std::max(half.y - (w.x + w.z) / 2.0f, 0.0f)};
    const V2 ic{in.rect.x + half.x + (w.w - w.y) / 2.0f, in.rect.y + half.y + (w.x - w.z) / 2.0f};
    const Vec4 ir{signed_shrink(in.radii.x, std::max(w.x, w.w)), signed_shrink(in.radii.y, std::max(w.x, w.y)),
                  signed_shrink(in.radii.z, std::max(w.z, w.y)), signed_shrink(in.radii.w, std::max(w.z, w.w))};
    inner_d = sd_rounded({p.x - ic.x, p.y - ic.y}, ih, ir);
  } else {
    inner_d = d + bw;
  }
  return border_over(in.fill, in.border, d, inner_d, soft, bw, in.params.w, !sides && any_radius(in.radii));
}

Vec4 shade_inset_shadow(const Instance& in, V2 q, V2 half) {
  const float spread = in.params.x;
  const V2 ih{std::max(half.x - spread, 0.0f), std::max(half.y - spread, 0.0f)};
  const V2 s{q.x - in.uv.x, q.y - in.uv.y};
  float lit;
  if (in.params.z < 0.3f) {
    const Vec4 r2{signed_shrink(in.radii.x, spread), signed_shrink(in.radii.y, spread),
                  signed_shrink(in.radii.z, spread), signed_shrink(in.radii.w, spread)};
    lit = box_cov(s, ih, r2);
  } else {
    lit = shadow(s, ih, in.params.z, std::max(std::min(std::fabs(in.radii.x) - spread, std::min(ih.x, ih.y)), 0.0f));
  }
  return mul4(in.fill, box_cov(q, half, in.radii) * (1.0f - clampf(lit, 0.0f, 1.0f)));
}

struct StopEnds {
  float t0, t1;
  bool open_lo, open_hi;
};

StopEnds stop_ends(const Instance& in) {
  StopEnds e{in.params.x, in.params.w, false, false};
  if (e.t0 >= 1.5f) {
    e.t0 -= 2.0f;
    e.open_lo = true;
  }
  if (e.t1 >= 1.5f) {
    e.t1 -= 2.0f;
    e.open_hi = true;
  }
  return e;
}

float stop_t(const Instance& in, V2 p, V2 q) {
  if (in.uv.z > 0.0f) {
    return length2((p.x - in.rect.x - in.uv.x) / in.uv.z, (p.y - in.rect.y - in.uv.y) / in.uv.w);
  }
  return 0.5f + q.x * in.uv.x + q.y * in.uv.y;
}

bool stop_outside(const StopEnds& e, float t) { return (e.open_lo && t < e.t0) || (e.open_hi && t >= e.t1); }

float stop_mix(const StopEnds& e, float t) {
  if (e.t1 <= e.t0 + 1e-6f) return t >= e.t0 ? 1.0f : 0.0f;
  return clampf((t - e.t0) / (e.t1 - e.t0), 0.0f, 1.0f);
}

// A kind-11 pixel inside the interior: coverage and clip are 1 there.
void stop_interior_pixel(RasterContext& cx, const Instance& in, const StopEnds& e, uint32_t x, uint32_t y) {
  const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
  const V2 q{p.x - (in.rect.x + in.rect.z / 2.0f), p.y - (in.rect.y + in.rect.w / 2.0f)};
  const float t = stop_t(in, p, q);
  if (stop_outside(e, t)) return;
  const Vec4 c = mix4(in.fill, in.border, stop_mix(e, t));
  if (is_clear(c)) return;
  blend_tile_pixel(cx, x, y, c);
}

}  // namespace

Vec4 shade_colour(const Instance& in, uint32_t kind, uint32_t x, uint32_t y) {
  const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  const V2 q{p.x - (in.rect.x + half.x), p.y - (in.rect.y + half.y)};
  const float soft = std::max(in.params.z, 0.5f);
  switch (kind) {
    case 0:
      return shade_box(in, p, q, half, soft);
    case 3:
      return shade_inset_shadow(in, q, half);
    case 4: {
      const float d = sd_rounded(q, half, in.radii);
      const float t = clampf((p.y - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      const float bw = in.params.x;
      if (bw > 0.0f) {
        return border_over(in.fill, mix4(in.border, in.uv, t), d, d + bw, soft, bw, in.params.w,
                           any_radius(in.radii));
      }
      return mul4(mix4(in.fill, in.uv, t), clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f));
    }
    case 5:
      return mul4(in.fill,
                  segment(p, {in.radii.x, in.radii.y}, {in.radii.z, in.radii.w}, in.params.x, in.params.z > 0.5f));
    case 6: {
      const uint32_t bits = sat_u32(in.params.x + 0.5f);
      return mul4(in.fill, triangle(p, {in.radii.x, in.radii.y}, {in.radii.z, in.radii.w}, {in.uv.x, in.uv.y}, bits));
    }
    case 10: {
      const float d = sd_rounded(q, half, in.radii);
      const float bw = in.params.x;
      const float ring = clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f) -
                         clampf(0.5f - (d + bw) / (2.0f * soft), 0.0f, 1.0f);
      const float t = clampf((p.y - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      const ArcPos a = ring_arc({p.x - in.rect.x, p.y - in.rect.y}, {in.rect.z, in.rect.w}, in.radii, bw);
      return mul4(mix4(in.fill, in.border, t), ring * dash_cov(a.s, a.total, in.uv.x, in.uv.y, in.uv.z));
    }
    case 11: {
      const StopEnds e = stop_ends(in);
      const float t = stop_t(in, p, q);
      if (stop_outside(e, t)) return {};
      const float cov = clampf(0.5f - sd_rounded(q, half, in.radii) / (2.0f * soft), 0.0f, 1.0f);
      return mul4(mix4(in.fill, in.border, stop_mix(e, t)), cov);
    }
    default:
      return {};
  }
}

void cpu_shade_pixel(RasterContext& cx, const Instance& inst, uint32_t kind, const UnpackedClip& clip, uint32_t x,
                     uint32_t y, float clip_lo, float clip_hi) {
  Vec4 c = shade_colour(inst, kind, x, y);
  if (is_clear(c)) return;
  const float px = static_cast<float>(x) + 0.5f;
  float f = 1.0f;
  if (!(px >= clip_lo && px <= clip_hi)) f = clip_alpha_cpu(clip, {px, static_cast<float>(y) + 0.5f});
  cx.stats.edge_px += 1;
  if (!(f > 0.0f)) return;
  if (f != 1.0f) c = mul4(c, f);
  blend_tile_pixel(cx, x, y, c);
}

void shade_instance_rows(RasterContext& cx, const Instance& in, uint32_t kind, const PixelBounds& bd,
                         const UnpackedClip& clip, const ShapeInterior& shape) {
  plan_bands(cx, bd, shape, clip);
  const std::vector<RowBand>& bands = cx.bands;
  if (bands.empty()) return;
  const float cx_centre = in.rect.x + in.rect.z / 2.0f;
  const float cy_centre = in.rect.y + in.rect.w / 2.0f;
  const bool gradient_fill = kind == 4 && !(in.params.x > 0.0f);
  const bool stops = kind == 11;
  const StopEnds ends = stop_ends(in);
  size_t bi = 0;
  for (uint32_t y = bd.y0; y < bd.y1; ++y) {
    while (bi < bands.size() && bands[bi].end_row <= y) ++bi;
    if (bi == bands.size()) break;
    const RowBand& band = bands[bi];
    const float fy = static_cast<float>(y) + 0.5f;
    Vec4 row_colour = in.fill;
    if (gradient_fill) {
      const float t = clampf((fy - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      row_colour = mix4(in.fill, in.uv, t);
    } else if (stops && !(in.uv.z > 0.0f)) {
      const float ta = ((static_cast<float>(bd.x0) + 0.5f) - cx_centre) * in.uv.x + (fy - cy_centre) * in.uv.y + 0.5f;
      const float tb = ((static_cast<float>(bd.x1) - 0.5f) - cx_centre) * in.uv.x + (fy - cy_centre) * in.uv.y + 0.5f;
      if (ends.open_lo && ta < ends.t0 && tb < ends.t0) continue;
      if (ends.open_hi && ta >= ends.t1 && tb >= ends.t1) continue;
    }
    for (uint64_t s = 0; s < band.span_count; ++s) {
      const uint32_t sx0 = band.spans[s][0], sx1 = band.spans[s][1];
      if (sx0 > sx1) fatal("a band span runs backwards");
      const uint32_t e = std::clamp(band.ix0, sx0, sx1);
      for (uint32_t x = sx0; x < e; ++x) cpu_shade_pixel(cx, in, kind, clip, x, y, band.clip_lo, band.clip_hi);
      const uint32_t a = std::max(band.ix0, sx0), b = std::min(band.ix1, sx1);
      if (a < b) {
        if (stops) {
          for (uint32_t x = a; x < b; ++x) stop_interior_pixel(cx, in, ends, x, y);
        } else {
          fill_run(cx, a, b, y, row_colour);
        }
      }
      for (uint32_t x = std::max(std::min(band.ix1, sx1), sx0); x < sx1; ++x) {
        cpu_shade_pixel(cx, in, kind, clip, x, y, band.clip_lo, band.clip_hi);
      }
    }
  }
}

}  // namespace zarn::cpu_boot
