#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn {

Vec4 premultiply_color(Color c, bool encode, float opacity) {
  const float a = opacity * c.a;
  if (encode) {
    c.r = srgb_encode(c.r);
    c.g = srgb_encode(c.g);
    c.b = srgb_encode(c.b);
  }
  return {c.r * a, c.g * a, c.b * a, a};
}

}  // namespace zarn
