#version 450
// The blurred backdrop drawn into its record's rounded rectangle: the rect grown by a pixel,
// projected as the uber shader projects.
#include "uber_io.glsl"

layout(location = 0) in vec4 rect;
layout(location = 1) in vec4 radii;
layout(location = 2) in vec4 fill;
layout(location = 6) in vec4 clip;
layout(location = 7) in uvec4 fade;

layout(location = 0) flat out vec4 o_rect;
layout(location = 1) flat out vec4 o_radii;
layout(location = 2) flat out vec4 o_fill;
layout(location = 3) flat out vec4 o_clip;
layout(location = 4) flat out uvec4 o_fade;

void main() {
  int vi = gl_VertexIndex;
  vec2 lo = rect.xy - 1.0, hi = rect.xy + rect.zw + 1.0;
  vec2 p = vec2((vi & 1) != 0 ? hi.x : lo.x, (vi >> 1) != 0 ? hi.y : lo.y);
  // A select: a branch on a uniform value makes lavapipe compile the stage again at every bind.
  vec2 size_px = mix(g.viewport, projection.zw, bvec2(projection.z > 0.0));
  vec2 local = p - projection.xy;
  gl_Position = vec4(local.x / size_px.x * 2.0 - 1.0, local.y / size_px.y * 2.0 - 1.0, 0.0, 1.0);
  o_rect = rect;
  o_radii = radii;
  o_fill = fill;
  o_clip = clip;
  o_fade = fade;
}
