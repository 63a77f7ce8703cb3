#pragma once
// JPEG through libjpeg-turbo, with the EXIF block kept for the orientation.
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/still.h"

namespace zarn {

bool has_jpeg_signature(std::span<const uint8_t> bytes);

Result<StillPicture> jpeg_decode(std::span<const uint8_t> bytes);

}  // namespace zarn
