#version 450
// The uber shader's vertex stage: one quad per instance, a triangle strip of four corners.
#include "uber_io.glsl"
#include "clip.glsl"

layout(location = 0) in vec4 rect;
layout(location = 1) in vec4 radii;
layout(location = 2) in vec4 fill;
layout(location = 3) in vec4 border;
layout(location = 4) in vec4 params;
layout(location = 5) in vec4 uv;
layout(location = 6) in vec4 clip;
layout(location = 7) in uvec4 fade;

layout(location = 0) out vec2 o_p;
layout(location = 1) flat out vec4 o_rect;
layout(location = 2) flat out vec4 o_radii;
layout(location = 3) flat out vec4 o_fill;
layout(location = 4) flat out vec4 o_border;
layout(location = 5) flat out vec4 o_params;
layout(location = 6) flat out vec4 o_uv;
layout(location = 7) flat out vec4 o_clip;
layout(location = 8) flat out uvec4 o_fade;
// The clip unpacked once per record: a CPU device would unpack it at every pixel.
layout(location = 9) flat out vec4 o_clip_fades;
layout(location = 10) flat out vec4 o_clip_outsets;
layout(location = 11) flat out vec4 o_clip_radii;

vec2 turn(vec2 q, vec2 pivot, float angle) {
  float c = cos(angle), s = sin(angle);
  vec2 d = q - pivot;
  return pivot + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
}

void base_vs() {
  uint kind = instance_kind(params.y);
  float grow;
  if (kind == 1u) grow = 1.0 + 3.0 * params.z;
  else if (kind == 2u) grow = 0.0;
  else if (kind == 3u) grow = 1.0;
  else if (kind >= 5u && kind <= 9u) grow = 1.0;
  else grow = 1.0 + 2.0 * params.z;
  vec2 lo = rect.xy - grow;
  vec2 size = kind == 12u ? vec2(0.0) : rect.zw + 2.0 * grow;
  vec2 hi = lo + size;
  // One band of a large shadow or ring rasterises only its window.
  if (kind <= 1u && uv.z < 0.0) {
    lo = max(lo, rect.xy + uv.xy);
    hi = max(min(hi, rect.xy + vec2(-uv.z, uv.w)), lo);
  }
  int vi = gl_VertexIndex;
  vec2 p = vec2((vi & 1) != 0 ? hi.x : lo.x, (vi >> 1) != 0 ? hi.y : lo.y);
  vec2 screen = p;
  if (kind == 2u && params.x != 0.0) screen = turn(p, rect.xy + rect.zw / 2.0, params.x);
  if (kind == 8u && border.y != 0.0) screen = turn(p, border.zw, border.y);
  // A select: a branch on a uniform value makes lavapipe compile the stage again at every bind.
  vec2 size_px = mix(g.viewport, projection.zw, bvec2(projection.z > 0.0));
  vec2 local = screen - projection.xy;
  // Vulkan's clip space grows downwards, as window pixels do.
  gl_Position = vec4(local.x / size_px.x * 2.0 - 1.0, local.y / size_px.y * 2.0 - 1.0, 0.0, 1.0);
  o_p = p;
  o_rect = rect;
  o_radii = radii;
  o_fill = fill;
  o_border = border;
  o_params = params;
  o_uv = uv;
  o_clip = clip;
  o_fade = fade;
  o_clip_fades = clip_fades(fade);
  o_clip_outsets = unpackUnorm4x8(fade.z);
  o_clip_radii = unpack_clip_radii(fade.w);
}

void main() { base_vs(); }
