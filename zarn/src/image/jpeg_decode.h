#pragma once
// JPEG through libjpeg-turbo, with the EXIF block kept for the orientation.
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

bool has_jpeg_signature(std::span<const uint8_t> bytes);

struct JpegStill {
  RgbaPicture picture;
  std::vector<uint8_t> exif;
};

Result<JpegStill> jpeg_decode(std::span<const uint8_t> bytes);

}  // namespace zarn
