/*
 * Walks the elements of an icon container and picks the PNG with the largest area. The result is a
 * view into the caller's bytes, so it must not outlive them.
 */
#include "zarn/src/image/icns.h"

#include <cstring>

#include "zarn-base/src/big_endian.h"
#include "zarn/src/image/png_decode.h"

namespace zarn {

bool has_icns_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "icns", 4) == 0;
}

Result<std::span<const uint8_t>> icns_best_png(std::span<const uint8_t> b) {
  const auto invalid = [] { return error("invalid ICNS container or no supported PNG representation"); };
  if (b.size() < 8 || be32(&b[4]) != b.size() || b.size() < 9) return invalid();
  std::span<const uint8_t> best;
  uint64_t best_area = 0;
  for (size_t at = 8; at < b.size();) {
    if (b.size() - at < 8) return invalid();
    const uint32_t len = be32(&b[at + 4]);
    if (len < 8 || len > b.size() - at) return invalid();
    const std::span<const uint8_t> data = b.subspan(at + 8, len - 8);
    // The element's own header takes 8 of its bytes, so 32 leaves the 24 needed to read the sides
    // at 16 and 20.
    if (len >= 32 && has_png_signature(data)) {
      const uint32_t w = be32(&data[16]), h = be32(&data[20]);
      if (w <= 8192 && h <= 8192 && (best.empty() || uint64_t(w) * h > best_area)) {
        best = data;
        best_area = uint64_t(w) * h;
      }
    }
    // As len is at least 8 and at most what is left, the walk moves on each time and stays inside
    // the data.
    at += len;
  }
  if (best.empty()) return invalid();
  return best;
}

}  // namespace zarn
