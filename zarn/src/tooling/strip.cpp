/*
 * Cuts regions out of RGBA frames and assembles them into one contact sheet. strip_rects_px and
 * strip_gap_px turn points into pixels, strip_tile stacks one frame's regions, and write_strip has
 * strip_sheet lay out the tiles before it writes the PNG. Sizes are summed in 64 bits and checked
 * against the PNG limit before they are narrowed to 32.
 */
#include "zarn/src/tooling/strip.h"

#include <algorithm>
#include <cstring>

#include "zarn-base/src/saturate.h"
#include "zarn/src/tooling/png_file.h"

namespace zarn {
namespace {

// PNG sides are at most 2^31 − 1.
constexpr uint64_t kMaxPngSide = 0x7fffffff;

RgbaPicture background(uint32_t w, uint32_t h) {
  RgbaPicture p{w, h, {}};
  // Widening w first keeps the product out of 32 bits: 40000 × 40000 × 4 is 6.4 billion bytes.
  p.rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) std::memcpy(&p.rgba[i], kStripBackground, 4);
  return p;
}

// Copies h rows of w pixels to (x, y) in dst. Nothing is clipped, so the caller must have made dst
// large enough.
void copy_rows(const uint8_t* src, size_t src_stride, uint32_t w, uint32_t h, RgbaPicture& dst,
               uint64_t x, uint64_t y) {
  // With no columns, dst may hold no bytes at all, and even indexing its first would be out of
  // range.
  if (w == 0) return;
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(&dst.rgba[((y + r) * dst.width + x) * 4], src + r * src_stride, size_t(w) * 4);
}

}  // namespace

std::vector<PixelRect> strip_rects_px(std::span<const motion::Rect> rects, float scale) {
  std::vector<PixelRect> out;
  for (const motion::Rect& r : rects)
    out.push_back(
        PixelRect{round_saturate<uint32_t>(r.x * scale), round_saturate<uint32_t>(r.y * scale),
                  round_saturate<uint32_t>(r.w * scale), round_saturate<uint32_t>(r.h * scale)});
  return out;
}

uint32_t strip_gap_px(float scale) { return saturate_cast<uint32_t>(4.0f * scale); }

Result<RgbaPicture> strip_tile(std::span<const uint8_t> frame, uint32_t frame_w, uint32_t frame_h,
                               std::span<const PixelRect> rects, uint32_t gap) {
  if (rects.empty())
    return RgbaPicture{frame_w, frame_h, std::vector<uint8_t>(frame.begin(), frame.end())};
  uint64_t w = 0, h = 0;
  for (const PixelRect& r : rects) {
    // This check is what keeps the row copies below within the frame's bytes.
    if (!rect_inside(r, frame_w, frame_h)) return error("--crop outside the frame");
    w = std::max<uint64_t>(w, r.w);
    h += r.h;
  }
  // Gaps lie only between regions: 100 × 50 and 80 × 30 with gap 8 make a tile 100 wide and 50 +
  // 30 + 8 = 88 high, the second region starting at y 58.
  h += uint64_t(gap) * (rects.size() - 1);
  if (h > kMaxPngSide) return error("--crop regions stack to a tile taller than a PNG can be");
  RgbaPicture tile = background(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  uint64_t y0 = 0;
  for (const PixelRect& r : rects) {
    copy_rows(frame.data() + (size_t(r.y) * frame_w + r.x) * 4, size_t(frame_w) * 4, r.w, r.h, tile,
              0, y0);
    y0 += uint64_t(r.h) + gap;
  }
  return tile;
}

Result<RgbaPicture> strip_sheet(std::span<const RgbaPicture> tiles, uint32_t gap, uint64_t cols) {
  const uint64_t n = tiles.size();
  if (n == 0) return RgbaPicture{};
  // At least one column, at most one per tile; cols 0 acts as 1.
  const uint64_t c = std::clamp<uint64_t>(cols, 1, n);
  // Rounds up: 5 tiles in 3 columns take (5 + 2) / 3 = 2 rows, and the unused cell stays
  // background.
  const uint64_t rows = (n + c - 1) / c;
  const uint64_t tw = tiles[0].width, th = tiles[0].height;
  for (const RgbaPicture& t : tiles)
    if (t.width != tw || t.height != th) return error("the strip's tiles differ in size");
  const uint64_t w = c * tw + (c - 1) * gap;
  const uint64_t h = rows * th + (rows - 1) * gap;
  if (w > kMaxPngSide || h > kMaxPngSide)
    return error("the strip would be " + std::to_string(w) + " × " + std::to_string(h) +
                 " pixels, more than a PNG can hold");
  RgbaPicture sheet = background(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  for (uint64_t i = 0; i < n; ++i) {
    const RgbaPicture& t = tiles[i];
    // Row-major order: with 3 columns, 100 × 50 tiles and gap 8, tile 4 goes to column 1, row 1,
    // at (108, 58).
    copy_rows(t.rgba.data(), size_t(t.width) * 4, t.width, t.height, sheet, (i % c) * (tw + gap),
              (i / c) * (th + gap));
  }
  return sheet;
}

Status write_strip(const std::string& path, std::span<const RgbaPicture> tiles, uint32_t gap,
                   uint64_t cols) {
  // No tiles is a success that leaves the path untouched.
  if (tiles.empty()) return {};
  Result<RgbaPicture> sheet = strip_sheet(tiles, gap, cols);
  if (!sheet) return error(path + ": " + sheet.error());
  return write_png_file(path, *sheet);
}

}  // namespace zarn
