#include "app/src/tray/icon.h"

#include "zarn/src/image/svg_render.h"

namespace vantorell {

std::string tray_icon_svg(TrayIcon icon) {
  const char* glyph = "";
  switch (icon) {
    case TrayIcon::Connected: glyph = R"(<circle cx="51" cy="51" r="11"/>)"; break;
    case TrayIcon::Busy: glyph = R"(<circle cx="51" cy="51" r="8.5" fill="none" stroke-width="5"/>)"; break;
    case TrayIcon::NeedsAttention:
      glyph = R"(<path d="M51 36V52" stroke-width="7" stroke-linecap="round"/><circle cx="51" cy="61" r="3.5"/>)";
      break;
    case TrayIcon::NotConnected: break;
  }
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)";
  svg += R"(<g stroke="#F2F2F2" fill="#F2F2F2"><g opacity=")";
  svg += icon == TrayIcon::NotConnected ? "0.45" : "1";
  svg += R"("><path transform="translate(6 2) scale(0.92)" fill="none" stroke-width="8.5" stroke-linecap="round")"
         R"( stroke-linejoin="round" d="M38 20C28 11 9 14 9 26C9 39 39 30 39 45C39 59 19 62 7 52"/></g>)";
  svg += glyph;
  svg += "</g></svg>";
  return svg;
}

zarn::RgbaImage tray_icon_pixels(TrayIcon icon) {
  auto image = zarn::render_svg(tray_icon_svg(icon), kTrayIconSize, kTrayIconSize);
  if (image) return std::move(*image);
  return zarn::RgbaImage{kTrayIconSize, kTrayIconSize, std::vector<uint8_t>(kTrayIconSize * kTrayIconSize * 4)};
}

}  // namespace vantorell
