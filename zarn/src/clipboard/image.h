#pragma once
// Pictures on the clipboard travel as PNG bytes; only a plausible PNG is taken as one.
#include <cstdint>
#include <optional>
#include <span>

namespace zarn {

inline constexpr uint64_t kClipboardMaxImageBytes = 32ull << 20;
inline constexpr uint64_t kClipboardMaxImagePixels = 64ull << 20;

struct ClipboardImageSize {
  uint32_t width = 0, height = 0;
};

// The picture's size when the bytes start as a PNG (signature, then its header chunk) of a
// non-empty size within the limits; none otherwise. The pixels are not decoded.
std::optional<ClipboardImageSize> clipboard_image_from_png(std::span<const uint8_t> bytes);

}  // namespace zarn
