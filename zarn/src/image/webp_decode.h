#pragma once
// WebP through libwebp: still pictures, and animations through its demux library, which
// composites each frame onto the canvas itself.
#include <optional>
#include <span>

#include "zarn-base/src/result.h"
#include "zarn/src/image/animated.h"
#include "zarn/src/image/still.h"

namespace zarn {

bool has_webp_signature(std::span<const uint8_t> bytes);

// A reader for an animated WebP; nothing for a still one or data libwebp cannot open.
std::optional<AnimationReader> webp_open_animation(std::span<const uint8_t> bytes);

Result<StillPicture> webp_decode_still(std::span<const uint8_t> bytes);

}  // namespace zarn
