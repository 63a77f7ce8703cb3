#pragma once
// The scrolling parts of an element's properties: how a sticky element stays at an edge of its
// viewport, and the motion settings of a virtual stack whose rows animate their heights.
#include <cstdint>

namespace zarn {

// Parameters of one step of a scroll motion axis, read by value.
struct MotionConfig {
  float duration = 0.32f;  // seconds
  float bounce = 0;
  float lead_max = 0;
  float lead_min = 0;
  float lead_decay = 0;  // per second
  float approach_rate = 1;
  float duration_scale = 1;
};

// Present on an element that is a virtual stack.
struct VirtualStackSpec {
  MotionConfig motion;
};

inline constexpr uint8_t kStickyTop = 0;
inline constexpr uint8_t kStickyBottom = 1;
inline constexpr uint8_t kStickyStart = 2;  // horizontal start
inline constexpr uint8_t kStickyNone = 255;

struct StickySetting {
  float inset = 0;  // px
  uint8_t edge = kStickyNone;
  bool edge_flag = false;  // the inset is reduced by the element's height
};

}  // namespace zarn
