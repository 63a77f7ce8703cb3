#version 450
// One axis of a separable Gaussian blur of the red channel; taps outside the texture count as
// zero and keep their weight, so the blur fades towards the edges.
#extension GL_EXT_samplerless_texture_functions : require
#include "desktop.glsl"
layout(set = 0, binding = 1) uniform texture2D tex;
layout(location = 0) out vec4 out_color;
#ifdef AXIS_Y
const ivec2 AXIS = ivec2(0, 1);
#else
const ivec2 AXIS = ivec2(1, 0);
#endif
void main() {
  ivec2 c = ivec2(gl_FragCoord.xy);
  ivec2 dims = textureSize(tex, 0);
  float s = max(w.sigma, 0.5);
  int r = int(ceil(s * 3.0));
  float sum = 0.0, total = 0.0;
  for (int k = -r; k <= r; ++k) {
    float weight = exp(-float(k * k) / (2.0 * s * s));
    total += weight;
    ivec2 q = c + AXIS * k;
    if (all(greaterThanEqual(q, ivec2(0))) && all(lessThan(q, dims))) sum += weight * texelFetch(tex, q, 0).r;
  }
  out_color = vec4(sum / total, 0.0, 0.0, 1.0);
}
