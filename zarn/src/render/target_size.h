#pragma once
// The sizes of an offscreen target and of the buffer its pixels are read back through, and
// whether a device holds both.
#include <cstdint>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/types.h"

namespace zarn::render {

// The row pitch of texture-to-buffer copies for a 4-byte format.
uint32_t padded_row_bytes(uint32_t width);

// Whether the device holds a target of this size and its readback buffer (each side within
// its largest 2D texture, padded rows × height within its largest buffer); fails saying which
// limit the size passes. Creating a target the device cannot hold is a fatal GPU error.
Status offscreen_target_fits(const gpu::Limits& limits, uint32_t width, uint32_t height);

}  // namespace zarn::render
