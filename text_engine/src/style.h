#pragma once
// The resolved style of one style index, as itemizing and shaping read it.
#include <cstdint>
#include <string>
#include <vector>

#include "text_engine/src/fonts/collection.h"

namespace text_engine {

struct Variation {
  uint32_t tag = 0;
  float value = 0.0f;
  bool operator==(const Variation&) const = default;
};

struct Feature {
  uint32_t tag = 0;
  uint16_t value = 0;
  bool operator==(const Feature&) const = default;
};

enum class LineHeightKind : uint32_t { MetricsRelative = 0, FontSizeRelative = 1, Absolute = 2 };

struct LineHeight {
  LineHeightKind kind = LineHeightKind::MetricsRelative;
  float value = 1.0f;
  bool operator==(const LineHeight&) const = default;
};

struct ResolvedStyle {
  std::vector<FamilyId> families;  // the style's font stack, in order
  float font_size = 16.0f;
  FontAttributes attributes;  // width, weight, style
  float slant_angle = 0.0f;
  std::string language;  // empty: none
  std::vector<Variation> variations;
  std::vector<Feature> features;
  LineHeight line_height;
  float word_spacing = 0.0f;
  float letter_spacing = 0.0f;
  uint8_t word_option = 0;
  uint8_t strictness = 2;
  uint8_t wrap_mode = 0;
  // The painter's colour index; 32 bits wide so that no span count wraps it. Synthetic bold
  // travels with the chosen font (FontSynthesis), never in the brush.
  uint32_t brush = 0;
};

}  // namespace text_engine
