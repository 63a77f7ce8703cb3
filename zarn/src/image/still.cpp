/*
 * Picks a decoder by the leading bytes and returns an upright RGBA picture. still_decode tries the
 * signatures of the formats it can decode first; only then does undecoded_format look for a name
 * to put in the error. Each successful branch ends in the same empty check and orientation step.
 */
#include "zarn/src/image/still.h"

#include <cstring>
#include <string>
#include <string_view>

#include "zarn/src/image/exif.h"
#include "zarn/src/image/gif_decode.h"
#include "zarn/src/image/jpeg_decode.h"
#include "zarn/src/image/png_decode.h"
#include "zarn/src/image/webp_decode.h"

namespace zarn {
namespace {

bool starts_with(std::span<const uint8_t> b, std::string_view s) {
  return b.size() >= s.size() && std::memcmp(b.data(), s.data(), s.size()) == 0;
}

// Formats known by their signature that have no decoder here.
const char* undecoded_format(std::span<const uint8_t> b) {
  if (starts_with(b, "BM")) return "BMP";
  // The lengths are given because these patterns contain a zero byte, where a plain literal would
  // be cut. The ICO pattern below would become empty and match any input.
  if (starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4))) return "TIFF";
  if (starts_with(b, std::string_view("\0\0\1\0", 4))) return "ICO";
  if (starts_with(b, "qoif")) return "QOI";
  if (starts_with(b, "DDS ")) return "DDS";
  if (starts_with(b, "#?RADIANCE") || starts_with(b, "#?RGBE")) return "HDR";
  if (starts_with(b, "\x76\x2f\x31\x01")) return "OpenEXR";
  if (starts_with(b, "farbfeld")) return "farbfeld";
  // Needs a digit from 1 to 7 after the P, as a lone letter would claim too much.
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "PNM";
  return nullptr;
}

}  // namespace

// A zero side passes here; still_decode rejects empty pictures after decoding.
Status decode_limits_check(uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
  if (width > kDecodeMaxSide || height > kDecodeMaxSide) {
    return error("the image's size " + std::to_string(width) + " x " + std::to_string(height) +
                 " passes the decoder's limit of 8192 x 8192");
  }
  // The product is taken in 64 bits. 8192 x 8192 at 4 bytes is exactly the limit and passes; at 8
  // bytes, as for 16-bit RGBA, it fails.
  if (uint64_t(width) * height * bytes_per_pixel > kDecodeMaxBytes) {
    return error("the image needs more than 268435456 bytes to decode");
  }
  return {};
}

Result<RgbaPicture> still_decode(std::span<const uint8_t> bytes) {
  RgbaPicture pic;
  std::vector<uint8_t> exif;
  if (has_png_signature(bytes)) {
    Result<StillPicture> r = png_decode(bytes);
    if (!r) return error(r.error());
    pic = std::move(r->picture);
    exif = std::move(r->exif);
  } else if (has_jpeg_signature(bytes)) {
    Result<StillPicture> r = jpeg_decode(bytes);
    if (!r) return error(r.error());
    pic = std::move(r->picture);
    exif = std::move(r->exif);
  } else if (has_gif_signature(bytes)) {
    Result<RgbaPicture> r = gif_decode_still(bytes);
    if (!r) return error(r.error());
    pic = std::move(*r);
  } else if (has_webp_signature(bytes)) {
    Result<StillPicture> r = webp_decode_still(bytes);
    if (!r) return error(r.error());
    pic = std::move(r->picture);
    exif = std::move(r->exif);
  } else if (const char* name = undecoded_format(bytes)) {
    return error(std::string("the image format ") + name + " is not supported");
  } else {
    return error("the image format could not be determined");
  }
  if (pic.width == 0 || pic.height == 0) return error("the image is empty");
  // The GIF branch sets no EXIF, so an empty block is passed for it.
  return orient_picture(std::move(pic), exif_orientation(exif));
}

}  // namespace zarn
