/*
 * Renders the frame again into an offscreen target as large as the surface, reads it back and cuts
 * out the dragged element. The element's logical rectangle becomes whole physical pixels first, so
 * an empty one costs no GPU work. The cut-out is turned into straight RGBA before encoding, and
 * its place and size go back to logical units at the end.
 */
#include "zarn/src/window/drag_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"

namespace zarn {
namespace {

uint32_t clamp_to(double v, uint32_t limit) {
  if (!(v > 0)) return 0;  // NaN too
  return v >= double(limit) ? limit : uint32_t(v);
}

}  // namespace

std::optional<DragCutout> drag_cutout(std::array<float, 4> rect, float s, uint32_t surface_w, uint32_t surface_h) {
  const double x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  // Rounds outwards so partly covered pixels are kept: x 10 and width 5 at scale 1.5 span 15 to
  // 22.5, giving pixels 15 up to 23. A rectangle wholly off the surface collapses onto an edge and
  // is rejected below.
  DragCutout c{clamp_to(std::floor(x * s), surface_w), clamp_to(std::floor(y * s), surface_h),
               clamp_to(std::ceil((x + w) * s), surface_w), clamp_to(std::ceil((y + h) * s), surface_h)};
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return std::nullopt;
  return c;
}

void drag_pixels_straighten(std::vector<uint8_t>& p, bool bgra) {
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    if (bgra) std::swap(p[i], p[i + 2]);
    const uint32_t a = p[i + 3];
    // Opaque pixels are already straight and alpha 0 can't be divided by; the channel swap above
    // still has to happen for both.
    if (a == 0 || a == 255) continue;
    for (size_t c = 0; c < 3; ++c) p[i + c] = uint8_t(std::min<uint32_t>(255, (p[i + c] * 255u + a / 2) / a));
  }
}

bool drag_image_format_ok(gpu::TextureFormat f) {
  using F = gpu::TextureFormat;
  return f == F::Rgba8Unorm || f == F::Rgba8UnormSrgb || f == F::Bgra8Unorm || f == F::Bgra8UnormSrgb;
}

std::optional<DragImage> drag_image_render(const gpu::GpuContext& ctx, render::Renderer& r, gpu::TextureFormat format,
                                           uint32_t surface_w, uint32_t surface_h, float s, std::array<float, 4> rect,
                                           std::array<float, 4> clear) {
  // The negated test refuses a NaN scale as well as zero, which the final divisions rely on.
  if (!drag_image_format_ok(format) || !(s > 0)) return std::nullopt;
  const std::optional<DragCutout> cut = drag_cutout(rect, s, surface_w, surface_h);
  if (!cut) return std::nullopt;
  render::OffscreenTarget target = render::offscreen_target_new(ctx, surface_w, surface_h, format);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "drag image");
  render::render_frame_clear(r, enc, target.view, clear.data());
  render::gpu_submit_frame(r, ctx, enc);
  Result<std::vector<uint8_t>> frame = render::offscreen_read_pixels(ctx, target);
  if (!frame) return std::nullopt;
  const uint32_t w = cut->x1 - cut->x0, h = cut->y1 - cut->y0;
  RgbaPicture picture{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  // Source rows are surface_w pixels apart and the picture's are w, so the copy goes row by row.
  for (uint32_t row = 0; row < h; ++row)
    std::memcpy(picture.rgba.data() + size_t{row} * w * 4,
                frame->data() + (size_t{cut->y0 + row} * surface_w + cut->x0) * 4, size_t{w} * 4);
  drag_pixels_straighten(picture.rgba, format == gpu::TextureFormat::Bgra8Unorm || format == gpu::TextureFormat::Bgra8UnormSrgb);
  Result<std::string> png = png_encode(picture);
  if (!png) return std::nullopt;
  // Uses the rounded cut-out, not the rectangle asked for: 8 pixels at scale 1.5 report a width of
  // 5.33, where the element had 5.
  return DragImage{std::move(*png), float(w) / s, float(h) / s, float(cut->x0) / s, float(cut->y0) / s};
}

}  // namespace zarn
