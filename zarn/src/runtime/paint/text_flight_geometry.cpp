#include "zarn/src/runtime/paint/text_flight_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "text_engine/src/line/line_items.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/glyph_place.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/glyph_emit.h"

namespace zarn {

namespace {

// The horizontal extent of the layout's glyph runs, layout units.
void glyph_extent(const TextLayoutData& l, float& lo, float& hi) {
  for (uint32_t line = 0; line < l.lines.size(); ++line) {
    text_engine::LineItemsIter it = text_engine::line_items(l, line);
    while (auto e = text_engine::line_items_next(it)) {
      const auto* run = std::get_if<text_engine::GlyphRunView>(&*e);
      if (!run) continue;
      lo = std::min(lo, run->x);
      hi = std::max(hi, run->x + run->advance);
    }
  }
}

}  // namespace

FlightTextBox layout_box_adjust(const ElementRecord& el, const ElementTextLayout& layout, std::array<float, 4> box,
                                float scale) {
  const TextContent& text = *el.text.get();
  const float s = scale > 0 ? scale : 1;
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  float width = 0, height = 0;
  bool rtl = false;
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    glyph_extent(**single, lo, hi);
    width = (*single)->width;
    height = (*single)->height;
    rtl = ((*single)->base_rtl & 1) != 0;
  } else {
    const TextParagraphs& p = *std::get<ParagraphsHandle>(layout);
    for (const ParagraphEntry& e : p.entries) glyph_extent(*e.layout, lo, hi);
    width = p.width;
    height = p.height;
    rtl = !p.entries.empty() && p.entries.front().direction == 1;
  }
  if (!(lo <= hi)) {
    lo = 0;
    hi = width;
  }

  // The painted text aligns its width rounded up to whole device pixels.
  const float w = std::ceil(width * s) / s;
  const float box_right = box[0] + box[2];
  float left = box[0] + el.insets[0];
  const float right = box_right - el.insets[2];
  // A wrapped text places its own lines; the others sit where their alignment puts them.
  if (text.wrap_a == 0) {
    if (text.wrap_c == 1) {
      left += (right - left - w) * 0.5f;
    } else if ((text.wrap_c >= 2 && !rtl) || (text.wrap_c == 0 && rtl)) {
      left = right - w;
    }
  }

  const TextStyle& style = text.base;
  const float lh = std::max((style.line_height > 0 ? style.line_height : style.size * 1.25f) * s, height * s);
  const float line_height = std::ceil(lh);

  FlightTextBox out;
  out.x = lo + left;
  out.y = box[1] + el.insets[1];
  out.width = std::max(std::min(hi - lo, right - out.x), 0.0f);
  out.height = std::min(line_height / s, box[3] - el.insets[1] - el.insets[3]);
  out.origin_x = left;
  out.origin_y = out.y;
  out.line_height = line_height;
  return out;
}

Instance instance_retarget(Instance i, const FlightTextBox& from, const FlightTextBox& to, const Vec4& clip,
                           float scale, float alpha) {
  const float k = to.height / std::max(from.height, 0.01f);
  place_glyph_instance(i, k, Point{from.x * scale, from.y * scale}, Point{to.x * scale, to.y * scale});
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
  g.direct_outline = outlines;
  scratch.clear();
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    draw_glyph_run(g, **single, origin[0], origin[1], false, scratch, scale, -kInf, kInf);
  } else {
    for (const ParagraphEntry& e : std::get<ParagraphsHandle>(layout)->entries) {
      if (std::isnan(e.y)) break;
      draw_glyph_run(g, *e.layout, origin[0], origin[1] + e.y * scale, false, scratch, scale, -kInf, kInf);
    }
  }
  g.direct_outline = was;
  ImageAtlas unused;  // mask glyphs never touch the atlas
  for (const GlyphDrawRecord& q : scratch) {
    if (q.image_index != 0 && !images) continue;
    if (!(q.quad_y < band_bottom && q.quad_y + q.quad_h > band_top)) continue;
    std::optional<Instance> i = glyph_quad_instance(q, g, images ? *images : unused, fill, clip, EdgeFades{0, 0, 0, 0}, now);
    if (i) out.push_back(*i);
  }
}

}  // namespace zarn
