#version 450
// A stage that branches on a uniform value and one that branches on an input: what the
// uniform-branch check must tell apart.
layout(set = 0, binding = 0) uniform Block {
  vec4 flags;
} u;
layout(location = 0) in vec4 colour;
layout(location = 0) out vec4 out_color;

void main() {
  vec4 c = colour;
  if (c.a > 0.25) c = c.bgra * c.a;
  if (u.flags.x > 0.5) c = sqrt(c + 0.125);
  out_color = c;
}
