#pragma once
// The CSS texts of font-feature-settings and font-variation-settings: comma-separated entries
// of a quoted four-letter tag and a value.
#include <cstdint>
#include <string_view>
#include <vector>

#include "text_engine/src/style.h"

namespace zarn {

using FeatureSetting = text_engine::Feature;

// No value or "on" gives 1, "off" 0, a whole number up to 65535 itself; any other entry is
// skipped.
std::vector<FeatureSetting> parse_feature_settings(std::string_view text);

struct VariationEntry {
  uint32_t tag = 0;
  std::string_view value;  // as written, trimmed; empty when the entry gives none
};

// Every entry with a well-formed tag, its value text as written.
std::vector<VariationEntry> parse_variation_entries(std::string_view text);

}  // namespace zarn
