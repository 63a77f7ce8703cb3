#pragma once
// The tray's picture: the mark with a glyph for the icon's state, 36 pixels square.
#include <string>

#include "app/src/tray/view.h"
#include "zarn/src/image/rgba_image.h"

namespace vantorell {

inline constexpr uint32_t kTrayIconSize = 36;

// The 64 × 64 drawing for the state.
std::string tray_icon_svg(TrayIcon icon);
// The drawing rendered 36 × 36 with straight alpha; fully transparent if it cannot be drawn.
zarn::RgbaPicture tray_icon_pixels(TrayIcon icon);

}  // namespace vantorell
