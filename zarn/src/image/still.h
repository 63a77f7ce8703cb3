#pragma once
// Still pictures: the format guessed from the leading bytes, limits checked before any pixel
// is allocated, the EXIF orientation applied, 8-bit straight RGBA out.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

inline constexpr uint32_t kDecodeMaxSide = 8192;
inline constexpr uint64_t kDecodeMaxBytes = 268435456;

// What a still decoder gives: the picture and the EXIF block it carried, if any.
struct StillPicture {
  RgbaPicture picture;
  std::vector<uint8_t> exif;
};

// The decoders' limit check on a picture's size and its decoded bytes per pixel.
Status decode_limits_check(uint32_t width, uint32_t height, uint32_t bytes_per_pixel);

Result<RgbaPicture> still_decode(std::span<const uint8_t> bytes);

}  // namespace zarn
