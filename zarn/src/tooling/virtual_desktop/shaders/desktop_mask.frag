#version 450
// The window's alpha inside its corners, DOWN × DOWN pixels averaged into one mask texel.
#extension GL_EXT_samplerless_texture_functions : require
#include "desktop.glsl"
layout(set = 0, binding = 1) uniform texture2D tex;
layout(location = 0) out vec4 out_color;
void main() {
  vec2 base = floor(gl_FragCoord.xy) * DOWN - vec2(w.pad);
  float sum = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      vec2 q = base + vec2(x, y);
      if (all(greaterThanEqual(q, vec2(0.0))) && all(lessThan(q, w.size)))
        sum += texelFetch(tex, ivec2(q), 0).a * clamp(0.5 - rounded(q + 0.5), 0.0, 1.0);
    }
  out_color = vec4(sum / 16.0, 0.0, 0.0, 1.0);
}
