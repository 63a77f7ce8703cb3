// An SVG document from outside, or a gzip-compressed one, rasterized at a small size under the
// budget the image decoder uses. A renderer that dies is a failure of its own.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zarn/src/image/svg_bounded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zarn::Result<zarn::RgbaPicture> r = zarn::svg_rasterize_bounded(std::span<const uint8_t>(data, size), 24);
  if (!r && r.error() == "SVG: the renderer failed") std::abort();
  return 0;
}
