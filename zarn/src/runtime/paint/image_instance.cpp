/*
 * Fills one image record: the opacity travels in the fill's alpha, and params.z tells whether the
 * picture is premultiplied.
 */
#include "zarn/src/runtime/paint/image_instance.h"

namespace zarn {

Instance image_instance(const FrameForDraw& placed, const Vec4& rect, const Vec4& radii, float opacity, const Vec4& uv,
                        const Vec4& clip, const EdgeFades& fades) {
  Instance i;
  i.rect = rect;
  i.radii = radii;
  i.fill = {0, 0, 0, opacity};
  i.params = {float(placed.page), float(uint8_t(InstanceKind::Image)), placed.premultiplied ? 1.0f : 0.0f, 1.0f};
  i.uv = uv;
  i.clip = clip;
  i.fade = pack_clip_fade(fades, clip, clip);
  return i;
}

}  // namespace zarn
