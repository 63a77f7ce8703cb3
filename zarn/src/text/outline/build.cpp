/*
 * Turns a glyph path into a banded record for coverage evaluation. Points are skewed and scaled,
 * gathered into closed contours of quadratics, turned counter-clockwise by total area, and cut
 * where they change direction in x or y. Each piece carries a code for how it shifts when the
 * outline is dilated, and connectors bridge the gaps that open between pieces with different
 * codes. Orientation has to be settled before splitting, because the codes depend on direction.
 */
#include "zarn/src/text/outline/build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "zarn-base/src/saturate.h"

namespace zarn {

namespace {

PathPoint operator+(PathPoint a, PathPoint b) { return {a.x + b.x, a.y + b.y}; }
PathPoint operator-(PathPoint a, PathPoint b) { return {a.x - b.x, a.y - b.y}; }
PathPoint operator*(PathPoint a, double s) { return {a.x * s, a.y * s}; }
double cross(PathPoint a, PathPoint b) { return a.x * b.y - a.y * b.x; }
double length(PathPoint a) { return std::sqrt(a.x * a.x + a.y * a.y); }
PathPoint mid(PathPoint a, PathPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

PathPoint cubic_at(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

PathPoint cubic_tangent(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, double t) {
  const double u = 1 - t;
  const double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
  return {a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
          a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
}

uint32_t u32_bits(double v) { return std::bit_cast<uint32_t>(float(v)); }

// Splits a quadratic at t (de Casteljau).
std::pair<OutlineQuad, OutlineQuad> split_quad(const OutlineQuad& q, double t) {
  const PathPoint a = q.p0 + (q.p1 - q.p0) * t;
  const PathPoint b = q.p1 + (q.p2 - q.p1) * t;
  const PathPoint m = a + (b - a) * t;
  return {OutlineQuad{q.p0, a, m}, OutlineQuad{m, b, q.p2}};
}

// A monotone piece's move code from its chord, end points rounded to 32-bit floats.
uint32_t move_code(const OutlineQuad& q) {
  // Rounding first makes the code agree with the end points as stored in the texels: a chord that
  // vanishes in float counts as no movement.
  const double dx = double(float(q.p2.x)) - double(float(q.p0.x));
  const double dy = double(float(q.p2.y)) - double(float(q.p0.y));
  // Rising chords move right and leftward chords move up, which is outward on a counter-clockwise
  // outline. For dx = -3, dy = 5: xm = 2, ym = 2, code 10, which outline_moved_piece reads as +1
  // radius in x and +2 radii in y.
  const uint32_t xm = dy > 0 ? 2 : dy < 0 ? 0 : 1;
  const uint32_t ym = dx > 0 ? 0 : dx < 0 ? 2 : 1;
  return xm | ym << 2;
}

// 64-bit total order key: larger keys are larger values.
int64_t order_key(double v) {
  // Flipping the low 63 bits of negatives makes integer order follow numeric order. NaN also gets
  // a fixed place, so the sort's comparison stays consistent.
  int64_t i = std::bit_cast<int64_t>(v);
  return i < 0 ? i ^ std::numeric_limits<int64_t>::max() : i;
}

// Collects path verbs into contours, each closed back to its start; a move closes the contour
// before it. Drawing verbs with no open contour shift current and add nothing.
struct ContourBuilder {
  std::vector<OutlineContour> contours;
  PathPoint current, start;
  bool open = false;

  void close_line() {
    // Added even when current already equals start; split_monotone handles the zero-length quad.
    if (open && !contours.back().empty()) contours.back().push_back({current, mid(current, start), start});
    current = open ? start : current;
  }
  void move(PathPoint p) {
    close_line();
    contours.emplace_back();
    current = start = p;
    open = true;
  }
  void line(PathPoint p) {
    if (open) contours.back().push_back({current, mid(current, p), p});
    current = p;
  }
  void quad(PathPoint c, PathPoint p) {
    if (open) contours.back().push_back({current, c, p});
    current = p;
  }
  void cubic(PathPoint a, PathPoint b, PathPoint p) {
    if (open) cubic_to_quads(current, a, b, p, contours.back());
    current = p;
  }
  void close() {
    close_line();
    open = false;
  }
};

}  // namespace

void cubic_to_quads(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, OutlineContour& out) {
  const PathPoint d = p3 - p2 * 3 + p1 * 3 - p0;
  // Error of replacing the cubic by one quadratic. It falls with the cube of the step count, hence
  // the cube root: err = 2 against the tolerance 0.1 gives cbrt(20) = 2.71, so 3 steps.
  const double err = length(d) * std::sqrt(3.0) / 36.0;
  double nf = std::ceil(std::cbrt(err / 0.1));
  // Written as a negation so that NaN becomes 1 too.
  if (!(nf >= 1)) nf = 1;
  const int n = int(std::min(nf, 16.0));
  for (int k = 0; k < n; ++k) {
    const double t0 = double(k) / n, t1 = double(k + 1) / n;
    const PathPoint a = cubic_at(p0, p1, p2, p3, t0), b = cubic_at(p0, p1, p2, p3, t1);
    const PathPoint da = cubic_tangent(p0, p1, p2, p3, t0), db = cubic_tangent(p0, p1, p2, p3, t1);
    const double c = cross(da, db);
    std::optional<PathPoint> control;
    // The control point is where the end tangents meet, which keeps the direction continuous from
    // one quadratic to the next. Nearly parallel tangents, or a meeting point far from the chord,
    // are left to the fallback.
    if (std::abs(c) > 1e-12) {
      const PathPoint x = a + da * (cross(b - a, db) / c);
      if (length(x - mid(a, b)) <= 2 * length(b - a)) control = x;
    }
    // A quadratic at 1/2 is the average of its control point and its chord's midpoint, so this
    // control makes it pass through the cubic's point at the middle parameter.
    if (!control) control = cubic_at(p0, p1, p2, p3, (t0 + t1) / 2) * 2 - mid(a, b);
    out.push_back({a, *control, b});
  }
}

void reverse_contours(std::vector<OutlineContour>& contours) {
  for (OutlineContour& c : contours) {
    std::reverse(c.begin(), c.end());
    // The ends must swap along with the order of the quads, or neighbours would no longer join.
    for (OutlineQuad& q : c) std::swap(q.p0, q.p2);
  }
}

void split_monotone(const OutlineContour& contour, std::vector<OutlinePiece>& pieces) {
  std::vector<OutlineQuad> parts;
  std::vector<uint32_t> codes;
  for (const OutlineQuad& q : contour) {
    if (q.p0 == q.p2) {
      parts.push_back(q);
      // Without a chord there is no direction: 5 is 1 in both fields, as move_code gives for a
      // zero chord.
      codes.push_back(5);
      continue;
    }
    std::vector<double> ts;
    const double dxn = q.p0.x - 2 * q.p1.x + q.p2.x, dyn = q.p0.y - 2 * q.p1.y + q.p2.y;
    if (dxn != 0) {
      // Where the derivative in x is zero. With dxn == 0, x changes linearly and has no turning
      // point inside.
      const double t = (q.p0.x - q.p1.x) / dxn;
      if (t > 0 && t < 1) ts.push_back(t);
    }
    if (dyn != 0) {
      const double t = (q.p0.y - q.p1.y) / dyn;
      if (t > 0 && t < 1) ts.push_back(t);
    }
    std::sort(ts.begin(), ts.end());
    OutlineQuad rest = q;
    double prev = 0;
    for (double t : ts) {
      // t refers to the whole quad, but rest covers just prev to 1. Turns at 0.25 and 0.5 give
      // locals 0.25 and 0.25 / 0.75 = 1/3; a repeated turn gives 0 and is skipped.
      const double local = (t - prev) / (1 - prev);
      if (!(local > 0 && local < 1)) continue;
      auto [a, b] = split_quad(rest, local);
      parts.push_back(a);
      codes.push_back(move_code(a));
      rest = b;
      prev = t;
    }
    parts.push_back(rest);
    codes.push_back(move_code(rest));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const OutlineQuad& q = parts[i];
    const uint32_t m = codes[i];
    const bool horizontal = q.p0.y == q.p1.y && q.p1.y == q.p2.y;
    // A horizontal piece spans no height and adds no area, so it is dropped, but its code still
    // takes part in the connectors.
    if (!horizontal) pieces.push_back({q.p0.x, q.p0.y, q.p1.x, q.p1.y, q.p2.x, q.p2.y, m | m << 4});
    // The modulo joins the last part to the first, which keeps the dilated contour closed. A
    // connector sits entirely on the joint; its start moves by m and its end by n.
    const uint32_t n = codes[(i + 1) % parts.size()];
    if (m != n) pieces.push_back({q.p2.x, q.p2.y, q.p2.x, q.p2.y, q.p2.x, q.p2.y, m | n << 4 | kConnectorBit});
  }
}

// Writes one head texel, c band entries, then each band's pieces at two texels apiece. A piece
// crossing several bands is repeated in each.
std::vector<Texel> build_outline_bands(const std::vector<OutlinePiece>& pieces, double ymin, double ymax) {
  const size_t p = pieces.size();
  // About ten pieces to a band: 25 pieces give 34 / 10 = 3 bands.
  uint32_t c = p < 11 ? 1 : uint32_t(std::min<size_t>((p + 9) / 10, kMaxOutlineBands));
  double inv_h = c >= 2 && ymin < ymax ? double(c) / (ymax - ymin) : 0.0;
  if (inv_h == 0) c = 1;
  auto band = [&](double y) {
    // y == ymax computes index c, which the minimum folds into the last band.
    return std::min<uint32_t>(c - 1, saturate_cast<uint32_t>(std::floor((y - ymin) * inv_h)));
  };
  std::vector<std::vector<const OutlinePiece*>> bands(c);
  for (const OutlinePiece& piece : pieces) {
    const double lo = std::min(piece.y0, piece.y2), hi = std::max(piece.y0, piece.y2);
    // A connector has no height until dilated, and outline_coverage does not clip it to band
    // edges, so listing it in two bands could count it twice.
    if (piece.code & kConnectorBit) {
      bands[band(lo)].push_back(&piece);
      continue;
    }
    for (uint32_t b = band(lo); b <= band(hi); ++b) bands[b].push_back(&piece);
  }
  auto right = [](const OutlinePiece* q) { return std::max({q->x0, q->x1, q->x2}); };
  std::vector<Texel> t;
  t.push_back(Texel{1, c, u32_bits(ymin), u32_bits(inv_h)});
  // Makes room for the band entries first, so the piece offsets taken from t.size() below are
  // final.
  t.resize(1 + c);
  for (uint32_t b = 0; b < c; ++b) {
    auto& list = bands[b];
    // Must agree with the entry.y > 4 test in outline_coverage, which stops at the first piece
    // left of the box and so needs descending right edges.
    if (list.size() >= 5) {
      std::stable_sort(list.begin(), list.end(),
                       [&](auto* x, auto* y) { return order_key(right(x)) > order_key(right(y)); });
    }
    t[1 + b] = Texel{uint32_t(t.size()), uint32_t(list.size()), 0, 0};
    for (const OutlinePiece* q : list) {
      t.push_back(Texel{u32_bits(q->x0), u32_bits(q->y0), u32_bits(q->x1), u32_bits(q->y1)});
      t.push_back(Texel{u32_bits(q->x2), u32_bits(q->y2), q->code, u32_bits(right(q))});
    }
  }
  return t;
}

std::optional<OutlineRecordResult> build_outline_from_path(const Path& path, double k, uint8_t oblique_angle) {
  const double t = oblique_angle ? std::tan(double(oblique_angle) * std::numbers::pi / 180.0) : 0.0;
  // The skew applies in path units, before scaling: at 12 degrees a point 100 up moves about 21.3
  // to the right.
  auto map = [&](PathPoint p) { return PathPoint{(p.x + p.y * t) * k, p.y * k}; };
  ContourBuilder b;
  for (const PathElement& e : path) {
    switch (e.verb) {
      case PathVerb::Move:
        b.move(map(e.pts[0]));
        break;
      case PathVerb::Line:
        b.line(map(e.pts[0]));
        break;
      case PathVerb::Quad:
        b.quad(map(e.pts[0]), map(e.pts[1]));
        break;
      case PathVerb::Cubic:
        b.cubic(map(e.pts[0]), map(e.pts[1]), map(e.pts[2]));
        break;
      case PathVerb::Close:
        b.close();
        break;
    }
  }
  // Closes a last contour that the path left open.
  b.close();
  double area = 0;
  for (const OutlineContour& c : b.contours) {
    for (const OutlineQuad& q : c) {
      // Six times the signed area between the quad and the origin. A negative total means
      // clockwise with y up, where the move codes would shrink the shape instead of growing it.
      area += 2 * (q.p0.x * q.p1.y - q.p0.y * q.p1.x) + (q.p0.x * q.p2.y - q.p0.y * q.p2.x) +
              2 * (q.p1.x * q.p2.y - q.p1.y * q.p2.x);
    }
  }
  if (area / 6 < 0) reverse_contours(b.contours);
  double xmin = std::numeric_limits<double>::max(), ymin = xmin;
  double xmax = std::numeric_limits<double>::lowest(), ymax = xmax;
  bool any = false;
  for (const OutlineContour& c : b.contours) {
    for (const OutlineQuad& q : c) {
      for (const PathPoint& p : {q.p0, q.p1, q.p2}) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  std::vector<OutlinePiece> pieces;
  for (const OutlineContour& c : b.contours) split_monotone(c, pieces);
  return OutlineRecordResult{build_outline_bands(pieces, ymin, ymax), float(xmin), float(ymin), float(xmax),
                             float(ymax)};
}

std::optional<OutlineRecordResult> build_glyph_outline(FontScaler& scaler, const ScalerFace& face, uint32_t glyph,
                                                       float size, uint8_t oblique_angle, OutlineHinting mode) {
  const uint16_t upem = scaler_units_per_em(scaler, face);
  if (!upem) return std::nullopt;
  std::optional<Path> path;
  double k = 1.0;
  if (mode == OutlineHinting::FontUnits) {
    path = scaler_outline(scaler, face, glyph, 0, ScalerHinting::None);
  } else {
    // Rejects NaN as well as zero and negatives, ahead of the division by size.
    if (!(size > 0)) return std::nullopt;
    const ScalerHinting h = mode == OutlineHinting::Auto     ? ScalerHinting::Auto
                            : mode == OutlineHinting::Native ? ScalerHinting::Native
                                                             : ScalerHinting::None;
    path = scaler_outline(scaler, face, glyph, size, h);
    // Brings a sized path back to font units: 1000 units per em at size 20 gives k = 50.
    k = double(upem) / double(size);
  }
  if (!path) return std::nullopt;
  return build_outline_from_path(*path, k, oblique_angle);
}

}  // namespace zarn
