/*
 * Builds the tray picture as SVG text, one mark plus a glyph per state, and renders it to pixels
 * at the tray's size.
 */
#include "app/src/tray/icon.h"

#include "zarn/src/image/svg_render.h"

namespace vantorell {

std::string tray_icon_svg(TrayIcon icon) {
  const char* glyph = "";
  switch (icon) {
    case TrayIcon::Connected: glyph = R"svg(<circle cx="51" cy="51" r="11"/>)svg"; break;
    // Sets its own fill to none because the enclosing group fills its shapes; otherwise the ring
    // would become a solid disc like the connected one.
    case TrayIcon::Busy: glyph = R"svg(<circle cx="51" cy="51" r="8.5" fill="none" stroke-width="5"/>)svg"; break;
    case TrayIcon::NeedsAttention:
      glyph = R"svg(<path d="M51 36V52" stroke-width="7" stroke-linecap="round"/><circle cx="51" cy="61" r="3.5"/>)svg";
      break;
    case TrayIcon::NotConnected: break;
  }
  std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)svg";
  svg += R"svg(<g stroke="#F2F2F2" fill="#F2F2F2"><g opacity=")svg";
  // The opacity belongs to the inner group, which holds only the mark. NotConnected therefore
  // appears as a dimmed mark without a glyph.
  svg += icon == TrayIcon::NotConnected ? "0.45" : "1";
  svg += R"svg("><path transform="translate(6 2) scale(0.92)" fill="none" stroke-width="8.5" stroke-linecap="round")svg"
         R"svg( stroke-linejoin="round" d="M38 20C28 11 9 14 9 26C9 39 39 30 39 45C39 59 19 62 7 52"/></g>)svg";
  svg += glyph;
  svg += "</g></svg>";
  return svg;
}

zarn::RgbaPicture tray_icon_pixels(TrayIcon icon) {
  auto image = zarn::render_svg(tray_icon_svg(icon), kTrayIconSize, kTrayIconSize);
  if (image) return std::move(*image);
  // The zeroed buffer keeps the size the dimensions promise, 36 × 36 × 4 = 5184 bytes.
  return zarn::RgbaPicture{kTrayIconSize, kTrayIconSize, std::vector<uint8_t>(kTrayIconSize * kTrayIconSize * 4)};
}

}  // namespace vantorell
