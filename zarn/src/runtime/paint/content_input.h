#pragma once
// What the paint walk hands the content painter for one element: where the element was painted
// and with which scale, opacity and clip. Rects are edges in device pixels.
#include <cstdint>

#include "zarn/src/instance/instance_pack.h"

namespace zarn {

struct ContentPaintInput {
  uint32_t loop_present = 0;
  float loop_value = 0;  // radians added to an icon's turn
  // 1 morph: the drawn frame differs from the laid-out size and the content is scaled by
  // morph_scale and shifted by morph_offset (logical px) to sit centred in it.
  uint32_t mode = 0;
  float morph_scale = 1;
  float morph_offset[2] = {0, 0};
  uint32_t caret_present = 0;
  Vec4 caret_rect;  // x, y, w, h
  Vec4 element_rect;
  Vec4 content_rect;
  float layout_size[2] = {0, 0};  // logical px
  CornerRadii radii{};
  float scale = 1;
  float opacity = 1;
  float drawn_fraction = 1;
  Vec4 clip = kUnboundedClip;
  EdgeFades fades{};
  float color_tween = 0;
  float raster_scale = 1;
  uint8_t moving = 0;  // positions keep their fractions while the element moves
  uint8_t raster_mode = 0;
};

}  // namespace zarn
