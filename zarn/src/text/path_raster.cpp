/*
 * Turns vector paths into 8-bit coverage with FreeType. Fills go through to_ft, which copies the
 * path into FreeType's point, tag and contour arrays; strokes go through stroke_outline, where
 * FreeType's stroker builds an outline that StrokedOutline owns. The fitted functions size a new
 * mask from the outline's bounds, the canvas ones draw into the caller's buffer, and both end in
 * render, which expects 26.6 fixed-point pixels with y up. The FreeType library belongs to the
 * calling thread, so a stroked outline must be freed on the thread that made it.
 */
#include "zarn/src/text/path_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zarn/src/text/freetype_library.h"

#include FT_OUTLINE_H
#include FT_STROKER_H

namespace zarn {

namespace {

// FreeType's outline counts are 16-bit.
constexpr size_t kMaxOutlinePoints = 32767;
constexpr double kCoordLimit = 262144.0;  // pixels, well inside the rasterizer's range

// NaN is caught first because clamping would pass it on and llround has no defined result for it.
// Infinities end at the limit, which is 16777216 in 26.6 and so fits a 32-bit FT_Pos. 1.5 pixels
// becomes 96.
FT_Pos to_26_6(double v) {
  if (!(v == v)) return 0;
  return FT_Pos(std::llround(std::clamp(v, -kCoordLimit, kCoordLimit) * 64.0));
}

struct FtPath {
  std::vector<FT_Vector> pts;
  std::vector<char> tags;
  std::vector<short> contours;
  bool ok = true;
  bool open_contour = false;

  void end_contour() {
    // FreeType wants the index of a contour's last point, not a count: contours of 3 and 4 points
    // give 2 and 6.
    if (open_contour) contours.push_back(short(pts.size() - 1));
    open_contour = false;
  }
  void point(FT_Vector v, char tag) {
    // Past the limit the path is marked bad instead of being cut short. Callers test ok before
    // they call outline(), which narrows the counts to short.
    if (pts.size() >= kMaxOutlinePoints) {
      ok = false;
      return;
    }
    pts.push_back(v);
    tags.push_back(tag);
  }
  // The result borrows the three vectors, so this object must outlive it and take no more points
  // meanwhile. Translating the outline changes pts itself.
  FT_Outline outline(FillRule rule) {
    end_contour();
    FT_Outline o{};
    o.n_points = short(pts.size());
    o.n_contours = short(contours.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.flags = rule == FillRule::EvenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    return o;
  }
};

// Converts a path, mapping each point to FreeType coordinates (pixels, y up).
FtPath to_ft(const Path& path, auto&& map) {
  FtPath out;
  for (const PathElement& e : path) {
    switch (e.verb) {
      case PathVerb::Move:
        out.end_contour();
        out.point(map(e.pts[0]), FT_CURVE_TAG_ON);
        out.open_contour = true;
        break;
      case PathVerb::Line:
        // With no contour open, at the start or after a close, a line's end point opens one, while
        // curves are dropped. stroke_outline treats such elements the same way.
        if (!out.open_contour) {
          out.point(map(e.pts[0]), FT_CURVE_TAG_ON);
          out.open_contour = true;
          break;
        }
        out.point(map(e.pts[0]), FT_CURVE_TAG_ON);
        break;
      case PathVerb::Quad:
        if (!out.open_contour) break;
        out.point(map(e.pts[0]), FT_CURVE_TAG_CONIC);
        out.point(map(e.pts[1]), FT_CURVE_TAG_ON);
        break;
      case PathVerb::Cubic:
        if (!out.open_contour) break;
        out.point(map(e.pts[0]), FT_CURVE_TAG_CUBIC);
        out.point(map(e.pts[1]), FT_CURVE_TAG_CUBIC);
        out.point(map(e.pts[2]), FT_CURVE_TAG_ON);
        break;
      case PathVerb::Close:
        // FreeType fills a contour as closed in any case, so a subpath without a close fills
        // alike.
        out.end_contour();
        break;
    }
  }
  out.end_contour();
  return out;
}

// Draws over the buffer without clearing it, so callers hand in zeroed bytes. The positive pitch
// puts the top row first although the outline's y goes up.
void render(FT_Outline& outline, uint8_t* buffer, uint32_t w, uint32_t h) {
  FT_Bitmap bm{};
  bm.rows = h;
  bm.width = w;
  bm.pitch = int(w);
  bm.buffer = buffer;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  bm.num_grays = 256;
  FT_Outline_Get_Bitmap(thread_freetype(), &outline, &bm);
}

CoverageMask render_fitted(FT_Outline& outline) {
  CoverageMask mask;
  if (outline.n_points == 0) return mask;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // Rounded outward to whole pixels: xMin -10 and xMax 70, in 64ths, give x0 = -1 and x1 = 2, a
  // mask 3 wide. The control box takes in off-curve points too, so the mask can be larger than its
  // ink.
  const int64_t x0 = int64_t(std::floor(double(box.xMin) / 64.0)), x1 = int64_t(std::ceil(double(box.xMax) / 64.0));
  const int64_t y0 = int64_t(std::floor(double(box.yMin) / 64.0)), y1 = int64_t(std::ceil(double(box.yMax) / 64.0));
  if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxMaskSide || y1 - y0 > kMaxMaskSide ||
      uint64_t(x1 - x0) * uint64_t(y1 - y0) > kMaxMaskArea) {
    return mask;
  }
  // Shifting by whole pixels brings the box's corner to the bitmap's origin and keeps the subpixel
  // position, so the edge coverage does not change.
  FT_Outline_Translate(&outline, FT_Pos(-x0 * 64), FT_Pos(-y0 * 64));
  mask.width = uint32_t(x1 - x0);
  mask.height = uint32_t(y1 - y0);
  mask.left = int32_t(x0);
  mask.top = int32_t(y1);
  mask.pixels.assign(size_t(mask.width) * mask.height, 0);
  render(outline, mask.pixels.data(), mask.width, mask.height);
  return mask;
}

FT_Stroker_LineJoin ft_join(LineJoin j) {
  switch (j) {
    case LineJoin::Bevel:
      return FT_STROKER_LINEJOIN_BEVEL;
    case LineJoin::Round:
      return FT_STROKER_LINEJOIN_ROUND;
    default:
      // With this join a miter past the limit is clipped at the limit, not replaced by a full
      // bevel.
      return FT_STROKER_LINEJOIN_MITER_VARIABLE;
  }
}

FT_Stroker_LineCap ft_cap(LineCap c) {
  switch (c) {
    case LineCap::Square:
      return FT_STROKER_LINECAP_SQUARE;
    case LineCap::Round:
      return FT_STROKER_LINECAP_ROUND;
    default:
      return FT_STROKER_LINECAP_BUTT;
  }
}

// The stroke's outline, in the units of `map`'s output; empty when it has no points.
struct StrokedOutline {
  FT_Outline outline{};
  bool made = false;
  // Owns FreeType memory, so it is passed by reference: a copy would free the same outline twice.
  ~StrokedOutline() {
    if (made) FT_Outline_Done(thread_freetype(), &outline);
  }
};

// `radius_units` must carry the same scale as `map`'s output. False means there is no outline to
// draw, whether FreeType failed, the path gave no points or the counts are too large.
bool stroke_outline(const Path& path, double radius_units, const StrokeStyle& style, auto&& map, StrokedOutline& out) {
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(thread_freetype(), &stroker)) return false;
  FT_Stroker_Set(stroker, to_26_6(radius_units), ft_cap(style.start_cap), ft_join(style.join),
                 FT_Fixed(std::clamp(style.miter_limit, 1.0, 1000.0) * 65536.0));
  // Subpaths are open unless a close ends them.
  bool in_path = false;
  size_t i = 0;
  // The stroker must know when a subpath begins whether it is open, as that decides between caps
  // and a join at its ends. Hence the look ahead to the next close or move.
  auto closes = [&](size_t from) {
    for (size_t k = from; k < path.size(); ++k) {
      if (path[k].verb == PathVerb::Close) return true;
      if (path[k].verb == PathVerb::Move) return false;
    }
    return false;
  };
  for (; i < path.size(); ++i) {
    const PathElement& e = path[i];
    if (e.verb == PathVerb::Move || (!in_path && e.verb == PathVerb::Line)) {
      if (in_path) FT_Stroker_EndSubPath(stroker);
      FT_Vector to = map(e.pts[0]);
      FT_Stroker_BeginSubPath(stroker, &to, !closes(i + 1));
      in_path = true;
      continue;
    }
    if (!in_path) continue;
    if (e.verb == PathVerb::Line) {
      FT_Vector to = map(e.pts[0]);
      FT_Stroker_LineTo(stroker, &to);
    } else if (e.verb == PathVerb::Quad) {
      FT_Vector c = map(e.pts[0]), to = map(e.pts[1]);
      FT_Stroker_ConicTo(stroker, &c, &to);
    } else if (e.verb == PathVerb::Cubic) {
      FT_Vector a = map(e.pts[0]), b = map(e.pts[1]), to = map(e.pts[2]);
      FT_Stroker_CubicTo(stroker, &a, &b, &to);
    } else {
      FT_Stroker_EndSubPath(stroker);
      in_path = false;
    }
  }
  if (in_path) FT_Stroker_EndSubPath(stroker);
  FT_UInt points = 0, contours = 0;
  bool ok = FT_Stroker_GetCounts(stroker, &points, &contours) == 0 && points > 0 && points <= kMaxOutlinePoints &&
            contours <= kMaxOutlinePoints;
  if (ok && FT_Outline_New(thread_freetype(), points, contours, &out.outline) == 0) {
    out.made = true;
    // FT_Outline_New sets the counts to the full capacity and the export appends after the points
    // already counted, so without this reset it would write past the arrays.
    out.outline.n_points = 0;
    out.outline.n_contours = 0;
    FT_Stroker_Export(stroker, &out.outline);
  } else {
    ok = false;
  }
  FT_Stroker_Done(stroker);
  return ok;
}

}  // namespace

FT_Library thread_freetype() {
  struct Holder {
    FT_Library lib = nullptr;
    Holder() { FT_Init_FreeType(&lib); }
    ~Holder() {
      if (lib) FT_Done_FreeType(lib);
    }
  };
  // One library per thread, made on first use and released at thread exit, since FreeType does not
  // allow unlocked sharing of a library between threads.
  thread_local Holder holder;
  return holder.lib;
}

CoverageMask fill_path_fitted(const Path& path, FillRule rule) {
  FtPath ft = to_ft(path, [](PathPoint p) { return FT_Vector{to_26_6(p.x), to_26_6(p.y)}; });
  if (!ft.ok) return {};
  FT_Outline o = ft.outline(rule);
  return render_fitted(o);
}

CoverageMask stroke_path_fitted(const Path& path, const StrokeStyle& style) {
  StrokedOutline s;
  auto map = [](PathPoint p) { return FT_Vector{to_26_6(p.x), to_26_6(p.y)}; };
  if (!stroke_outline(path, style.width / 2, style, map, s)) return {};
  return render_fitted(s.outline);
}

void fill_path_canvas(std::span<uint8_t> canvas, uint32_t w, uint32_t h, const Path& path, const Affine& to_canvas,
                      FillRule rule) {
  // Cleared before the early returns, so a path that is refused leaves a blank canvas, not the
  // previous drawing.
  std::fill(canvas.begin(), canvas.end(), uint8_t(0));
  if (canvas.size() < size_t(w) * h) return;
  FtPath ft = to_ft(path, [&](PathPoint p) {
    PathPoint q = to_canvas.apply(p);
    // Canvas y counts down from the top and FreeType's up from the bottom: with h = 20, y 5
    // becomes 15.
    return FT_Vector{to_26_6(q.x), to_26_6(double(h) - q.y)};
  });
  if (!ft.ok) return;
  FT_Outline o = ft.outline(rule);
  if (o.n_points) render(o, canvas.data(), w, h);
}

void stroke_path_canvas(std::span<uint8_t> canvas, uint32_t w, uint32_t h, const Path& path,
                        const Affine& to_canvas, const StrokeStyle& style) {
  std::fill(canvas.begin(), canvas.end(), uint8_t(0));
  if (canvas.size() < size_t(w) * h) return;
  // Stroked in the path's own units (scaled up for precision), then taken through the
  // transform, so that a non-uniform transform shapes the stroke as it shapes the path.
  constexpr double kUp = 64.0;
  StrokedOutline s;
  // A path unit becomes 64 × 64 = 4096 steps, and coordinates up to 4096 units stay within
  // to_26_6's limit. The radius below takes the same factor.
  auto map = [](PathPoint p) { return FT_Vector{to_26_6(p.x * kUp), to_26_6(p.y * kUp)}; };
  if (!stroke_outline(path, style.width / 2 * kUp, style, map, s)) return;
  for (short i = 0; i < s.outline.n_points; ++i) {
    FT_Vector& v = s.outline.points[i];
    // Takes out both factors before the transform: v.x = 6144 is 1.5 path units. Moving control
    // points this way is exact, because an affine map of a Bézier curve is the curve of its mapped
    // points.
    PathPoint q = to_canvas.apply(PathPoint{double(v.x) / (64.0 * kUp), double(v.y) / (64.0 * kUp)});
    v = FT_Vector{to_26_6(q.x), to_26_6(double(h) - q.y)};
  }
  render(s.outline, canvas.data(), w, h);
}

}  // namespace zarn
