/*
 * Builds a complete SVG document around an icon's markup, has it rasterized and stores the result
 * as pixels. The paint colour can enter in two ways: as text put into the document before
 * rendering, or as a tint written over the pixels afterwards.
 */
#include "zarn/src/text/color_icon.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "zarn/src/image/svg.h"

namespace zarn {

namespace {

uint8_t srgb_byte(float linear) {
  // Clamped before the cast, since converting an out-of-range float to a byte is undefined.
  return uint8_t(std::clamp(std::round(srgb_encode(linear) * 255.0f), 0.0f, 255.0f));
}

}  // namespace

std::string color_to_hex_rgba(Color c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (float v : {c.r, c.g, c.b}) {
    const uint8_t b = srgb_byte(v);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string icon_svg_document(const IconDesc& icon, std::optional<std::string_view> current_color) {
  char size[32];
  const auto r = std::to_chars(size, size + sizeof size, icon.size);
  std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 ";
  // to_chars writes no terminating zero, so the digits are appended by their length.
  doc.append(size, r.ptr).append(" ").append(size, r.ptr).append("\">");
  constexpr std::string_view kCurrent = "currentColor";
  std::string_view m = icon.markup;
  if (!current_color) {
    doc.append(m);
  } else {
    for (size_t at = m.find(kCurrent); at != std::string_view::npos; at = m.find(kCurrent)) {
      doc.append(m.substr(0, at)).append(*current_color);
      // Drops everything up to and including the match, so the inserted colour is never searched
      // itself and the loop ends whatever text it holds.
      m.remove_prefix(at + kCurrent.size());
    }
    doc.append(m);
  }
  doc.append("</svg>");
  return doc;
}

std::optional<Pixels> icon_svg_rasterize_colored(const IconDesc& icon, uint32_t n,
                                                 std::optional<std::string_view> current_color,
                                                 std::optional<Color> tint) {
  const std::string doc = icon_svg_document(icon, current_color);
  Result<RgbaPicture> pic = svg_rasterize(std::span(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()), n);
  if (!pic) return std::nullopt;
  if (tint) {
    const uint8_t rgb[3] = {srgb_byte(tint->r), srgb_byte(tint->g), srgb_byte(tint->b)};
    // Overwrites three bytes of each four and skips the alpha, which carries the icon's shape.
    for (size_t i = 0; i + 3 < pic->rgba.size(); i += 4) std::copy_n(rgb, 3, pic->rgba.begin() + i);
  }
  Pixels px = pixels_new();
  pixels_set_rgba(px, pic->width, pic->height, std::move(pic->rgba));
  return px;
}

}  // namespace zarn
