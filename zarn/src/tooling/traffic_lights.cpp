/*
 * Paints three filled circles and a rectangular outline straight into an RGBA byte buffer.
 * draw_traffic_lights checks the buffer's size once; after that, cut limits the loops to the frame
 * and pixel_at turns coordinates into a byte address or null. Button squares arrive in points and
 * are multiplied by the scale here. The circles are drawn first, so the outline blends over them
 * where they meet.
 */
#include "zarn/src/tooling/traffic_lights.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

constexpr uint8_t kButtonColours[3][3] = {{255, 95, 87}, {254, 188, 46}, {40, 200, 64}};

uint8_t channel(float v) { return saturate_cast<uint8_t>(std::round(v)); }

int64_t trunc_px(float v) { return saturate_cast<int64_t>(v); }

// The inclusive range [from, to] cut to [0, size).
struct PixelRange {
  int64_t from, to;
};
// For size 0 the upper end is -1, so a loop over the range does not run.
PixelRange cut(int64_t from, int64_t to, uint32_t size) {
  return {std::max<int64_t>(from, 0), std::min<int64_t>(to, int64_t(size) - 1)};
}

uint8_t* pixel_at(std::span<uint8_t> pixels, uint32_t width, uint32_t height, int64_t x,
                  int64_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  return &pixels[(size_t(y) * width + size_t(x)) * 4];
}

void draw_button(std::span<uint8_t> pixels, uint32_t width, uint32_t height, float s,
                 const motion::Rect& square, const uint8_t colour[3]) {
  const float r = 7.0f * s;
  const float cx = (square.x + 7.0f) * s, cy = (square.y + 7.0f) * s;
  // The extra pixel on each side leaves room for the soft edge. For a button at 7, 6 and scale 1
  // the centre is 14, 13, which gives rows 5 to 21.
  const PixelRange rows = cut(trunc_px(cy - r - 1), trunc_px(cy + r + 1), height);
  const PixelRange cols = cut(trunc_px(cx - r - 1), trunc_px(cx + r + 1), width);
  for (int64_t py = rows.from; py <= rows.to; ++py) {
    for (int64_t px = cols.from; px <= cols.to; ++px) {
      uint8_t* p = pixel_at(pixels, width, height, px, py);
      const float dx = float(px) + 0.5f - cx, dy = float(py) + 0.5f - cy;
      // Coverage falls from 1 to 0 across one pixel: with r = 7, a pixel centre at distance 6.5
      // gives 1, at 7 gives 0.5 and at 7.5 gives 0.
      const float a = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      if (!(a > 0)) continue;  // outside, or no number at all
      for (int c = 0; c < 3; ++c) p[c] = channel(float(colour[c]) * a + float(p[c]) * (1 - a));
    }
  }
}

// (0, 200, 255) at 80 % over the old colour.
void blend_outline(uint8_t* p) {
  if (!p) return;
  p[0] = channel(float(p[0]) * 0.2f);
  p[1] = channel(float(p[1]) * 0.2f + 160);
  p[2] = channel(float(p[2]) * 0.2f + 204);
}

}  // namespace

std::array<motion::Rect, 3> traffic_light_buttons(std::optional<motion::Vec2> position) {
  const motion::Vec2 p = position.value_or(kDefaultTrafficLights);
  return {motion::Rect{p.x, p.y, 14, 14}, motion::Rect{p.x + 23, p.y, 14, 14},
          motion::Rect{p.x + 46, p.y, 14, 14}};
}

void draw_traffic_lights(std::span<uint8_t> pixels, uint32_t width, uint32_t height, float s,
                         const std::array<motion::Rect, 3>& buttons) {
  if (pixels.size() < size_t(width) * height * 4) return;
  for (size_t i = 0; i < 3; ++i)
    draw_button(pixels, width, height, s, buttons[i], kButtonColours[i]);
  const motion::Vec2 p{buttons[0].x, buttons[0].y};
  const int64_t x0 = trunc_px((p.x - 4) * s), y0 = trunc_px((p.y - 4) * s);
  const int64_t x1 = trunc_px((p.x + 46 + 14 + 4) * s), y1 = trunc_px((p.y + 14 + 4) * s);
  // Only the running coordinate is cut. A side that lies outside the frame keeps its true position
  // and pixel_at drops it, so it is not moved to the frame's edge.
  const PixelRange xs = cut(x0, x1, width), ys = cut(y0, y1, height);
  for (int64_t x = xs.from; x <= xs.to; ++x) {
    blend_outline(pixel_at(pixels, width, height, x, y0));
    blend_outline(pixel_at(pixels, width, height, x, y1));
  }
  for (int64_t y = ys.from; y <= ys.to; ++y) {
    blend_outline(pixel_at(pixels, width, height, x0, y));
    blend_outline(pixel_at(pixels, width, height, x1, y));
  }
}

}  // namespace zarn
