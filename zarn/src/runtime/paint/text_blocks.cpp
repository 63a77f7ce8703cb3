/*
 * Paints what surrounds the paragraphs of a text element: code backgrounds, quote bars and list
 * markers. paragraph_boxes reduces the layout to one box per paragraph, and paint_text_element
 * pairs those boxes by index with the block indents. One walk merges neighbouring code or quote
 * paragraphs into a single box and queues the markers, which are pushed after all the boxes.
 * block_indent_width gives the indent that the marker positions must agree with. The paragraphs'
 * own glyphs are not pushed here.
 */
#include "zarn/src/runtime/paint/text_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/plain_box.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

constexpr Color kCodeBackground{0.1086394f, 0.1265462f, 0.1588609f, 0.12f};
constexpr Color kQuoteBar{0.16334027f, 0.2224187f, 0.31523275f, 0.45f};

Color theme_color(const std::optional<TextColor>& themed, Color otherwise) {
  return themed ? Color{(*themed)[0], (*themed)[1], (*themed)[2], (*themed)[3]} : otherwise;
}

// The first line box of one paragraph, in layout units from the text's origin.
struct ParagraphBox {
  float top = 0, bottom = 0;  // the paragraph's extent
  float baseline = 0;         // of its first line
};

// A single layout is split into paragraphs at its newline breaks, while each entry of a paragraph
// list counts as one paragraph, shifted by its y. The order of the result matters, since callers
// use the position as the paragraph index.
std::vector<ParagraphBox> paragraph_boxes(const ElementTextLayout& slot, float line_height) {
  std::vector<ParagraphBox> out;
  auto add_lines = [&](const TextLayoutData& l, float y0, bool split) {
    bool open = false;
    for (const auto& line : l.lines) {
      if (!open) {
        out.push_back({y0 + line.top, y0 + line.bottom, y0 + line.baseline});
        open = true;
      }
      // Each further line extends the bottom; top and baseline stay those of the first line.
      out.back().bottom = y0 + line.bottom;
      if (split && line.break_reason == text_engine::BreakReason::Newline) open = false;
    }
    // An empty layout still yields a box, otherwise every later paragraph would be paired with the
    // wrong indent.
    if (l.lines.empty()) out.push_back({y0, y0 + 0.8f * line_height, y0 + 0.8f * line_height});
  };
  if (const TextLayout* single = std::get_if<TextLayout>(&slot)) {
    add_lines(**single, 0, true);
  } else {
    for (const ParagraphEntry& p : std::get<ParagraphsHandle>(slot)->entries) add_lines(*p.layout, p.y, false);
  }
  return out;
}


}  // namespace

float block_indent_width(const BlockIndent* block, float font_size, float device_scale, float zoom) {
  if (!block) return 0;
  float w = 0;
  switch (block->kind) {
    case 1:
    case 2:
      // Levels count from 0 and stop deepening at 3. At font size 16, one step is round(23.2) =
      // 23, so level 1 gives 46. marker_x in paint_text_element repeats this formula; change both
      // together or the markers leave their column.
      w = float(std::min<uint8_t>(block->level, 3) + 1) * std::fmax(std::round(font_size * 1.45f), 18.0f);
      break;
    case 3:
      w = std::fmax(std::round(font_size * 1.1f), 14.0f);
      break;
    case 4:
      w = std::fmax(std::round(font_size * 0.75f), 10.0f);
      break;
    default:
      return 0;
  }
  // Rounded to whole device pixels before the zoom is applied, so the indent grows in proportion
  // to the zoom.
  return std::round(w * device_scale) * zoom;
}

void paint_text_element(const TextBlocksInput& in) {
  const float s = in.scale, z = in.zoom;
  const float size = in.style.size;
  const float lh = (in.style.line_height > 0 ? in.style.line_height : 1.25f * size) * s;
  const std::vector<ParagraphBox> paras = paragraph_boxes(in.layout, lh);
  const float unit = std::fmax(std::round(1.45f * size), 18.0f);
  auto marker_x = [&](uint8_t level) { return std::round(float(std::min<uint8_t>(level, 3) + 1) * unit * s); };
  // Layout positions already include the scale s, so X and Y add only the zoom and the origin.
  auto X = [&](float v) { return in.origin.x + v * z; };
  auto Y = [&](float v) { return in.origin.y + v * z; };

  const Color marker = theme_color(in.style.list_color(), {in.color.r, in.color.g, in.color.b, in.color.a * 0.68f});
  const Color code_fill = theme_color(in.style.code_background(), kCodeBackground);
  const Color quote_fill = theme_color(in.style.quote_bar(), kQuoteBar);
  const float pad = 4 * s;
  std::optional<std::pair<float, float>> code, quote;
  // Closes the open runs. It is called at each paragraph that is neither code nor quote, and once
  // after the walk.
  auto flush = [&] {
    if (code) {
      // content_right is used as a device position, without zoom. A run from 10 to 50 at scale 1
      // is padded to 6..54.
      const Vec4 r{in.origin.x, Y(code->first - pad), in.content_right - in.origin.x, (code->second - code->first + 2 * pad) * z};
      instance_stream_push(in.stream, plain_box_instance(r, premultiply_color(code_fill, in.linear_blend, in.opacity),
                                                         in.clip, in.fades, 6 * s * z));
      code.reset();
    }
    if (quote) {
      // At zoom 1 the bar snaps to whole pixels: scale 1.5 gives round(4.5) = 5. Under any other
      // zoom it is left unrounded, so its width does not jump in steps.
      const float w = z != 1 ? std::fmax(3 * s * z, 2 * z) : std::fmax(std::round(3 * s), 2.0f);
      const Vec4 r{in.origin.x, Y(quote->first), w, (quote->second - quote->first) * z};
      instance_stream_push(in.stream, plain_box_instance(r, premultiply_color(quote_fill, in.linear_blend, in.opacity), in.clip, in.fades));
      quote.reset();
    }
  };
  struct Marker {
    bool number = false;
    uint32_t value = 0;
    uint8_t level = 0;
    size_t paragraph = 0;
  };
  std::vector<Marker> markers;
  std::array<uint32_t, 4> counters{};
  for (size_t i = 0; i < paras.size(); ++i) {
    // Paragraphs past the end of the indents get a default BlockIndent.
    const BlockIndent b = i < in.indents.size() ? in.indents[i] : BlockIndent{};
    const uint8_t level = std::min<uint8_t>(b.level, 3);
    if (b.kind == 3) {
      if (!code) code = {paras[i].top, paras[i].bottom};
      code->second = paras[i].bottom;
      continue;
    }
    if (b.kind == 4) {
      if (!quote) quote = {paras[i].top, paras[i].bottom};
      quote->second = paras[i].bottom;
      continue;
    }
    // Runs before the check for continued paragraphs, so those also end a code or quote run.
    // in.continued must be sorted, because it is searched by bisection.
    flush();
    // A paragraph that continues the item before it keeps that item's number and shows no marker.
    if (std::binary_search(in.continued.begin(), in.continued.end(), uint32_t(i))) continue;
    if (b.kind == 1) {
      // A bullet also clears its own level, so numbering after it at that level restarts at 1.
      for (uint8_t l = level; l < 4; ++l) counters[l] = 0;
      markers.push_back({false, 0, b.level, i});
    } else if (b.kind == 2) {
      // Only deeper levels are cleared. Numbered items at levels 0, 1, 1, 0, 1 show 1, 1, 2, 2, 1.
      for (uint8_t l = uint8_t(level + 1); l < 4; ++l) counters[l] = 0;
      markers.push_back({true, ++counters[level], b.level, i});
    } else {
      // A plain paragraph restarts the numbering at every level. Code and quote paragraphs leave
      // the loop body earlier and do not.
      counters = {};
    }
  }
  flush();

  const Vec4 marker_fill = premultiply_color(marker, in.linear_blend, in.opacity);
  for (const Marker& m : markers) {
    const ParagraphBox& p = paras[m.paragraph];
    // At size 16 and scale 1, level 0 puts this at 23, a dot's centre at 11.5 and a number's right
    // edge at 17.25, before zoom.
    const float at = marker_x(m.level);
    if (!m.number) {
      const float d = z != 1 ? std::fmax(4.5f * s * z, 3 * z) : std::fmax(std::round(4.5f * s), 3.0f);
      // In the middle of the marker column's last step, 0.34 em above the baseline.
      const float cx = X(at - 0.5f * unit * s), cy = Y(p.baseline - 0.34f * size * s);
      Instance dot = plain_box_instance({cx - d / 2, cy - d / 2, d, d}, marker_fill, in.clip, in.fades, d / 2);
      // The alpha is reduced before premultiplying, so the colour channels dim along with it.
      if (m.level == 1) dot.fill = premultiply_color({marker.r, marker.g, marker.b, marker.a * 0.65f}, in.linear_blend, in.opacity);
      // From level 2 on the dot becomes a ring: its colour moves to the border and the fill is
      // emptied.
      if (m.level > 1) {
        dot.border = dot.fill;
        dot.fill = {};
        dot.params.x = s * z;
      }
      instance_stream_push(in.stream, dot);
      continue;
    }
    const std::string label = std::to_string(m.value) + ".";
    TextLayoutRequest q;
    q.text = label;
    q.style = &in.style;
    q.scale = s;
    const TextLayout l = build_text_layout(in.text, q);
    // Also protects the lines[0] access below.
    if (l->lines.empty()) continue;
    GlyphState& g = in.text.glyphs;
    text_color_luma_classes(g, {marker.r, marker.g, marker.b, marker.a}, {});
    // The glyph list is a buffer reused for every label. Without clearing it, earlier numbers
    // would be pushed again.
    in.glyphs.clear();
    // Right-aligned a quarter step before the marker position, on the paragraph's baseline.
    const float ox = X(at - 0.25f * unit * s) - l->width * z;
    const float oy = Y(p.baseline) - l->lines[0].baseline * z;
    draw_glyph_run(g, *l, ox, oy, false, in.glyphs, z, -std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity());
    for (const GlyphDrawRecord& r : in.glyphs) {
      if (std::optional<Instance> i = glyph_quad_instance(r, g, in.images, marker_fill, in.clip, in.fades, in.now))
        instance_stream_push(in.stream, *i);
    }
  }
}

}  // namespace zarn
