#pragma once
// Kind-2 glyphs and icons: coverage from the glyph atlas (one texel a pixel, three for a
// subpixel mask, or filtered for scaled and turned quads) or from the glyph's outline record,
// shaped by the glyph's coverage exponent; subpixel glyphs drawn straight into the frame
// blend each colour channel by its own coverage.
#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

// The context's table for the exponent, built on first use; the oldest of 16 goes first.
const GammaTable& gamma_table(RasterContext& cx, float exponent);

void paint_glyph(RasterContext& cx, const Instance& inst, const PixelBounds& r, const UnpackedClip& clip);

// The glyph of items[0], touching the tile, with `clip` its clip, and the glyphs listed after it
// of the same ink, page and clip, each painted as paint_glyph paints it, one after another: the
// checks they share are made once. Returns how many items it went through.
size_t paint_glyph_run(RasterContext& cx, std::span<const Instance> ins, std::span<const uint32_t> items,
                       const UnpackedClip& clip);

// The per-channel blend of a subpixel glyph pixel into the frame: fill scaled by the clip
// factor, channel coverages k (red to blue) and their mean for alpha.
void blend_subpixel(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& fill, float clip, float kr, float kg,
                    float kb, float mean);

}  // namespace zarn::cpu_boot
