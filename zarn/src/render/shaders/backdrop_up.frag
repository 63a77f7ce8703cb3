#version 450
// One step up the backdrop blur's pyramid: a 9-tap tent of the coarser level, mixed with the
// finer one by the coarser level's share.
#include "backdrop_pyramid.glsl"

void main() {
  vec2 t = 1.0 / vec2(textureSize(sampler2D(src, smp), 0));
  vec2 c = uv * u.map.xy + u.map.zw;
  vec4 edges = tap(src, c + vec2(t.x, 0)) + tap(src, c - vec2(t.x, 0)) + tap(src, c + vec2(0, t.y)) +
               tap(src, c - vec2(0, t.y));
  vec4 corners = tap(src, c + t) + tap(src, c - t) + tap(src, c + vec2(t.x, -t.y)) + tap(src, c + vec2(-t.x, t.y));
  vec4 coarse = (4.0 * tap(src, c) + 2.0 * edges + corners) / 16.0;
  out_color = mix(tap(fine, c), coarse, u.w.x);
}
