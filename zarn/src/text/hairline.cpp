/*
 * Coverage for one icon path is built in a scratch mask and then merged into the icon's layer. For
 * hairlines, the path is flattened through its transform into device-pixel polylines, each pixel
 * is graded by its distance from them, and the result fills the scratch; other paths go to the
 * filler or stroker. Choosing the hairline way is left to the caller, which can ask the predicate
 * here first. The canvas must have been sized for its n before anything is drawn.
 */
#include "zarn/src/text/hairline.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

struct Polyline {
  std::vector<PathPoint> points;
  // Open ends fade out along the line in draw_hairline; a closed run has no ends and keeps full
  // strength at its seam.
  bool open = true;
};

double dist(PathPoint a, PathPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Flattens the path through its transform into device-pixel polylines.
std::vector<Polyline> flatten(const IconPath& ip) {
  std::vector<Polyline> out;
  Polyline cur;
  PathPoint at{}, start{};
  bool only_curves = true;
  // Ends the run of curves gathered so far. Fewer than two points make no segment and are dropped,
  // and cur is reset either way, because its vector has been moved from.
  auto keep = [&](bool open) {
    if (cur.points.size() >= 2) {
      cur.open = open;
      out.push_back(std::move(cur));
    }
    cur = Polyline{};
  };
  auto curve = [&](std::initializer_list<PathPoint> ctrl_and_end) {
    std::vector<PathPoint> pts{at};
    for (PathPoint q : ctrl_and_end) pts.push_back(ip.transform.apply(q));
    double len = 0;
    for (size_t i = 1; i < pts.size(); ++i) len += dist(pts[i - 1], pts[i]);
    // The control polygon is never shorter than the curve, so pieces average at most a pixel: a
    // 20.3 px polygon gives 21 pieces, a tiny one still 8.
    const int m = std::max(8, int(std::ceil(len)));
    if (cur.points.empty()) cur.points.push_back(at);
    for (int k = 1; k <= m; ++k) {
      const double t = double(k) / m, u = 1 - t;
      PathPoint p;
      if (pts.size() == 4) {
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        p = {a * pts[0].x + b * pts[1].x + c * pts[2].x + d * pts[3].x,
             a * pts[0].y + b * pts[1].y + c * pts[2].y + d * pts[3].y};
      } else {
        const double a = u * u, b = 2 * u * t, c = t * t;
        p = {a * pts[0].x + b * pts[1].x + c * pts[2].x, a * pts[0].y + b * pts[1].y + c * pts[2].y};
      }
      cur.points.push_back(p);
    }
    at = pts.back();
  };
  for (const PathElement& e : ip.path) {
    switch (e.verb) {
      case PathVerb::Move:
        keep(true);
        at = start = ip.transform.apply(e.pts[0]);
        only_curves = true;
        break;
      case PathVerb::Line: {
        keep(true);
        const PathPoint to = ip.transform.apply(e.pts[0]);
        // Each straight line is a polyline of its own, so it fades at both ends and meets its
        // neighbours by union, while consecutive curves share one polyline.
        out.push_back(Polyline{{at, to}, true});
        at = to;
        only_curves = false;
        break;
      }
      case PathVerb::Quad:
        curve({e.pts[0], e.pts[1]});
        break;
      case PathVerb::Cubic:
        curve({e.pts[0], e.pts[1], e.pts[2]});
        break;
      case PathVerb::Close: {
        const double gap = dist(at, start);
        // Only a subpath made wholly of curves that returns to its start is a closed run;
        // otherwise the run stays open and any remaining gap becomes a straight line.
        if (only_curves && gap <= 0.001) {
          keep(false);
        } else {
          keep(true);
          if (gap > 0.001) out.push_back(Polyline{{at, start}, true});
        }
        at = start;
        only_curves = true;
        break;
      }
    }
  }
  keep(true);
  return out;
}

}  // namespace

IconCanvas icon_canvas_new(uint32_t n) {
  IconCanvas c;
  c.n = n;
  c.layer.assign(size_t(n) * n, 0);
  c.scratch.assign(size_t(n) * n, 0);
  return c;
}

double stroke_device_width(const Affine& t, double stroke_width) {
  return std::sqrt(std::abs(t.a * t.d - t.b * t.c)) * stroke_width;
}

// The modulo also compares the last edge with the first. A box alternates, as in H V H V, and
// gives false; H H V V gives true.
bool edge_kinds_repeat(std::span<const EdgeKind, 4> kinds) {
  for (size_t i = 0; i < 4; ++i) {
    if (kinds[i] == kinds[(i + 1) % 4]) return true;
  }
  return false;
}

bool stroke_is_hairline(const IconPath& p, double stroke_width) {
  if (stroke_device_width(p.transform, stroke_width) > 1.0039063) return false;
  const Path& path = p.path;
  if (p.transform.b != 0 || p.transform.c != 0) return true;
  if (path.size() < 2 || path.front().verb != PathVerb::Move || path.back().verb != PathVerb::Close) return true;
  std::vector<PathPoint> corners{path.front().pts[0]};
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    if (path[i].verb != PathVerb::Line) return true;
    corners.push_back(path[i].pts[0]);
  }
  const size_t lines = corners.size() - 1;
  // A rectangle may repeat its first corner before the close (four lines) or let the close draw
  // the last edge (three). Both leave four corners.
  if (lines == 4 && corners.back() == corners.front()) {
    corners.pop_back();
  } else if (lines != 3) {
    return true;
  }
  std::array<EdgeKind, 4> kinds{};
  for (size_t i = 0; i < 4; ++i) {
    const PathPoint a = corners[i], b = corners[(i + 1) % 4];
    const bool same_x = a.x == b.x, same_y = a.y == b.y;
    kinds[i] = same_y && !same_x ? EdgeKind::Horizontal : same_x && !same_y ? EdgeKind::Vertical : EdgeKind::Neither;
    if (kinds[i] == EdgeKind::Neither) return true;
  }
  return edge_kinds_repeat(kinds);
}

void draw_hairline(IconCanvas& c, const IconPath& p, double device_width) {
  const uint32_t n = c.n;
  std::vector<float> acc(size_t(n) * n, 0.0f);
  const double strength = std::min(std::max(device_width, 0.0), 1.0);
  for (const Polyline& line : flatten(p)) {
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300, total = 0;
    for (size_t i = 0; i < line.points.size(); ++i) {
      const PathPoint q = line.points[i];
      xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x);
      ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
      if (i > 0) {
        const double l = dist(line.points[i - 1], q);
        if (l >= 1e-6) total += l;
      }
    }
    // Coverage ends one pixel from the line and pixel centres sit at x + 0.5, so a 1.5 pixel
    // margin reaches every touched pixel; clamping keeps indices inside the mask.
    auto first_px = [](double v) { return int64_t(std::max(0.0, std::floor(v - 1.5))); };
    auto end_px = [n](double v) { return int64_t(std::min(double(n), std::ceil(v + 1.5))); };
    // The first and last segments that have a length.
    size_t first = line.points.size(), last = 0;
    for (size_t i = 1; i < line.points.size(); ++i) {
      if (dist(line.points[i - 1], line.points[i]) >= 1e-6) {
        first = std::min(first, i);
        last = i;
      }
    }
    for (int64_t y = first_px(ymin); y < end_px(ymax); ++y) {
      for (int64_t x = first_px(xmin); x < end_px(xmax); ++x) {
        const PathPoint P{x + 0.5, y + 0.5};
        double v = 0, s0 = 0;
        for (size_t i = 1; i < line.points.size(); ++i) {
          const PathPoint A = line.points[i - 1], B = line.points[i];
          const double len = dist(A, B);
          // Skipped segments would divide by almost zero. They are left out of total too, so s0
          // stays in step with it.
          if (len < 1e-6) continue;
          const double ux = (B.x - A.x) / len, uy = (B.y - A.y) / len;
          const double t = (P.x - A.x) * ux + (P.y - A.y) * uy;
          // The outer segments of an open line count as endless here, leaving its ends to the fade
          // in f; at inner joints the distance is to the shared point, which rounds them.
          const bool from_start = t >= 0 || (i == first && line.open);
          const bool to_end = t <= len || (i == last && line.open);
          double d;
          if (from_start && to_end) {
            d = std::abs(ux * (P.y - A.y) - uy * (P.x - A.x));
          } else {
            d = t < 0 ? dist(P, A) : dist(P, B);
          }
          double f = 1;
          if (line.open) {
            // Full until half a pixel before an end, 0.5 at the end, 0 half a pixel past it: with
            // total 10, position 10.25 gives 0.25.
            f = std::min(std::clamp(total - (s0 + t) + 0.5, 0.0, 1.0), std::clamp(s0 + t + 0.5, 0.0, 1.0));
          }
          // Taking the maximum keeps joints within a polyline from darkening. At strength 0.8, a
          // line through pixel centres gives 204, and one midway between two columns gives 102 in
          // each.
          v = std::max(v, std::min(std::clamp(1 - d, 0.0, 1.0), f));
          s0 += len;
        }
        v *= strength;
        if (v > 0) {
          float& a = acc[size_t(y) * n + size_t(x)];
          a = float(v + a - v * a);
        }
      }
    }
  }
  for (size_t i = 0; i < acc.size(); ++i) {
    c.scratch[i] = uint8_t(std::clamp(std::round(double(acc[i]) * 255), 0.0, 255.0));
  }
}

void merge_scratch(IconCanvas& c, double alpha) {
  for (size_t i = 0; i < c.layer.size(); ++i) {
    const uint32_t r = uint32_t(std::clamp(std::round(c.scratch[i] * alpha), 0.0, 255.0));
    const uint32_t l = c.layer[i];
    // Union in bytes: 128 over 128 gives 256 - 64 = 192, so overlaps never pass 255.
    c.layer[i] = uint8_t(std::min<uint32_t>(255, r + l - (r * l) / 255));
  }
}

// The hairline flag wins over paint.stroke, and device_width matters only then. The merge comes
// last, since it reads what the chosen branch left in scratch.
void rasterize_icon_path(IconCanvas& c, const IconPath& p, const IconPaint& paint, bool hairline, double alpha,
                         double device_width) {
  if (hairline) {
    draw_hairline(c, p, device_width);
  } else if (paint.stroke) {
    stroke_path_canvas(c.scratch, c.n, c.n, p.path, p.transform, paint.stroke_style);
  } else {
    fill_path_canvas(c.scratch, c.n, c.n, p.path, p.transform, paint.fill_rule);
  }
  merge_scratch(c, alpha);
}

}  // namespace zarn
