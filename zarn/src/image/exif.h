#pragma once
// The orientation tag of EXIF data, and turning a picture upright by it.
#include <cstdint>
#include <span>

#include "zarn/src/image/decoded.h"

namespace zarn {

// The orientation (1..8) of a TIFF-structured EXIF block, with or without its leading
// "Exif\0\0"; 1 (as stored) when there is none or the block is malformed.
uint8_t exif_orientation(std::span<const uint8_t> exif);

// Applies an orientation: 2 mirrors, 3 turns half way, 4 flips, 5 transposes, 6 turns a
// quarter clockwise, 7 transverses, 8 turns a quarter anticlockwise.
RgbaPicture orient_picture(RgbaPicture pic, uint8_t orientation);

}  // namespace zarn
