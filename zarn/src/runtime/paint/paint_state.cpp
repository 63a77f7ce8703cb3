/*
 * Looks up an element's paint state by index, then the clip scope that state names, to place clips
 * and rects on the window. A lookup that finds no element or no scope falls back to a wider or
 * unchanged rect instead of failing.
 */
#include "zarn/src/runtime/paint/paint_state.h"

namespace zarn {

PaintNodeState paint_root_state(std::optional<float> window_scroll) {
  PaintNodeState s;
  // Without a scroll the result is negative zero, the same value that negating a scroll of 0
  // gives.
  const float v = window_scroll ? -*window_scroll : -0.0f;
  s.shift.y = v;
  s.origin.y = v;
  return s;
}

Vec4 node_clip_rect(bool present, uint64_t index, std::span<const PaintNodeState> states,
                    std::span<const ClipScope> scopes) {
  if (!present || index >= states.size()) return kUnboundedClip;
  const PaintNodeState& st = states[index];
  // Scope ids are one-based: 0 means no scope, and id 3 reads scopes[2].
  if (st.clip_scope == 0 || st.clip_scope > scopes.size()) return st.element_clip.clip;
  const ClipScope& scope = scopes[st.clip_scope - 1];
  // An element without a clip of its own takes the scope's clip as it is, so the unbounded rect
  // stays out of the transform.
  if (is_unbounded(st.element_clip.clip)) return scope.clip;
  return clip_intersect(affine_rect_bounds(scope.transform, st.element_clip.clip), scope.clip);
}

Vec4 node_scope_rect(std::optional<uint32_t> element, const Vec4& rect, float ds,
                     std::span<const PaintNodeState> states, std::span<const ClipScope> scopes) {
  if (!element || *element >= states.size()) return rect;
  const uint32_t scope = states[*element].clip_scope;
  if (scope == 0 || scope > scopes.size()) return rect;
  const ClipScope& s = scopes[scope - 1];
  // The scope's transform and clip are in device pixels, so the logical rect is scaled up first
  // and divided back at the end; `ds` must not be zero.
  const Vec4 device{rect.x * ds, rect.y * ds, rect.z * ds, rect.w * ds};
  const Vec4 m = clip_intersect(affine_rect_bounds(s.transform, device), s.clip);
  return {m.x / ds, m.y / ds, m.z / ds, m.w / ds};
}

}  // namespace zarn
