// An SVG document, or a gzip-compressed one, rasterized at a small size.
#include <cstdint>
#include <span>

#include "zarn/src/image/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zarn::svg_rasterize(std::span<const uint8_t>(data, size), 24);
  return 0;
}
