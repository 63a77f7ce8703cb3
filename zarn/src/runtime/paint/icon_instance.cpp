#include "zarn/src/runtime/paint/icon_instance.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/saturate.h"
#include "zarn/src/text/atlas.h"

namespace zarn {

Instance icon_glyph_instance(const IconEntry& entry, float x, float y, const Vec4& color, const Vec4& clip,
                             const EdgeFades& fades, float size, float turn) {
  constexpr float kNear = 1.0f / 512.0f;
  const float e = std::fmax(entry.width, 1.0f);
  const uint32_t page = saturate_cast<uint32_t>(entry.v) >> 11;
  const float v = entry.v - float(kAtlasPageSide) * float(page);
  const float u = entry.u;
  Instance i;
  const bool exact = turn == 0 && std::fabs(x - std::round(x)) < kNear && std::fabs(y - std::round(y)) < kNear &&
                     std::fabs(size - e) < kNear;
  if (exact) {
    i.rect = {std::round(x), std::round(y), e, e};
    i.uv = {u, v, 0, 0};
  } else {
    const float t = size / e;
    i.rect = {x - t, y - t, size + 2 * t, size + 2 * t};
    i.uv = {u - 1, v - 1, e + 2, e + 2};
  }
  i.fill = color;
  i.params = {turn, float(uint8_t(InstanceKind::Glyph)), float(page), 1.0f};
  i.clip = clip;
  i.fade = pack_clip_fade(fades, clip, clip);
  return i;
}

}  // namespace zarn
