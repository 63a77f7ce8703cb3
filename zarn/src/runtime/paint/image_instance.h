#pragma once
// The kind-7 record of a picture placed in the image atlas. params.x names the atlas page the
// picture lies on, which selects the texture it is drawn from; the picture's identity stays
// with the image code.
#include "zarn/src/image/atlas.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn {

// The whole placed picture in texels of its page.
inline Vec4 placed_texels(const FrameForDraw& placed) {
  return {float(placed.x), float(placed.y), float(placed.width), float(placed.height)};
}

// `uv` is the texel rectangle to show within the page; `opacity` scales the picture.
Instance image_instance(const FrameForDraw& placed, const Vec4& rect, const Vec4& radii, float opacity, const Vec4& uv,
                        const Vec4& clip, const EdgeFades& fades);

}  // namespace zarn
