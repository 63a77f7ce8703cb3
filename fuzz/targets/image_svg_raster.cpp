// The same documents as image_svg, at the same small size, rasterized in this process: the
// reader itself at full speed, where the bounded target starts a renderer per input. A
// drawing that takes the renderer too long shows here as a time-out.
#include <cstdint>
#include <span>

#include "zarn/src/image/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zarn::svg_rasterize(std::span<const uint8_t>(data, size), 24);
  return 0;
}
