#pragma once
// The picture a drag out of the window carries: the dragged element as the window shows it,
// cut out of a frame rendered afresh on the GPU and read back, as a PNG with straight alpha.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/types.h"
#include "zarn/src/render/renderer.h"

namespace zarn {

struct DragImage {
  std::string png;
  float width = 0, height = 0;  // logical pixels
  float x = 0, y = 0;           // the cut-out's top-left, logical pixels
};

struct DragCutout {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // physical pixels, x1 and y1 past the last
  bool operator==(const DragCutout&) const = default;
};

// Every pixel the rectangle (logical x, y, width, height) touches at scale `s`, within the
// surface; none when nothing is left.
std::optional<DragCutout> drag_cutout(std::array<float, 4> rect, float s, uint32_t surface_w, uint32_t surface_h);

// Premultiplied pixels (BGRA when `bgra`) become straight RGBA in place.
void drag_pixels_straighten(std::vector<uint8_t>& pixels, bool bgra);

// The four 8-bit formats the image can be read in.
bool drag_image_format_ok(gpu::TextureFormat f);

// The last prepared frame rendered again over `clear` (premultiplied), and the element's part
// of it; none for another surface format, an empty cut-out or a failed readback or encode.
std::optional<DragImage> drag_image_render(const gpu::GpuContext& ctx, render::Renderer& r, gpu::TextureFormat format,
                                           uint32_t surface_w, uint32_t surface_h, float s, std::array<float, 4> rect,
                                           std::array<float, 4> clear);

}  // namespace zarn
