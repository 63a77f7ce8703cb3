#pragma once
// The window's eighteen colours, named by index in every view. Linear-light, alpha 1.
#include <array>
#include <cstddef>

#include "zarn-base/src/color.h"

namespace vantorell {

inline constexpr size_t kPaletteSize = 18;
using Palette = std::array<zarn::Color, kPaletteSize>;

// The shared table, built once on first use.
const Palette& app_palette();

// Entry i, at alpha a.
zarn::Color pal(size_t i, float a = 1.0f);

}  // namespace vantorell
