#pragma once
// PNG files of straight-alpha RGBA pictures.
#include <atomic>
#include <filesystem>
#include <string>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"

namespace zarn {

Result<std::string> png_encode(const RgbaPicture& image);

// The bytes `png_encode` gives the same picture, from rows `pitch` bytes apart, each pixel's
// bytes in B, G, R, A order. Once `stop` is set the encoding ends before its next row, with a
// failure: an encoding begun before its picture was known to be wanted is dropped at once.
Result<std::string> png_encode_bgra_rows(uint32_t width, uint32_t height, const uint8_t* rows, size_t pitch,
                                         const std::atomic<bool>* stop = nullptr);

// Writes encoded bytes, replacing whatever is at the path; the failure is "<path>: <system or
// encoder error>".
Status png_write_encoded(const std::filesystem::path& path, Result<std::string> bytes);

// Encodes and writes the file, replacing whatever is at the path; the failure is
// "<path>: <system or encoder error>".
Status png_write_file(const std::filesystem::path& path, const RgbaPicture& image);

// The same for 8-bit RGB pixels without alpha, rows from the top.
Status png_write_rgb_file(const std::filesystem::path& path, uint32_t width, uint32_t height,
                          const std::vector<uint8_t>& rgb);

}  // namespace zarn
