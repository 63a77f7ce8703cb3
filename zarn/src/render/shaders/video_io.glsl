// The surface shader's per-draw block: where the node and its fitted picture lie, the clip,
// how the frame's texels turn into colour, and how they are sampled. A read-only storage block,
// laid out as a uniform block would be: its values decide branches, and a driver that folds
// uniform values into the code (lavapipe) would compile the stage again at every bind.
layout(set = 0, binding = 0, std140) readonly buffer VideoNode {
  vec4 viewport;  // target width, height, origin x, y
  vec4 node;      // x, y, width, height
  vec4 image;     // the fitted picture: x, y, width, height
  vec4 radii;     // top-left, top-right, bottom-right, bottom-left
  vec4 clip;      // left, top, right, bottom
  uvec4 fade;     // the packed clip fades and corner word
  vec4 color;     // format (0 BGRA, 1 NV12 limited, 2 NV12 full), matrix (1 BT.709), transfer (2 none, 1 BT.709, 0 sRGB), opacity
  vec4 sampling;  // exact, frame width, frame height, mirrored
  vec4 orient;    // m00, m01, m10, m11
} u;
