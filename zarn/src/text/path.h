#pragma once
// Vector paths as the glyph and icon code passes them around: move, line, quadratic, cubic and
// close elements with up to three points each, in 64-bit floats (the values a 32-bit path
// holds fit exactly). y goes up for glyph outlines and down for icon drawings; the code that
// makes a path says which.
#include <array>
#include <cstdint>
#include <vector>

namespace zarn {

enum class PathVerb : uint8_t { Move = 0, Line = 1, Quad = 2, Cubic = 3, Close = 4 };

struct PathPoint {
  double x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};

struct PathElement {
  PathVerb verb = PathVerb::Move;
  std::array<PathPoint, 3> pts{};  // Move, Line: pts[0]; Quad: control, end; Cubic: c1, c2, end
  bool operator==(const PathElement&) const = default;
};

using Path = std::vector<PathElement>;

inline PathElement path_move(double x, double y) { return {PathVerb::Move, {PathPoint{x, y}}}; }
inline PathElement path_line(double x, double y) { return {PathVerb::Line, {PathPoint{x, y}}}; }
inline PathElement path_quad(double cx, double cy, double x, double y) {
  return {PathVerb::Quad, {PathPoint{cx, cy}, PathPoint{x, y}}};
}
inline PathElement path_cubic(double ax, double ay, double bx, double by, double x, double y) {
  return {PathVerb::Cubic, {PathPoint{ax, ay}, PathPoint{bx, by}, PathPoint{x, y}}};
}
inline PathElement path_close() { return {PathVerb::Close, {}}; }

// The end point of an element (Close has none: its pts are zero).
inline const PathPoint& path_end(const PathElement& e) {
  switch (e.verb) {
    case PathVerb::Quad:
      return e.pts[1];
    case PathVerb::Cubic:
      return e.pts[2];
    default:
      return e.pts[0];
  }
}

// x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  PathPoint apply(PathPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

}  // namespace zarn
