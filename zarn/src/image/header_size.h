#pragma once
// A picture file's size from its header alone, the reader chosen by the file name's extension
// (PNG, JPEG, WebP, GIF); nothing is decoded.
#include <cstdint>
#include <string>

#include "zarn-base/src/result.h"

namespace zarn {

struct PixelSize {
  uint32_t width = 0, height = 0;
};

Result<PixelSize> image_header_size(const std::string& path);

}  // namespace zarn
