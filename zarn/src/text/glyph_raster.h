#pragma once
// Glyph rasterizing: one positioned glyph of a run becomes one draw record — a coverage mask in
// the glyph atlas (made on the CPU from the outline, or reserved for the GPU to fill), a colour
// picture, or in the outline modes a reference to its outline record, which the shader covers
// per pixel. Masks are remembered in the glyph map, so a glyph at one size and sub-pixel
// position is rasterized once while its atlas page lives. UI thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/text/atlas_placement.h"
#include "zarn/src/text/glyph_run_font.h"
#include "zarn/src/text/path.h"

namespace zarn {

struct GlyphState;

enum class GlyphRecordKind : uint32_t { Mask = 0, Outline = 1 };

// What paint turns into one glyph instance.
struct GlyphDrawRecord {
  GlyphRecordKind kind = GlyphRecordKind::Mask;  // Mask: an atlas mask or a colour image
  // Outline glyphs only.
  float pen_x = 0, pen_y = 0;  // device pixels, y down
  float scale = 0;             // pixels per font unit
  float zoom = 1;
  uint32_t outline_record = 0;
  uint32_t hint_record = 0;  // 0 = none
  float radius = 0;          // dilation, pixels
  uint32_t coverage = 0;     // 0 box, 1 rays, 2 box per subpixel, 3 subpixel mask
  // Device pixels, top-left corner.
  float quad_x = 0, quad_y = 0, quad_w = 0, quad_h = 0;
  // Masks: the texel origin, y including 2048 × page; 0 for images and outline glyphs.
  float atlas_x = 0, atlas_y = 0;
  // A mask drawn larger than it was made (a glyph past the atlas limit): its texel footprint.
  // 0 for every other record.
  float atlas_w = 0, atlas_h = 0;
  uint32_t byte_offset = 0;  // the caller's, unchanged
  uint32_t image_index = 0;  // 1-based into the colour image list; 0 otherwise
  uint32_t color_index = 0;
  uint8_t subpixel = 0;  // the mask has three texels a pixel
  bool operator==(const GlyphDrawRecord&) const = default;
};

enum class GlyphRasterStatus : uint8_t {
  Placed = 0,        // an atlas placement the caller may replay
  Empty = 1,         // covers no pixel; nothing drawn
  NotCacheable = 2,  // an image, an outline glyph or a failure: ask again next time
};

struct GlyphRasterResult {
  GlyphRasterStatus status = GlyphRasterStatus::NotCacheable;
  uint8_t x_phase = 0;  // sixtieths of a pixel
  uint8_t y_phase = 0;  // quarter pixels
  // Placed only.
  AtlasPlacement placement;
  uint8_t subpixel = 0;
  float mask_scale = 1;  // below 1: the mask was made smaller and is drawn 1 / mask_scale larger
  uint16_t position_key() const { return uint16_t(uint16_t(y_phase) << 8 | x_phase); }
};

// A pen position split into a whole pixel and the phases a glyph is rendered at.
struct GlyphPosition {
  int64_t ipx = 0, ipy = 0;
  uint8_t x_phase = 0, y_phase = 0;
  uint16_t key() const { return uint16_t(uint16_t(y_phase) << 8 | x_phase); }
};

// Quarter pixels in the outline modes, 1 to 5 steps by size in the classic ones; y only moves
// by the text state's extra offset.
GlyphPosition quantize_glyph_position(const GlyphState& g, float size, float x, float y);

// What the quantising reads besides the place, worked out once for the glyphs of one size in
// one text state: a run's glyphs take only their own places to it.
struct GlyphQuantizer {
  bool outline = false;
  float steps = 5;           // classic modes
  float phase_step = 12;     // 60 / steps
  int64_t extra_x = 0;       // sixtieths of a pixel
  int64_t extra_y = 0;       // quarters of a pixel
};
GlyphQuantizer glyph_quantizer(const GlyphState& g, float size);
GlyphPosition glyph_quantize(const GlyphQuantizer& q, float x, float y);

bool is_outline_render_mode(uint8_t mode);
// 64 + (mode − 3) in the outline modes; else the three render flags as bits.
uint8_t render_mode_code(const GlyphState& g);

// The record of a mask placement at a quantised position, as a fresh rasterization makes it and
// as a cached placement replays it.
GlyphDrawRecord mask_record(int64_t ipx, int64_t ipy, const AtlasPlacement& p, uint8_t subpixel, float mask_scale,
                            uint32_t byte_offset, uint32_t color_index);

// `x`, `y`: the glyph's pen position in device pixels after the caller's scaling; its size is
// scale × the run's font size. Appends at most one record to `out`.
GlyphRasterResult rasterize_glyph(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                  uint32_t glyph, float scale, float x, float y, uint32_t byte_offset,
                                  std::vector<GlyphDrawRecord>& out);

// Curves into lines, appended to `out` (the start point is the caller's current point).
void flatten_quad(PathPoint p0, PathPoint p1, PathPoint p2, uint32_t depth, Path& out);
void flatten_cubic(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, uint32_t depth, Path& out);

}  // namespace zarn
