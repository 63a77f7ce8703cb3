#pragma once
// Icons whose markup carries colours of their own cannot be one tinted coverage mask: they are
// rendered to pictures, with currentColor bound to the element's colour or, for a monochrome
// icon, every pixel recoloured to it, and kept per (icon, size, colour) in the text state until
// the cache outgrows its budget. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/text/icon.h"

namespace zarn {

struct TextState;

// The largest side a coloured icon is rendered at; larger icons are drawn scaled up from it.
inline constexpr uint32_t kColoredIconMaxSide = 2048;

// 0: no colours of its own; 1: its own only; 2: its own and currentColor.
uint8_t icon_color_class(std::string_view markup);

bool icon_has_own_colors(TextState& state, const IconDesc& icon);

// The cache key's colour part: "" for an icon that keeps its own colours, "#rrggbb" where the
// colour binds currentColor, "one#rrggbb" for a monochrome picture.
std::string colored_icon_key(uint8_t color_class, Color color, bool monochrome);

// The icon's picture at `size` pixels (at most kColoredIconMaxSide); none for an icon without
// colours of its own, or one the renderer refused (remembered).
std::shared_ptr<const Pixels> colored_icon_pixels(TextState& state, const IconDesc& icon, uint32_t size, Color color,
                                                  bool monochrome);

}  // namespace zarn
