#pragma once
// A picture as RGBA bytes with straight (not premultiplied) alpha, rows from the top.
#include <cstdint>
#include <vector>

namespace zarn {

struct RgbaPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

}  // namespace zarn
