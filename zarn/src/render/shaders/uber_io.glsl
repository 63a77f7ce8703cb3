// Bindings of group 0 and the instance fields as the uber stages see them.
layout(set = 0, binding = 0) uniform Globals {
  vec2 viewport;
  vec2 pad;
  vec4 flags;  // x > 0.5: the renderer's linear_blend (encoded colours, a target without sRGB conversion)
} g;
layout(set = 0, binding = 3) uniform Projection {
  vec4 projection;  // origin x, y and width, height; width 0 = the viewport
};

// The kind a params.y value names, by the CPU painter's rule (`instance_kind`): kind n owns
// [n - 0.5, n + 0.5), a value below 0.5 is a box, 13.5 or more (or not a number) names none.
const uint kKindNone = 255u;
uint instance_kind(float k) {
  if (!(k < 13.5)) return kKindNone;
  if (k < 0.5) return 0u;
  float whole = floor(k);
  return uint(whole) + (k - whole < 0.5 ? 0u : 1u);
}
