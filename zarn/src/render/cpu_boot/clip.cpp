/*
 * Decodes an instance's clip into plain floats, then turns a point into coverage. Distances to the
 * four edges, positive inside, each pass through a ramp and the results multiply. A nonzero fade.w
 * adds a rounded-corner factor to that product.
 */
#include "zarn/src/render/cpu_boot/clip.h"

#include <algorithm>

#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/opaque.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::cpu_boot {

UnpackedClip unpack_clip(const Instance& inst) {
  UnpackedClip c;
  c.rect = inst.clip;
  c.fade = fade_widths(inst.fade);
  c.offset = fade_offsets(inst.fade);
  // Runs after rect, fade and offset are filled, since it is handed c; rounded is still false
  // here.
  for (int e = 0; e < 4; ++e) c.inset[e] = clip_edge_inset(c, e);
  if (inst.fade.w != 0) {
    c.rounded = true;
    const CornerRadii r = unpack_clip_radii(inst.fade.w);
    c.radii = {r[0], r[1], r[2], r[3]};
  }
  return c;
}

float clip_ramp(float d, float f) {
  // Taken first because the division below needs a nonzero f.
  if (f == 0.0f) return clampf(d + 0.5f, 0.0f, 1.0f);
  const float x = clampf(d / std::fabs(f), 0.0f, 1.0f);
  if (f < 0.0f) return x;
  return x * x * (3.0f - 2.0f * x);
}

float clip_alpha_cpu(const UnpackedClip& clip, V2 p) {
  const Vec4& r = clip.rect;
  const float d[4] = {p.x - r.x, p.y - r.y, r.z - p.x, r.w - p.y};
  float alpha = 1.0f;
  for (int i = 0; i < 4; ++i) {
    const float o = clip.offset[i];
    const float f = clip.fade[i];
    float a;
    if (o >= 1.0f) {
      a = clip_ramp(d[i], 0.0f);
    } else if (o > 0.0f) {
      // The hard edge caps the shifted ramp: with f = 8, o = 0.25 and d = 0, min(0.5, 0.156) gives
      // 0.156.
      a = std::min(clip_ramp(d[i], 0.0f), clip_ramp(d[i] + o * std::fabs(f), f));
    } else {
      a = clip_ramp(d[i], f);
    }
    alpha *= a;
  }
  if (clip.rounded) {
    const V2 half{(r.z - r.x) / 2.0f, (r.w - r.y) / 2.0f};
    alpha *= clampf(0.5f - sd_rounded({p.x - r.x - half.x, p.y - r.y - half.y}, half, clip.radii), 0.0f, 1.0f);
  }
  return alpha;
}

}  // namespace zarn::cpu_boot
