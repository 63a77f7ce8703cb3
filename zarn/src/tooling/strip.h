#pragma once
// --strip: a contact sheet of an animation. From every dumped frame the --crop regions are cut
// and stacked, left-aligned, into one tile (the whole frame without regions); the tiles are laid
// out in rows of --cols, 4 points apart, over opaque mid grey.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn-motion/src/geometry.h"
#include "zarn/src/image/rgba_image.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

inline constexpr uint8_t kStripBackground[4] = {128, 128, 128, 255};

// Each of x, y, w and h × scale, rounded half away from zero on its own and saturated to
// 32 bits (negative gives 0): the right edge is round(x·s) + round(w·s).
std::vector<PixelRect> strip_rects_px(std::span<const motion::Rect> rects, float scale);
// trunc(4 × scale): 8 pixels at scale 2, 6 at 1.5.
uint32_t strip_gap_px(float scale);

// Fails with "--crop outside the frame" when a region does not lie inside the frame.
Result<RgbaPicture> strip_tile(std::span<const uint8_t> frame, uint32_t frame_w, uint32_t frame_h,
                               std::span<const PixelRect> rects, uint32_t gap);

// The sheet of the tiles (all of one size), c = min(cols, n) to a row; no tiles, no sheet.
// Fails when the sheet would not fit a PNG's 31-bit sides.
Result<RgbaPicture> strip_sheet(std::span<const RgbaPicture> tiles, uint32_t gap, uint64_t cols);

// Writes the sheet; nothing without tiles. The failure is "<path>: <cause>".
Status write_strip(const std::string& path, std::span<const RgbaPicture> tiles, uint32_t gap,
                   uint64_t cols);

}  // namespace zarn
