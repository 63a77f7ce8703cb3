// The desktop compositor's shared record and helpers. Positions are pixels of the target,
// from its top-left corner, y downwards.
layout(set = 0, binding = 0) uniform W {
  vec2 origin;         // the window's top-left corner in output pixels
  vec2 size;           // the window's size in pixels
  vec2 out_size;       // the output's size in pixels
  vec2 shadow_offset;  // output pixels
  vec2 mask_size;      // texels
  float radius;        // pixels
  float pad;           // the shadow area's margin around the window, pixels
  float sigma;         // mask texels
  float opacity;
  vec2 unused;
} w;

// Window pixels per mask texel along each axis.
const float DOWN = 4.0;

vec2 corner(int i) {
  const vec2 c[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  return c[i];
}

// Vulkan's clip space has y downwards, as the target's pixels do.
vec4 clip(vec2 p) { return vec4(p.x / w.out_size.x * 2.0 - 1.0, p.y / w.out_size.y * 2.0 - 1.0, 0.0, 1.0); }

// Signed distance to the window's rounded rectangle, negative inside; p in window pixels.
float rounded(vec2 p) {
  vec2 half_size = w.size * 0.5;
  float r = min(w.radius, min(half_size.x, half_size.y));
  vec2 q = abs(p - half_size) - half_size + vec2(r);
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}
