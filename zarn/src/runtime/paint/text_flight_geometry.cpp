/*
 * Draws a text's glyphs at one place and later moves them to another without laying the text out
 * again. flight_text_instances() emits the layout's glyph records and turns those inside a band of
 * rows into instances. instance_retarget() then takes a copy of such an instance and scales,
 * moves, fades and reclips it.
 */
#include "zarn/src/runtime/paint/text_flight_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/glyph_place.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/glyph_emit.h"

namespace zarn {

Instance instance_retarget(Instance i, const FlightTextBox& from, const FlightTextBox& to, const Vec4& clip,
                           float scale, float alpha) {
  // The floor keeps a flat source box from dividing by zero. Line heights of 20 and 30 give k =
  // 1.5.
  const float k = to.height / std::max(from.height, 0.01f);
  place_glyph_instance(i, k, Point{from.x * scale, from.y * scale}, Point{to.x * scale, to.y * scale});
  // Colour and alpha shrink together because the fill is premultiplied.
  i.fill = {i.fill.x * alpha, i.fill.y * alpha, i.fill.z * alpha, i.fill.w * alpha};
  i.clip = {clip.x * scale, clip.y * scale, clip.z * scale, clip.w * scale};
  i.fade = pack_clip_fade(EdgeFades{0, 0, 0, 0}, i.clip, i.clip);
  return i;
}

void flight_text_instances(GlyphState& g, ImageAtlas* images, const ElementTextLayout& layout, Color color,
                           bool encode, std::array<float, 2> origin, float scale, const Vec4& clip, float band_top,
                           float band_bottom, double now, std::vector<GlyphDrawRecord>& scratch,
                           std::vector<Instance>& out) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  text_color_luma_classes(g, {color.r, color.g, color.b, color.a}, {});
  const Vec4 fill = premultiply_color(color, encode, 1.0f);
  const bool outlines = g.mode >= 3 && g.mode <= 8 && g.text_mode_code != 2;
  const bool was = g.direct_outline;
  // The state is shared, so the switch holds for this emission only and is put back after it.
  g.direct_outline = outlines;
  scratch.clear();
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    draw_glyph_run(g, **single, origin[0], origin[1], false, scratch, scale, -kInf, kInf);
  } else {
    for (const ParagraphEntry& e : std::get<ParagraphsHandle>(layout)->entries) {
      // The first paragraph with no y ends the walk, leaving out those after it too.
      if (std::isnan(e.y)) break;
      draw_glyph_run(g, *e.layout, origin[0], origin[1] + e.y * scale, false, scratch, scale, -kInf, kInf);
    }
  }
  g.direct_outline = was;
  ImageAtlas unused;  // mask glyphs never touch the atlas
  for (const GlyphDrawRecord& q : scratch) {
    if (q.image_index != 0 && !images) continue;
    // A quad that only touches the band's edge has no row inside it and is dropped.
    if (!(q.quad_y < band_bottom && q.quad_y + q.quad_h > band_top)) continue;
    std::optional<Instance> i = glyph_quad_instance(q, g, images ? *images : unused, fill, clip, EdgeFades{0, 0, 0, 0}, now);
    if (i) out.push_back(*i);
  }
}

}  // namespace zarn
