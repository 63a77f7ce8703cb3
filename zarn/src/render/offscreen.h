#pragma once
// The offscreen target headless runs render into and read pixels back from.
#include <cstdint>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/target_size.h"

namespace zarn::render {

struct OffscreenTarget {
  gpu::Texture texture;  // "offscreen"
  gpu::TextureView view;
  gpu::Buffer readback;  // "readback"
  uint32_t width = 0, height = 0;
  uint32_t padded_row_bytes = 0;  // width × 4 rounded up to 256
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
};

// A side of 0 is taken as 1: an empty texture is refused by the GPU.
OffscreenTarget offscreen_target_new(const gpu::GpuContext& ctx, uint32_t width, uint32_t height,
                                     gpu::TextureFormat format);

// Copies the target into its readback buffer, waits and returns the rows tightly packed
// (width × 4 bytes each, top row first).
Result<std::vector<uint8_t>> offscreen_read_pixels(const gpu::GpuContext& ctx, OffscreenTarget& target);

}  // namespace zarn::render
