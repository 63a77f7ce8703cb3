#pragma once
// The three Inter faces built into the executable.
#include <cstdint>
#include <span>
#include <string_view>

namespace zarn {

struct BuiltinFace {
  std::string_view file;  // "Inter_400Regular.ttf", ...
  uint16_t weight;        // 400, 500, 600
  std::span<const uint8_t> bytes;
};

// Regular, Medium and SemiBold, in that order.
std::span<const BuiltinFace> builtin_faces();

}  // namespace zarn
