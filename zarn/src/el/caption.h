#pragma once
// The window frame of client-side decorations and its caption buttons (Minimize,
// Maximize or Restore, Close) with glyphs snapped to device pixels.
#include <array>
#include <cstdint>
#include <vector>

#include "zarn/src/el/el.h"

namespace zarn {

struct Cx;

struct CaptionState {
  float bar_height = 0;
  uint8_t highlight_mode = 0;    // 1 and 3 select the two highlight styles
  uint8_t highlight_target = 0;  // the button kind highlighted
  uint8_t maximized = 0;
  uint8_t can_minimize = 0;
  uint8_t can_maximize = 0;
  uint8_t caption_mode = 0;  // 1: frame without buttons; 2: no frame (not built here)
};

enum class CaptionButton : uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

El caption_buttons_el(El root, const CaptionState& state, Color glyph, bool keep_height, float scale,
                      float zoom);

// What a caption button asks of the window; defined beside the handler context it writes to.
void caption_button_action(CaptionButton kind, Cx& cx);

struct RectF {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Radii in the order top-left, top-right, bottom-right, bottom-left; y points down.
std::vector<Point> rounded_rect_points(RectF rect, const std::array<float, 4>& radii, float scale);

}  // namespace zarn
