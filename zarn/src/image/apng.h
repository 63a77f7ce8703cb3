#pragma once
// APNG: our own chunk reader over libpng. Each frame's data is wrapped as a PNG of its own,
// decoded by libpng and composited onto the canvas with the frame's blend and dispose rules.
#include <optional>
#include <span>

#include "zarn/src/image/animated.h"

namespace zarn {

// A reader when the PNG carries an animation control chunk ahead of its image data; nothing
// for a plain PNG or data that is no PNG.
std::optional<AnimationReader> apng_open(std::span<const uint8_t> bytes);

}  // namespace zarn
