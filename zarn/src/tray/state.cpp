#include "zarn/src/tray/state.h"

#include <limits>

namespace zarn {

Result<TrayPixmap> tray_pixmap(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  constexpr uint32_t kSideMax = std::numeric_limits<int32_t>::max();
  // Sides up to 2^31 - 1 keep width × height × 4 below 2^64, so the product cannot wrap.
  if (width > kSideMax || height > kSideMax || uint64_t{width} * height * 4 != rgba.size())
    return error(kTrayIconMismatch);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint8_t alpha = rgba[i + 3];
    rgba[i + 3] = rgba[i + 2];
    rgba[i + 2] = rgba[i + 1];
    rgba[i + 1] = rgba[i];
    rgba[i] = alpha;
  }
  return TrayPixmap{static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(rgba)};
}

}  // namespace zarn
