#include "zarn/src/render/cover_clear.h"

#include <cmath>

namespace zarn::render {

std::optional<Vec4> cover_fill(std::span<const Instance> instances, uint32_t width, uint32_t height) {
  if (instances.empty()) return std::nullopt;
  const Instance& c = instances[0];
  const float w = float(width), h = float(height);
  // The box branch with no border (params.x) and the narrowest edge (params.z): every pixel
  // centre half a pixel or more inside the rectangle and its clip is covered fully.
  const bool plain = instance_kind(c.params.y) == InstanceKind::Box && c.params.x <= 0.0f && c.params.z <= 0.5f &&
                     c.radii == Vec4{} && c.fade == UVec4{};
  const bool covers = c.rect.x <= 0.0f && c.rect.y <= 0.0f && c.rect.x + c.rect.z >= w && c.rect.y + c.rect.w >= h &&
                      c.clip.x <= 0.0f && c.clip.y <= 0.0f && c.clip.z >= w && c.clip.w >= h;
  const bool finite =
      std::isfinite(c.fill.x) && std::isfinite(c.fill.y) && std::isfinite(c.fill.z) && std::isfinite(c.fill.w);
  if (!plain || !covers || !finite) return std::nullopt;
  return c.fill;
}

uint32_t start_from_cover(const std::optional<Vec4>& cover, gpu::TextureFormat format, gpu::LoadOp& load) {
  auto* clear = std::get_if<gpu::LoadClear>(&load);
  if (!cover || !clear || gpu::format_is_srgb(format)) return 0;
  const gpu::Color& was = clear->color;
  const bool transparent = was.r == 0 && was.g == 0 && was.b == 0 && was.a == 0;
  if (!transparent && cover->w != 1.0f) return 0;
  clear->color = {cover->x, cover->y, cover->z, cover->w};
  return 1;
}

}  // namespace zarn::render
