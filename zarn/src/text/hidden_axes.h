#pragma once
// Hidden variation axes that follow the weight axis across a variable face's named instances.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

struct VariationSetting {
  uint32_t tag = 0;
  float value = 0.0f;
  bool operator==(const VariationSetting&) const = default;
};

using SharedVariations = std::shared_ptr<const std::vector<VariationSetting>>;

SharedVariations hidden_axis_settings(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight);

// The settings of one face at a weight, from the 'fvar' table of the face at `face_index`.
std::vector<VariationSetting> hidden_axes_for_weight(std::span<const uint8_t> font_data, uint32_t face_index,
                                                     float weight);

}  // namespace zarn
