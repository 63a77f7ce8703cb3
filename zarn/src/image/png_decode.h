#pragma once
// PNG through libpng: still pictures, and the pieces the animation reader reuses.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/still.h"

namespace zarn {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool has_png_signature(std::span<const uint8_t> bytes);

// Any bit depth and colour type, converted to 8-bit straight RGBA (16-bit samples rounded);
// gamma and colour profiles are not applied. Limits are checked before pixels are allocated.
Result<StillPicture> png_decode(std::span<const uint8_t> bytes);

}  // namespace zarn
