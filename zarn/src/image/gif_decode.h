#pragma once
// GIF through giflib's record reader, with our own frame compositing (transparency, the three
// disposal rules, interlaced rows, frames clipped to the screen).
#include <optional>
#include <span>

#include "zarn-base/src/result.h"
#include "zarn/src/image/animated.h"

namespace zarn {

bool has_gif_signature(std::span<const uint8_t> bytes);

// Nothing when giflib cannot open the data. The reader keeps pointing into the bytes.
std::optional<AnimationReader> gif_open(std::span<const uint8_t> bytes);

// The first frame of a GIF as a still picture.
Result<RgbaPicture> gif_decode_still(std::span<const uint8_t> bytes);

}  // namespace zarn
