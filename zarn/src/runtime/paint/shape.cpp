/*
 * Turns vector subpaths into instance records in two stages. build_shape_path trims the drawing by
 * stroke length and returns subpaths in their original order, which is both the order the length
 * is measured in and the order they are painted. paint_shape then visits each subpath and hands it
 * to Painter, which maps points to device space and pushes one record per stroke segment or fill
 * triangle. Triangulation runs on the unplaced points, so its indices refer to the polygon's own
 * point list.
 */
#include "zarn/src/runtime/paint/shape.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn {

namespace {

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The closing edge counts only from three points up, so a closed pair of points measures its one
// segment once. A closed unit square measures 4, an open one 3. Fewer than two points measure 0.
float stroke_length(const StrokedPolyline& s) {
  const size_t n = s.points.size();
  if (n < 2) return 0;
  float len = 0;
  for (size_t i = 1; i < n; ++i) len += distance(s.points[i - 1], s.points[i]);
  if (s.closed && n > 2) len += distance(s.points[n - 1], s.points[0]);
  return len;
}

// `before` is the stroke length already covered at a, and `at` is the length to find. From (0,0)
// to (10,0) with before 5 and at 8, t is 0.3 and the result is (3,0). A zero-length segment yields
// a instead of dividing by zero.
Point along(Point a, Point b, float before, float at) {
  const float seg = distance(a, b);
  const float t = seg > 0 ? std::clamp((at - before) / seg, 0.0f, 1.0f) : 0.0f;
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The stroke's part from a to b along its own length, open.
StrokedPolyline cut_stroke(const StrokedPolyline& s, float a, float b) {
  std::vector<Point> pts = s.points;
  // Repeating the first point turns the closing edge into an ordinary segment, so a cut may run
  // into it. The result itself is marked open.
  if (s.closed) pts.push_back(pts.front());
  StrokedPolyline out{{}, s.width, 0, s.cap, s.color};
  float before = 0;
  bool started = false;
  for (size_t i = 1; i < pts.size(); ++i) {
    const float end = before + distance(pts[i - 1], pts[i]);
    // The strict comparison skips a segment that ends exactly at a. With points at lengths 0, 10
    // and 20, a cut from 10 to 15 starts in the second segment and gets no zero-length piece in
    // front.
    if (!started && end > a) {
      out.points.push_back(along(pts[i - 1], pts[i], before, a));
      started = true;
    }
    if (started) {
      // This runs in the same pass that adds the start point, so a cut lying inside one segment
      // still gets both its ends.
      if (end >= b) {
        out.points.push_back(along(pts[i - 1], pts[i], before, b));
        break;
      }
      out.points.push_back(pts[i]);
    }
    before = end;
  }
  return out;
}

}  // namespace

Shape build_shape_path(std::span<const VectorShape> subpaths, std::optional<ViewBox> view_box, float start, float end) {
  // NaN has to be caught first because clamp passes it through. A NaN bound means that end is not
  // trimmed.
  start = std::isnan(start) ? 0.0f : std::clamp(start, 0.0f, 1.0f);
  end = std::isnan(end) ? 1.0f : std::clamp(end, 0.0f, 1.0f);
  Shape out{{}, view_box};
  // The full range bypasses the cutting, so closed strokes stay closed and fills keep their alpha.
  if (start <= 0 && end >= 1) {
    out.subpaths.assign(subpaths.begin(), subpaths.end());
    return out;
  }
  float total = 0;
  for (const VectorShape& p : subpaths)
    if (const auto* s = std::get_if<StrokedPolyline>(&p)) total += stroke_length(*s);
  const float S = start * total, E = end * total;
  // Stroke length passed before the current subpath. Fills read it but do not advance it.
  float g = 0;
  for (const VectorShape& p : subpaths) {
    if (const auto* fill = std::get_if<FilledPolygon>(&p)) {
      // A fill with no stroke length before it stays at full strength as long as the drawing has
      // some stroke length elsewhere. With no stroke length at all, `end` itself becomes the fade.
      float f = 1;
      if (total <= 0) {
        f = end;
      } else if (g > 0) {
        // The fade window shrinks to g when less than 8 units precede the fill. With g at 20 and E
        // at 15, the window runs from 12 to 20 and f is 3/8. The fill is complete once E reaches
        // g.
        const float h = std::min(g, 8.0f);
        f = std::clamp((E - (g - h)) / h, 0.0f, 1.0f);
      }
      if (!(f > 0)) continue;
      FilledPolygon faded = *fill;
      faded.color.a *= f;
      out.subpaths.push_back(std::move(faded));
      continue;
    }
    const auto& s = std::get<StrokedPolyline>(p);
    const float len = stroke_length(s);
    // Strokes wholly inside the range are copied uncut, which keeps them closed and also keeps
    // zero-length ones. For two strokes of length 10 trimmed from 0.25 to 0.75, S is 5 and E is
    // 15, so neither qualifies: the first is cut to 5..10 and the second to 0..5 of its own
    // length.
    if (S <= g && E >= g + len) {
      out.subpaths.push_back(s);
    } else {
      // fmax and fmin: a NaN bound takes S or E.
      const float a = std::fmax(S, g), b = std::fmin(E, g + len);
      if (a < b) {
        StrokedPolyline cut = cut_stroke(s, a - g, b - g);
        if (cut.points.size() > 1) out.subpaths.push_back(std::move(cut));
      }
    }
    g += len;
  }
  return out;
}

// Moves a cursor around the ring of remaining indices and clips each convex corner whose triangle
// holds no other remaining point. Each step shrinks the ring or raises `fails`, so the loop ends.
// Fewer than three points give no triangles.
std::vector<FillTriangle> triangulate_fill(std::span<const Point> pts) {
  const uint32_t n = static_cast<uint32_t>(pts.size());
  std::vector<FillTriangle> out;
  if (n < 3) return out;
  // Compares original indices, not positions in the shrinking ring, so a diagonal made by clipping
  // is not taken for an outline edge. A convex quad splits into 3,0,1 and 1,2,3, both with edges
  // 3: the shared diagonal 1-3 stays unmarked.
  auto neighbours = [n](uint32_t a, uint32_t b) {
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    return hi - lo == 1 || (lo == 0 && hi == n - 1);
  };
  auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t edges = (neighbours(a, b) ? 1u : 0u) | (neighbours(b, c) ? 2u : 0u) | (neighbours(c, a) ? 4u : 0u);
    out.push_back({{a, b, c}, edges});
  };
  auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  float twice_area = 0;
  // Shoelace sum. Only its sign is used, to tell which sign of cross product marks a convex
  // corner.
  for (uint32_t i = 0; i < n; ++i) {
    const Point a = pts[i], b = pts[(i + 1) % n];
    twice_area += a.x * b.y - b.x * a.y;
  }
  const bool positive = twice_area > 0;
  if (n == 3) {
    emit(0, 1, 2);
    return out;
  }
  std::vector<uint32_t> rem(n);
  for (uint32_t i = 0; i < n; ++i) rem[i] = i;
  size_t v = 0, fails = 0;
  while (rem.size() > 3) {
    const size_t m = rem.size();
    const uint32_t prev = rem[(v + m - 1) % m], cur = rem[v], next = rem[(v + 1) % m];
    const float c = cross(pts[prev], pts[cur], pts[next]);
    bool ear = positive ? c > 0 : c < 0;
    for (size_t k = 0; ear && k < m; ++k) {
      const uint32_t q = rem[k];
      if (q == prev || q == cur || q == next) continue;
      const float e0 = cross(pts[prev], pts[cur], pts[q]), e1 = cross(pts[cur], pts[next], pts[q]),
                  e2 = cross(pts[next], pts[prev], pts[q]);
      // Points exactly on the triangle's border count as inside, so they block the ear too.
      const bool inside = positive ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
      if (inside) ear = false;
    }
    if (ear) {
      emit(prev, cur, next);
      rem.erase(rem.begin() + v);
      // After the erase, v already points at the following corner. The modulo matters only when
      // the last entry was removed.
      v %= rem.size();
      fails = 0;
      continue;
    }
    // Waiting a full lap gives other ears the chance to use the point first. Once it is dropped,
    // the side between its neighbours no longer joins adjacent indices, so it would go unmarked.
    if (fails >= m && c == 0) {
      // A collinear point that no ear can take: it adds no area.
      rem.erase(rem.begin() + v);
      v %= rem.size();
      fails = 0;
      continue;
    }
    ++fails;
    v = (v + 1) % m;
    // Two laps without progress end the search, and the rest is fanned from its first point.
    if (fails > 2 * m) {
      for (size_t k = 2; k < m; ++k) emit(rem[0], rem[k - 1], rem[k]);
      return out;
    }
  }
  emit(rem[0], rem[1], rem[2]);
  return out;
}

namespace {

// Holds references to the caller's stream, placement and clip, so it must not outlive the
// paint_shape call that builds it.
struct Painter {
  InstanceStream& stream;
  const ShapePlacement& at;
  const Vec4& clip;
  UVec4 fade;

  Point place(Point p) const { return {p.x * at.scale_x + at.offset_x, p.y * at.scale_y + at.offset_y}; }

  // params.y carries the record kind as a number. Callers fill in the geometry and overwrite
  // params.x with their own value.
  Instance base(InstanceKind kind, const Vec4& color) const {
    Instance i;
    i.fill = color;
    i.params = {0, float(uint8_t(kind)), 0, 1};
    i.clip = clip;
    i.fade = fade;
    return i;
  }

  void segment(Point a, Point b, float hw, bool round, const Vec4& color) {
    const Point pa = place(a), pb = place(b);
    // Hairlines still get room: a half width of 0.25 gives a margin of 1.5, and 3 gives 4. The
    // record keeps the true half width in params.x.
    const float m = std::max(hw, 0.5f) + 1.0f;
    const float x0 = std::min(pa.x, pb.x) - m, y0 = std::min(pa.y, pb.y) - m;
    const float x1 = std::max(pa.x, pb.x) + m, y1 = std::max(pa.y, pb.y) + m;
    Instance i = base(InstanceKind::StrokeSegment, color);
    i.rect = {x0, y0, x1 - x0, y1 - y0};
    i.radii = {pa.x, pa.y, pb.x, pb.y};
    i.params.x = hw;
    i.params.z = round ? 1.0f : 0.0f;
    instance_stream_push(stream, i);
  }

  void stroke(const StrokedPolyline& s, const Vec4& color) {
    const size_t n = s.points.size();
    // Width follows stroke_scale alone, so unequal axis scales move the points without making the
    // line uneven.
    const float hw = s.width * at.stroke_scale * 0.5f;
    const bool round = s.cap != 0;
    for (size_t k = 1; k < n; ++k) segment(s.points[k - 1], s.points[k], hw, round, color);
    // A closed stroke of one point is a zero-length segment: a dot with round caps.
    if (s.closed && n > 0) segment(s.points[n - 1], s.points[0], hw, round, color);
  }

  void fill(const FilledPolygon& f, const Vec4& color) {
    for (const FillTriangle& t : triangulate_fill(f.points)) {
      const Point a = place(f.points[t.points[0]]), b = place(f.points[t.points[1]]), c = place(f.points[t.points[2]]);
      const float x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
      const float x1 = std::max({a.x, b.x, c.x}), y1 = std::max({a.y, b.y, c.y});
      Instance i = base(InstanceKind::Triangle, color);
      i.rect = {x0, y0, x1 - x0, y1 - y0};
      i.radii = {a.x, a.y, b.x, b.y};
      i.uv = {c.x, c.y, 0, 0};
      i.params.x = float(t.edges);
      instance_stream_push(stream, i);
    }
  }
};

}  // namespace

// The view box is not read here. `at` alone decides where the points land, so it must already
// account for the box.
void paint_shape(InstanceStream& stream, const Shape& shape, const ShapePlacement& at, bool linear_blend, const Vec4& clip,
                 const EdgeFades& fades, float opacity) {
  paint_shape(stream, shape.subpaths, at, linear_blend, clip, fades, opacity);
}

void paint_shape(InstanceStream& stream, std::span<const VectorShape> subpaths, const ShapePlacement& at,
                 bool linear_blend, const Vec4& clip, const EdgeFades& fades, float opacity) {
  Painter p{stream, at, clip, pack_clip_fade(fades, clip, clip)};
  for (const VectorShape& path : subpaths) {
    std::visit(
        [&](const auto& s) {
          const Vec4 color = premultiply_color(s.color, linear_blend, opacity);
          // Leaves before any triangulation, so an invisible subpath costs no records.
          if (!color_visible(color)) return;
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FilledPolygon>)
            p.fill(s, color);
          else
            p.stroke(s, color);
        },
        path);
  }
}

}  // namespace zarn
