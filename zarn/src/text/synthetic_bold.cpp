/*
 * Computes how much strokes grow for bold and darkening, and carries the growth out on masks or
 * outlines. synthetic_bold_mask merges a fitted stroke into the fill's place by taking the larger
 * coverage. darkening_offset first fixes the path's winding, then feeds it element by element to
 * an EmboldenSink, which carries the last unmoved point and the join state from piece to piece.
 * Curves are cut into monotone pieces on the way, because the direction of travel decides where a
 * piece moves. glyph_embolden_amount goes no further than a radius and a hint record.
 */
#include "zarn/src/text/synthetic_bold.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/hint.h"
#include "zarn/src/text/outline/lookup.h"

namespace zarn {

namespace {

constexpr double kDarkeningCap = 0.30000001192092896;  // the 32-bit float nearest 0.3
constexpr float kBoldAt9 = 1.0f / 24.0f;
// The slope is negative: width per pixel of size falls from 1/24 to 1/32 as the size grows.
constexpr float kBoldSlope = 0.03125f - kBoldAt9;  // taken in 32-bit floats

double round32(double v) { return double(float(v)); }
PathPoint round32(PathPoint p) { return {round32(p.x), round32(p.y)}; }
PathPoint lerp(PathPoint a, PathPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

bool is_outline_mode(uint8_t mode) { return mode >= 3 && mode <= 8; }

// ∫ (x y' − y x') dt over a cubic: exact for its degree-5 integrand with three Gauss points.
double cubic_area2(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3) {
  // The Gauss points are mapped from [-1, 1] to [0, 1] and the weights halved to sum to 1, so a
  // straight cubic gives the same value as the line term p0.x * p3.y - p3.x * p0.y.
  static const double t[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)};
  static const double w[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const double u = 1 - t[i], s = t[i];
    const double x = u * u * u * p0.x + 3 * u * u * s * p1.x + 3 * u * s * s * p2.x + s * s * s * p3.x;
    const double y = u * u * u * p0.y + 3 * u * u * s * p1.y + 3 * u * s * s * p2.y + s * s * s * p3.y;
    const double dx = 3 * u * u * (p1.x - p0.x) + 6 * u * s * (p2.x - p1.x) + 3 * s * s * (p3.x - p2.x);
    const double dy = 3 * u * u * (p1.y - p0.y) + 6 * u * s * (p2.y - p1.y) + 3 * s * s * (p3.y - p2.y);
    sum += w[i] * (x * dy - y * dx);
  }
  return sum;
}

// The contours of a path: [begin, end) element ranges, each starting with its move.
std::vector<std::pair<size_t, size_t>> contours_of(const Path& path) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < path.size(); ++i) {
    // Elements before the first move belong to no contour and are dropped; a close stays in the
    // range of the contour it ends.
    if (path[i].verb == PathVerb::Move) out.push_back({i, i + 1});
    if (!out.empty()) out.back().second = i + 1;
  }
  return out;
}

// The closing line is emboldened like any other piece. Clearing `pending` keeps a following move,
// or the end of the path, from closing the contour a second time.
void close_contour(EmboldenSink& s) {
  embolden_line_to(s, s.contour_start);
  s.output.push_back(path_close());
  s.pending = 0;
}

}  // namespace

double luma_darkening_factor(const std::vector<uint8_t>& luma_classes, uint32_t color_index) {
  if (luma_classes.empty()) return 0.0058;
  // An index past the end falls back to the first entry, and classes above 4 count as 4. Class 2
  // gives 0.5 × 0.01 + 0.0058 = 0.0108.
  const uint8_t c = color_index < luma_classes.size() ? luma_classes[color_index] : luma_classes[0];
  const double m = 0.010000000000000002;  // 0.1 × 0.1 in 64-bit floats
  return std::fma(double(std::min<uint8_t>(c, 4)) * 0.25, m, 0.0058);
}

float key_darkening(const GlyphState& g, uint32_t color_index, float size) {
  if (!g.contrast_darkening) return 0;
  // The cap comes before the outline factor. With class 4 (0.0158), size 16 gives 0.2528, while
  // size 24 would give 0.3792 and is held at 0.3, or 0.279 in an outline mode.
  double d = std::min(double(size) * luma_darkening_factor(g.luma_classes, color_index), kDarkeningCap);
  if (is_outline_mode(g.mode)) d *= 0.93;
  return float(d);
}

float synthetic_bold_width(float size) {
  // `t` runs from 0 at 9 px to 1 at 36 px. At 18 px it is 1/3, so the ratio is 0.04167 - 0.00347 =
  // 0.03819 and the width about 0.69 px.
  const float t = std::min(std::max((size - 9.0f) / 27.0f, 0.0f), 1.0f);
  const float blend = t * kBoldSlope;
  return (blend + kBoldAt9) * size;
}

EmboldenAmount glyph_embolden_amount(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                     bool small_cjk, float size) {
  const double factor = g.mode == 3 ? (small_cjk ? 0.5 : 0.93) : 1.0;
  // A stroke reaches half its width to either side of the outline, so half the bold width is the
  // matching dilation radius.
  const double half = run.synthetic_bold == 1 ? double(synthetic_bold_width(size)) * 0.5 : 0.0;
  const double dark =
      g.contrast_darkening
          ? factor * std::min(double(size) * luma_darkening_factor(g.luma_classes, run.color_index), kDarkeningCap)
          : 0.0;
  EmboldenAmount out;
  out.radius = float(half + dark);
  // Mode 3 counts as an outline mode above but can still get a hint record; modes 4 to 8 cannot.
  // Small CJK, slanted runs and fonts without a readable face directory keep record 0.
  const bool hinted_mode = !(g.mode >= 4 && g.mode <= 8);
  if (hinted_mode && !small_cjk && run.oblique_angle == 0 && g.per_font_vmetrics && run.font &&
      font_face_dir(run.font->bytes, run.font_index)) {
    // The radius is passed on only while darkening is active; a run that is merely bold asks for
    // its record with 0.
    out.hint_record = hint_record_index(g, run, coords, size, g.contrast_darkening ? double(out.radius) : 0.0);
  }
  return out;
}

CoverageMask synthetic_bold_mask(const Path& path, float size) {
  StrokeStyle style;
  style.width = synthetic_bold_width(size);
  style.join = LineJoin::Miter;
  style.miter_limit = 4;
  style.start_cap = style.end_cap = LineCap::Butt;
  CoverageMask a = stroke_path_fitted(path, style);
  CoverageMask b = fill_path_fitted(path, FillRule::NonZero);
  // An empty stroke gives an empty result even if the fill has pixels; an empty fill leaves the
  // stroke alone.
  if (a.empty() || b.empty()) return a;
  for (uint32_t y = 0; y < b.height; ++y) {
    // `top` counts upwards while rows count downwards: with a.top 12 and b.top 11, row 0 of B
    // lands on row 1 of A. Fill pixels outside A's box are skipped, as A is never enlarged.
    const int64_t ay = int64_t(a.top) - (int64_t(b.top) - y);  // row in A of B's row y
    if (ay < 0 || ay >= int64_t(a.height)) continue;
    for (uint32_t x = 0; x < b.width; ++x) {
      const int64_t ax = int64_t(b.left) + x - a.left;
      if (ax < 0 || ax >= int64_t(a.width)) continue;
      uint8_t& dst = a.pixels[size_t(ay) * a.width + size_t(ax)];
      dst = std::max(dst, b.pixels[size_t(y) * b.width + x]);
    }
  }
  return a;
}

// Moves one piece by an offset chosen from its end points alone, so a curve passed here must
// already be monotone in x and y. With control points it emits a cubic, otherwise a line.
void embolden_line_to(EmboldenSink& s, PathPoint end, const PathPoint* c1, const PathPoint* c2) {
  constexpr double eps = 0x1p-150;
  const double gx = end.x - s.last.x, gy = end.y - s.last.y;
  // On a counter-clockwise outline, upward travel is a right side and moves right, downward travel
  // is a left side and moves left. Rightward travel is a bottom and stays, leftward is a top and
  // rises by 2d, and no horizontal travel rises by d. With d = 0.2, the right side of a box at x =
  // 10 goes to 10.2 and its top at y = 10 to 10.4.
  const double sx = gy > eps ? 1 : gy < -eps ? -1 : 0;
  const double sy = gx > eps ? 0 : gx < -eps ? 2 : 1;
  const double ox = double(s.dx) * sx, oy = double(s.dy) * sy;
  const PathPoint start{double(float(s.last.x) + float(ox)), double(float(s.last.y) + float(oy))};
  // Neighbouring pieces may move differently, so a line bridges the gap from the previous moved
  // end to this moved start.
  s.output.push_back(PathElement{s.pending ? PathVerb::Line : PathVerb::Move, {start}});
  auto moved = [&](PathPoint p) { return PathPoint{p.x + ox, p.y + oy}; };
  if (c1 && c2) {
    s.output.push_back(PathElement{PathVerb::Cubic, {moved(*c1), moved(*c2), moved(end)}});
  } else {
    s.output.push_back(PathElement{PathVerb::Line, {moved(end)}});
  }
  // The unmoved end is kept; storing the moved one would add the offset again with every piece.
  s.last = round32(end);
  s.pending = 1;
}

std::vector<CubicPiece> split_cubic_at_extrema(const CubicPiece& c, int axis) {
  auto coord = [axis](PathPoint p) { return axis == 0 ? p.x : p.y; };
  const double p0 = coord(c.p0), p1 = coord(c.p1), p2 = coord(c.p2), p3 = coord(c.p3);
  // A third of the derivative, as q2·t² + q1·t + q0. For coordinates 0, 1, 1, 0 this is -2t + 1,
  // so the curve turns at t = 0.5.
  const double q2 = 3 * (p1 - p2) + p3 - p0, q1 = 2 * (p0 - 2 * p1 + p2), q0 = p1 - p0;
  std::vector<double> roots;
  if (q2 == 0) {
    if (q1 != 0) roots.push_back(-q0 / q1);
  } else {
    const double disc = q1 * q1 - 4 * q2 * q0;
    if (disc >= 0) {
      const double r = std::sqrt(disc);
      roots.push_back((-q1 - r) / (2 * q2));
      roots.push_back((-q1 + r) / (2 * q2));
    }
  }
  // Cuts at or next to the ends are dropped, since they would make pieces of almost no length.
  std::erase_if(roots, [](double t) { return !std::isfinite(t) || t < 1e-10 || t > 0.9999999999; });
  std::sort(roots.begin(), roots.end());
  std::vector<CubicPiece> out;
  CubicPiece rest = c;
  double prev = 0;
  bool first = true;
  for (double t : roots) {
    if (!first && t - prev < 1e-12) continue;
    // `rest` spans only [prev, 1], so the root is rescaled to it: after a cut at 0.25, a root at
    // 0.75 becomes 0.5 / 0.75 = 2/3. A double root is skipped above.
    const double local = (t - prev) / (1 - prev);
    const PathPoint ab = lerp(rest.p0, rest.p1, local), bc = lerp(rest.p1, rest.p2, local),
                    cd = lerp(rest.p2, rest.p3, local);
    const PathPoint abc = lerp(ab, bc, local), bcd = lerp(bc, cd, local);
    const PathPoint m = lerp(abc, bcd, local);
    out.push_back(CubicPiece{rest.p0, ab, abc, m});
    rest = CubicPiece{m, bcd, cd, rest.p3};
    prev = t;
    first = false;
  }
  out.push_back(rest);
  return out;
}

void embolden_cubic_to(EmboldenSink& s, PathPoint c1, PathPoint c2, PathPoint end) {
  // Cutting at x turns first and then cutting those pieces at y turns leaves pieces monotone in
  // both axes.
  for (const CubicPiece& xp : split_cubic_at_extrema(CubicPiece{s.last, c1, c2, end}, 0)) {
    for (const CubicPiece& p : split_cubic_at_extrema(xp, 1)) embolden_line_to(s, p.p3, &p.p1, &p.p2);
  }
}

// Walks the segments backwards: a contour A, B, C gives a move to C, lines to B and A, then a
// close. A cubic's control points swap places. Anything after the first close is ignored.
void emit_reversed_contour(std::span<const PathElement> contour, Path& output) {
  if (contour.empty()) return;
  // Start points of each segment, so each reversed segment knows where it now ends.
  std::vector<PathPoint> starts;
  PathPoint at = contour[0].pts[0];
  size_t last_segment = 0;
  for (size_t i = 1; i < contour.size(); ++i) {
    if (contour[i].verb == PathVerb::Close) break;
    starts.push_back(at);
    at = path_end(contour[i]);
    last_segment = i;
  }
  output.push_back(path_move(at.x, at.y));
  for (size_t i = last_segment; i >= 1; --i) {
    const PathElement& e = contour[i];
    const PathPoint to = starts[i - 1];
    if (e.verb == PathVerb::Line) output.push_back(path_line(to.x, to.y));
    if (e.verb == PathVerb::Quad) output.push_back(path_quad(e.pts[0].x, e.pts[0].y, to.x, to.y));
    if (e.verb == PathVerb::Cubic) output.push_back(path_cubic(e.pts[1].x, e.pts[1].y, e.pts[0].x, e.pts[0].y, to.x, to.y));
  }
  output.push_back(path_close());
}

double path_signed_area2(const Path& path) {
  double area = 0;
  for (auto [b, e] : contours_of(path)) {
    const PathPoint start = path[b].pts[0];
    PathPoint p = start;
    for (size_t i = b + 1; i < e; ++i) {
      const PathElement& el = path[i];
      if (el.verb == PathVerb::Line) {
        area += p.x * el.pts[0].y - el.pts[0].x * p.y;
      } else if (el.verb == PathVerb::Quad) {
        // Raises the quadratic to the equivalent cubic, whose control points lie two thirds of the
        // way from either end to the quadratic's control point.
        const PathPoint c1 = lerp(p, el.pts[0], 2.0 / 3), c2 = lerp(el.pts[1], el.pts[0], 2.0 / 3);
        area += cubic_area2(p, c1, c2, el.pts[1]);
      } else if (el.verb == PathVerb::Cubic) {
        area += cubic_area2(p, el.pts[0], el.pts[1], el.pts[2]);
      } else {
        continue;
      }
      p = path_end(el);
    }
    area += p.x * start.y - start.x * p.y;  // the closing line
  }
  return area;
}

Path darkening_offset(const Path& path, double d) {
  Path oriented;
  // The sign of the whole path decides, and all contours are turned together, so holes keep
  // winding against their outer contour. With the wrong winding the offsets would thin the
  // strokes.
  if (path_signed_area2(path) < 0) {
    for (auto [b, e] : contours_of(path)) emit_reversed_contour(std::span(path).subspan(b, e - b), oriented);
  } else {
    oriented = path;
  }
  EmboldenSink s;
  s.dx = s.dy = float(d);
  for (const PathElement& e : oriented) {
    switch (e.verb) {
      case PathVerb::Move:
        // A contour left open is closed before the next one starts. One without segments has
        // `pending` 0 and emits nothing.
        if (s.pending) close_contour(s);
        s.last = s.contour_start = round32(e.pts[0]);
        s.pending = 0;
        break;
      case PathVerb::Line:
        embolden_line_to(s, e.pts[0]);
        break;
      case PathVerb::Quad: {
        const PathPoint p0 = s.last;
        // The quadratic becomes a cubic with controls p0/3 + 2c/3 and 2c/3 + p/3; the shared 2c/3
        // is rounded to 32 bits first.
        const PathPoint m = round32(PathPoint{2 * e.pts[0].x / 3, 2 * e.pts[0].y / 3});
        const PathPoint c1{double(float(p0.x) / 3.0f + float(m.x)), double(float(p0.y) / 3.0f + float(m.y))};
        const PathPoint c2{m.x + e.pts[1].x / 3, m.y + e.pts[1].y / 3};
        embolden_cubic_to(s, c1, c2, e.pts[1]);
        break;
      }
      case PathVerb::Cubic:
        embolden_cubic_to(s, e.pts[0], e.pts[1], e.pts[2]);
        break;
      case PathVerb::Close:
        if (s.pending) close_contour(s);
        break;
    }
  }
  if (s.pending) close_contour(s);
  // `s.output` is a member, so without the explicit move the return would copy it.
  return std::move(s.output);
}

}  // namespace zarn
