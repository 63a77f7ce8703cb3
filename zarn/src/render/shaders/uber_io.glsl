// Bindings of group 0 and the instance fields as the uber stages see them.
layout(set = 0, binding = 0) uniform Globals {
  vec2 viewport;
  vec2 pad;
  vec4 flags;  // x > 0.5: the renderer's linear_blend (encoded colours, a target without sRGB conversion)
} g;
layout(set = 0, binding = 3) uniform Projection {
  vec4 projection;  // origin x, y and width, height; width 0 = the viewport
};
