#pragma once
// Plain value types of typed property operations.
#include <cstdint>

#include "zarn-base/src/color.h"

namespace zarn::motion {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An element shadow: its geometry moves like a rectangle with width = blur and height = spread.
struct MotionShadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color;
  uint8_t extra = 0;  // carried along unchanged
};

}  // namespace zarn::motion
