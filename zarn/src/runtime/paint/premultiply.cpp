#include "zarn/src/runtime/paint/premultiply.h"

#include <bit>
#include <cstdint>

namespace zarn {

namespace {

// A frame restates a few colours thousands of times (each glyph of a text takes its text's):
// the last encoding of each thread is kept, as the powers cost more than the rest.
struct EncodeMemo {
  uint32_t r = 0, g = 0, b = 0;
  float er = 0, eg = 0, eb = 0;
  bool set = false;
};

thread_local EncodeMemo memo;

}  // namespace

Vec4 premultiply_color(Color c, bool encode, float opacity) {
  const float a = opacity * c.a;
  if (encode) {
    const uint32_t r = std::bit_cast<uint32_t>(c.r), g = std::bit_cast<uint32_t>(c.g), b = std::bit_cast<uint32_t>(c.b);
    EncodeMemo& m = memo;
    if (!m.set || m.r != r || m.g != g || m.b != b) {
      m = {r, g, b, srgb_encode(c.r), srgb_encode(c.g), srgb_encode(c.b), true};
    }
    c.r = m.er;
    c.g = m.eg;
    c.b = m.eb;
  }
  return {c.r * a, c.g * a, c.b * a, a};
}

}  // namespace zarn
