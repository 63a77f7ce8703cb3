/*
 * Turns progress into an eased value together with the slope of the curve at that point.
 * easing_eval picks the curve by kind, and the Bézier, step and point-list functions can also be
 * called directly. They keep no state between calls.
 */
#include "zarn-motion/src/easing.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"

namespace zarn::motion {

namespace {

float bezier_slope(float dx, float dy) {
  // A nearly vertical tangent would divide by almost zero, so the slope is held at 1000 either
  // way.
  if (std::fabs(dx) < 1e-6f) {
    if (dy == 0.0f) return 0.0f;
    if (std::isnan(dy)) return dy;
    return dy > 0 ? 1000.0f : -1000.0f;
  }
  return dy / dx;
}

}  // namespace

EasingSample easing_cubic_bezier(float x1, float y1, float x2, float y2, float p) {
  // Polynomial coefficients with the end points fixed at 0 and 1. For x1 = 0.42 and x2 = 0.58: cx
  // = 1.26, bx = -0.78, ax = 0.52.
  const float cx = 3.0f * x1, bx = 3.0f * (x2 - x1) - cx, ax = 1.0f - cx - bx;
  const float cy = 3.0f * y1, by = 3.0f * (y2 - y1) - cy, ay = 1.0f - cy - by;
  auto X = [&](float s) { return ((ax * s + bx) * s + cx) * s; };
  auto Y = [&](float s) { return ((ay * s + by) * s + cy) * s; };
  auto dX = [&](float s) { return (3.0f * ax * s + 2.0f * bx) * s + cx; };
  auto dY = [&](float s) { return (3.0f * ay * s + 2.0f * by) * s + cy; };

  if (p <= 0.0f) return {0.0f, bezier_slope(cx, cy)};
  if (p >= 1.0f) return {1.0f, bezier_slope(dX(1.0f), dY(1.0f))};

  float s = p;
  bool done = std::fabs(X(s) - p) < 1e-7f;
  if (!done) {
    // Newton's method solves X(s) = p in a few steps, but gives up where the curve is too flat to
    // divide by.
    for (int i = 0; i < 7; ++i) {
      float d = dX(s);
      if (std::fabs(d) < 1e-6f) break;
      s = s - (X(s) - p) / d;
      if (std::fabs(X(s) - p) < 1e-7f) {
        done = true;
        break;
      }
    }
  }
  if (!done) {
    // Bisection restarts from p and needs X to rise over [0, 1], which holds when x1 and x2 lie in
    // that range.
    float lo = 0.0f, hi = 1.0f;
    s = p;
    for (int i = 0; i < 40; ++i) {
      float x = X(s);
      if (std::fabs(x - p) < 1e-7f) break;
      if (x < p) {
        lo = s;
      } else {
        hi = s;
      }
      s = (lo + hi) / 2.0f;
    }
  }
  return {Y(s), bezier_slope(dX(s), dY(s))};
}

float easing_steps(uint16_t count, StepJump jump, float p) {
  const float n = count >= 2 ? static_cast<float>(count) : 1.0f;
  if (p >= 1.0f) return 1.0f;
  // The other two modes have already jumped at 0: with 4 steps, JumpStart gives 1/4 and JumpBoth
  // 1/5.
  if (p <= 0.0f && (jump == StepJump::JumpEnd || jump == StepJump::JumpNone)) return 0.0f;
  const float q = std::floor(std::max(p, 0.0f) * n);
  float v = 0;
  switch (jump) {
    case StepJump::JumpStart: v = std::min(q + 1.0f, n) / n; break;
    case StepJump::JumpEnd: v = std::min(q, n) / n; break;
    case StepJump::JumpNone: {
      // Avoids dividing by zero for one step. With 4 steps, p = 0.5 gives 2/3.
      const float m = std::max(n - 1.0f, 1.0f);
      v = std::min(q, m) / m;
      break;
    }
    case StepJump::JumpBoth: v = std::min(q + 1.0f, n + 1.0f) / (n + 1.0f); break;
  }
  return std::clamp(v, 0.0f, 1.0f);
}

EasingSample easing_linear_points(std::span<const EasingPoint> pts, float p) {
  if (pts.empty()) return {p, 1.0f};
  if (pts.size() == 1) return {pts[0].y, 0.0f};
  const size_t k = pts.size();
  if (pts[0].x > pts[k - 1].x) fatal("easing points must be sorted by x");
  p = std::clamp(p, pts[0].x, pts[k - 1].x);
  // Finds the first point right of p. Where points share an x, the later one starts the segment,
  // so its y wins.
  const size_t i = static_cast<size_t>(
      std::upper_bound(pts.begin(), pts.end(), p, [](float v, const EasingPoint& e) { return v < e.x; }) -
      pts.begin());
  const size_t j = i == 0 ? 1 : std::min(i, k - 1);
  const EasingPoint a = pts[j - 1], b = pts[j];
  const float dx = b.x - a.x;
  if (dx <= 0.0f) return {b.y, 0.0f};
  const float slope = (b.y - a.y) / dx;
  return {a.y + (p - a.x) * slope, slope};
}

EasingSample easing_eval(const Easing& e, float p) {
  switch (e.kind) {
    case EasingKind::Linear: return {p, 1.0f};
    case EasingKind::CubicBezier: return easing_cubic_bezier(e.x1, e.y1, e.x2, e.y2, p);
    case EasingKind::Steps: return {easing_steps(e.count, e.jump, p), 0.0f};
    case EasingKind::Points: return easing_linear_points(e.points, p);
  }
  return {p, 1.0f};
}

bool easing_eq(const Easing& a, const Easing& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case EasingKind::Linear: return true;
    case EasingKind::CubicBezier: return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    case EasingKind::Steps: return a.count == b.count && a.jump == b.jump;
    case EasingKind::Points:
      // Lists are equal by content, even when stored in different places.
      return a.points.size() == b.points.size() && std::equal(a.points.begin(), a.points.end(), b.points.begin());
  }
  return false;
}

}  // namespace zarn::motion
