#pragma once
// PNG files the program wrote, read back as straight RGBA to look at their pixels.
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vantorell_test {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const {
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline std::optional<Picture> read_png(const std::filesystem::path& path) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return std::nullopt;
  p.format = PNG_FORMAT_RGBA;
  Picture out{p.width, p.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(p))};
  if (!png_image_finish_read(&p, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  return out;
}

}  // namespace vantorell_test
