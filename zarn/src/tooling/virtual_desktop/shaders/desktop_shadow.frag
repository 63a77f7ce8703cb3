#version 450
// The shadow: premultiplied black with the blurred mask as alpha.
#include "desktop.glsl"
layout(set = 0, binding = 1) uniform texture2D tex;
layout(set = 0, binding = 2) uniform sampler samp;
layout(location = 0) out vec4 out_color;
void main() {
  vec2 m = (gl_FragCoord.xy - w.origin - w.shadow_offset + vec2(w.pad)) / DOWN;
  float a = texture(sampler2D(tex, samp), m / w.mask_size).r * w.opacity;
  out_color = vec4(0.0, 0.0, 0.0, a);
}
