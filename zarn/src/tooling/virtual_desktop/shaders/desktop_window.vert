#version 450
// The window's rectangle on the output.
#include "desktop.glsl"
void main() { gl_Position = clip(w.origin + corner(gl_VertexIndex) * w.size); }
