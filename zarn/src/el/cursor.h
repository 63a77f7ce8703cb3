#pragma once
// The pointer cursor an element asks for while the pointer is over it.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zarn {

// The named cursors by their CSS names, then the hidden one and a picture of the element's own.
enum class CursorKind : uint8_t {
  Default = 0,  // "default", the arrow
  Pointer,      // "pointer", the pointing hand
  Text,
  Grab,
  Grabbing,
  NotAllowed,
  Move,
  ColResize,
  RowResize,
  Crosshair,
  Cell,
  ZoomIn,
  ZoomOut,
  Hidden,
  Image,
};

// An encoded image file (PNG, JPEG, WebP or GIF) drawn for a scale factor of 2, with its hotspot
// in logical pixels from its top-left corner.
struct CursorImage {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::array<float, 2> hotspot{};
  bool pixelated = false;  // nearest-neighbour scaling instead of the smooth filter

  // The same storage or the same bytes, bit-equal hotspots, the same scaling.
  bool operator==(const CursorImage& o) const {
    const bool same_bytes = bytes == o.bytes || (bytes && o.bytes && *bytes == *o.bytes);
    return same_bytes && std::memcmp(hotspot.data(), o.hotspot.data(), sizeof hotspot) == 0 &&
           pixelated == o.pixelated;
  }
};

struct Cursor {
  Cursor() = default;
  explicit(false) Cursor(CursorKind k, std::shared_ptr<const CursorImage> picture = nullptr)
      : kind(k), image(std::move(picture)) {}

  CursorKind kind = CursorKind::Default;
  std::shared_ptr<const CursorImage> image;  // with `Image` only

  bool operator==(const Cursor& o) const {
    if (kind != o.kind) return false;
    if (kind != CursorKind::Image) return true;
    return image == o.image || (image && o.image && *image == *o.image);
  }
};

}  // namespace zarn
