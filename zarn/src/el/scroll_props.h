#pragma once
// The scrolling parts of an element's properties: how a sticky element stays at an edge of its
// viewport, how a viewport fades its edges, and the motion settings of a virtual stack whose rows animate their heights.
#include <cstdint>
#include <optional>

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
  // A top header pushed out by the next one fades its first child as that one comes within
  // `push_distance` px (plus `push_gap`) of it.
  bool fade_when_pushed = false;
  float push_gap = 0;
  float push_distance = 0;
};

// How one kind of edge of a scroll viewport eases its soft fade in.
struct EdgeFadeSpec {
  float ramp = 0;  // logical px over which the fade eases in; 0 or less: 15
  bool fixed = false;  // the width grows with the scrolled distance at a rate instead
  bool linear = false;
};

struct ScrollEdgeFade {
  EdgeFadeSpec spec;
  float width = 0;  // logical px
  float rate = 1;   // a fixed fade's width per px of distance
};

// The soft edges of a scroll viewport: content that lies beyond an edge fades out toward it.
struct ScrollFadeSetting {
  ScrollEdgeFade start;               // top and left
  std::optional<ScrollEdgeFade> end;  // bottom and right; none: as the start edges
  bool sticky_header = false;         // rows under a stuck top header fade at its bottom edge
};

}  // namespace zarn
