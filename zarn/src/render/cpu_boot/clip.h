#pragma once
// An instance's soft-edged clip, decoded once per tile and evaluated per pixel.
#include <array>

#include "zarn/src/render/cpu_boot/num.h"

namespace zarn::cpu_boot {

enum ClipEdge { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

struct UnpackedClip {
  bool rounded = false;  // the corner-radius word is not 0
  Vec4 radii;            // top-left, top-right, bottom-right, bottom-left
  Vec4 rect;             // x0, y0, x1, y1
  // Per edge (left, top, right, bottom): > 0 smoothstep over f pixels, < 0 linear
  // over −f pixels, 0 a hard edge anti-aliased over one pixel.
  std::array<float, 4> fade{};
  // Per edge in [0, 1]: the ramp starts offset × |fade| outside the hard edge; 1 = hard.
  std::array<float, 4> offset{};
  // clip_edge_inset of each edge, worked out by unpack_clip for band planning (0.5 is that of
  // the default fade).
  std::array<float, 4> inset{0.5f, 0.5f, 0.5f, 0.5f};
};

UnpackedClip unpack_clip(const Instance& inst);

float clip_ramp(float d, float f);
// Clip coverage at the point p (a pixel centre), in [0, 1].
float clip_alpha_cpu(const UnpackedClip& clip, V2 p);

}  // namespace zarn::cpu_boot
