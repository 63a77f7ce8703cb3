#pragma once
// Frame pixels as the tools handle them: 8-bit RGBA, 4 bytes a pixel, rows top to bottom and
// tightly packed, sides in device pixels. Device pixels are points × the device scale.
#include <cstdint>
#include <vector>

namespace zarn {

using FrameBytes = std::vector<uint8_t>;

struct PixelRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Whether the rectangle lies inside a frame of that size, in 64-bit arithmetic (a saturated
// corner plus a width must not wrap around).
inline bool rect_inside(const PixelRect& r, uint32_t frame_w, uint32_t frame_h) {
  return uint64_t(r.x) + r.w <= frame_w && uint64_t(r.y) + r.h <= frame_h;
}

}  // namespace zarn
