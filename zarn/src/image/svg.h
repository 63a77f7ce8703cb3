#pragma once
// SVG documents, plain or gzip-compressed, rasterized by librsvg through cairo.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

inline constexpr size_t kSvgMaxBytes = 33554432;
inline constexpr uint32_t kSvgMaxSide = 8192;

bool has_gzip_signature(std::span<const uint8_t> bytes);

// Whether data reads as an SVG document: gzip data, or '<' after an optional UTF-8 byte order
// mark and ASCII white space.
bool data_looks_like_svg(std::span<const uint8_t> bytes);

// Inflates gzip data, refusing output beyond limit bytes with "SVG is too large".
Result<std::vector<uint8_t>> svg_inflate(std::span<const uint8_t> gz, size_t limit);

// The document at raster_size on its longest side (0: twice its own size, 1..=4096), as
// straight-alpha RGBA. Documents above 32 MiB, compressed or not, and raster sides above 8192
// give "SVG is too large"; a document whose size is 0 gives "empty SVG".
Result<RgbaPicture> svg_rasterize(std::span<const uint8_t> bytes, uint32_t raster_size);

}  // namespace zarn
