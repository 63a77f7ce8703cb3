#pragma once
// The desktop's backdrop picture "scaled to fill" the output: cropped to the output's shape,
// centred, resized with a Catmull-Rom filter and flattened onto black.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"

namespace zarn {

inline constexpr uint32_t kBackdropMaxSide = 16384;

struct CropRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The centred crop of a W × H picture to the output's aspect ratio.
CropRect backdrop_crop(uint32_t w, uint32_t h, uint32_t out_w, uint32_t out_h);

// A separable Catmull-Rom resize of 8-bit RGBA (values filtered as stored).
std::vector<uint8_t> resize_catmull_rom(const uint8_t* rgba, uint32_t stride, uint32_t w, uint32_t h, uint32_t out_w,
                                        uint32_t out_h);

// The output's opaque pixels from a decoded picture.
std::vector<uint8_t> backdrop_fill(const RgbaPicture& picture, uint32_t out_w, uint32_t out_h);

// Reads, checks and fills; the messages begin with the path.
Result<std::vector<uint8_t>> backdrop_pixels(const std::string& path, uint32_t out_w, uint32_t out_h);

}  // namespace zarn
