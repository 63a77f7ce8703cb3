/*
 * Paints with three stacks: transforms, clips and layers. A fill uses the top of each: it maps the
 * pixels inside the clip back to font units, evaluates the brush there and blends the colour,
 * weighted by the clip mask, into the top layer. A pushed clip or transform is already combined
 * with the one below it, so only the top is ever consulted, and each push needs its matching pop.
 * Popping a layer composites it onto the one beneath; the final image is read from the bottom
 * layer alone, so a layer still open at that point is not in it.
 */
#include "zarn/src/text/colr.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zarn/src/text/path_raster.h"

namespace zarn {

namespace {

ColrTransform compose(const ColrTransform& outer, const ColrTransform& inner) {
  // outer(inner(p)).
  ColrTransform r;
  r.xx = outer.xx * inner.xx + outer.xy * inner.yx;
  r.yx = outer.yx * inner.xx + outer.yy * inner.yx;
  r.xy = outer.xx * inner.xy + outer.xy * inner.yy;
  r.yy = outer.yx * inner.xy + outer.yy * inner.yy;
  r.dx = outer.xx * inner.dx + outer.xy * inner.dy + outer.dx;
  r.dy = outer.yx * inner.dx + outer.yy * inner.dy + outer.dy;
  return r;
}

Affine to_affine(const ColrTransform& t) { return Affine{t.xx, t.yx, t.xy, t.yy, t.dx, t.dy}; }

const ColrClip& current_clip(const ColrPainter& p) { return p.clips.back(); }

// Rasterizes the path under the current transform and multiplies it by the current clip, so the
// new clip is the intersection of both. A clip is pushed even when nothing is left, which keeps
// the caller's pop matched; its bounds are then all zero and fills under it touch no pixel.
void push_clip_path(ColrPainter& p, const Path& path) {
  const ColrClip& cur = current_clip(p);
  ColrClip clip;
  clip.mask.assign(size_t(p.width) * p.height, 0.0f);
  const Affine t = to_affine(p.transforms.back());
  // Starting inverted makes a path without points come out empty: after clamping, the low edge
  // lands on the parent's far side and the high edge on its near side.
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
  for (const PathElement& e : path) {
    const int n = e.verb == PathVerb::Cubic ? 3 : e.verb == PathVerb::Quad ? 2 : e.verb == PathVerb::Close ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      // Control points count as well as end points. A curve lies within the hull of its points, so
      // the box may be too large but never too small.
      const PathPoint q = t.apply(e.pts[i]);
      xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x);
      ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
    }
  }
  // Clamps while still a double, because converting a negative or huge value to uint32_t is
  // undefined.
  auto clamp_to = [](double v, uint32_t lo, uint32_t hi) { return uint32_t(std::clamp(v, double(lo), double(hi))); };
  const uint32_t x0 = clamp_to(std::floor(xmin), cur.x0, cur.x1), x1 = clamp_to(std::ceil(xmax), cur.x0, cur.x1);
  const uint32_t y0 = clamp_to(std::floor(ymin), cur.y0, cur.y1), y1 = clamp_to(std::ceil(ymax), cur.y0, cur.y1);
  uint32_t bx0 = p.width, by0 = p.height, bx1 = 0, by1 = 0;
  if (x1 > x0 && y1 > y0) {
    const uint32_t w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> cov(size_t(w) * h);
    Affine shifted = t;
    // The coverage buffer starts at (x0, y0) of the box, so the path is moved back by that much.
    shifted.e -= x0;
    shifted.f -= y0;
    fill_path_canvas(cov, w, h, path, shifted, FillRule::NonZero);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const size_t at = size_t(y0 + y) * p.width + (x0 + x);
        // Coverage times the parent's value: a half-covered pixel under a parent value of 0.5 gets
        // about 0.25.
        const float v = float(cov[size_t(y) * w + x]) / 255.0f * cur.mask[at];
        if (v <= 0) continue;
        clip.mask[at] = v;
        bx0 = std::min(bx0, x0 + x), bx1 = std::max(bx1, x0 + x + 1);
        by0 = std::min(by0, y0 + y), by1 = std::max(by1, y0 + y + 1);
      }
    }
  }
  if (bx1 > bx0) {
    clip.x0 = bx0, clip.x1 = bx1, clip.y0 = by0, clip.y1 = by1;
  }
  // This can reallocate the stack and leave cur dangling, so it comes after the last use of cur.
  p.clips.push_back(std::move(clip));
}

std::array<float, 4> premul(const std::array<float, 4>& c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }

double extend_t(double t, ColrExtend e) {
  switch (e) {
    case ColrExtend::Repeat:
      return t - std::floor(t);
    case ColrExtend::Reflect: {
      // Folds t into a period of 2 and mirrors the second half: 1.25 gives 0.75, and −0.25 becomes
      // 1.75 and then 0.25.
      double u = t - 2 * std::floor(t / 2);
      return u > 1 ? 2 - u : u;
    }
    default:
      return std::clamp(t, 0.0, 1.0);
  }
}

// One channel of a composite, with s and d premultiplied and as and ad their alphas. The numbers
// are COLR's composite modes. The alpha channel goes through the same formula with s = as and d =
// ad: in mode 3 a source alpha of 0.5 over an opaque backdrop gives 0.5 + 1 · 0.5 = 1.
float blend_channel(uint8_t mode, float s, float d, float as, float ad) {
  switch (mode) {
    case 0:
      return 0;
    case 1:
      return s;
    case 2:
      return d;
    case 4:
      return d + s * (1 - ad);
    case 5:
      return s * ad;
    case 6:
      return d * as;
    case 7:
      return s * (1 - ad);
    case 8:
      return d * (1 - as);
    case 9:
      return s * ad + d * (1 - as);
    case 10:
      return d * as + s * (1 - ad);
    case 11:
      return s * (1 - ad) + d * (1 - as);
    case 12:
      return std::min(s + d, 1.0f);
    case 13:
      return s + d - s * d;
    case 23:
      return s * d + s * (1 - ad) + d * (1 - as);
    default:  // 3, and the blend modes this painter does not do
      return s + d * (1 - as);
  }
}

}  // namespace

ColrPainter colr_painter_new(uint32_t width, uint32_t height, ColrTransform base,
                             std::vector<std::array<uint8_t, 4>> palette, ColrOutlineFn outline) {
  ColrPainter p;
  p.width = width;
  p.height = height;
  p.transforms.push_back(base);
  ColrClip all;
  all.mask.assign(size_t(width) * height, 1.0f);
  all.x1 = width;
  all.y1 = height;
  p.clips.push_back(std::move(all));
  // Starts fully transparent. The mode of this layer is never applied, since colr_pop_layer does
  // not pop the last one.
  p.layers.push_back(ColrLayer{std::vector<float>(size_t(width) * height * 4, 0.0f), 3});
  p.palette = std::move(palette);
  p.outline = std::move(outline);
  return p;
}

// The new transform applies to a point first and the ones already on the stack after it, so nested
// paints work in their parent's coordinates.
void colr_push_transform(ColrPainter& p, const ColrTransform& t) { p.transforms.push_back(compose(p.transforms.back(), t)); }

void colr_pop_transform(ColrPainter& p) {
  if (p.transforms.size() > 1) p.transforms.pop_back();
}

void colr_push_clip_glyph(ColrPainter& p, uint32_t glyph) {
  // A missing outline turns into an empty path, which clips everything away instead of leaving the
  // clip unchanged.
  std::optional<Path> path = p.outline ? p.outline(glyph) : std::nullopt;
  push_clip_path(p, path.value_or(Path{}));
}

void colr_push_clip_box(ColrPainter& p, double xmin, double ymin, double xmax, double ymax) {
  const Path box = {path_move(xmin, ymin), path_line(xmax, ymin), path_line(xmax, ymax), path_line(xmin, ymax),
                    path_close()};
  push_clip_path(p, box);
}

void colr_pop_clip(ColrPainter& p) {
  if (p.clips.size() > 1) p.clips.pop_back();
}

std::array<float, 4> colr_palette_color(const ColrPainter& p, uint16_t index, float alpha) {
  if (index >= p.palette.size()) return {0, 0, 0, 0};
  const auto& c = p.palette[index];
  // Swaps the stored blue, green, red order to red, green, blue, and scales the record's own alpha
  // by the paint's.
  return premul({c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f, c[3] / 255.0f * alpha});
}

std::array<std::array<float, 4>, 64> colr_color_ramp(const ColrPainter& p, const std::vector<ColrColorStop>& in) {
  std::array<std::array<float, 4>, 64> ramp{};
  if (in.empty()) return ramp;
  std::vector<ColrColorStop> stops = in;
  // Stable, so that two stops at one offset keep the font's order and form a hard edge from the
  // first colour to the second.
  std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
  std::vector<std::array<float, 4>> colors;
  for (const ColrColorStop& s : stops) colors.push_back(colr_palette_color(p, s.palette_index, s.alpha));
  for (int k = 0; k < 64; ++k) {
    const float t = float(k) / 63.0f;
    if (t <= stops.front().offset) {
      ramp[k] = colors.front();
      continue;
    }
    if (t >= stops.back().offset) {
      ramp[k] = colors.back();
      continue;
    }
    size_t i = 1;
    while (i + 1 < stops.size() && stops[i].offset < t) ++i;
    const float o0 = stops[i - 1].offset, o1 = stops[i].offset;
    const float f = (t - o0) / std::max(o1 - o0, 1e-6f);
    // Interpolates premultiplied colours, so a transparent stop adds none of its hidden colour to
    // the blend.
    for (int c = 0; c < 4; ++c) ramp[k][c] = colors[i - 1][c] + (colors[i][c] - colors[i - 1][c]) * f;
  }
  return ramp;
}

int colr_ramp_index(double t, ColrExtend extend) {
  // Rounds to the nearest entry: 0.5 gives 31.5 + 0.5 = 32, and a repeated 1.25 becomes 0.25 and
  // gives entry 16.
  return std::clamp(int(extend_t(t, extend) * 63 + 0.5), 0, 63);
}

// Finds t where p lies on the circle with centre c0 + t(c1 − c0) and radius r0 + t·dr, that is
// a·t² − 2b·t + c = 0. The larger root with a non-negative radius wins, as later circles cover
// earlier ones. For concentric circles of radius 0 and 10 and a point 5 away, a = −100, b = 0 and
// c = 25, so the roots are ±0.5 and the result is 0.5.
std::optional<double> colr_radial_t(const ColrRadial& g, PathPoint p) {
  const double cdx = g.c1.x - g.c0.x, cdy = g.c1.y - g.c0.y, dr = g.r1 - g.r0;
  const double px = p.x - g.c0.x, py = p.y - g.c0.y;
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = px * cdx + py * cdy + g.r0 * dr;
  const double c = px * px + py * py - g.r0 * g.r0;
  auto radius = [&](double t) { return g.r0 + t * dr; };
  // Without a quadratic term one root remains, t = c / 2b; if b vanishes too there is no single
  // answer and nothing is painted.
  if (std::abs(a) < 1e-6) {
    if (std::abs(b) < 1e-6) return std::nullopt;
    const double t = c / (2 * b);
    if (radius(t) < 0) return std::nullopt;
    return t;
  }
  const double disc = b * b - a * c;
  if (disc < 0) return std::nullopt;
  const double sq = std::sqrt(disc);
  const double t1 = (b + sq) / a, t2 = (b - sq) / a;
  const double hi = std::max(t1, t2), lo = std::min(t1, t2);
  if (radius(hi) >= 0) return hi;
  if (radius(lo) >= 0) return lo;
  return std::nullopt;
}

void colr_fill(ColrPainter& p, const ColrBrush& brush) {
  const ColrTransform& t = p.transforms.back();
  const double det = double(t.xx) * t.yy - double(t.xy) * t.yx;
  // A transform that flattens the plane has no inverse and covers no area, so nothing is painted.
  if (std::abs(det) < 1e-12) return;
  // Box pixels back to font units.
  const double ixx = t.yy / det, ixy = -t.xy / det, iyx = -t.yx / det, iyy = t.xx / det;
  const double idx = -(ixx * t.dx + ixy * t.dy), idy = -(iyx * t.dx + iyy * t.dy);
  const ColrClip& clip = current_clip(p);
  ColrLayer& layer = p.layers.back();

  // Colours are worked out once before the loop; each pixel then needs only its parameter and a
  // lookup.
  std::array<std::array<float, 4>, 64> ramp{};
  std::array<float, 4> solid{};
  ColrExtend extend = ColrExtend::Pad;
  std::visit(
      [&](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, ColrSolid>) {
          solid = colr_palette_color(p, b.palette_index, b.alpha);
        } else {
          ramp = colr_color_ramp(p, b.stops);
          extend = b.extend;
        }
      },
      brush);
  for (uint32_t y = clip.y0; y < clip.y1; ++y) {
    for (uint32_t x = clip.x0; x < clip.x1; ++x) {
      const size_t at = size_t(y) * p.width + x;
      const float m = clip.mask[at];
      if (m <= 0) continue;
      // Samples at the pixel's centre, not its corner.
      const double cx = x + 0.5, cy = y + 0.5;
      const PathPoint f{ixx * cx + ixy * cy + idx, iyx * cx + iyy * cy + idy};
      std::array<float, 4> c{};
      std::visit(
          [&](const auto& b) {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, ColrSolid>) {
              c = solid;
            } else if constexpr (std::is_same_v<B, ColrLinear>) {
              const double vx = b.p1.x - b.p0.x, vy = b.p1.y - b.p0.y;
              // When both points coincide the numerator is 0 as well, so the floor on the divisor
              // gives t = 0 rather than a division by zero.
              const double tt = ((f.x - b.p0.x) * vx + (f.y - b.p0.y) * vy) / std::max(vx * vx + vy * vy, 1e-12);
              c = ramp[colr_ramp_index(tt, extend)];
            } else if constexpr (std::is_same_v<B, ColrRadial>) {
              if (auto tt = colr_radial_t(b, f)) c = ramp[colr_ramp_index(*tt, extend)];
            } else {
              // atan2 turns counter-clockwise with y up, so the sign is flipped and the angle
              // brought into 0 to 360. A point straight above the centre gives −90, then 270.
              double angle = -std::atan2(f.y - b.center.y, f.x - b.center.x) * 180.0 / std::numbers::pi;
              if (angle < 0) angle += 360;
              const double span = b.end - b.start;
              const double tt = std::abs(span) <= 1e-6 ? 0.0 : (angle - b.start) / span;
              c = ramp[colr_ramp_index(tt, extend)];
            }
          },
          brush);
      float* px = &layer.rgba[at * 4];
      // Source-over with the mask scaling the whole premultiplied colour: an opaque brush at mask
      // 0.25 keeps 0.75 of what was there.
      const float k = 1 - c[3] * m;
      for (int i = 0; i < 4; ++i) px[i] = c[i] * m + px[i] * k;
    }
  }
}

void colr_fill_glyph(ColrPainter& p, uint32_t glyph, const std::optional<ColrTransform>& brush_transform,
                     const ColrBrush& brush) {
  colr_push_clip_glyph(p, glyph);
  // Pushed after the clip, so it moves the brush but not the glyph's outline.
  if (brush_transform) colr_push_transform(p, *brush_transform);
  colr_fill(p, brush);
  if (brush_transform) colr_pop_transform(p);
  colr_pop_clip(p);
}

void colr_push_layer(ColrPainter& p, uint8_t mode) {
  p.layers.push_back(ColrLayer{std::vector<float>(size_t(p.width) * p.height * 4, 0.0f), mode});
}

void colr_pop_layer(ColrPainter& p) {
  if (p.layers.size() < 2) return;
  ColrLayer top = std::move(p.layers.back());
  p.layers.pop_back();
  std::vector<float>& d = p.layers.back().rgba;
  // Runs over the whole box without looking at the clip, because some modes also change pixels the
  // top layer left empty: mode 5 clears the backdrop there.
  for (size_t i = 0; i < d.size(); i += 4) {
    const float as = top.rgba[i + 3], ad = d[i + 3];
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = blend_channel(top.mode, top.rgba[i + c], d[i + c], as, ad);
    for (int c = 0; c < 4; ++c) d[i + c] = out[c];
  }
}

std::vector<uint8_t> colr_painter_rgba(const ColrPainter& p) {
  const std::vector<float>& src = p.layers.front().rgba;
  std::vector<uint8_t> out(src.size());
  auto byte = [](float v) {
    return uint8_t(std::trunc(std::clamp(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f, 0.0f, 255.0f)));
  };
  for (size_t i = 0; i < src.size(); i += 4) {
    const float a = std::clamp(src[i + 3], 0.0f, 1.0f);
    // Pictures are straight alpha: the painter's premultiplied colour is divided back out.
    for (int c = 0; c < 3; ++c) out[i + c] = a > 0 ? byte(src[i + c] / a) : 0;
    out[i + 3] = byte(a);
  }
  return out;
}

}  // namespace zarn
