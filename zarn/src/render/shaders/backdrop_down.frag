#version 450
// One step down the backdrop blur's pyramid: a 13-tap downsample.
#include "backdrop_pyramid.glsl"

void main() {
  vec2 t = 1.0 / vec2(textureSize(sampler2D(src, smp), 0));
  vec2 c = uv * u.map.xy + u.map.zw;
  vec4 a = tap(src, c + t * vec2(-2, -2)), b = tap(src, c + t * vec2(0, -2)), cc = tap(src, c + t * vec2(2, -2));
  vec4 d = tap(src, c + t * vec2(-1, -1)), e = tap(src, c + t * vec2(1, -1));
  vec4 f = tap(src, c + t * vec2(-2, 0)), g = tap(src, c), h = tap(src, c + t * vec2(2, 0));
  vec4 i = tap(src, c + t * vec2(-1, 1)), j = tap(src, c + t * vec2(1, 1));
  vec4 k = tap(src, c + t * vec2(-2, 2)), l = tap(src, c + t * vec2(0, 2)), m = tap(src, c + t * vec2(2, 2));
  out_color = (d + e + i + j) * 0.125 + (a + b + g + f) * 0.03125 + (b + cc + h + g) * 0.03125 +
              (f + g + l + k) * 0.03125 + (g + h + m + l) * 0.03125;
}
