/*
 * Turns one glyph draw record into the instance the shader draws. A record with a colour image
 * takes its pixels from the image atlas and may yield nothing this frame. Other records become a
 * mask or outline source, get a coverage exponent from the text colour, and pass through the
 * shared glyph writer, where the source type decides what the radii, border and uv lanes mean.
 */
#include "zarn/src/runtime/paint/glyph_instance.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/runtime/paint/image_instance.h"
#include "zarn/src/text/atlas.h"

namespace zarn {

float glyph_gamma(uint8_t mode, const Vec4& color) {
  const bool corrected = mode == 1 || mode == 2 || (mode >= 4 && mode <= 9);
  // Zero alpha leaves here, before the division below that undoes premultiplication. For example,
  // (0.25, 0.25, 0.25, 0.5) gives l = 0.5 and an exponent of 0.785.
  if (!corrected || !(color.w > 0.0f)) return 1.0f;
  const float l = std::clamp((0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z) / color.w, 0.0f, 1.0f);
  return 1.12f - 0.67f * l;
}

void glyph_instance_write(Instance& out, const Vec4& rect, const GlyphSource& source, const GlyphLook& look,
                          const Vec4& clip, const EdgeFades& fades) {
  // Built fresh and copied out whole, so lanes a branch skips, such as uv for an outline, hold
  // defaults rather than stale values from `out`.
  Instance i;
  i.rect = rect;
  i.fill = look.color;
  i.clip = clip;
  i.fade = pack_clip_fade(fades, clip, clip);
  float page = 0;
  if (const auto* o = std::get_if<GlyphOutline>(&source)) {
    i.radii = {o->pen_x, o->pen_y, o->scale, o->zoom};
    // Record numbers travel as floats, which are exact only up to 2^24.
    i.border = {float(o->outline_record), float(o->hint_record), o->radius, float(o->coverage)};
  } else {
    const GlyphMask& m = std::get<GlyphMask>(source);
    // The atlas is one strip of 2048-texel pages; the shader takes the page and the place on it.
    const uint32_t p = saturate_cast<uint32_t>(m.v) >> 11;
    // With 2048-texel pages, v = 5000 gives page 2 and 904 within it; the shift and kAtlasPageSide
    // must agree.
    page = float(p);
    i.radii = {float(m.subpixel), 0, 0, 0};
    i.uv = {m.u - m.margin, m.v - float(kAtlasPageSide) * page - m.margin, m.w, m.h};
  }
  i.params = {look.turn, float(uint8_t(InstanceKind::Glyph)), page, look.gamma};
  out = i;
}

std::optional<Instance> glyph_quad_instance(const GlyphDrawRecord& quad, const GlyphState& glyphs, ImageAtlas& images,
                                            const Vec4& color, const Vec4& clip, const EdgeFades& fades, double now) {
  const Vec4 rect{quad.quad_x, quad.quad_y, quad.quad_w, quad.quad_h};
  // image_index counts from one, and zero means no colour image, so 1 reads images[0].
  if (quad.image_index != 0) {
    const auto& list = glyphs.color_images.images;
    if (quad.image_index > list.size() || !list[quad.image_index - 1])
      fatal("a glyph names a colour image that is not in the list");
    const FrameForDraw placed =
        pixels_frame_for_draw(images, *list[quad.image_index - 1], quad.quad_w, quad.quad_h, false, now);
    if (placed.state == DrawState::Nothing) return std::nullopt;
    // Only the text colour's alpha is passed on; its red, green and blue are not used.
    return image_instance(placed, rect, {}, color.w, placed_texels(placed), clip, fades);
  }
  GlyphSource source;
  if (quad.kind == GlyphRecordKind::Outline) {
    source = GlyphOutline{quad.pen_x,          quad.pen_y,  quad.scale,   quad.zoom,
                          quad.outline_record, quad.hint_record, quad.radius, quad.coverage};
  } else {
    // A mask made smaller than it is shown names its texel footprint: the shader scales it.
    source = GlyphMask{quad.atlas_x, quad.atlas_y, quad.atlas_w, quad.atlas_h, 0, quad.subpixel};
  }
  Instance i;
  glyph_instance_write(i, rect, source, GlyphLook{color, 0, glyph_gamma(glyphs.mode, color)}, clip, fades);
  return i;
}

}  // namespace zarn
