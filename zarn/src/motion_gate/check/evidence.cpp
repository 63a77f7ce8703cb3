/*
 * Turns one painted value into the short text that findings quote, picking the field by channel
 * name. Colours share one hex form and lengths get one decimal. The two compound channels, effect
 * and image, fall back to "none" when there is nothing to show.
 */
#include "zarn/src/motion_gate/check/evidence.h"

#include "zarn-base/src/color_text.h"
#include "zarn-base/src/number_text.h"

namespace zarn {
namespace {

std::string colour_text(const Color& c) { return color_hex(c.r, c.g, c.b, c.a); }

}  // namespace

std::string channel_value_text(const PaintSample& s, std::string_view channel) {
  if (channel == "fill") return colour_text(s.fill);
  if (channel == "border") return colour_text(s.border);
  if (channel == "text-color") return colour_text(s.text_color);
  if (channel == "shadow") return colour_text(s.shadow);
  if (channel == "outline") return colour_text(s.outline);
  // The channel is the mean of both gradient colours; the first one stands for it.
  if (channel == "gradient") return colour_text(s.gradient_from);
  if (channel == "radius") return fixed_text(s.radius, 1);
  if (channel == "border-width") return fixed_text(s.border_width, 1);
  if (channel == "blur") return fixed_text(s.blur, 1);
  if (channel == "backdrop-blur") return fixed_text(s.backdrop_blur, 1);
  if (channel == "shadow-blur") return fixed_text(s.shadow_blur, 1);
  if (channel == "effect") {
    // Any state other than exactly 1 reads as "none", so the numbers of an effect that is not on
    // are never printed.
    if (s.effect_on != 1) return "none";
    std::string out = "[";
    for (size_t i = 0; i < s.effect.size(); ++i) {
      if (i) out += ' ';
      out += fixed_text(s.effect[i], 2);
    }
    return out + "]";
  }
  // The revision follows the dot so that new content under the same id still reads as a change:
  // "#7.1" against "#7.2".
  if (channel == "image")
    return s.shows_image() ? "#" + std::to_string(s.image_id) + "." + std::to_string(s.image_revision) : "none";
  return {};
}

std::string raster_cell_text(const RasterCell& c) { return colour_text(raster_cell_colour(c)); }

}  // namespace zarn
