#pragma once
// The glyph side of a window's text state: the glyph atlas with the glyph map, icon entries and
// outline store it holds, the colour image cache and the render settings glyph rasterizing reads.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zarn/src/text/atlas.h"
#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/glyph_map.h"
#include "zarn/src/text/outline/hint.h"
#include "zarn/src/text/outline/lookup.h"

namespace zarn {

// Paint content's choice of drawing an element's text from outlines, by element key, for this
// frame and the last: 1 asked, 2 the one frame after asking stopped.
struct OutlineChoiceSets {
  std::unordered_map<uint64_t, uint8_t> this_frame, last_frame;
};

struct GlyphState {
  GlyphAtlas atlas = glyph_atlas_new();
  ColorImageCache color_images;

  // Text render mode 0..9 and its flags.
  uint8_t requested_mode = 255;  // 255 = none requested
  uint8_t mode = 0;
  bool contrast_darkening = false;
  bool flatten = false;             // curves flattened before filling in the classic path
  bool per_font_vmetrics = false;   // vertical hint records
  bool outline_mode = false;        // the renderer keeps the outlines texture up to date
  bool direct_outline = false;      // set by the text painter per element
  OutlineChoiceSets outline_choices;
  uint8_t text_mode_code = 0;       // 0 classic, 1 windfoil, 2 unavailable (from the renderer)
  std::vector<uint8_t> luma_classes;  // per colour index, 0 dark .. 4 light
  float extra_offset_x = 0, extra_offset_y = 0;  // device pixels, around one element's draw
  uint64_t queued_gpu_fills = 0;
  uint64_t glyphs_asked_again = 0;  // glyphs a draw placed nowhere, to be tried again by the next

  GlyphCache glyph_cache;
  GlyphWalkScratch walk;  // the line walk's scratch lists

  FontKindMap font_kinds;
  FontMetricsCache font_metrics;
  FontScalerPtr scaler = font_scaler_new();
};

}  // namespace zarn
