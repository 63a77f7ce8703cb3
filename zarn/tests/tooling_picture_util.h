#pragma once
// Helpers of the tooling picture tests: synthetic frames, PNG files read back with their chunk
// names, and a copy of each written picture in ZARN_TEST_DUMP_DIR to look at.
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/image/rgba_image.h"

namespace zarn::testing {

// A frame whose every pixel tells where it is: R = x, G = y (both mod 256), B = the frame's
// number, A opaque.
inline RgbaPicture coordinate_frame(uint32_t w, uint32_t h, uint8_t number = 0) {
  RgbaPicture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(x);
      q[1] = uint8_t(y);
      q[2] = number;
      q[3] = 255;
    }
  return p;
}

inline RgbaPicture solid_frame(uint32_t w, uint32_t h, std::array<uint8_t, 4> c) {
  RgbaPicture p{w, h, {}};
  for (size_t i = 0; i < size_t(w) * h; ++i) p.rgba.insert(p.rgba.end(), c.begin(), c.end());
  return p;
}

inline std::array<uint8_t, 4> pixel(const RgbaPicture& p, uint32_t x, uint32_t y) {
  const uint8_t* q = &p.rgba[(size_t(y) * p.width + x) * 4];
  return {q[0], q[1], q[2], q[3]};
}

inline std::optional<RgbaPicture> read_png(const std::string& path) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return std::nullopt;
  im.format = PNG_FORMAT_RGBA;
  RgbaPicture p{im.width, im.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(im))};
  if (!png_image_finish_read(&im, nullptr, p.rgba.data(), 0, nullptr)) return std::nullopt;
  return p;
}

// The chunk types in file order, with the first data byte of each (the sRGB intent).
struct PngChunk {
  std::string type;
  int first_byte = -1;
  bool operator==(const PngChunk&) const = default;
};
inline std::vector<PngChunk> png_chunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  std::vector<PngChunk> out;
  for (size_t i = 8; i + 8 <= b.size();) {
    const size_t len =
        (size_t(b[i]) << 24) | (size_t(b[i + 1]) << 16) | (size_t(b[i + 2]) << 8) | b[i + 3];
    PngChunk c{std::string(b.begin() + long(i) + 4, b.begin() + long(i) + 8), -1};
    if (len > 0 && i + 8 < b.size()) c.first_byte = b[i + 8];
    out.push_back(c);
    i += 12 + len;
  }
  return out;
}

// The IHDR of an 8-bit RGBA picture, an sRGB chunk of intent 0, data, end.
inline bool is_srgb_rgba8(const std::string& path) {
  const std::vector<PngChunk> c = png_chunks(path);
  if (c.size() < 4 || c.front().type != "IHDR" || c.back().type != "IEND") return false;
  std::ifstream in(path, std::ios::binary);
  char head[26];
  in.read(head, sizeof head);
  const bool rgba8 = head[24] == 8 && head[25] == 6;
  return rgba8 && c[1] == (PngChunk{"sRGB", 0});
}

inline void keep_picture(const std::string& path, const std::string& name) {
  const char* dir = std::getenv("ZARN_TEST_DUMP_DIR");
  if (!dir) return;
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(path, std::string(dir) + "/" + name + ".png",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace zarn::testing
