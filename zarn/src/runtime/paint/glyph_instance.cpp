#include "zarn/src/runtime/paint/glyph_instance.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/runtime/paint/image_instance.h"
#include "zarn/src/text/atlas.h"

namespace zarn {

float glyph_gamma(uint8_t mode, const Vec4& color) {
  const bool corrected = mode == 1 || mode == 2 || (mode >= 4 && mode <= 9);
  if (!corrected || !(color.w > 0.0f)) return 1.0f;
  const float l = std::clamp((0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z) / color.w, 0.0f, 1.0f);
  return 1.12f - 0.67f * l;
}

std::optional<Instance> glyph_quad_instance(const GlyphDrawRecord& quad, const GlyphState& glyphs, ImageAtlas& images,
                                            const Vec4& color, const Vec4& clip, const EdgeFades& fades, double now) {
  const Vec4 rect{quad.quad_x, quad.quad_y, quad.quad_w, quad.quad_h};
  if (quad.image_index != 0) {
    const auto& list = glyphs.color_images.images;
    if (quad.image_index > list.size() || !list[quad.image_index - 1])
      fatal("a glyph names a colour image that is not in the list");
    const FrameForDraw placed =
        pixels_frame_for_draw(images, *list[quad.image_index - 1], quad.quad_w, quad.quad_h, false, now);
    if (placed.state == DrawState::Nothing) return std::nullopt;
    return image_instance(placed, rect, {}, color.w, placed_texels(placed), clip, fades);
  }
  Instance i;
  i.rect = rect;
  i.fill = color;
  i.clip = clip;
  i.fade = pack_clip_fade(fades, clip, clip);
  float page = 0;
  if (quad.kind == GlyphRecordKind::Outline) {
    i.radii = {quad.pen_x, quad.pen_y, quad.scale, quad.zoom};
    i.border = {float(quad.outline_record), float(quad.hint_record), quad.radius, float(quad.coverage)};
  } else {
    const uint32_t p = saturate_cast<uint32_t>(quad.atlas_y) >> 11;
    page = float(p);
    i.radii = {float(quad.subpixel), 0, 0, 0};
    // A mask made smaller than it is shown names its texel footprint: the shader scales it.
    i.uv = {quad.atlas_x, quad.atlas_y - float(kAtlasPageSide) * page, quad.atlas_w, quad.atlas_h};
  }
  i.params = {0, float(uint8_t(InstanceKind::Glyph)), page, glyph_gamma(glyphs.mode, color)};
  return i;
}

}  // namespace zarn
