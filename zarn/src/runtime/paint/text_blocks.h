#pragma once
// The block structure of a rich text around its paragraphs: bullets and numbers of list items,
// backgrounds of code blocks and bars beside quotes. Paragraph i takes block indent i; the
// style's theme colours, when set, replace the markers', code backgrounds' and quote bars' own.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/paragraph_set.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

// The width of a paragraph's marker column (device px × zoom): kinds 1 and 2 (list items)
// (min(level, 3) + 1) steps of max(round(1.45 × size), 18), 3 (code) max(round(1.1 × size), 14),
// 4 (quote) max(round(0.75 × size), 10); 0 none.
float block_indent_width(const BlockIndent* block, float font_size, float device_scale, float zoom);

struct TextBlocksInput {
  InstanceStream& stream;
  TextState& text;
  ImageAtlas& images;
  std::vector<GlyphDrawRecord>& glyphs;  // scratch
  const TextStyle& style;
  std::span<const BlockIndent> indents;
  std::span<const uint32_t> continued;  // sorted: paragraphs that continue the list item before them
  const ElementTextLayout& layout;
  Point origin;       // the text's top-left, device px
  float content_right = 0;  // device px
  float scale = 1;    // the layout's scale (device px per logical px)
  float zoom = 1;     // layout units to device px
  float opacity = 1;
  Color color;        // the text's colour
  bool linear_blend = false;
  Vec4 clip = kUnboundedClip;
  EdgeFades fades{};
  double now = 0;
};

void paint_text_element(const TextBlocksInput& in);

}  // namespace zarn
