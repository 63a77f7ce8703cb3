#version 450
// The blurred backdrop inside the record's rounded rectangle, at its opacity and clip.
#include "uber_io.glsl"
#include "clip.glsl"

layout(set = 1, binding = 0) uniform texture2D blurred;
layout(set = 1, binding = 1) uniform sampler smp;
layout(set = 1, binding = 2) uniform Level {
  vec4 w;
  vec4 region;
  vec4 map;
  vec4 place;
} u;

layout(location = 0) flat in vec4 rect;
layout(location = 1) flat in vec4 radii;
layout(location = 2) flat in vec4 fill;
layout(location = 3) flat in vec4 clip;
layout(location = 4) flat in uvec4 fade;
layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy + projection.xy;
  vec2 hs = rect.zw / 2.0;
  float coverage = clamp01(0.5 - sd_rounded(p - rect.xy - hs, hs, radii)) * clip_alpha(p, clip, fade) * fill.a;
  out_color = textureLod(sampler2D(blurred, smp), (p - u.place.xy) / u.place.zw, 0.0) * coverage;
}
