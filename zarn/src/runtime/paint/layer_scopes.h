#pragma once
// Layer scopes: stretches of the stream the renderer draws offscreen and composites back as one
// kind-8 record, opened for what per-record clips and colours cannot do (rounded clips over
// overlapping content, turns, group opacity, layer blur, additive groups, circular cut-outs).
// The walk closes them with close_layer_scope when the subtree ends.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/runtime/paint/paint_state.h"

namespace zarn {

// One open scope: pushed immediately before its begin record.
struct ScopeStackEntry {
  uint64_t element = 0;
  uint64_t begin = 0;       // index of the begin record
  uint64_t video_mark = 0;  // length of the video list when the scope began
};

// How far a corner reaches along its edges: r, or |r| × 1.52866483 for a continuous corner.
float corner_extent(float r);

// A begin record: kind 8, the given rect (edges), fill.a and clip with its fades.
Instance scope_begin(const Vec4& rect, float opacity, const ClipSet& clip);

// The backdrop-blur record (kind 13) of an element's box (edges) with its corners; answers the
// corner radius used: the largest, at most half the shorter side, negated for continuous ones.
float push_backdrop_blur(InstanceStream& stream, const Vec4& box, const CornerRadii& radii, bool continuous,
                         const ClipSet& running, const std::optional<RoundedClip>& pending, float blur,
                         float device_scale, float opacity);

struct CornerProbe {
  Point corner;
  float sign_x = 1, sign_y = 1;  // directions into the box
  float radius = 0;              // negative = continuous
};

// The first corner whose rounded region `rect` (edges) enters; none when it keeps clear.
std::optional<uint32_t> rect_enters_rounded_corner(std::span<const CornerProbe> corners, const Vec4& rect);

// Content with these bounds (edges; none: unknown) needs no rounding by the clip: it is empty,
// or lies inside the clip's rectangle clear of all four corners.
bool content_keeps_clear(const RoundedClip& rounded, const std::optional<Vec4>& bounds);

// Widens a begin record (rect as x, y, width, height) to cover `reach` (edges).
void scope_widen(Instance& begin, const Vec4& reach);

// A rounded clip that `running` leaves clear of its corners along one axis (or empties) is
// replaced by the plain intersection: `running` becomes it and the answer is true.
bool simplify_rounded_clip(const RoundedClip& rounded, Vec4& running);

// Radii in logical pixels turned into clip radii of `rect`: max(r, 0) × scale, at most half the
// shorter side (a NaN half leaves them), negated for continuous corners.
CornerRadii clip_radii_of(const CornerRadii& radii, float scale, const Vec4& rect, bool continuous);

}  // namespace zarn
