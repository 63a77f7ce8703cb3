/*
 * Builds, on the first call, a fixed table that pairs each font's file name and weight with the
 * bytes lying between its extern start and end symbols.
 */
#include "zarn-base/src/builtin_fonts.h"

#include <array>

extern "C" {
extern const uint8_t zarn_font_regular_start[], zarn_font_regular_end[];
extern const uint8_t zarn_font_medium_start[], zarn_font_medium_end[];
extern const uint8_t zarn_font_semibold_start[], zarn_font_semibold_end[];
}

namespace zarn {

namespace {
std::span<const uint8_t> range(const uint8_t* a, const uint8_t* b) {
  return {a, static_cast<size_t>(b - a)};
}
}  // namespace

std::span<const BuiltinFace> builtin_faces() {
  // Static because the returned span points into this array and must outlive the call.
  static const std::array<BuiltinFace, 3> faces = {
      BuiltinFace{"Inter_400Regular.ttf", 400, range(zarn_font_regular_start, zarn_font_regular_end)},
      BuiltinFace{"Inter_500Medium.ttf", 500, range(zarn_font_medium_start, zarn_font_medium_end)},
      BuiltinFace{"Inter_600SemiBold.ttf", 600, range(zarn_font_semibold_start, zarn_font_semibold_end)},
  };
  return faces;
}

}  // namespace zarn
