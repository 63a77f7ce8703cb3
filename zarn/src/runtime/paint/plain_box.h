#pragma once
// A plain filled box record (kind 0) with one radius on every corner: the rectangles text
// painting draws (selections, highlights, marks, the caret, block backgrounds).
#include "zarn/src/instance/instance.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn {

inline Instance plain_box_instance(const Vec4& rect, const Vec4& fill, const Vec4& clip, const UVec4& fade,
                                   float radius = 0) {
  Instance i;
  i.rect = rect;
  i.radii = {radius, radius, radius, radius};
  i.fill = fill;
  i.params = {0, float(uint8_t(InstanceKind::Box)), 0, 1};
  i.clip = clip;
  i.fade = fade;
  return i;
}

inline Instance plain_box_instance(const Vec4& rect, const Vec4& fill, const Vec4& clip, const EdgeFades& fades,
                                   float radius = 0) {
  return plain_box_instance(rect, fill, clip, pack_clip_fade(fades, clip, clip), radius);
}

}  // namespace zarn
