#pragma once
// The paint state an element inherits from its parent and adjusts for itself during the paint
// walk: clips with their soft edges, the ancestors' scaling, opacity lanes, snapping. The commit
// reads the containers' entries of the last paint, so the record lives below both.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "zarn/src/el/visual.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn {

using SnapEdges = std::array<float, 4>;

// What a snapped element hands to its children.
struct SnapFrame {
  uint32_t tag = 0;        // 1 present, 0 absent
  SnapEdges quantised{};   // local rect, offsets removed, on the 1/64 grid
  SnapEdges snapped{};     // snapped edges in the same local frame, origin not added
  SnapEdges local{};       // local rect with offsets, unquantised
  SnapEdges final_local{};  // final rect minus the rounded origin
  SnapEdges offset_ratio{};  // per edge, the share of the start-of-motion correction still applied
};

// A clip with its soft edges: the fade widths and the rect each fade ramps from.
struct ClipSet {
  Vec4 clip = kUnboundedClip;
  EdgeFades fades{};
  Vec4 origin = kUnboundedClip;
  bool operator==(const ClipSet&) const = default;
};

// Clips an instance by the set: its rect and its packed edge fades.
inline void clip_into(Instance& r, const ClipSet& c) {
  r.clip = c.clip;
  r.fade = pack_clip_fade(c.fades, c.origin, c.clip);
}

// The rect of edges moved outwards by `m` on every side.
inline Vec4 grown(const Vec4& r, float m) { return {r.x - m, r.y - m, r.z + m, r.w + m}; }

// Edge `i` of a rect of edges: 0 left, 1 top, 2 right, 3 bottom.
inline float& rect_edge(Vec4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
inline float rect_edge(const Vec4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }

// A fade `f` that ramps from `at` on edge `i` replaces the set's fade there when it is at least
// as strong, or when the held fade no longer reaches `at`. A zero fade changes nothing.
inline void clip_fade_merge(ClipSet& c, int i, float f, float at) {
  if (f == 0.0f) return;
  const float held = c.fades[i] < 0.0f ? -c.fades[i] : c.fades[i];
  const float in_by = i < 2 ? at - rect_edge(c.origin, i) : rect_edge(c.origin, i) - at;
  if ((f < 0.0f ? -f : f) >= held || in_by >= held) {
    c.fades[i] = f;
    rect_edge(c.origin, i) = at;
  }
}

// Corners top-left, top-right, bottom-right, bottom-left; negative = continuous corner.
struct RoundedClip {
  Vec4 rect;  // edges
  CornerRadii radii{};
  bool operator==(const RoundedClip&) const = default;
};

inline constexpr uint8_t kMotionStill = 0;
inline constexpr uint8_t kMotionAnimated = 1;
inline constexpr uint8_t kMotionScaling = 2;

struct PaintNodeState {
  std::optional<RoundedClip> pending_rounded;  // an ancestor's rounded clip no scope applied yet
  std::optional<ClipSet> saved_clip;           // taken by a child instead of computing its own
  SnapFrame snap_frame;
  Point origin;  // snapping origin (logical): accumulated sticky shifts and scroll
  uint32_t snap_record = 0;
  uint8_t snap_flag = 0;
  // Lane 1: the product of the ancestors' effective opacities. Lane 2: the part of it no
  // enclosing group layer applied yet; it multiplies colours and scope opacities.
  float opacity1 = 1, opacity2 = 1;
  float push_out = 1;
  ClipSet element_clip;  // in the clip scope's coordinates
  ClipSet running_clip;  // what ordinary records of the element get; reset inside a scope
  // The ancestors' scaling: a laid-out point p is drawn at to + (p - from)·scale.
  float scale = 1;
  Point from, to;
  float blur = 0;
  Point shift;  // logical displacement: sticky placement, travel, anchoring, scrolling
  Point pending_shift;
  uint32_t paint_tag = 0;
  float hover = 0;
  float opacity_factor = 1;  // the parent's presented opacity times its push-out factor
  Vec4 sticky_limits{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  uint32_t clip_scope = 0;  // 1-based; 0 = the window
  uint8_t cache_member = 0;
  uint8_t scopes_suppressed = 0;
  uint8_t motion_state = kMotionStill;
  float group_hover = 0;  // the group hover progress of the hover-progress pass
};

}  // namespace zarn
