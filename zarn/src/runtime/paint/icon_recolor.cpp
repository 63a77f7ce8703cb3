/*
 * Classifies icons by searching their markup for colours and renders the coloured ones into a
 * cache in the text state. colored_icon_pixels first calls icon_has_own_colors, which also stores
 * the class it reads next. That class and the monochrome flag decide both the cache key and how
 * the icon is rasterized.
 */
#include "zarn/src/runtime/paint/icon_recolor.h"

#include <algorithm>

#include "zarn/src/text/color_icon.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

// Only double-quoted hex values count as own colours: fill="red" alone gives 0, as does
// currentColor alone.
uint8_t icon_color_class(std::string_view markup) {
  const bool own = markup.find("fill=\"#") != std::string_view::npos ||
                   markup.find("stroke=\"#") != std::string_view::npos ||
                   markup.find("stop-color=\"#") != std::string_view::npos;
  if (!own) return 0;
  return markup.find("currentColor") != std::string_view::npos ? 2 : 1;
}

bool icon_has_own_colors(TextState& state, const IconDesc& icon) {
  // The descriptor's address is its identity, so its markup is searched once and the class is
  // reused after that.
  const uintptr_t id = reinterpret_cast<uintptr_t>(&icon);
  auto it = state.icon_color_classes.find(id);
  if (it == state.icon_color_classes.end()) it = state.icon_color_classes.emplace(id, icon_color_class(icon.markup)).first;
  return it->second != 0;
}

std::string colored_icon_key(uint8_t color_class, Color color, bool monochrome) {
  if (monochrome) return "one" + color_to_hex_rgba(color);
  // Class 1 ignores the element's colour, so one picture per size serves every colour.
  return color_class == 2 ? color_to_hex_rgba(color) : std::string();
}

std::shared_ptr<const Pixels> colored_icon_pixels(TextState& state, const IconDesc& icon, uint32_t size, Color color,
                                                  bool monochrome) {
  if (!icon_has_own_colors(state, icon)) return nullptr;
  const uint8_t cls = state.icon_color_classes[reinterpret_cast<uintptr_t>(&icon)];
  // A huge or zoomed icon would otherwise render size² × 4 bytes: past the cap it is drawn
  // scaled up from the capped picture.
  size = std::clamp<uint32_t>(size, 1, kColoredIconMaxSide);
  ColoredIconKey key{reinterpret_cast<uintptr_t>(&icon), size, colored_icon_key(cls, color, monochrome)};
  ColoredIconCache& cache = state.colored_icons;
  if (auto hit = cache.entries.find(key); hit != cache.entries.end()) {
    hit->second.used = true;
    return hit->second.pixels;
  }
  std::optional<Pixels> px;
  if (monochrome) {
    // Drops the "one" prefix to leave the hex colour. This is a view into key, which therefore may
    // be moved only after rendering.
    px = icon_svg_rasterize_colored(icon, size, std::string_view(key.color_key).substr(3), color);
  } else if (cls == 2) {
    px = icon_svg_rasterize_colored(icon, size, key.color_key, std::nullopt);
  } else {
    px = icon_svg_rasterize_colored(icon, size, std::nullopt, std::nullopt);
  }
  ColoredIconEntry entry;
  entry.source = std::string(icon.markup);
  // A refused icon is still cached, with null pixels and no bytes counted, so later calls do not
  // render it again.
  if (px) {
    const auto [w, h] = pixels_size(*px);
    cache.byte_total += 4ull * w * h;
    entry.pixels = std::make_shared<const Pixels>(std::move(*px));
  }
  entry.used = true;
  std::shared_ptr<const Pixels> out = entry.pixels;
  cache.entries.emplace(std::move(key), std::move(entry));
  return out;
}

}  // namespace zarn
