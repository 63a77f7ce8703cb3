#pragma once
// A frame of rounded, bordered boxes with drop shadows, as the paint build would
// write them: a shadow (kind 1) under each box (kind 0). Deterministic.
#include <cstdint>
#include <vector>

#include "zarn/src/instance/instance.h"

namespace zarn::cpu_boot::test {

struct BoxSpec {
  float x, y, w, h;  // logical points
  Vec4 fill;         // premultiplied
  Vec4 border;
};

// With `opaque` every fill has alpha 1 (most boxes of a real view), which lets later
// boxes hide what lies under them.
inline std::vector<BoxSpec> box_specs(uint32_t count, float width, float height, bool opaque = false) {
  std::vector<BoxSpec> out;
  uint32_t s = 12345u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (uint32_t i = 0; i < count; ++i) {
    BoxSpec b;
    b.w = 30.0f + next() * 110.0f;
    b.h = 20.0f + next() * 60.0f;
    b.x = next() * (width - b.w);
    b.y = next() * (height - b.h);
    const float a0 = 0.85f + 0.15f * next();
    const float a = opaque ? 1.0f : a0;
    b.fill = {next() * a, next() * a, next() * a, a};
    const float g = 0.2f * next();
    b.border = {g, g, g, 1.0f};
    out.push_back(b);
  }
  return out;
}

inline constexpr float kBoxRadius = 8.0f;
inline constexpr float kBoxBorder = 1.0f;
inline constexpr float kShadowBlur = 6.0f;
inline constexpr float kShadowOffsetY = 2.0f;
inline constexpr float kShadowAlpha = 0.3f;

inline std::vector<Instance> box_scene(const std::vector<BoxSpec>& specs, float scale) {
  std::vector<Instance> out;
  for (const BoxSpec& b : specs) {
    Instance sh;
    sh.rect = {b.x * scale, (b.y + kShadowOffsetY) * scale, b.w * scale, b.h * scale};
    sh.radii = {kBoxRadius * scale, kBoxRadius * scale, kBoxRadius * scale, kBoxRadius * scale};
    sh.fill = {0, 0, 0, kShadowAlpha};
    sh.params = {0, 1, kShadowBlur * scale * 0.5f, 1};
    sh.clip = kUnboundedClip;
    out.push_back(sh);
    Instance in;
    in.rect = {b.x * scale, b.y * scale, b.w * scale, b.h * scale};
    in.radii = sh.radii;
    in.fill = b.fill;
    in.border = b.border;
    in.params = {kBoxBorder * scale, 0, 0, 1};
    in.clip = kUnboundedClip;
    out.push_back(in);
  }
  return out;
}

}  // namespace zarn::cpu_boot::test
