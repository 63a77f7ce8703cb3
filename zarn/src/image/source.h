#pragma once
// What a picture is made from. The variant's index is the source's tag.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/rc.h"

namespace zarn {

using SharedBytes = Arc<const std::vector<uint8_t>>;

// The bytes of an image file.
struct EncodedSource {
  SharedBytes bytes;
};

// Straight-alpha RGBA.
struct RgbaSource {
  uint32_t width = 0;
  uint32_t height = 0;
  SharedBytes bytes;
};

// An application: a picture file or a desktop entry, at a pixel size.
struct AppIconSource {
  std::string name;
  uint32_t size = 0;
};

// raster_size is the longest side an SVG is rasterized at; 0 keeps the document's own rule.
// It is ignored for pictures that are not SVG.
struct SvgSource {
  uint32_t raster_size = 0;
  SharedBytes bytes;
};

struct PathSource {
  uint32_t raster_size = 0;
  // The path's bytes, as the file system has them.
  std::string path;
};

struct UrlSource {
  uint32_t raster_size = 0;
  std::string url;
};

using ImageSource = std::variant<EncodedSource, RgbaSource, AppIconSource, SvgSource, PathSource, UrlSource>;

inline SharedBytes shared_bytes(std::vector<uint8_t> bytes) {
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

}  // namespace zarn
