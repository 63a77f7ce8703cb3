#pragma once
// The colours records carry: premultiplied, sRGB-encoded first when the frame blends in sRGB.
#include "zarn-base/src/color.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

// (r·a', g·a', b·a', a') with a' = opacity × a; with `encode` r, g and b are sRGB-encoded first.
Vec4 premultiply_color(Color c, bool encode, float opacity);

// Premultiplied alpha above 0.0005.
inline bool color_visible(const Vec4& c) { return c.w > 0.0005f; }

inline Vec4 scale_color(const Vec4& c, float k) { return {c.x * k, c.y * k, c.z * k, c.w * k}; }

// Premultiplied `top` over `under`.
inline Vec4 source_over(const Vec4& top, const Vec4& under) {
  const float k = 1.0f - top.w;
  return {top.x + under.x * k, top.y + under.y * k, top.z + under.z * k, top.w + under.w * k};
}

}  // namespace zarn
