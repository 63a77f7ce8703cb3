#pragma once
// A window's GPU side made from nothing: the shared instance, a surface on the window, a device
// that can present to it, the surface's configuration and the renderer, with the start-up marks
// of each stage. Made when the window is created, and again when its surface has to be replaced.
#include <optional>
#include <string_view>

#include "zarn-base/src/result.h"
#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// "zarn: a surface draws with {adapter}" goes to standard error for each device made here when
// ZARN_GPU_LOG is set to anything but "0". A refused configuration's error follows `refused`.
// `kept`: the device and renderer of the window's earlier native window; they serve the new
// surface when its device can present there, so no adapter is chosen and no pipeline is made.
// `transparent`: the surface presents with a non-opaque alpha mode where one is offered (the
// device is chosen for it), else opaquely.
Result<WindowGpu> window_gpu_make(const NativeWindow& window, bool srgb_blend, std::string_view refused,
                                  std::optional<WindowGpu> kept = std::nullopt, bool transparent = false);

}  // namespace zarn
