#pragma once
// What the CPU rasterizer paints from and into: one frame's instance stream and
// settings, and the 8-bit target (B, G, R, A bytes per pixel).
#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn/src/runtime/paint/instance.h"

namespace zarn::cpu_boot {

struct CpuFrame {
  std::span<const Instance> instances;
  uint32_t width = 0;
  uint32_t height = 0;
  // Linear premultiplied RGBA of the window background.
  Vec4 clear_colour{0, 0, 0, 1};
  // 1 = layer buffers round to half precision nearest-even, 0 = toward zero.
  uint8_t layer_rounding = 0;
};

struct FramePixels {
  uint8_t* pixels = nullptr;
  size_t len = 0;     // bytes
  size_t stride = 0;  // bytes per row
  uint32_t width = 0;
  uint32_t height = 0;
};

// Whether the target can hold the frame: the same size, stride ≥ width × 4 and at
// least stride × (height − 1) + width × 4 bytes, computed without wrapping.
bool target_fits(const CpuFrame& frame, const FramePixels& target);

}  // namespace zarn::cpu_boot
