/*
 * Finds the orientation value in an EXIF block and rearranges pixels by such a value.
 * exif_orientation walks the first directory, with offsets counted from the byte-order mark, and
 * gives up with 1 at the first thing that does not fit; orient_picture returns its input as it is
 * for 1 and for values out of range.
 */
#include "zarn/src/image/exif.h"

#include <cstring>

namespace zarn {

uint8_t exif_orientation(std::span<const uint8_t> exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  if (exif.size() < 8) return 1;
  bool little;
  if (exif[0] == 'I' && exif[1] == 'I') {
    little = true;
  } else if (exif[0] == 'M' && exif[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  // Kept in 64 bits so that an offset near the top of the 32-bit range cannot wrap round and pass
  // the size tests.
  const uint64_t ifd = u32(4);
  if (ifd + 2 > exif.size()) return 1;
  const uint32_t count = u16(size_t(ifd));
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = ifd + 2 + uint64_t(i) * 12;
    if (entry + 12 > exif.size()) return 1;
    if (u16(size_t(entry)) != 0x0112) continue;
    // SHORT, one value, stored in the first half of the value field.
    if (u16(size_t(entry) + 2) != 3 || u32(size_t(entry) + 4) != 1) return 1;
    const uint32_t v = u16(size_t(entry) + 8);
    return v >= 1 && v <= 8 ? static_cast<uint8_t>(v) : 1;
  }
  return 1;
}

RgbaPicture orient_picture(RgbaPicture pic, uint8_t orientation) {
  if (orientation < 2 || orientation > 8) return pic;
  const uint32_t w = pic.width, h = pic.height;
  const bool swap = orientation >= 5;
  RgbaPicture out{swap ? h : w, swap ? w : h, std::vector<uint8_t>(pic.rgba.size())};
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      // Maps each output pixel back to its source, so none is left unwritten. With orientation 6 a
      // 3 x 2 picture becomes 2 x 3, and output (0, 0) comes from source (0, 1), the bottom left
      // corner.
      uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(&out.rgba[(size_t(y) * out.width + x) * 4], &pic.rgba[(size_t(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace zarn
