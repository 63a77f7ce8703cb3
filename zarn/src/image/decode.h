#pragma once
// Turning a picture source into a decoded picture, on the image workers: the kind of data is
// recognised here (SVG, AVIF, ICNS, GIF, PNG/APNG, WebP, then whatever the still decoder
// knows) and animations are collected within their memory cap.
#include <span>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"
#include "zarn/src/image/source.h"

namespace zarn {

Result<DecodedImage> image_decode_source(const ImageSource& source);

Result<DecodedImage> image_decode_raster(std::span<const uint8_t> bytes);

// A file's picture: read (a regular file only, within the limit), then rasterized as SVG or
// decoded as a raster picture.
Result<DecodedImage> image_decode_path(const std::string& path, uint32_t raster_size);

}  // namespace zarn
