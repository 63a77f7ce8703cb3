#pragma once
// Paint content's cache of recoloured SVG icons, kept in the text state: per (icon, pixel size,
// colour key) the raster, or none when rasterizing gave nothing, with a used-this-frame mark.
// The frame start trims it to its budget.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "zarn/src/image/pixels.h"

namespace zarn {

struct ColoredIconKey {
  uintptr_t icon = 0;  // the icon's identity
  uint32_t size = 0;   // the square raster's side
  std::string color_key;
  bool operator==(const ColoredIconKey&) const = default;
};
struct ColoredIconKeyHash {
  size_t operator()(const ColoredIconKey& k) const;
};

struct ColoredIconEntry {
  std::string source;  // the icon's markup
  std::shared_ptr<const Pixels> pixels;  // none: rasterizing gave nothing
  bool used = false;
};

struct ColoredIconCache {
  std::unordered_map<ColoredIconKey, ColoredIconEntry, ColoredIconKeyHash> entries;
  uint64_t byte_total = 0;  // 4 × w × h over the entries with pixels
};

inline constexpr uint64_t kColoredIconBudget = 4194304;

// Over budget, the entries not used in the frame that ends go and the total is counted again;
// then every used mark is cleared.
void colored_icon_trim(ColoredIconCache& cache);

}  // namespace zarn
