#pragma once
// Picture files made by the tests themselves with the real encoders (libpng, libjpeg,
// giflib, libwebp), plus hand-built APNG, ICNS, SVG and AVIF bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::testing {

using Bytes = std::vector<uint8_t>;

struct PngOptions {
  int color_type = 6;  // PNG_COLOR_TYPE_RGBA
  int bit_depth = 8;
  bool interlace = false;
  Bytes exif;
};

// rgba is straight RGBA; the encoder keeps the channels its colour type has (gray from red;
// a palette is built from the distinct colours, with tRNS when any is not opaque).
Bytes png_encode(const Bytes& rgba, uint32_t w, uint32_t h, const PngOptions& o = {});

struct ApngFrame {
  Bytes rgba;
  uint32_t w = 0, h = 0, x = 0, y = 0;
  uint16_t delay_num = 1, delay_den = 10;
  uint8_t dispose = 0, blend = 0;
};

// default_image: an image ahead of the first frame control that is not part of the animation.
Bytes apng_encode(uint32_t w, uint32_t h, const std::vector<ApngFrame>& frames, uint32_t plays,
                  const Bytes* default_image = nullptr);

Bytes jpeg_encode(const Bytes& rgba, uint32_t w, uint32_t h, int quality, int orientation = 0);

struct GifFrame {
  std::vector<uint8_t> indices;
  uint32_t w = 0, h = 0, x = 0, y = 0;
  int delay_cs = 0;
  int disposal = 0;
  int transparent = -1;
  bool interlace = false;
};

// palette: RGB triplets; repeat < 0 writes no loop extension.
Bytes gif_encode(uint32_t w, uint32_t h, const std::vector<uint8_t>& palette, const std::vector<GifFrame>& frames,
                 int repeat);

struct WebpFrame {
  Bytes rgba;
  int duration_ms = 100;
};

Bytes webp_anim_encode(uint32_t w, uint32_t h, const std::vector<WebpFrame>& frames, int loop_count);
Bytes webp_still_encode(const Bytes& rgba, uint32_t w, uint32_t h);

Bytes gzip(const Bytes& plain);
Bytes text_bytes(const std::string& s);

// An ICNS container of (type, data) elements.
Bytes icns_encode(const std::vector<std::pair<std::string, Bytes>>& elements);

// The leading box of an AVIF (or, with another brand, HEIC) file.
Bytes isobmff_header(const char brand[4]);

// A solid picture.
Bytes solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

}  // namespace zarn::testing
