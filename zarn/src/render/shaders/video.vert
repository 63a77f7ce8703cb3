#version 450
// One quad over the node.
#include "video_io.glsl"

void main() {
  vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
  vec2 p = u.node.xy + corner * u.node.zw;
  vec2 local = p - u.viewport.zw;
  gl_Position = vec4(local.x / u.viewport.x * 2.0 - 1.0, local.y / u.viewport.y * 2.0 - 1.0, 0.0, 1.0);
}
