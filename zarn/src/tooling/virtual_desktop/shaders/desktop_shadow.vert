#version 450
// The window's rectangle grown by the pad on every side and moved by the shadow's offset.
#include "desktop.glsl"
void main() {
  gl_Position = clip(w.origin + w.shadow_offset - vec2(w.pad) + corner(gl_VertexIndex) * (w.size + 2.0 * w.pad));
}
