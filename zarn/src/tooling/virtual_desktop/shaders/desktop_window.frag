#version 450
// Premultiplied window pixels cut to the rounded rectangle, half a pixel of ramp at the edge.
#extension GL_EXT_samplerless_texture_functions : require
#include "desktop.glsl"
layout(set = 0, binding = 1) uniform texture2D tex;
layout(location = 0) out vec4 out_color;
void main() {
  vec2 local = gl_FragCoord.xy - w.origin;
  vec4 c = texelFetch(tex, ivec2(floor(local)), 0);
  out_color = c * clamp(0.5 - rounded(local), 0.0, 1.0);
}
