/*
 * Checks that an offscreen target and its readback buffer fit the device's limits.
 */
#include "zarn/src/render/target_size.h"

#include <string>

namespace zarn::render {

uint32_t padded_row_bytes(uint32_t width) {
  // Rounds width × 4 bytes up to a multiple of 256: 64 pixels give (1 + 1 - 1) × 256 = 256, 65
  // give 512, and 0 gives 0.
  return ((width >> 6) + 1 - ((width & 63) == 0 ? 1 : 0)) * 256;
}

Status offscreen_target_fits(const gpu::Limits& limits, uint32_t width, uint32_t height) {
  const uint32_t side = limits.max_texture_dimension_2d;
  if (width > side || height > side)
    return error("this GPU takes at most " + std::to_string(side) + " pixels a side");
  const uint64_t readback = uint64_t{padded_row_bytes(width)} * height;
  if (readback > limits.max_buffer_size)
    return error("their readback takes " + std::to_string(readback) + " bytes and this GPU takes at most " +
                 std::to_string(limits.max_buffer_size) + " bytes a buffer");
  return {};
}

}  // namespace zarn::render
