#pragma once
// Decoded pictures: premultiplied, sRGB-encoded mip chains, and an animation's other frames.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/image/rgba_image.h"

namespace zarn {

// Colour bytes are the sRGB encoding of the linear colour already multiplied by alpha.
struct MipLevel {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Level 0 at full size first, each next level halved, the last one 1 x 1.
using MipChain = std::vector<MipLevel>;

struct ImageAnimation {
  // Frames 2, 3, ... (frame 1 is the picture's own chain).
  std::vector<MipChain> frames;
  // Seconds from the start of a loop at which each frame ends, frame 1 included.
  std::vector<double> end_times;
  bool loop_limited = false;
  // How many times a limited animation plays in all.
  uint32_t play_count = 0;
};

struct DecodedImage {
  MipChain mips;
  std::optional<ImageAnimation> animation;
};

}  // namespace zarn
