// Picture bytes of any kind the decoders know (PNG and APNG, JPEG, GIF, WebP, ICNS, ...).
#include <cstdint>
#include <span>

#include "zarn/src/image/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zarn::image_decode_raster(std::span<const uint8_t>(data, size));
  return 0;
}
