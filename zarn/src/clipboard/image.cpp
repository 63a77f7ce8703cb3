/*
 * Reads a PNG's width and height from its first 24 bytes, after checking the signature, the first
 * chunk's type and the limits.
 */
#include "zarn/src/clipboard/image.h"

#include <algorithm>

namespace zarn {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

}  // namespace

std::optional<ClipboardImageSize> clipboard_image_from_png(std::span<const uint8_t> bytes) {
  // Signature 8, chunk length 4, type 4, width 4 and height 4 make 24 bytes, which keeps the fixed
  // offsets below in range.
  if (bytes.size() < 24 || bytes.size() > kClipboardMaxImageBytes) return std::nullopt;
  if (!std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return std::nullopt;
  if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return std::nullopt;
  const uint32_t w = be32(bytes, 16), h = be32(bytes, 20);
  // The product needs 64 bits: 65536 by 65536 would wrap to 0 in 32.
  if (w == 0 || h == 0 || uint64_t(w) * h > kClipboardMaxImagePixels) return std::nullopt;
  return ClipboardImageSize{w, h};
}

}  // namespace zarn
