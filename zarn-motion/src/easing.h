#pragma once
// Progress curves from [0, 1] to values, each with its slope so eased motion can report velocity.
#include <cstdint>
#include <span>

namespace zarn::motion {

enum class EasingKind : uint8_t { Linear = 0, CubicBezier = 1, Steps = 2, Points = 3 };
enum class StepJump : uint8_t { JumpStart = 0, JumpEnd = 1, JumpNone = 2, JumpBoth = 3 };

struct EasingPoint {
  float x = 0, y = 0;
  friend bool operator==(const EasingPoint&, const EasingPoint&) = default;
};

// Trivially copyable: a Points easing only refers to its point list, which its creator keeps
// alive (and unchanged) for as long as any easing, transition or segment may refer to it.
struct Easing {
  EasingKind kind = EasingKind::Linear;
  StepJump jump = StepJump::JumpEnd;
  uint16_t count = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::span<const EasingPoint> points;

  static Easing linear() { return {}; }
  static Easing cubic_bezier(float x1, float y1, float x2, float y2) {
    Easing e;
    e.kind = EasingKind::CubicBezier;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    return e;
  }
  static Easing steps(uint16_t count, StepJump jump) {
    Easing e;
    e.kind = EasingKind::Steps;
    e.count = count;
    e.jump = jump;
    return e;
  }
  static Easing from_points(std::span<const EasingPoint> points) {
    Easing e;
    e.kind = EasingKind::Points;
    e.points = points;
    return e;
  }
  // cubic-bezier(0.42, 0, 0.58, 1)
  static Easing ease_in_out() { return cubic_bezier(0.42f, 0.0f, 0.58f, 1.0f); }
};

struct EasingSample {
  float value = 0;
  float slope = 0;
};

EasingSample easing_eval(const Easing& easing, float p);
EasingSample easing_cubic_bezier(float x1, float y1, float x2, float y2, float p);
float easing_steps(uint16_t count, StepJump jump, float p);
// Fatal when the first point lies right of the last.
EasingSample easing_linear_points(std::span<const EasingPoint> points, float p);
bool easing_eq(const Easing& a, const Easing& b);

}  // namespace zarn::motion
